#pragma once

// Where the wheel's rewards lie on its picture, shared by the painter of the
// wheel and by whoever asks which sector the pointer shows. Angles are in
// degrees, counter-clockwise, with y up, the way the engine turns elements.

#include <array>
#include <cmath>
#include <cstdint>

#include "rewards/spin_reward.h"

namespace qb::wheel {

inline constexpr int SECTOR_COUNT = WHEEL_SECTOR_COUNT;
inline constexpr float SECTOR_DEGREES = 360.0f / SECTOR_COUNT;

// The pointer stands straight above the wheel's centre.
inline constexpr float POINTER_DEGREES = 90.0f;

// Sector k is centred at POINTER_DEGREES + k * SECTOR_DEGREES on the unturned
// picture. A spin to the sector angle A rests at -A (modulo one turn), which
// brings the sector centred A degrees on from the pointer under it.
inline constexpr const std::array<SpinReward, SECTOR_COUNT>& SECTORS = WHEEL_SECTORS;

// Each sector's colour, 0xRRGGBB, in SECTORS order.
inline constexpr std::array<uint32_t, SECTOR_COUNT> SECTOR_COLOURS = {
    0xE8486A,  // x5: raspberry
    0xF5A623,  // six hours of coins: amber
    0x3FA9F5,  // gems: sky blue
    0x8E5CE6,  // x2: violet
    0x35C27A,  // two hours of coins: green
    0xF2C94C,  // golden boxes: gold
};

inline constexpr float SectorCentreDegrees(int sector) {
    return POINTER_DEGREES + static_cast<float>(sector) * SECTOR_DEGREES;
}

// The sector covering the direction `degrees` of the unturned picture.
inline int SectorAt(float degrees) {
    float offset = std::fmod(degrees - POINTER_DEGREES + SECTOR_DEGREES / 2.0f, 360.0f);
    if (offset < 0.0f) offset += 360.0f;
    int sector = static_cast<int>(offset / SECTOR_DEGREES);
    return sector >= SECTOR_COUNT ? SECTOR_COUNT - 1 : sector;
}

// The sector under the pointer with the wheel turned by `rotation`: the
// pointer sees the picture's direction POINTER_DEGREES - rotation.
inline int SectorUnderPointer(float rotation) { return SectorAt(POINTER_DEGREES - rotation); }

inline SpinReward RewardUnderPointer(float rotation) {
    return SECTORS[static_cast<size_t>(SectorUnderPointer(rotation))];
}

}  // namespace qb::wheel
