#pragma once

#include <string>

#include "engine/component.h"

namespace qb {

class Element;
class EarningsManager;

// One coin read-out: the balance minus the pending coins, and optionally the
// income per second and the boost multiplier. Rewritten every frame.
class CurrencyDisplay : public Component {
public:
    Element* numberTxt = nullptr;
    Element* coinsPerSecondsTxt = nullptr;  // optional
    Element* multiplierTxt = nullptr;       // used only with coinsPerSecondsTxt
    EarningsManager* earningManager = nullptr;  // looked up at the creation step

    void Awake() override;
    void Start() override;
    void Update(float dt) override;
    float SecondsUntilChange() const override;

private:
    double Pending() const;
    // Writes Utils::FormatedNumber(value) + suffix, formatting only when the
    // value moved or someone else wrote the text since.
    struct CachedNumber {
        bool valid = false;
        double value = 0.0;
        std::string shown;
    };
    void ShowNumber(Element* target, CachedNumber& cache, double value, const char* suffix);
    static bool Shows(const Element* target, const CachedNumber& cache, double value);
    CachedNumber balance_, perSecond_;
};

}  // namespace qb
