#pragma once

#include <cstdint>
#include <string>

namespace qb {

struct Data;
struct Economy;

// The economy formulas and the number and duration texts. Each formula takes
// the record it reads (prices from tiersBought, income from the per-spot lists
// tiersOwned and specialsOwned, boosts, the highest tier); none changes any
// state.
//
// Each formula reads its numbers from an economy; the forms without one use
// the game's own (Economy::Default()). The scene passes the economy of its
// game context.
struct Utils {
    static double GetObjectPrice(const Economy& economy, const Data& data, int32_t tier);
    static int32_t GetObjectPriceGems(const Economy& economy, int32_t tier);
    static double GetCoinsPerSecond(const Economy& economy, const Data& data);
    static double GetCoinsPerSecondWithMultiplier(const Economy& economy, const Data& data);
    static double GetCoinsPerSecondWithMultiplier(const Economy& economy, const Data& data, float doubleDuration,
                                                  float quintupleDuration);
    static double BoardIncome(const Economy& economy, const Data& data);
    static double IncomeWithMultiplier(const Economy& economy, double boardIncome, int32_t multiplier);
    static int32_t GetDroppingObjectTier(const Economy& economy, const Data& data);
    static int32_t GetDroppingGoldenObjectTier(const Economy& economy, const Data& data);

    static double GetObjectPrice(const Data& data, int32_t tier);
    static int32_t GetObjectPriceGems(int32_t tier);
    static double GetCoinsPerSecond(const Data& data);
    static double GetCoinsPerSecondWithMultiplier(const Data& data);
    static double GetCoinsPerSecondWithMultiplier(const Data& data, float doubleDuration,
                                                  float quintupleDuration);
    // The two halves of the income per second, for callers that evaluate it
    // many times on a board that cannot change: the board's sum (one 32-bit
    // amount per object, summed in 64 bits) and that sum with a multiplier.
    // GetCoinsPerSecondWithMultiplier is exactly IncomeWithMultiplier(
    // BoardIncome(data), multiplier).
    static double BoardIncome(const Data& data);
    static double IncomeWithMultiplier(double boardIncome, int32_t multiplier);
    static int32_t GetMultiplier(const Data& data);
    static int32_t GetMultiplier(float doubleDuration, float quintupleDuration);
    static int32_t GetDroppingObjectTier(const Data& data);
    static int32_t GetDroppingGoldenObjectTier(const Data& data);
    static std::string FormatedNumber(double number);
    // The whole minutes and seconds FormatedTime shows: the same parts give
    // the same text.
    static void FormatedTimeParts(float duration, float& minutes, float& seconds);
    static std::string FormatedTime(float duration);

    // The invariant standard numeric forms "N0" and "N2": the double is first
    // taken to 15 significant digits, then rounded half away from zero.
    static std::string FormatN(double number, int decimals);
    // "F1"-style fixed form with the same rounding, no thousands separators.
    static std::string FormatF(double number, int decimals);
};

}  // namespace qb
