#pragma once

// The shared reward confirmation and the once-a-day bonus that uses it.

#include <cstdint>

#include "engine/component.h"
#include "state/game_links.h"

namespace qb {

class Element;
class ScreenManager;

// The "rewardscreen" screen: announces gems or coins that a feature has just
// paid out. It grants nothing; closing it starts the read-outs' count-ups
// (navigation does that).
class RewardScreen : public Component, public IRewardScreen {
public:
    ScreenManager* screenManager = nullptr;
    Element* amountTxt = nullptr;
    Element* coinsImage = nullptr;
    Element* gemsImage = nullptr;

    void Awake() override;  // attaches as the scene's reward screen
    ~RewardScreen() override;

    void SetUp(RewardType rewardType, double amount) override;
    // The collect button.
    void OnClickClose();
};

// 20 gems and 10 golden boxes, once a day, at start-up.
class PremiumManager : public Component {
public:
    IRewardScreen* rewardScreen = nullptr;

    static constexpr int32_t BONUS_GEMS = 20;
    static constexpr int32_t BONUS_GOLDEN_BOXES = 10;

    void Start() override;  // CheckDailyBonuses()
    void CheckDailyBonuses();
};

}  // namespace qb
