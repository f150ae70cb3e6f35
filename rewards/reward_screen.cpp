/*
 * Shows a reward that its caller pays out, and pays the daily bonus. The bonus check compares the
 * stored day with the clock and waits for the tutorial; then it stamps the day, grants the gems,
 * announces them and adds the boxes. The announcement goes through the panel queue if there is
 * one, and otherwise opens the reward screen directly.
 */
#include "rewards/reward_screen.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/element.h"
#include "engine/element_helpers.h"
#include "engine/ports.h"
#include "rules/utils.h"
#include "screens/panel_queue.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

namespace {

// Truncated toward zero into 32 bits; out-of-range amounts stop at the
// bounds instead of wrapping into nonsense.
int32_t TruncatedGems(double amount) {
    // NaN fails both bound checks below and would reach the cast, whose result is then undefined.
    if (std::isnan(amount)) return 0;
    constexpr double LOW = std::numeric_limits<int32_t>::min();
    constexpr double HIGH = std::numeric_limits<int32_t>::max();
    // A double holds both bounds exactly, so these comparisons are exact. 2.9 becomes 2, and 3e9
    // stops at 2147483647.
    if (amount <= LOW) return std::numeric_limits<int32_t>::min();
    if (amount >= HIGH) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(amount);
}

}  // namespace

void RewardScreen::Awake() { Game(*this).links.rewardScreen = this; }

RewardScreen::~RewardScreen() { Detach(Game(*this).links.rewardScreen, this); }

void RewardScreen::SetUp(RewardType rewardType, double amount) {
    // Sent before navigation and without needing a screen manager, so listeners hear of the reward
    // even when no screen opens.
    Emit(*this, RewardGranted{rewardType, amount});
    if (screenManager != nullptr) screenManager->GoToScreen("rewardscreen");
    if (rewardType == RewardType::Coins) {
        SetShown(coinsImage, true);
        SetShown(gemsImage, false);
        SetText(amountTxt, "+" + Utils::FormatedNumber(amount));
    } else {
        SetShown(coinsImage, false);
        SetShown(gemsImage, true);
        SetText(amountTxt, std::to_string(TruncatedGems(amount)));
    }
}

void RewardScreen::OnClickClose() {
    if (screenManager != nullptr) screenManager->GoToScreen("main");
}

void PremiumManager::Start() { CheckDailyBonuses(); }

void PremiumManager::CheckDailyBonuses() {
    DataManager* data = Game(*this).dataManager;
    TrustedClock* clock = GetPorts().clock;
    if (data == nullptr || clock == nullptr) return;
    if (SameDay(data->GetLastPremiumRedeemed(), clock->Now())) return;
    if (data->GetTutorialStage() < PLAYING_STAGE) {
        if (Log* log = GetPorts().log) log->Info(HELD_LOG);
        return;
    }
    // Stamped before anything is paid, so a repeated check on the same day stops at the day
    // comparison.
    data->SetLastPremiumRedeemed();
    data->AddGems(EconomyOf(*this).dailyBonusGems, GemSource::Reward);
    Announce();
    data->AddGoldenBoxes(EconomyOf(*this).dailyBonusGoldenBoxes);
}

void PremiumManager::Announce() {
    if (rewardScreen == nullptr) return;
    if (panelQueue == nullptr) {
        rewardScreen->SetUp(RewardType::Gems, EconomyOf(*this).dailyBonusGems);
        return;
    }
    // One announcement waits at a time. The flag drops when the queued call runs, so a later bonus
    // can queue again.
    if (announceQueued_) return;
    announceQueued_ = true;
    panelQueue->Enqueue([this] {
        announceQueued_ = false;
        if (rewardScreen != nullptr) rewardScreen->SetUp(RewardType::Gems, EconomyOf(*this).dailyBonusGems);
    });
}

}  // namespace qb
