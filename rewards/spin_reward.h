#pragma once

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

}  // namespace qb
