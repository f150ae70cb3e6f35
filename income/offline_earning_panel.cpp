#include "income/offline_earning_panel.h"
#include "state/game_context.h"

#include "income/earnings_manager.h"
#include "income/income_support.h"
#include "platform/engine/element.h"
#include "rules/utils.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"

namespace qb {

OfflineEarningPanel::OfflineEarningPanel()
    : ad(*this, placementID, [this] { GrantAdReward(); }, NOT_LOADING_TEXT) {}

void OfflineEarningPanel::Start() { ad.Load(); }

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

void OfflineEarningPanel::OnClickAdButton() { ad.Show(); }

void OfflineEarningPanel::OnClickCollect() {
    GetElement()->SetActive(false);
    // The player dismissed it: count up even over a reward confirmation.
    if (earningManager != nullptr) earningManager->LerpCoins();
}

void OfflineEarningPanel::GrantAdReward() {
    double extra = earnedAmount * 3.0;
    if (earningManager != nullptr) earningManager->AddPendingCoins(extra);
    Game(*this).dataManager->AddCoins(extra);
    if (rewardScreen != nullptr) {
        rewardScreen->SetUp(RewardType::Coins, earnedAmount * 3.0);
    } else if (GetElement()->ActiveInHierarchy()) {
        // Nothing announces the extra coins: close the panel, which starts
        // the count-up of the read-outs.
        GetElement()->SetActive(false);
    } else if (earningManager != nullptr) {
        // The panel was closed while the ad played: nothing else would ever
        // count the read-outs up to the balance.
        earningManager->LerpCoins();
    }
}

}  // namespace qb
