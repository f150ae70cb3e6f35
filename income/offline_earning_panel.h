#pragma once

#include <string>

#include "engine/component.h"
#include "engine/ports.h"
#include "state/game_links.h"
#include "state/rewarded_ad.h"

namespace qb {

class Element;
class EarningsManager;

// The panel shown after more than a minute away: what the board earned, and
// a rewarded ad that pays three times as much on top. Element
// "OfflineEarningPanel", hidden until a resume shows it.
class OfflineEarningPanel : public Component {
public:
    OfflineEarningPanel();

    EarningsManager* earningManager = nullptr;  // set by the scene
    IRewardScreen* rewardScreen = nullptr;      // set by the scene; null: the panel closes itself
    Element* amountTxt = nullptr;               // "+945"
    Element* watchAdAmountTxt = nullptr;        // "+2,835"
    Element* awayTxt = nullptr;                 // optional: how long the player was away
    Element* capTxt = nullptr;                  // optional: that pay stops at three hours
    double earnedAmount = 0.0;
    double awaySeconds = 0.0;                   // the absence the panel was last set up for

    static constexpr const char* placementID = "offlineEarningsMultiply";

    void Start() override;      // asks for the placement, once
    void OnEnable() override;   // clears the pending coins
    void OnDisable() override;  // dismissed: the read-outs count up

    void SetUp(double amount);
    // The absence just paid, from the resume: said on the panel, with the
    // three-hour limit of the pay.
    void SetTimeAway(double seconds);
    // "1h 24m", "12m 5s", "2d 3h".
    static std::string AwayText(double seconds);
    void OnClickAdButton();
    // The collect button: hides the panel (which starts the count-up).
    void OnClickCollect();

    static constexpr const char* NOT_LOADING_TEXT = "Ad is not loading. Wait...";

    RewardedAd ad;  // "offlineEarningsMultiply"; ad.isAdReady

private:
    void GrantAdReward();
};

}  // namespace qb
