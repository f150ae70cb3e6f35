#include "income/offline_earning_panel.h"
#include "state/game_context.h"

#include "income/earnings_manager.h"
#include "income/income_support.h"
#include "platform/engine/element.h"
#include "rules/utils.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"

namespace qb {

void OfflineEarningPanel::Start() {
    if (GetPorts().ads != nullptr) GetPorts().ads->Load(placementID, this);
}

void OfflineEarningPanel::OnEnable() {
    if (earningManager != nullptr) earningManager->ResetPendingAmount();
}

void OfflineEarningPanel::OnDisable() {
    // However the panel goes away (collect, Escape, a closing screen), the
    // read-outs count up to the new balance, except when a reward
    // confirmation takes over: closing that one starts the count-up.
    ScreenManager* screens = Game(*this).screenManager;
    if (screens != nullptr && screens->currentScreen == "rewardscreen") return;
    if (earningManager != nullptr) earningManager->LerpCoins();
}

void OfflineEarningPanel::SetUp(double amount) {
    SetText(amountTxt, std::string("+").append(Utils::FormatedNumber(amount)));
    SetText(watchAdAmountTxt, std::string("+").append(Utils::FormatedNumber(amount * 3.0)));
    earnedAmount = amount;
}

void OfflineEarningPanel::OnClickAdButton() {
    if (!isAdReady || GetPorts().ads == nullptr) {
        ShowInfo(*this, NOT_LOADING_TEXT);
        return;
    }
    showRequested_ = true;
    GetPorts().ads->Show(placementID, this);
}

void OfflineEarningPanel::OnClickCollect() {
    GetElement()->SetActive(false);
    // The player dismissed it: count up even over a reward confirmation.
    if (earningManager != nullptr) earningManager->LerpCoins();
}

void OfflineEarningPanel::OnAdLoaded(const std::string& /*placement*/) { isAdReady = true; }

void OfflineEarningPanel::OnAdShowComplete(const std::string& placement,
                                           AdShowCompletion state) {
    if (placement != placementID) return;
    // One reward per ad the player asked for: a repeated or stray report
    // pays nothing.
    bool asked = showRequested_;
    showRequested_ = false;
    if (!asked || state != AdShowCompletion::Completed) return;

    double extra = earnedAmount * 3.0;
    if (earningManager != nullptr) earningManager->AddPendingCoins(extra);
    Game(*this).dataManager->AddCoins(extra);
    if (rewardScreen != nullptr) {
        rewardScreen->SetUp(RewardType::Coins, earnedAmount * 3.0);
    } else {
        // Nothing announces the extra coins: close the panel, which starts
        // the count-up of the read-outs.
        GetElement()->SetActive(false);
    }
    Game(*this).dataManager->IncrementTodayAds();
    RefreshTasksAlert(*this);
}

void OfflineEarningPanel::OnAdShowFailure(const std::string& placement,
                                          const std::string& /*message*/) {
    if (placement == placementID) showRequested_ = false;
    income::LogWarn(GetPorts(), income::AD_FAILED_LOG);
    ShowInfo(*this, income::AD_FAILED_TEXT);
}

}  // namespace qb
