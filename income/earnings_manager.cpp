#include "income/earnings_manager.h"
#include "state/game_context.h"

#include <algorithm>

#include "income/income_support.h"
#include "income/offline_earning_panel.h"
#include "engine/element.h"
#include "engine/scene.h"
#include "rules/constants.h"
#include "rules/utils.h"
#include "state/data_manager.h"

namespace qb {

namespace {

}  // namespace

void EarningsManager::OnApplicationPause(bool pauseStatus) {
    if (pauseStatus) {
        // The record reaches storage only here and on quit: stamp the moment
        // the income stops, then write and flush.
        awaitingResume_ = true;
        if (GetPorts().clock != nullptr) GetPorts().clock->EndSession();
        Game(*this).dataManager->SetLastOnline();
        if (Game(*this).dataManager != nullptr) Game(*this).dataManager->Save();
        return;
    }

    // A resume that follows no pause (a window that reports "restored" twice,
    // say) would pay the same absence a second time while the board has been
    // earning live in between.
    if (!awaitingResume_) {
        income::LogInfo(GetPorts(), "Resume without a pause: nothing to pay");
        return;
    }
    awaitingResume_ = false;
    if (GetPorts().clock != nullptr) GetPorts().clock->StartSession();
    if (Game(*this).dataManager == nullptr || GetPorts().clock == nullptr) return;

    DateTime now = GetPorts().clock->Now();
    double away = now.SecondsSince(Game(*this).dataManager->GetLastOnline());
    double amount = GetAmountEarned(away);
    income::LogInfo(GetPorts(), "Was away: " + income::LogNumber(away) + " seconds");
    if (amount > 0.0) {
        if (away > SILENT_AWAY_SECONDS && offlinePanel != nullptr) {
            // Becoming visible clears the pending coins before the new amount.
            offlinePanel->GetElement()->SetActive(true);
            offlinePanel->SetUp(amount);
            offlinePanel->SetTimeAway(away);
            pendingAmount = amount;
            startAmount = amount;
        }
        Game(*this).dataManager->AddCoins(amount);
    }
}

double EarningsManager::GetAmountEarned(double timeOffline) {
    if (Game(*this).dataManager == nullptr) return 0.0;
    Data& data = Game(*this).dataManager->data;
    const double maxSeconds = static_cast<double>(EconomyOf(*this).offlineMaxHours) * 3600.0;
    double remaining = timeOffline > maxSeconds ? maxSeconds : timeOffline;
    double sum = 0.0;
    // The board cannot change while away: its sum is taken once, and once no
    // boost is left each step only adds the same amount. The steps still add
    // one by one, in order, so the total is the same double as the formula
    // evaluated afresh at every step.
    const double board = Utils::BoardIncome(EconomyOf(*this), data);
    // A negative span (or no number at all) counts no step.
    while (remaining >= 0.0 &&
           (data.doubleRewardDuration > 0.0f || data.quintupleRewardDuration > 0.0f)) {
        remaining -= OFFLINE_STEP_SECONDS;
        // The step earns with the boosts as they stood at its start.
        const double perSecond = Utils::IncomeWithMultiplier(EconomyOf(*this), board, Utils::GetMultiplier(data));
        if (data.doubleRewardDuration > 0.0f) data.doubleRewardDuration -= 3.0f;
        sum += perSecond * OFFLINE_STEP_SECONDS;
        if (data.quintupleRewardDuration > 0.0f) data.quintupleRewardDuration -= 3.0f;
    }
    // No boost left: every further step earns the same.
    const double unboosted = Utils::IncomeWithMultiplier(EconomyOf(*this), board, 1) * OFFLINE_STEP_SECONDS;
    while (remaining >= 0.0) {
        remaining -= OFFLINE_STEP_SECONDS;
        sum += unboosted;
    }
    return sum * 2.0;
}

double EarningsManager::GetAmountEarnedMax() {
    double remaining = static_cast<double>(EconomyOf(*this).offlineMaxHours) * 3600.0;
    float d = Game(*this).dataManager->GetDoubleDuration();
    float q = Game(*this).dataManager->GetQuintupleDuration();
    const double board = Utils::BoardIncome(EconomyOf(*this), Game(*this).dataManager->data);
    double sum = 0.0;
    while (remaining >= 0.0) {
        remaining -= ESTIMATE_STEP_SECONDS;
        sum += Utils::IncomeWithMultiplier(EconomyOf(*this), board, Utils::GetMultiplier(d, q)) * ESTIMATE_STEP_SECONDS;
        if (d > 0.0f) d -= 4.0f;
        if (q > 0.0f) q -= 4.0f;
    }
    double result = sum * 2.0;
    income::LogInfo(GetPorts(), "ExpectedToEarn: " + income::LogNumber(result));
    return result;
}

void EarningsManager::SetPendingCoins(double amount) {
    pendingAmount = amount;
    startAmount = amount;
}

void EarningsManager::AddPendingCoins(double amount) {
    pendingAmount += amount;
    startAmount += amount;
}

void EarningsManager::ResetPendingAmount() {
    startAmount = 0.0;
    pendingAmount = 0.0;
}

void EarningsManager::LerpCoins() {
    startAmount = pendingAmount;
    coinsLerping = true;
    startTime = static_cast<float>(GetScene()->TimeSinceStart());
}

void EarningsManager::Update(float /*dt*/) {
    if (!(duration > 0.0f)) {
        // No easing length: show the reward at once rather than never.
        if (coinsLerping) pendingAmount = 0.0;
        coinsLerping = false;
        return;
    }
    float now = static_cast<float>(GetScene()->TimeSinceStart());
    float p = (now - startTime) / duration;
    // Compared with the duration, not with 1: the flag outlives the easing.
    if (p < duration && coinsLerping) {
        p = std::clamp(p, 0.0f, 1.0f);
        float s = 3.0f * p * p - 2.0f * p * p * p;
        float start = static_cast<float>(startAmount);
        pendingAmount = static_cast<double>((1.0f - s) * start);
    } else {
        coinsLerping = false;
    }
}

float EarningsManager::SecondsUntilChange() const { return coinsLerping ? 0.0f : NOTHING_DUE; }

}  // namespace qb
