#include "income/currency_display.h"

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
    income::SetText(numberTxt, Utils::FormatedNumber(DataManager::GetCoins() - Pending()));
}

void CurrencyDisplay::Update(float /*dt*/) {
    bool unlimited = DataManager::instance != nullptr && DataManager::instance->data.unlimitedMoney;
    income::SetText(numberTxt, unlimited ? std::string("UNLIMITED")
                                         : Utils::FormatedNumber(DataManager::GetCoins() - Pending()));
    if (coinsPerSecondsTxt == nullptr) return;
    income::SetText(coinsPerSecondsTxt,
                    Utils::FormatedNumber(Utils::GetCoinsPerSecondWithMultiplier()) + "/s");
    int32_t k = Utils::GetMultiplier();
    if (k < 2) {
        income::SetShown(multiplierTxt, false);
    } else {
        income::SetShown(multiplierTxt, true);
        income::SetText(multiplierTxt, "x" + std::to_string(k));
    }
}

}  // namespace qb
