// The painted wheel agrees with the reward table: at each resting rotation
// the colour under the pointer is the colour of the sector whose reward the
// wheel grants there.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "art/paint/pictures.h"
#include "art/paint/reward_wheel_pictures.h"
#include "art/wheel_layout.h"

namespace qb {
namespace {

// The painted sector whose colour is nearest to the pixel.
int NearestSector(uint32_t argb) {
    int best = -1;
    long bestDistance = std::numeric_limits<long>::max();
    for (int k = 0; k < wheel::SECTOR_COUNT; ++k) {
        const uint32_t c = wheel::SECTOR_COLOURS[static_cast<size_t>(k)];
        long d = 0;
        for (int shift : {16, 8, 0}) {
            const long diff = static_cast<long>((argb >> shift) & 0xFF) - static_cast<long>((c >> shift) & 0xFF);
            d += diff * diff;
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

TEST(WheelPicture, TheColourUnderThePointerAtEachRestingAngleIsTheGrantedSector) {
    const paint::Picture p = paint::PaintPicture("reward_wheel");
    ASSERT_GT(p.width, 0);
    ASSERT_EQ(p.width, p.height);
    const double cx = p.width / 2.0, cy = p.height / 2.0;
    const double sectorRadius = (p.width / 2.0 - 2.0) * paint::WHEEL_SECTOR_RADIUS;

    // The reward of each sector angle A, as the wheel grants it.
    struct Case {
        float angle;
        SpinReward reward;
    };
    const Case cases[] = {
        {60, SpinReward::Coins6h},      {120, SpinReward::Gems},     {180, SpinReward::Multiplier2},
        {240, SpinReward::Coins2h},     {300, SpinReward::GoldenBox}, {360, SpinReward::Multiplier5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const float rest = -(c.angle + 1800.0f);
        // The renderer turns the picture counter-clockwise by the rotation, so
        // the pointer sees the picture's direction POINTER_DEGREES - rotation.
        // Sampled across most of the sector's width, between its icon and the rim.
        for (double off : {-22.0, 0.0, 22.0}) {
            const double degrees = wheel::POINTER_DEGREES - rest + off;
            const double rad = degrees * std::numbers::pi / 180.0;
            const double r = sectorRadius * 0.86;
            const int x = static_cast<int>(std::lround(cx + r * std::cos(rad)));
            const int y = static_cast<int>(std::lround(cy - r * std::sin(rad)));
            const uint32_t px = p.argb[static_cast<size_t>(y) * p.width + x];
            EXPECT_EQ(px >> 24, 255u) << "off " << off;
            const int sector = NearestSector(px);
            ASSERT_GE(sector, 0);
            EXPECT_EQ(wheel::SECTORS[static_cast<size_t>(sector)], c.reward) << "off " << off;
        }
        EXPECT_EQ(wheel::RewardUnderPointer(rest), c.reward);
    }
}

}  // namespace
}  // namespace qb
