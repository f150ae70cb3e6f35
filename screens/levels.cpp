/*
 * Keeps the level read-out, the feature locks and the announcement panels in step with the
 * player's progress. A TierReached event makes the read-out reload the stored tier, while the
 * feature side compares the event's tier with the economy's unlock levels and marks announcements
 * as pending. Those wait until CheckUnlockedScreen is called, which navigates first and then fills
 * the announcement panel. Tiers count from zero and levels from one, so the code adds one wherever
 * a tier meets a level or is shown.
 */
#include "screens/levels.h"
#include "state/game_context.h"

#include "engine/element.h"
#include "rules/constants.h"
#include "rules/objects_manager.h"
#include "rules/utils.h"
#include "record/data.h"
#include "screens/screen_manager.h"
#include "screens/ui.h"
#include "state/data_manager.h"

namespace qb {

namespace {



}  // namespace

// LevelDisplay -----------------------------------------------------------------

void LevelDisplay::Awake() {
    // The event's tier is ignored: Refresh reads the stored highest tier, so the store must be
    // updated before the event is raised.
    tierReached_ = Game(*this).events.On<TierReached>(listen::LEVEL_DISPLAY, [this](const TierReached&) { Refresh(); });
}

void LevelDisplay::Start() { Refresh(); }

void LevelDisplay::Refresh() {
    if (!Game(*this).dataManager) return;
    int32_t h = Game(*this).dataManager->data.highestTier;
    // A stored tier of 6 reads "7"; widening before the addition keeps the largest int32 from
    // overflowing.
    SetText(levelNumber, std::to_string(static_cast<int64_t>(h) + 1));
    const ObjectInfo* info = FindTier(*this, h);
    // A tier that is not in the catalogue clears the name instead of leaving the previous one.
    SetText(levelText, info ? info->objectName : std::string());
}

// NewFeatureUnlockedScreen -----------------------------------------------------

const std::array<std::string, 3> NewFeatureUnlockedScreen::TITLES = {
    "SPIN UNLOCKED", "DAILY UNLOCKED", "TASK UNLOCKED"};

const std::array<std::string, 3> NewFeatureUnlockedScreen::DESCRIPTIONS = {
    "Spin the wheel to win coins, gems, golden boxes or a boost",
    "Gems every day: the longer your streak, the bigger the gift",
    "Daily tasks and achievements that pay out gems"};

const std::array<std::string, 3> NewFeatureUnlockedScreen::GO_LABELS = {"GO TO SPIN", "GO TO DAILY",
                                                                        "GO TO TASKS"};

// Indexed by feature id like the three arrays above, so a reorder has to touch all four and the
// unlock levels; the strings are the identifiers GoToScreen looks up.
const std::array<std::string, 3> NewFeatureUnlockedScreen::SCREENS = {"spin", "dailyreward", "tasks"};

void NewFeatureUnlockedScreen::SetUp(int id) {
    SetShown(panel ? panel : GetElement(), true);
    // Hiding every icon first leaves at most one visible, whichever feature was announced before.
    for (Element* icon : featureIcons) SetShown(icon, false);
    if (id >= 0 && id < static_cast<int>(featureIcons.size())) {
        SetShown(featureIcons[static_cast<size_t>(id)], true);
    }
    // The icons are wired by the scene and may differ in number from the texts, hence a separate
    // range check. An id outside 0 to 2 keeps the earlier texts and shownId_.
    const bool known = id >= 0 && id < static_cast<int>(TITLES.size());
    if (known) {
        const size_t k = static_cast<size_t>(id);
        SetText(infoTxt, TITLES[k]);
        SetText(descriptionTxt, DESCRIPTIONS[k]);
        SetText(goButton, GO_LABELS[k]);
        shownId_ = id;
    }
    // Without a feature to go to the button would do nothing.
    SetShown(goButton, shownId_ >= 0);
}

void NewFeatureUnlockedScreen::GoToFeature() {
    if (shownId_ < 0) return;
    ScreenManager* nav = screenManager ? screenManager : Game(*this).screenManager;
    if (nav == nullptr) return;
    // Back to the board first, as the close button does (the markers light
    // up), then the feature's own screen.
    nav->GoToScreen("main");
    // Going to "main" first makes the board the previous screen recorded here. While a spin is
    // running, the guard refuses both calls.
    nav->GoToScreen(SCREENS[static_cast<size_t>(shownId_)]);
}

// LockedFeatures ---------------------------------------------------------------

void LockedFeatures::Awake() {
    tierReached_ = Game(*this).events.On<TierReached>(listen::LOCKED_FEATURES,
                                                      [this](const TierReached& e) { CheckNewHighest(e.tier); });
}

void LockedFeatures::Start() { RefreshAlertVisibility(); }

void LockedFeatures::RefreshAlertVisibility() {
    int32_t level = Game(*this).dataManager ? Game(*this).dataManager->GetHighestTier() : 1;
    const auto& required = EconomyOf(*this).unlockLevels;
    // Only this method changes the markers' opacity; CheckNewHighest updates the locks alone, so a
    // marker appears at the next call after its level is reached.
    for (size_t i = 0; i < canvasGroups.size() && i < required.size(); ++i) {
        if (canvasGroups[i]) canvasGroups[i]->opacity = level < required[i] ? 0.0f : 1.0f;
    }
    RefreshLocks(level);
}

void LockedFeatures::RefreshLocks(int32_t level) {
    const auto& required = EconomyOf(*this).unlockLevels;
    for (size_t i = 0; i < required.size(); ++i) {
        if (i < lockLevelTxts.size()) SetText(lockLevelTxts[i], "Lv." + std::to_string(required[i]));
        // Reaching the required level exactly opens the feature: with 5 required, level 4 shows
        // the cover and level 5 hides it.
        if (i < lockCovers.size()) SetShown(lockCovers[i], level < required[i]);
    }
}

void LockedFeatures::CheckNewHighest(int highest) {
    const auto& required = EconomyOf(*this).unlockLevels;
    // Only the level just reached counts: a level passed earlier is not owed again.
    for (size_t i = 0; i < required.size() && i < pendingScreens.size(); ++i) {
        // With an unlock level of 5, tier 4 gives 4 + 1 = 5 and sets the flag; tier 5 gives 6 and
        // does not.
        if (static_cast<int64_t>(highest) + 1 == required[i]) pendingScreens[i] = true;
    }
    // The feature opens with the merge, before its announcement: so does its lock.
    RefreshLocks(static_cast<int32_t>(highest) + 1);
}

void LockedFeatures::CheckUnlockedScreen() {
    for (size_t id = 0; id < pendingScreens.size(); ++id) {
        if (!pendingScreens[id]) continue;
        // Cleared before navigating, so each flag leads to one announcement.
        pendingScreens[id] = false;
        ScreenManager* nav = screenManager ? screenManager : Game(*this).screenManager;
        if (nav) nav->GoToScreen("featureunlock");
        // SetUp shows the panel itself, since navigation merely records an identifier that has no
        // entry.
        if (featureUnlockedScreen) featureUnlockedScreen->SetUp(static_cast<int>(id));
    }
}

// NewObjectScreen --------------------------------------------------------------

void NewObjectScreen::Awake() {
    // screenId has to be set before Awake runs; any value other than "newspecial" attaches as the
    // ordinary announcement.
    if (screenId == "newspecial") {
        Game(*this).links.specialPhoneScreen = this;
    } else {
        Game(*this).links.newObjectScreen = this;
    }
}

NewObjectScreen::~NewObjectScreen() {
    GameLinks& links = Game(*this).links;
    // Each link is cleared only if it still points here, so destroying an old instance does not
    // detach one that took its place.
    if (links.newObjectScreen == this) links.newObjectScreen = nullptr;
    if (links.specialPhoneScreen == this) links.specialPhoneScreen = nullptr;
}

void NewObjectScreen::SetUp(int tier) {
    ScreenManager* nav = screenManager ? screenManager : Game(*this).screenManager;
    if (nav) nav->GoToScreen("newobject");
    ShowTier(tier, false);
}

void NewObjectScreen::SetUpSpecial(int tier) {
    ScreenManager* nav = screenManager ? screenManager : Game(*this).screenManager;
    if (nav) nav->GoToScreen("newspecial");
    ShowTier(tier, true);
}

// Uses the default economy, whereas ShowTier passes the component's own, so the two can differ
// when that economy has been changed.
double NewObjectScreen::IncomeOfOne(int tier, bool special) { return IncomeOfOne(Economy::Default(), tier, special); }

double NewObjectScreen::IncomeOfOne(const Economy& economy, int tier, bool special) {
    Data one = Data::New();
    // Both lists describe the same single object by index, so they must stay equally long.
    one.tiersOwned = std::vector<int32_t>{tier};
    one.specialsOwned = std::vector<bool>{special};
    return Utils::GetCoinsPerSecond(economy, one);
}

void NewObjectScreen::ShowTier(int tier, bool special) {
    const ObjectInfo* info = FindTier(*this, tier);
    // An unknown tier leaves the previous picture and texts; the callers have already navigated by
    // then.
    if (!info) return;
    SetSprite(objectImage, info->objectSprite);
    SetText(nameTxt, "Lv." + std::to_string(static_cast<int64_t>(tier) + 1) + " " + info->objectName);
    SetText(incomeTxt, "Earns " + Utils::FormatedNumber(IncomeOfOne(EconomyOf(*this), tier, special)) + " coins/s");
}

}  // namespace qb
