#pragma once

#include <cstdint>
#include <string>

namespace qb {

// The economy formulas and the number and duration texts. They read the
// record through DataManager and the board's per-spot lists (the record's
// tiersOwned and specialsOwned); none changes any state.
struct Utils {
    static double GetObjectPrice(int32_t tier);
    static int32_t GetObjectPriceGems(int32_t tier);
    static double GetCoinsPerSecond();
    static double GetCoinsPerSecondWithMultiplier();
    static double GetCoinsPerSecondWithMultiplier(float doubleDuration, float quintupleDuration);
    static int32_t GetMultiplier();
    static int32_t GetMultiplier(float doubleDuration, float quintupleDuration);
    static int32_t GetDroppingObjectTier();
    static int32_t GetDroppingGoldenObjectTier();
    static std::string FormatedNumber(double number);
    static std::string FormatedTime(float duration);

    // The invariant standard numeric forms "N0" and "N2": the double is first
    // taken to 15 significant digits, then rounded half away from zero.
    static std::string FormatN(double number, int decimals);
    // "F1"-style fixed form with the same rounding, no thousands separators.
    static std::string FormatF(double number, int decimals);
};

}  // namespace qb
