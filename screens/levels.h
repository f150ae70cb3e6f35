#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "state/game_events.h"
#include "state/game_links.h"

namespace qb {

struct Economy;

class Element;
class ScreenManager;

// The level read-out of the main screen: the level and the highest object's name.
class LevelDisplay : public Component {
public:
    Element* levelNumber = nullptr;
    Element* levelText = nullptr;

    void Awake() override;  // listens to new tiers
    void Start() override;  // Refresh()

    void Refresh();

private:
    Connection tierReached_;
};

// The announcement of an unlocked feature (screen "newfeature"): what the
// feature is, in one line, and a button that goes there.
class NewFeatureUnlockedScreen : public Component {
public:
    ScreenManager* screenManager = nullptr;
    std::vector<Element*> featureIcons;  // one per feature id, in feature order
    Element* infoTxt = nullptr;          // the title
    Element* panel = nullptr;            // the screen; its own element when null
    Element* descriptionTxt = nullptr;   // optional: the line that explains it
    Element* goButton = nullptr;         // optional: opens the feature; its text names it

    void SetUp(int id);
    // The go button: leaves the announcement for the feature it shows.
    void GoToFeature();
    int ShownFeature() const { return shownId_; }

    static const std::array<std::string, 3> TITLES;
    static const std::array<std::string, 3> DESCRIPTIONS;
    static const std::array<std::string, 3> GO_LABELS;
    static const std::array<std::string, 3> SCREENS;  // the screen of each feature

private:
    int shownId_ = -1;
};

// Feature markers and the unlock announcements owed to the player.
class LockedFeatures : public Component {
public:
    ScreenManager* screenManager = nullptr;
    NewFeatureUnlockedScreen* featureUnlockedScreen = nullptr;
    std::vector<Element*> canvasGroups;           // one marker per feature id
    // Scene content: per feature id, the lock shown on its button while the
    // level is too low, and the text in it that names the level needed.
    std::vector<Element*> lockCovers;
    std::vector<Element*> lockLevelTxts;
    std::array<bool, 3> pendingScreens{false, false, false};

    void Awake() override;  // listens to new tiers
    void Start() override;  // RefreshAlertVisibility()

    void RefreshAlertVisibility();
    void CheckNewHighest(int highest);
    // Shows the locks of the features the level does not open yet.
    void RefreshLocks(int32_t level);
    void CheckUnlockedScreen();

private:
    Connection tierReached_;
};

// The announcement of a new highest tier ("newobject") or a new special
// object ("newspecial"); the scene has one of each.
class NewObjectScreen : public Component, public INewObjectScreen {
public:
    ScreenManager* screenManager = nullptr;
    Element* objectImage = nullptr;
    Element* nameTxt = nullptr;    // optional: the phone's level and name
    Element* incomeTxt = nullptr;  // optional: what one such phone earns a second
    // Which announcement this instance is: "newobject" attaches to
    // GameLinks::newObjectScreen, "newspecial" to GameLinks::specialPhoneScreen.
    std::string screenId = "newobject";

    void Awake() override;
    ~NewObjectScreen() override;

    void SetUp(int tier) override;
    void SetUpSpecial(int tier) override;

    // The coins per second one phone of `tier` earns without boosts: the
    // board income of a board that holds only that phone.
    static double IncomeOfOne(int tier, bool special);  // in the game's own economy
    static double IncomeOfOne(const Economy& economy, int tier, bool special);

private:
    void ShowTier(int tier, bool special);
};

}  // namespace qb
