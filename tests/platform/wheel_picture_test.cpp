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
#include "harness/harness.h"
#include "adapters/sdl/sdl_layout.h"
#include "rewards/spin_screen.h"
#include "screens/screen_manager.h"
#include "record/serializer.h"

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

// The painted sector at the picture's direction `degrees` (counter-clockwise,
// y up), sampled between the icons and the rim.
int PaintedSectorAt(const paint::Picture& p, double degrees) {
    const double cx = p.width / 2.0, cy = p.height / 2.0;
    const double r = (p.width / 2.0 - 2.0) * paint::WHEEL_SECTOR_RADIUS * 0.86;
    const double rad = degrees * std::numbers::pi / 180.0;
    const int x = static_cast<int>(std::lround(cx + r * std::cos(rad)));
    const int y = static_cast<int>(std::lround(cy - r * std::sin(rad)));
    const uint32_t px = p.argb[static_cast<size_t>(y) * p.width + x];
    if ((px >> 24) != 255u) return -1;
    return NearestSector(px);
}

TEST(WheelPicture, TheColourUnderThePointerAtEachRestingAngleIsTheGrantedSector) {
    const paint::Picture p = paint::PaintPicture("reward_wheel");
    ASSERT_GT(p.width, 0);
    ASSERT_EQ(p.width, p.height);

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
            const int sector = PaintedSectorAt(p, wheel::POINTER_DEGREES - rest + off);
            ASSERT_GE(sector, 0) << "off " << off;
            EXPECT_EQ(wheel::SECTORS[static_cast<size_t>(sector)], c.reward) << "off " << off;
        }
        EXPECT_EQ(wheel::RewardUnderPointer(rest), c.reward);
    }
}

// A random source whose integer draws the test decides.
class FixedRandom : public Random {
public:
    void Seed(uint64_t) override {}
    int Range(int minInclusive, int) override { return minInclusive + nextInt; }
    float Range(float, float maxInclusive) override { return maxInclusive; }
    int nextInt = 0;
};

// The spins played in the scene, and the wheel and its pointer placed as the
// renderer places them: the sector drawn under the pointer is the one paid.
TEST(WheelPicture, TheRendererDrawsTheGrantedSectorUnderThePointer) {
    Data d = Data::New();
    d.highestTier = 9;
    d.tutorialStage = 3;
    test::HarnessOptions options;
    options.start = *DateTime::FromCivil(2026, 3, 5, 12, 0, 0);
    d.lastPremiumRedeemed = options.start.ToStamp();
    options.saveText = EncodeSaveText(d);
    test::Harness h(options);
    FixedRandom random;
    h.scene->GetPorts().random = &random;
    h.Frames(1);
    ScreenManager& nav = *h.G().screenManager;
    nav.GoToScreen("spin");
    h.Frames(1);
    auto& wheel = *dynamic_cast<SpinScreen*>(nav.spinScreen);
    const Camera& camera = h.scene->MainCamera();

    // The renderer's placement must carry the element's own turn.
    // A placement that stops turning would put every sector under the pointer
    // at rest: the check below would then pass for the wrong reason.
    wheel.Circle->rotation = 30.0f;
    ASSERT_NEAR(std::fabs(PlaceElement(*wheel.Circle, camera).rotation), 30.0f, 1e-3f)
        << "the renderer must turn elements by their rotation";
    wheel.Circle->rotation = 0.0f;

    const paint::Picture picture = paint::PaintPicture(wheel.Circle->image->sprite);
    for (int index = 0; index < wheel::SECTOR_COUNT; ++index) {
        SCOPED_TRACE(index);
        random.nextInt = index;
        ASSERT_TRUE(h.Click("SpinGemsButton"));
        for (int i = 0; i < 600 && wheel.isStarted; ++i) h.Step(1.0f / 60.0f);
        ASSERT_TRUE(wheel.spinRewardScreen->lastReward.has_value());

        const Placement disc = PlaceElement(*wheel.Circle, camera);
        const Placement pointer = PlaceElement(*h.Find("SpinPointer"), camera);
        // Screen y runs downwards; the disc is drawn turned clockwise by its rotation.
        const double onScreen =
            std::atan2(-(pointer.centre.y - disc.centre.y), pointer.centre.x - disc.centre.x) * 180.0 /
            std::numbers::pi;
        const int sector = PaintedSectorAt(picture, onScreen + disc.rotation);
        ASSERT_GE(sector, 0);
        EXPECT_EQ(wheel::SECTORS[static_cast<size_t>(sector)], *wheel.spinRewardScreen->lastReward);
        nav.GoBack();
        h.Frames(1);
    }
}

}  // namespace
}  // namespace qb
