#pragma once

// What each sector of the wheel pays, written on it. The labels are texts of
// their own over the wheel's picture (not painted into it), turned back as
// the wheel turns, so that every one reads upright however the wheel rests.

#include "rewards/spin_reward.h"

namespace qb::wheel {

inline const char* SectorLabel(SpinReward reward) {
    switch (reward) {
        case SpinReward::Coins2h: return "2h";
        case SpinReward::Coins6h: return "6h";
        case SpinReward::Gems: return "+10";
        case SpinReward::GoldenBox: return "x6";
        case SpinReward::Multiplier2: return "x2";
        case SpinReward::Multiplier5: return "x5";
    }
    return "";
}

// Where a label sits: its distance from the hub, and its font size, as
// shares of the wheel picture's width.
inline constexpr float LABEL_RADIUS = 0.155f;
inline constexpr float LABEL_FONT = 0.067f;

}  // namespace qb::wheel
