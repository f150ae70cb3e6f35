#include <gtest/gtest.h>

#include "engine/text_fit.h"

namespace qb {
namespace {

// Every character is as wide as the font size: widths are easy to reason about.
float Monospace(const std::string& s, float px) { return static_cast<float>(Utf8Length(s)) * px; }

TEST(TextFit, ShrinksThenCutsAtWholeCharacters) {
    struct Case {
        std::string value;
        float px, width, minScale;
        std::string expected;
        float expectedPx;
        bool cut;
    };
    const Case cases[] = {
        {"+579.73 M", 10, 100, 0.5f, "+579.73 M", 10, false},   // fits as it is
        {"+579.73 M", 10, 90, 0.5f, "+579.73 M", 10, false},    // exactly fits
        {"+579.73 M", 10, 60, 0.5f, "+579.73 M", 6, false},     // smaller
        {"+579.73 M", 10, 45, 0.5f, "+579.73 M", 5, false},     // at the smallest size
        {"SPIN UNLOCKED", 10, 40, 0.5f, "SPIN UN\xE2\x80\xA6", 5, true},
        {"SPIN UNLOCKED", 10, 25, 0.5f, "SPIN\xE2\x80\xA6", 5, true},  // no space before "…"
        {"1234567", 10, 30, 1.0f, "12\xE2\x80\xA6", 10, true},  // no shrinking allowed
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 10, 30, 1.0f, "\xC3\xA9\xC3\xA9\xE2\x80\xA6", 10, true},
        {"ABC", 10, 5, 1.0f, "\xE2\x80\xA6", 10, true},         // too narrow even for "…"
        {"", 10, 5, 0.5f, "", 10, false},
    };
    for (const Case& c : cases) {
        FittedLine got = FitTextLine(c.value, c.px, c.width, c.minScale, Monospace);
        EXPECT_EQ(got.value, c.expected) << c.value << " in " << c.width;
        EXPECT_FLOAT_EQ(got.fontPx, c.expectedPx) << c.value << " in " << c.width;
        EXPECT_EQ(got.cut, c.cut) << c.value << " in " << c.width;
    }
}

TEST(TextFit, TypedTextKeepsItsEnd) {
    FittedLine got = FitTextLine("Player_220488|", 10, 60, 1.0f, Monospace, true);
    EXPECT_EQ(got.value, "\xE2\x80\xA6" "0488|");
    EXPECT_TRUE(got.cut);
    EXPECT_EQ(FitTextLine("ab cdef", 10, 50, 1.0f, Monospace, true).value, "\xE2\x80\xA6" "cdef");
    EXPECT_EQ(FitTextLine("abc", 10, 5, 1.0f, Monospace, true).value, "\xE2\x80\xA6");
    EXPECT_EQ(FitTextLine("abc", 10, 30, 1.0f, Monospace, true).value, "abc");  // fits: untouched
}

TEST(TextFit, SizeIsLoweredUntilTheMeasureAgrees) {
    // A font whose widths do not scale linearly (hinting): the first guess is
    // too wide and the size must step down further.
    auto hinted = [](const std::string& s, float px) {
        return static_cast<float>(Utf8Length(s)) * px + (px > 30 ? 40.0f : 0.0f);
    };
    FittedLine got = FitTextLine("ABCDEFGHIJ", 48, 340, 0.5f, hinted);
    EXPECT_FALSE(got.cut);
    EXPECT_LE(hinted(got.value, got.fontPx), 340.0f);
    EXPECT_FLOAT_EQ(got.fontPx, 30.0f);
}

}  // namespace
}  // namespace qb
