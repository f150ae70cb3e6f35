/*
 * Supplies the fixed scalars and tables from which MakeDefault fills the stock Economy. The
 * scalars are compile-time values, while the tables are only declared here and need one definition
 * in a source file. Most rules reach these numbers through an Economy, but Utils::FormatedNumber
 * reads NumbersSuffix directly, so the suffixes are the same for every economy.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qb {

// The fixed numbers of the game rules.
struct Constants {
    static constexpr float EARNINGS_BASE = 5.0f;
    // Raised to the tier: a plain tier 2 object yields 5 * 2.1^2 = 22.05 before the income factor.
    static constexpr float EARNINGS_MULTIPLIER = 2.1f;
    static constexpr float EARNINGS_RATE = 3.0f;
    static constexpr float EARNINGS_OFFLINE_MAX_HOURS = 3.0f;
    static constexpr float BOX_DROPPING_RATE = 20.0f;
    // Applied from tier 2 up: an unbought tier 3 costs 1500 * 3.1^2 = 14415.
    static constexpr float BASE_PRICE_MULTIPLIER = 3.1f;
    static constexpr int32_t BASE_PRICE_TIER1 = 100;
    static constexpr int32_t BASE_PRICE_TIER2 = 1500;
    static constexpr float PRICE_MULTIPLIER = 1.18f;
    static constexpr float PRICE_MULTIPLIER_TIER1 = 1.07f;
    static constexpr float DOUBLE_REWARD_SECONDS = 180.0f;
    static constexpr int32_t DOUBLE_REWARD_PRICE = 5;
    static constexpr int32_t DOUBLE_REWARD_MAX = 10;
    static constexpr float SPECIAL_PHONE_CHANCE = 1.0f;
    static constexpr float SPECIAL_PHONE_MULTIPLIER = 5.0f;
    static constexpr int32_t TASKS_DAILY_MERGE_REQUIRED = 30;
    static constexpr int32_t TASKS_DAILY_MERGE_REWARD = 5;
    static constexpr int32_t TASKS_WATCH_ADS_REQUIRED = 3;
    static constexpr int32_t TASKS_DAILY_ADS_REWARD = 5;
    static constexpr int32_t DAILY_BONUS_GEMS = 20;
    static constexpr int32_t DAILY_BONUS_GOLDEN_BOXES = 10;
    static constexpr int32_t PRESENT_GEMS_PRICE = 5;
    static constexpr double PRESENT_COINS_INCOME_SECONDS = 350.0;
    static constexpr int32_t PRESENT_GOLDEN_BOXES = 3;
    static constexpr float PRESENT_MULTIPLIER5_SECONDS = 120.0f;
    static constexpr int32_t WHEEL_GEM_SPIN_PRICE = 5;
    static constexpr int32_t WHEEL_AD_SPINS_PER_DAY = 3;
    static constexpr int32_t WHEEL_GEMS = 10;
    static constexpr int32_t WHEEL_GOLDEN_BOXES = 6;
    static constexpr int32_t WHEEL_COINS_HOURS_SMALL = 2;
    static constexpr int32_t WHEEL_COINS_HOURS_LARGE = 6;
    static constexpr float WHEEL_MULTIPLIER2_SECONDS = 360.0f;
    static constexpr float WHEEL_MULTIPLIER5_SECONDS = 120.0f;

    // The index is the number of divisions by 1000: 1500000 becomes 1.50 with entry 2.
    // FormatedNumber starts at entry 1 and stops at the last.
    static const std::array<std::string, 31> NumbersSuffix;
    // Indexed by highest tier, 0 to 19; from 20 on, fixed offsets take over.
    static const std::array<int32_t, 20> BOX_AUTOMATIC_TIERS_DROPPING;
    static const std::array<int32_t, 47> BASE_GEM_PRICES;
    static const std::array<int32_t, 7> DAILY_REWARDS_GEMS;
    static const std::array<int32_t, 7> TASKS_LEVELS;
    static const std::array<int32_t, 5> TASKS_REQUIRED;
    static const std::array<std::array<int32_t, 4>, 7> TASKS_REWARDS;
    static const std::array<int32_t, 3> FEATURES_LEVEL_REQUIRED;
};

}  // namespace qb
