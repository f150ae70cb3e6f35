#include "income/currency_display.h"

#include <cmath>
#include "state/game_context.h"

#include "income/earnings_manager.h"
#include "income/income_support.h"
#include "engine/element.h"
#include "engine/scene.h"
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

void CurrencyDisplay::ShowNumber(Element* target, CachedNumber& cache, double value, const char* suffix) {
    if (target == nullptr) return;
    // The same bits give the same text: no need to format them again.
    const bool same = cache.valid && (cache.value == value || (value != value && cache.value != cache.value)) &&
                      std::signbit(cache.value) == std::signbit(value) && target->text &&
                      target->text->value == cache.shown;
    if (same) return;
    cache.shown = Utils::FormatedNumber(value);
    cache.shown += suffix;
    cache.value = value;
    cache.valid = true;
    SetText(target, cache.shown);
}

void CurrencyDisplay::Update(float /*dt*/) {
    bool unlimited = Game(*this).dataManager != nullptr && Game(*this).dataManager->data.unlimitedMoney;
    if (unlimited) {
        SetText(numberTxt, std::string("UNLIMITED"));
        balance_.valid = false;
    } else {
        ShowNumber(numberTxt, balance_, Game(*this).dataManager->GetCoins() - Pending(), "");
    }
    if (coinsPerSecondsTxt == nullptr) return;
    ShowNumber(coinsPerSecondsTxt, perSecond_, Utils::GetCoinsPerSecondWithMultiplier(EconomyOf(*this), Game(*this).dataManager->data),
               "/s");
    int32_t k = Utils::GetMultiplier(Game(*this).dataManager->data);
    if (k < 2) {
        SetShown(multiplierTxt, false);
    } else {
        SetShown(multiplierTxt, true);
        SetText(multiplierTxt, std::string("x").append(std::to_string(k)));
    }
}

}  // namespace qb
