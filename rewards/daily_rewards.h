#pragma once

// The seven-day reward streak: its panel, its tiles and the badge on the
// main screen.

#include <string>
#include <vector>

#include "engine/component.h"
#include "state/game_links.h"
#include "state/rewarded_ad.h"

namespace qb {

class Element;
class DailyIcon;

// One day tile: collected (dimmed), collectable (its own background, the
// only tile whose button works) or plain.
class DailyRewardItem : public Component {
public:
    // Looked up on the tile's own element when first needed: the tile is the
    // interface group, carries the button and the background.
    Element* canvasGroup = nullptr;
    Element* button = nullptr;
    Element* bgImage = nullptr;
    std::string normalBg;      // picture ids, set by the scene
    std::string redeemableBg;
    Element* collectedMark = nullptr;  // optional look: shown on a collected tile only

    enum class State { Normal, Redeemable, Redeemed };

    void SetRedeemed();
    void SetRedeemable();
    void SetNormal();

    State CurrentState() const { return state_; }

private:
    void Apply(float opacity, bool interactable, const std::string& background, State state);
    State state_ = State::Normal;
};

// The badge on the DAILY button: shown while today's reward is still there.
class DailyIcon : public Component {
public:
    Element* freeIcon = nullptr;

    void Start() override;  // Refresh()
    void Refresh();
};

// The "dailyreward" screen.
class DailyRewardsPanel : public Component {
public:
    DailyRewardsPanel();

    std::vector<DailyRewardItem*> rewardItems;  // day order: element i is day i+1
    Element* doubleAdBtn = nullptr;
    IRewardScreen* rewardScreen = nullptr;
    DailyIcon* dailyIcon = nullptr;

    static constexpr const char* placementID = "dailyRewardDouble";
    static constexpr float DIMMED_OPACITY = 0.5f;
    static constexpr const char* SETTING_UP_LOG = "Setting up reward screen";

    void Start() override;  // asks for the placement, once; Refresh()

    void Refresh();
    void RedeemItem();
    void RedeemItemDouble();
    void OnClickAdButton();

    RewardedAd ad;  // "dailyRewardDouble"; ad.isAdReady

private:
    void Redeem(int multiplier);
};

// Today's reward counts as collected when the last collection fell on the
// same day of the month (an empty stamp reads as the 1st).
bool DailyRewardCollectedToday(const Component& component);

}  // namespace qb
