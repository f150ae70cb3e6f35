#include "income/offline_earning_panel.h"
#include "state/game_context.h"

#include "income/earnings_manager.h"
#include "income/income_support.h"
#include "engine/element.h"
#include "rules/constants.h"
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

std::string OfflineEarningPanel::AwayText(double seconds) {
    if (!(seconds > 0.0)) seconds = 0.0;
    const long long total = static_cast<long long>(seconds);
    const long long days = total / 86400, hours = total / 3600 % 24, minutes = total / 60 % 60, secs = total % 60;
    auto part = [](long long n, const char* unit) { return std::to_string(n) + unit; };
    if (days > 0) return part(days, "d ") + part(hours, "h");
    if (hours > 0) return part(hours, "h ") + part(minutes, "m");
    return part(minutes, "m ") + part(secs, "s");
}

void OfflineEarningPanel::SetTimeAway(double seconds) {
    awaySeconds = seconds;
    SetText(awayTxt, "You were away for " + AwayText(seconds));
    const bool capped = seconds > static_cast<double>(EconomyOf(*this).offlineMaxHours) * 3600.0;
    SetText(capTxt, capped ? "Paid for the first 3 hours: offline pay stops there"
                           : "Offline pay stops after 3 hours");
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
