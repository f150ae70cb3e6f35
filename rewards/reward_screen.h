#pragma once

// The shared reward confirmation and the once-a-day bonus that uses it.

#include <cstdint>

#include "engine/component.h"
#include "state/game_links.h"

namespace qb {

class Element;
class PanelQueue;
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

// 20 gems and 10 golden boxes, once a day, at start-up. A new player's
// tutorial speaks of an empty board, so while it runs the bonus is held: the
// stamp stays as it was, which keeps the bonus due across a quit, and the
// tutorial's end pays it (the scene wires that).
class PremiumManager : public Component {
public:
    IRewardScreen* rewardScreen = nullptr;
    // Where the announcement waits for a clear board; null: it opens at once.
    PanelQueue* panelQueue = nullptr;

    static constexpr int32_t PLAYING_STAGE = 3;  // the tutorial's last stage
    static constexpr const char* HELD_LOG = "Daily bonus held until the tutorial ends";

    void Start() override;  // CheckDailyBonuses()
    void CheckDailyBonuses();

private:
    void Announce();
    bool announceQueued_ = false;
};

}  // namespace qb
