/*
 * Writes the coin balance less the pending coins, plus income per second and a boost multiplier
 * when the income element is set. Update passes each number through ShowNumber, which formats only
 * when Shows finds that the element no longer matches its cache. SecondsUntilChange runs the same
 * Shows test without writing, and returns 0 when a read-out is behind.
 */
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

// A manager assigned beforehand is kept. With none at all, Pending() is 0 and the full balance
// shows.
void CurrencyDisplay::Awake() {
    if (earningManager == nullptr) earningManager = GetScene()->FindComponent<EarningsManager>();
}

double CurrencyDisplay::Pending() const {
    return earningManager != nullptr ? earningManager->pendingAmount : 0.0;
}

void CurrencyDisplay::Start() {
    SetText(numberTxt, Utils::FormatedNumber(Game(*this).dataManager->GetCoins() - Pending()));
}

// The same bits give the same text: no need to format them again.
bool CurrencyDisplay::Shows(const Element* target, const CachedNumber& cache, double value) {
    // The value != value pair lets a cached NaN match a new NaN, which == never does; signbit
    // separates 0.0 from -0.0, which == treats as equal.
    return cache.valid && (cache.value == value || (value != value && cache.value != cache.value)) &&
           std::signbit(cache.value) == std::signbit(value) && target->text && target->text->value == cache.shown;
}

void CurrencyDisplay::ShowNumber(Element* target, CachedNumber& cache, double value, const char* suffix) {
    if (target == nullptr || Shows(target, cache, value)) return;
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
        // The text no longer comes from the cache, so the number has to be formatted afresh once
        // the flag clears.
        balance_.valid = false;
    } else {
        ShowNumber(numberTxt, balance_, Game(*this).dataManager->GetCoins() - Pending(), "");
    }
    if (coinsPerSecondsTxt == nullptr) return;
    ShowNumber(coinsPerSecondsTxt, perSecond_, Utils::GetCoinsPerSecondWithMultiplier(EconomyOf(*this), Game(*this).dataManager->data),
               "/s");
    int32_t k = Utils::GetMultiplier(Game(*this).dataManager->data);
    // A multiplier of 1 changes nothing, so "x1" is never written; 2 gives "x2".
    if (k < 2) {
        SetShown(multiplierTxt, false);
    } else {
        SetShown(multiplierTxt, true);
        SetText(multiplierTxt, std::string("x").append(std::to_string(k)));
    }
}

// The numbers move with the balance, the pending coins and the board, which
// other steps change (and report); by itself a read-out changes when a
// boost runs out.
float CurrencyDisplay::SecondsUntilChange() const {
    const DataManager* dm = Game(*this).dataManager;
    if (dm == nullptr) return NOTHING_DUE;
    if (dm->data.unlimitedMoney) {
        if (numberTxt != nullptr && (!numberTxt->text || numberTxt->text->value != "UNLIMITED")) return 0.0f;
    } else if (numberTxt != nullptr && !Shows(numberTxt, balance_, dm->GetCoins() - Pending())) {
        return 0.0f;
    }
    if (coinsPerSecondsTxt == nullptr) return NOTHING_DUE;
    if (!Shows(coinsPerSecondsTxt, perSecond_, Utils::GetCoinsPerSecondWithMultiplier(dm->data))) return 0.0f;
    const int32_t k = Utils::GetMultiplier(dm->data);
    if (multiplierTxt != nullptr) {
        // Mirrors the threshold in Update: with k back at 1 and the element still active, an
        // update is due to hide it.
        if (multiplierTxt->ActiveSelf() != (k >= 2)) return 0.0f;
        if (k >= 2 && (!multiplierTxt->text || multiplierTxt->text->value != "x" + std::to_string(k))) return 0.0f;
    }
    // Every read-out is current here, so only the data manager's own next change remains.
    return dm->SecondsUntilChange();
}

}  // namespace qb
