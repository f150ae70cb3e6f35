#pragma once

// The floating present on the main screen and the panel it opens, which also
// makes the coin offer of a buy that lacks coins.

#include "state/player_texts.h"
#include <cstdint>
#include <string>

#include "engine/component.h"
#include "state/game_links.h"
#include "state/rewarded_ad.h"

namespace qb {

class Animator;
class Element;
class EarningsManager;
class ScreenManager;

enum class PresentReward : int32_t { Coins = 0, GoldenBoxes = 1, Multiplier5 = 2 };

// Shows the present every `presentCooldown` + 20 seconds, floating, until its
// panel is closed. Lives on an element of its own that stays shown, so the
// countdown runs on under every panel; the tutorial switches it off, and a
// switched-off manager never shows the present.
class FloatingPresentManager : public Component, public IFloatingPresent {
public:
    float presentCooldown = 5.0f;  // set by the scene
    float startingCooldown = 0.0f;
    float currentPresentCooldown = 0.0f;
    Element* presentGO = nullptr;
    Animator* presentAnim = nullptr;

    static constexpr float EXTRA_SECONDS = 20.0f;
    static constexpr const char* FLOATING_STATE = "Floating";

    void Start() override;
    void Update(float dt) override;
    float SecondsUntilChange() const override;

    void StartFloating();
    void DisablePresent() override;

    bool PresentShown() const;
};

// The "presentreward" screen: one reward on offer, claimed for 5 gems or by a
// rewarded ad. Closing it any way takes the floating present away
// (navigation does that).
class PresentRewardPanel : public Component, public ICoinOffer {
public:
    PresentRewardPanel();

    ScreenManager* screenManager = nullptr;
    IFloatingPresent* presentManager = nullptr;  // not used by the logic
    EarningsManager* earningsManager = nullptr;
    Element* amountTxt = nullptr;
    Element* coinsImage = nullptr;
    Element* goldenBoxImage = nullptr;
    Element* multiplier5Image = nullptr;

    PresentReward currentReward = PresentReward::Coins;
    double coinsReward = 0.0;

    static constexpr const char* placementID = "presentReward";
    static constexpr const char* NOT_ENOUGH_GEMS_TEXT = texts::NOT_ENOUGH_GEMS;

    void Awake() override;  // attaches as the scene's coin offer
    void Start() override;  // asks for the placement, once
    ~PresentRewardPanel() override;

    void SetUpRandom();
    void SetUpCoinsReward(double amount) override;
    void BuyWithGems();
    void BuyWithAdWatch();
    void ClaimReward();

    RewardedAd ad;  // "presentReward"; ad.isAdReady

private:
    void Open();
    void ShowOnly(Element* picture);
};

}  // namespace qb
