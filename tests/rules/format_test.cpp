#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "rules/utils.h"

namespace qb::test {
namespace {

struct NumberCase {
    double number;
    int decimals;
    const char* text;
};

TEST(FormatN, RoundsTheFifteenDigitDecimalHalfAwayFromZero) {
    const NumberCase cases[] = {
        {0, 0, "0"},
        {22.5, 0, "23"},
        {-22.5, 0, "-23"},
        {23.5, 0, "24"},
        {0.5, 0, "1"},
        {0.4999, 0, "0"},
        {9999.5, 0, "10,000"},
        {999, 0, "999"},
        {1000, 0, "1,000"},
        {1234567.891, 0, "1,234,568"},
        {1234567.891, 2, "1,234,567.89"},
        {0.125, 2, "0.13"},
        {1.005, 2, "1.01"},  // 1.00499999999999989... taken to 15 digits first
        {2.675, 2, "2.68"},
        {0.005, 2, "0.01"},
        {0.001, 2, "0.00"},
        {999.995, 2, "1,000.00"},
        {-1234.5, 2, "-1,234.50"},
        {1e21, 0, "1,000,000,000,000,000,000,000"},
        {123456789012345678.0, 0, "123,456,789,012,346,000"},  // 15 significant digits
        {0.1 + 0.2, 2, "0.30"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(Utils::FormatN(c.number, c.decimals), c.text) << c.number << " N" << c.decimals;
    }
}

// Each is settled by the double's decimal taken to 15 significant digits,
// not by its exact binary value.
TEST(FormatN, JustBelowAHalfRoundsUpWhenItsFifteenDigitFormIsTheHalf) {
    const NumberCase cases[] = {
        // largest double below 0.5: 0.499999999999999944... -> 0.500000000000000
        {0.49999999999999994, 0, "1"},
        {2.4999999999999996, 0, "3"},          // -> 2.50000000000000
        {1234.4999999999998, 0, "1,235"},      // -> 1234.50000000000
        {9999.499999999998, 0, "10,000"},      // -> 9999.50000000000
        {0.0049999999999999992, 2, "0.01"},    // -> 0.00500000000000000
        {0.285, 2, "0.29"},                    // 0.28499999999999997557...
        {4.015, 2, "4.02"},                    // 4.01499999999999968025...
        {1.455, 2, "1.46"},                    // 1.45500000000000007105...
        {-1.005, 2, "-1.01"},
        {-0.005, 2, "-0.01"},
        {-0.005, 0, "0"},
        // 999999.99499999999534... -> 999999.995000000 -> a carry through every digit
        {999999.995, 2, "1,000,000.00"},
        // Fifteen digits that stop short of the half stay below it.
        {1.0049999999999, 2, "1.00"},          // -> 1.00499999999990
        {0.0049999, 2, "0.00"},
        // Exactly representable halves round away from zero.
        {12345678.125, 2, "12,345,678.13"},
        {0.375, 2, "0.38"},
        // 1e15 + 0.5 is exact, but its 16th digit is a 0: 1.00000000000000e15.
        {1e15 + 0.5, 0, "1,000,000,000,000,000"},
        {1e15 + 0.5, 2, "1,000,000,000,000,000.00"},
        // 1e14 + 0.5 is exact and its 16th digit is the 5: the 15-digit step
        // itself is a tie, settled away from zero too (not to the even digit).
        {1e14 + 0.5, 0, "100,000,000,000,001"},
        {-(1e14 + 0.5), 0, "-100,000,000,000,001"},
        {10000000000000050.0, 0, "10,000,000,000,000,100"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(Utils::FormatN(c.number, c.decimals), c.text) << c.number << " N" << c.decimals;
    }
}

TEST(FormatN, ZeroAndNonNumbersPrintSafely) {
    EXPECT_EQ(Utils::FormatN(-0.0, 0), "0");
    EXPECT_EQ(Utils::FormatN(-0.0, 2), "0.00");
    EXPECT_EQ(Utils::FormatN(-0.4, 0), "0");   // rounds to zero: no sign
    EXPECT_EQ(Utils::FormatN(-0.001, 2), "0.00");
    EXPECT_EQ(Utils::FormatN(std::nan(""), 0), "NaN");
    EXPECT_EQ(Utils::FormatN(std::numeric_limits<double>::infinity(), 2), "Infinity");
    EXPECT_EQ(Utils::FormatN(-std::numeric_limits<double>::infinity(), 0), "-Infinity");
}

TEST(FormatF, HasNoThousandsSeparators) {
    EXPECT_EQ(Utils::FormatF(1234.56, 1), "1234.6");
    EXPECT_EQ(Utils::FormatF(12.25, 1), "12.3");
    EXPECT_EQ(Utils::FormatF(-12.25, 1), "-12.3");
    EXPECT_EQ(Utils::FormatF(2.0, 1), "2.0");
    EXPECT_EQ(Utils::FormatF(1234567.0, 0), "1234567");
}

TEST(FormatedNumber, UsesSuffixesFromTenThousandOn) {
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {0, "0"},
        {9999, "9,999"},
        {9999.4, "9,999"},
        {9999.5, "10,000"},  // still below 10000: the plain form, rounded
        {10000, "10.00K"},
        {15000, "15.00K"},
        {1234567, "1.23M"},
        {999499, "999.50K"},
        {999500, "1.00M"},  // 999.5 rounds (halves to even) to 1000: next unit
        {998500, "998.50K"},  // 998.5 rounds to 998: stays
        {1e6, "1.00M"},
        {2.5e9, "2.50B"},
        {7.77e12, "7.77T"},
        {1.5e15, "1.50aa"},
        {999494999, "999.49M"},
        {999994999, "1.00B"},  // 999994.999 -> 1000K, then 999.995 -> 1000M: billions
        {999999.995, "1.00M"},
        {12345678.125, "12.35M"},
        {999.49e90, "999.49zz"},
        {999.5e90, "999.00zz"},
        {1e93, "999.00zz"},
        {1e300, "999.00zz"},
        {std::numeric_limits<double>::max(), "999.00zz"},
        {std::numeric_limits<double>::infinity(), "999.00zz"},
        {-5, "-5"},
        {-123456789, "-123,456,789"},  // negatives take the plain form whatever their size
        {-(1e14 + 0.5), "-100,000,000,000,001"},
        {9999.499999999998, "10,000"},  // below 10000: plain, and its 15 digits round up
        {-0.0, "0"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utils::FormatedNumber(c.number), c.text) << c.number;
    }
}

TEST(FormatedTime, ShowsWholeMinutesAndSeconds) {
    const struct {
        float duration;
        const char* text;
    } cases[] = {
        {0, "00:00"},       {59.9f, "00:59"},   {60, "01:00"},    {179.5f, "02:59"},
        {1800, "30:00"},    {3599.99f, "59:59"}, {6000, "100:00"}, {0.0001f, "00:00"},
        // Never a real boost time: reads as nothing left.
        {-1, "00:00"},      {std::nanf(""), "00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utils::FormatedTime(c.duration), c.text) << c.duration;
    }
}

}  // namespace
}  // namespace qb::test
