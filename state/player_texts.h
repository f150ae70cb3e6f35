#pragma once

// The words the game says to the player when it refuses something, each in
// one place: the rules that decide, the screens that show and the tests that
// check all read them from here.

namespace qb::texts {

inline constexpr const char* NO_EMPTY_SPOTS = "No empty spots";
inline constexpr const char* NOT_ENOUGH_COINS = "Not enough coins";
inline constexpr const char* NOT_ENOUGH_GEMS = "Not enough gems";
inline constexpr const char* TOP_TIER_REACHED = "Top tier reached";
// Beside a drop that would merge a special object with a plain one.
inline constexpr const char* SPECIAL_LOST = "x5 lost";

}  // namespace qb::texts
