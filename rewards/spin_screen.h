#pragma once

#include <array>
#include <optional>
#include <string>

#include "engine/component.h"
#include "rewards/spin_reward.h"
#include "state/game_links.h"
#include "state/rewarded_ad.h"

namespace qb {

class Element;
class EarningsManager;
class SpinRewardScreen;

// The wheel of the "spin" screen: a spin for 5 gems as often as the gems
// allow, or for a rewarded ad up to three times a day; four eased seconds of
// turning, then the reward of the sector it rests on.
class SpinScreen : public Component, public ISpinScreen {
public:
    SpinScreen();

    bool isStarted = false;
    std::array<float, 6> _sectorsAngles{};
    float _finalAngle = 0.0f;
    float _startAngle = 0.0f;
    float _currentLerpRotationTime = 0.0f;

    Element* Circle = nullptr;          // the wheel picture, turned about the screen normal
    std::vector<Element*> Labels;       // the sectors' labels on it, turned back to stay upright
    Element* BackBtn = nullptr;         // hidden while the wheel turns
    Element* spinForAdGroup = nullptr;  // the ad button's group: its opacity is set
    Element* spinsAvailable = nullptr;  // "(2/3)"
    Element* comeBackTxt = nullptr;     // shown once today's ad spins are used up
    SpinRewardScreen* spinRewardScreen = nullptr;

    static constexpr const char* spinPlacementId = "spinPlacement";
    static constexpr float SPIN_SECONDS = 4.0f;
    static constexpr float FULL_TURNS_DEGREES = 1800.0f;
    static constexpr float DIMMED_OPACITY = 0.4f;

    void Start() override;           // asks for the placement, once; the count of ad spins
    void Update(float dt) override;  // the turn while a spin runs
    float SecondsUntilChange() const override;
    bool IsStarted() const override { return isStarted; }

    void OnClickSpin();
    void OnClickSpinForAd();
    void TurnWheel();
    void RefreshAvailableSpins();
    void GiveAwardByAngle();
    void SetActiveAdButton(bool active);

    // The reward the resting angle `startAngle` (a remainder of one turn)
    // grants; none for an angle off the sectors.
    static std::optional<SpinReward> RewardForAngle(float startAngle);

    RewardedAd ad;  // "spinPlacement"; ad.isAdReady

private:
    void OnAdSpinWatched();
    void EndSpin();
};

// The "spinreward" screen: grants one wheel reward and shows it.
class SpinRewardScreen : public Component {
public:
    EarningsManager* earningsManager = nullptr;  // owner of the pending coins
    Element* amountTxt = nullptr;
    Element* coinsImage = nullptr;
    Element* gemsImage = nullptr;
    Element* goldenBoxImage = nullptr;
    Element* multiplier2Image = nullptr;
    Element* multiplier5Image = nullptr;


    void SetUp(SpinReward rewardType);

    // The reward last granted; none before the first.
    std::optional<SpinReward> lastReward;
};

}  // namespace qb
