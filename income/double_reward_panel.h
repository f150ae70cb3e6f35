#pragma once

#include "state/player_texts.h"
#include <string>

#include "engine/component.h"
#include "engine/ports.h"
#include "state/rewarded_ad.h"

namespace qb {

class Element;

// The "doublereward" screen: three more minutes of the x2 boost for gems or
// for a rewarded ad, and a bar of the time left out of the 1800-second cap.
// Element "DoubleRewardPanel", hidden until navigation opens it.
class DoubleRewardPanel : public Component {
public:
    DoubleRewardPanel();

    Element* adButton = nullptr;      // not used by the logic
    Element* barFill = nullptr;       // filled picture: time left / 1800
    Element* timeLeftText = nullptr;  // "03:00"

    static constexpr const char* placementID = "doubleReward";
    static constexpr float BAR_FULL_SECONDS = 1800.0f;

    void Start() override;             // asks for the placement, once
    void Update(float dt) override;    // bar and time text
    float SecondsUntilChange() const override;

    void AddDoubleRewardTime();  // the gem button: 180 seconds for 5 gems
    void OnClickAdButton();
    void OnClickClose();         // back to the board

    void Refresh();

    static constexpr const char* NOT_ENOUGH_GEMS_TEXT = texts::NOT_ENOUGH_GEMS;

    RewardedAd ad;  // "doubleReward"; ad.isAdReady
};

// The boost button of the main screen: its picture while no x2 boost runs,
// the time left while one does. Opens "doublereward".
class DoubleRewardBtn : public Component {
public:
    Element* rocketImg = nullptr;
    Element* timeLeftTxt = nullptr;

    void Update(float dt) override;
    float SecondsUntilChange() const override;
    void OnClick();

private:
    // The time text changes once a second: formatted only then.
    float shownMinutes_ = -1.0f;
    float shownSeconds_ = -1.0f;
    std::string shown_;
};

}  // namespace qb
