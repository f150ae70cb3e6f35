// The portable number texts (the browser build's) against the standard
// library's: the same bytes for every double and every text.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/number_text.h"

namespace qb::test {
namespace {

// to_chars without a precision gives the shortest digits that read back as the same double. The
// longest such text has 24 characters, so 64 bytes are ample. It writes no terminating zero, hence
// the string is built from the end pointer.
std::string StdShortest(double v) {
    char b[64];
    auto [end, ec] = std::to_chars(b, b + sizeof b, v);
    return std::string(b, end);
}

std::string StdFixed(double v, int decimals) {
    // The largest double has 309 digits before the point. With sign, point and one decimal that
    // makes 312 characters, so 400 leaves room.
    char b[400];
    auto [end, ec] = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
    return std::string(b, end);
}

// Texts are compared, not values, so "-0" and "0" count as different. A failed ASSERT leaves just
// this helper, and the caller's loop goes on with its next value.
void ExpectSame(double v) {
    ASSERT_EQ(portable::ShortestText(v), StdShortest(v)) << "bits of " << StdShortest(v);
    ASSERT_EQ(portable::FixedText(v, 1), StdFixed(v, 1)) << StdShortest(v);
    ASSERT_EQ(portable::FixedText(v, 0), StdFixed(v, 0)) << StdShortest(v);
}

TEST(NumberText, ShortestAndFixedTextsAreTheStandardOnesForATable) {
    // Several entries probe rounding to one decimal. 0.25 is an exact tie and goes to the even
    // digit, "0.2", while 0.15 is stored slightly below its name and gives "0.1".
    // 9007199254740993.0 is 2^53 + 1, which a double cannot hold, so it becomes ...992.
    const double cases[] = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 2.675, 10.0, 61.5, 100.0, 1e5, 123456.0, 1e15,
                            1e16, 1e17, 1e20, 1e21, 1e22, 1e23, 0.001, 0.0001, 1e-5, 1e-7, 5e-324,
                            2.2250738585072014e-308, 1.7976931348623157e308, 9007199254740993.0, 0.1 + 0.2,
                            1.0 / 3.0, 4.35, 0.045, 0.25, 0.05, 0.95, 0.15, 1234567.891, 98765432.1,
                            // Powers of two, where the values that read back lie closer on one side.
                            std::ldexp(1.0, 1023), std::ldexp(1.0, -1022), std::ldexp(1.0, 200), std::ldexp(1.0, -200),
                            std::ldexp(1.0, 60), std::ldexp(1.0, 53), std::ldexp(1.0, -30),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double v : cases) ExpectSame(v);
}

TEST(NumberText, ShortestAndFixedTextsAreTheStandardOnesForRandomBits) {
    // The seed is fixed and the standard defines this engine's sequence, so a failing index i
    // names the same double on the next run.
    std::mt19937_64 random(20260301);
    for (int i = 0; i < 40000; ++i) {
        uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isnan(v)) continue;  // the sign of a NaN's text is the library's own choice
        ASSERT_EQ(portable::ShortestText(v), StdShortest(v)) << i;
        // The bound spares most random values their hundreds of digits. Large magnitudes still get
        // a fixed text through ExpectSame in the loop below.
        if (std::fabs(v) < 1e30) ASSERT_EQ(portable::FixedText(v, 1), StdFixed(v, 1)) << i;
    }
    // Every power of two, and its neighbours.
    for (int e = -1074; e <= 1023; ++e) {
        // The range runs from the smallest subnormal, 2^-1074, to the largest finite power,
        // 2^1023. The lower neighbour of the first is 0.
        double p = std::ldexp(1.0, e);
        ExpectSame(p);
        ExpectSame(std::nextafter(p, 0.0));
        ExpectSame(std::nextafter(p, INFINITY));
    }
}

TEST(NumberText, ParsingAcceptsWhatTheStandardAcceptsAndNothingElse) {
    const char* texts[] = {"1", "-1", "1.5", "1e5", "1E-5", ".5", "5.", "-0", "0.1", "123456789012345678901234567890",
                           "1e308", "1.7976931348623157e308", "4.9e-324", "inf", "-inf", "INF", "Infinity",
                           "nan", "-nan", "nan(1)", "+1", " 1", "1 ", "", "-", ".", "e5", "1e", "1e+", "1e-",
                           "0x10", "1,5", "1.2.3", "12abc", "--1", "infinit", "nanx"};
    for (const char* t : texts) {
        double mine = 0.0, theirs = 0.0;
        bool a = portable::ParseDoubleText(t, mine);
        auto [end, ec] = std::from_chars(t, t + std::strlen(t), theirs);
        // from_chars stops at the first character it cannot use and still reports success: "12abc"
        // reads 12 and "0x10" reads 0. Demanding that the end was reached turns that into
        // acceptance of the whole text.
        bool b = ec == std::errc() && end == t + std::strlen(t);
        ASSERT_EQ(a, b) << '"' << t << '"';
        // NaN is unequal to itself, so it is left out here and the next line checks that both
        // sides agree on it.
        if (a && !std::isnan(mine)) EXPECT_EQ(mine, theirs) << t;
        if (a) EXPECT_EQ(std::isnan(mine), std::isnan(theirs)) << t;
    }
    // Every shortest text reads back as its double.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // The mask clears the sign and the lowest exponent bit. The exponent field can then not be
        // all ones, so neither infinity nor NaN appears and plain equality works below.
        uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFull;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        double back = 0.0;
        ASSERT_TRUE(portable::ParseDoubleText(portable::ShortestText(v), back));
        ASSERT_EQ(back, v);
    }
}

TEST(NumberText, ANumberTextDoesNotFollowTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text behind the returned
    // pointer.
    std::string keep = previous ? previous : "C";
    // The second locale is tried just when the first is not installed. A failed call changes
    // nothing, so the skip has nothing to restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma here";
    }
    EXPECT_EQ(portable::ShortestText(61.5), "61.5");
    EXPECT_EQ(portable::FixedText(2.25, 1), "2.2");
    double v = 0.0;
    EXPECT_TRUE(portable::ParseDoubleText("2.5", v));
    EXPECT_EQ(v, 2.5);
    // The locale belongs to the whole process and would reach later tests. The checks above are
    // EXPECT and not ASSERT, so a failure among them still gets here.
    std::setlocale(LC_NUMERIC, keep.c_str());
}

}  // namespace
}  // namespace qb::test
