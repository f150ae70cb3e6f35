#pragma once

#include <array>
#include <cstdint>

namespace qb {

// The wheel's reward kinds; the numbers are the kinds' stored values.
enum class SpinReward : int32_t {
    Coins2h = 0,
    Coins6h = 1,
    Gems = 2,
    GoldenBox = 3,
    Multiplier2 = 4,
    Multiplier5 = 5,
};

// The wheel's sectors, the one table of them: sector k is centred k sixths
// of a turn on from the pointer, counter-clockwise, on the unturned wheel;
// a spin that rests turned back by k sixths gives sector k's reward.
inline constexpr int WHEEL_SECTOR_COUNT = 6;
inline constexpr std::array<SpinReward, WHEEL_SECTOR_COUNT> WHEEL_SECTORS = {
    SpinReward::Multiplier5,  // 0 degrees
    SpinReward::Coins6h,      // 60
    SpinReward::Gems,         // 120
    SpinReward::Multiplier2,  // 180
    SpinReward::Coins2h,      // 240
    SpinReward::GoldenBox,    // 300
};

}  // namespace qb
