#include "screens/levels.h"

#include "platform/engine/element.h"
#include "rules/constants.h"
#include "rules/objects_manager.h"
#include "screens/screen_manager.h"
#include "screens/ui.h"
#include "state/data_manager.h"

namespace qb {

namespace {

const ObjectInfo* CatalogueEntry(int32_t tier) {
    if (!ObjectsManager::instance || tier < 0 ||
        tier >= static_cast<int32_t>(ObjectsManager::instance->objects.size())) {
        return nullptr;
    }
    return &ObjectsManager::instance->objects[static_cast<size_t>(tier)];
}

}  // namespace

// LevelDisplay -----------------------------------------------------------------

void LevelDisplay::Awake() { GameLinks::Get().levelDisplay = this; }

LevelDisplay::~LevelDisplay() {
    if (GameLinks::Get().levelDisplay == this) GameLinks::Get().levelDisplay = nullptr;
}

void LevelDisplay::Start() { Refresh(); }

void LevelDisplay::Refresh() {
    if (!DataManager::instance) return;
    int32_t h = DataManager::instance->data.highestTier;
    SetText(levelNumber, std::to_string(static_cast<int64_t>(h) + 1));
    const ObjectInfo* info = CatalogueEntry(h);
    SetText(levelText, info ? info->objectName : std::string());
}

// NewFeatureUnlockedScreen -----------------------------------------------------

const std::array<std::string, 3> NewFeatureUnlockedScreen::TITLES = {
    "SPIN UNLOCKED", "DAILY UNLOCKED", "TASK UNLOCKED"};

void NewFeatureUnlockedScreen::SetUp(int id) {
    SetShown(panel ? panel : GetElement(), true);
    for (Element* icon : featureIcons) SetShown(icon, false);
    if (id >= 0 && id < static_cast<int>(featureIcons.size())) {
        SetShown(featureIcons[static_cast<size_t>(id)], true);
    }
    if (id >= 0 && id < static_cast<int>(TITLES.size())) {
        SetText(infoTxt, TITLES[static_cast<size_t>(id)]);
    }
}

// LockedFeatures ---------------------------------------------------------------

void LockedFeatures::Awake() { GameLinks::Get().lockedFeatures = this; }

LockedFeatures::~LockedFeatures() {
    if (GameLinks::Get().lockedFeatures == this) GameLinks::Get().lockedFeatures = nullptr;
}

void LockedFeatures::Start() { RefreshAlertVisibility(); }

void LockedFeatures::RefreshAlertVisibility() {
    int32_t level = DataManager::instance ? DataManager::GetHighestTier() : 1;
    const auto& required = Constants::FEATURES_LEVEL_REQUIRED;
    for (size_t i = 0; i < canvasGroups.size() && i < required.size(); ++i) {
        if (canvasGroups[i]) canvasGroups[i]->opacity = level < required[i] ? 0.0f : 1.0f;
    }
}

void LockedFeatures::CheckNewHighest(int highest) {
    const auto& required = Constants::FEATURES_LEVEL_REQUIRED;
    // Only the level just reached counts: a level passed earlier is not owed again.
    for (size_t i = 0; i < required.size() && i < pendingScreens.size(); ++i) {
        if (static_cast<int64_t>(highest) + 1 == required[i]) pendingScreens[i] = true;
    }
}

void LockedFeatures::CheckUnlockedScreen() {
    for (size_t id = 0; id < pendingScreens.size(); ++id) {
        if (!pendingScreens[id]) continue;
        pendingScreens[id] = false;
        ScreenManager* nav = screenManager ? screenManager : ScreenManager::instance;
        if (nav) nav->GoToScreen("featureunlock");
        if (featureUnlockedScreen) featureUnlockedScreen->SetUp(static_cast<int>(id));
    }
}

// NewObjectScreen --------------------------------------------------------------

void NewObjectScreen::Awake() {
    if (screenId == "newspecial") {
        GameLinks::Get().specialPhoneScreen = this;
    } else {
        GameLinks::Get().newObjectScreen = this;
    }
}

NewObjectScreen::~NewObjectScreen() {
    GameLinks& links = GameLinks::Get();
    if (links.newObjectScreen == this) links.newObjectScreen = nullptr;
    if (links.specialPhoneScreen == this) links.specialPhoneScreen = nullptr;
}

void NewObjectScreen::SetUp(int tier) {
    ScreenManager* nav = screenManager ? screenManager : ScreenManager::instance;
    if (nav) nav->GoToScreen("newobject");
    if (const ObjectInfo* info = CatalogueEntry(tier)) SetSprite(objectImage, info->objectSprite);
}

void NewObjectScreen::SetUpSpecial(int tier) {
    ScreenManager* nav = screenManager ? screenManager : ScreenManager::instance;
    if (nav) nav->GoToScreen("newspecial");
    if (const ObjectInfo* info = CatalogueEntry(tier)) SetSprite(objectImage, info->objectSprite);
}

}  // namespace qb
