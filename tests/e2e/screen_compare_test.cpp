// The tolerance of the screenshot comparison: what passes and what does not.
#include <gtest/gtest.h>

#include <filesystem>

#include "screen_compare.h"

namespace qb::test {
namespace {

Picture Flat(int w, int h, uint32_t argb) { return {w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, argb)}; }

TEST(ScreenCompare, SmallShiftsPassAndChangedAreasFail) {
    const Picture base = Flat(100, 100, 0xFF204060u);
    Picture noise = base;
    // Touches 1429 of the 10000 pixels, far above the allowed share, so only the channel tolerance
    // lets this picture pass.
    for (size_t i = 0; i < noise.argb.size(); i += 7) noise.argb[i] = 0xFF2A4A6Au;  // +10 a channel
    Difference d = Compare(base, noise, CHANNEL_TOLERANCE);
    EXPECT_TRUE(d.sameSize);
    EXPECT_EQ(d.differingShare, 0.0);
    EXPECT_EQ(d.worstChannel, 10);

    // White is 223, 191 and 159 away from the base's channels, so every pixel of the block counts
    // as differing.
    Picture moved = base;
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) moved.argb[static_cast<size_t>(y) * 100 + x] = 0xFFFFFFFFu;
    d = Compare(base, moved, CHANNEL_TOLERANCE);
    EXPECT_DOUBLE_EQ(d.differingShare, 0.01);  // a 10 x 10 block of 100 x 100
    EXPECT_GT(d.differingShare, MAX_DIFFERING_SHARE);

    EXPECT_FALSE(Compare(base, Flat(100, 99, 0xFF204060u), CHANNEL_TOLERANCE).sameSize);
}

TEST(ScreenCompare, PngRoundTripKeepsEveryPixel) {
    Picture p = Flat(7, 5, 0xFF000000u);
    // The index stops at 34, so the channels peak at 102, 170 and 238: nothing carries over and
    // every pixel is distinct, which would expose swapped channels or shifted rows. Alpha is FF
    // because that is what reading an opaque PNG gives back.
    for (size_t i = 0; i < p.argb.size(); ++i) p.argb[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x030507u);
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "quobbel_compare.png").string();
    ASSERT_TRUE(WritePng(path, p));
    Picture back;
    std::string error;
    ASSERT_TRUE(ReadPng(path, back, error)) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.argb, p.argb);
    EXPECT_FALSE(ReadPng(path + ".missing", back, error));
}

}  // namespace
}  // namespace qb::test
