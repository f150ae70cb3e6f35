#include "income/currency_display.h"
#include "state/game_context.h"

#include "income/earnings_manager.h"
#include "income/income_support.h"
#include "platform/engine/element.h"
#include "platform/engine/scene.h"
#include "rules/utils.h"
#include "state/data_manager.h"

namespace qb {

void CurrencyDisplay::Awake() {
    if (earningManager == nullptr) earningManager = GetScene()->FindComponent<EarningsManager>();
}

double CurrencyDisplay::Pending() const {
    return earningManager != nullptr ? earningManager->pendingAmount : 0.0;
}

void CurrencyDisplay::Start() {
    SetText(numberTxt, Utils::FormatedNumber(Game(*this).dataManager->GetCoins() - Pending()));
}

void CurrencyDisplay::Update(float /*dt*/) {
    bool unlimited = Game(*this).dataManager != nullptr && Game(*this).dataManager->data.unlimitedMoney;
    SetText(numberTxt, unlimited ? std::string("UNLIMITED")
                                         : Utils::FormatedNumber(Game(*this).dataManager->GetCoins() - Pending()));
    if (coinsPerSecondsTxt == nullptr) return;
    SetText(coinsPerSecondsTxt,
                    Utils::FormatedNumber(Utils::GetCoinsPerSecondWithMultiplier(Game(*this).dataManager->data)) + "/s");
    int32_t k = Utils::GetMultiplier(Game(*this).dataManager->data);
    if (k < 2) {
        SetShown(multiplierTxt, false);
    } else {
        SetShown(multiplierTxt, true);
        SetText(multiplierTxt, std::string("x").append(std::to_string(k)));
    }
}

}  // namespace qb
