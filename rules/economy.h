#pragma once

// Every number that shapes the game's pacing, as one plain value: the scene
// reads its economy from its game context, so two scenes in one process may
// play two economies. Economy::Default() is the game's own, built from the
// rules' constants and the catalogue of phones.

#include <array>
#include <cstdint>
#include <vector>

#include "rules/objects_manager.h"

namespace qb {

struct Economy {
    ObjectsManager catalogue;  // names and pictures of the tiers; their number is fixed by the save

    // Income: an object of tier t earns earningsBase * earningsMultiplier^t
    // (32-bit float, as the rules keep it) every earningsRate seconds, times
    // incomeFactor; a special object earns specialMultiplier times that.
    float earningsBase = 0.0f;
    float earningsMultiplier = 0.0f;
    float earningsRate = 0.0f;
    double incomeFactor = 0.0;
    float specialChance = 0.0f;
    float specialMultiplier = 0.0f;
    float offlineMaxHours = 0.0f;  // the cap on the pay for an absence

    // Prices: tier 0 costs basePriceTier1 * priceMultiplierTier1^bought;
    // tier t > 0 basePriceTier2 * basePriceMultiplier^(t-1) * priceMultiplier^bought.
    int32_t basePriceTier1 = 0;
    int32_t basePriceTier2 = 0;
    float basePriceMultiplier = 0.0f;
    float priceMultiplier = 0.0f;
    float priceMultiplierTier1 = 0.0f;
    std::vector<int32_t> gemPrices;  // by tier; tiers past the end have none

    // Boxes: one falls every boxSeconds; boxTiers[h] is the tier a golden box
    // holds at highest tier h (a plain box one less); past the table a box
    // holds the tier boxTierBelowHighest below the highest.
    float boxSeconds = 0.0f;
    std::vector<int32_t> boxTiers;
    int32_t boxTierBelowHighest = 0;
    int32_t goldenBoxTierBelowHighest = 0;

    // The x2 boost for an ad or for gems.
    float doubleRewardSeconds = 0.0f;
    int32_t doubleRewardPrice = 0;
    int32_t doubleRewardMax = 0;

    // Rewards.
    std::array<int32_t, 7> dailyRewardGems{};  // day 1..7 of the streak
    int32_t mergeTaskRequired = 0, mergeTaskReward = 0;
    int32_t adsTaskRequired = 0, adsTaskReward = 0;
    std::array<int32_t, 7> taskLevels{};  // the achievements' tiers
    std::array<int32_t, 5> taskRequired{};
    std::array<std::array<int32_t, 4>, 7> taskRewards{};
    // The daily bonus of a new day.
    int32_t dailyBonusGems = 0, dailyBonusGoldenBoxes = 0;
    // The present: its price in gems, and what it may hold (coins worth so
    // many seconds of the board's income, golden boxes, or the x5 boost).
    int32_t presentGemsPrice = 0;
    double presentCoinsSeconds = 0.0;
    int32_t presentGoldenBoxes = 0;
    float presentX5Seconds = 0.0f;
    // The wheel: a spin's price in gems, the ad spins of a day, and its
    // sectors' rewards (coins worth so many hours, gems, golden boxes, boosts).
    int32_t wheelGemPrice = 0, wheelAdSpinsPerDay = 0;
    int32_t wheelGems = 0, wheelGoldenBoxes = 0;
    int32_t wheelCoinsHoursSmall = 0, wheelCoinsHoursLarge = 0;
    float wheelX2Seconds = 0.0f, wheelX5Seconds = 0.0f;
    // How often the wheel stops on each sector, in WHEEL_SECTORS order (x5,
    // six hours of coins, gems, x2, two hours of coins, golden boxes): one
    // weight each, all equal for the game's even draw.
    std::array<int32_t, 6> wheelWeights{};
    // The level each feature opens at: the wheel, the daily reward, the tasks.
    std::array<int32_t, 3> unlockLevels{};

    static const Economy& Default();
};

}  // namespace qb
