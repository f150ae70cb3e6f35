// The stored stamp keeps its form "dd/MM/yyyy HH:mm:ss" with a four-digit
// year however far the time is moved.

#include <limits>
#include <regex>

#include <gtest/gtest.h>

#include "engine/datetime.h"

namespace qb {
namespace {

// Moves past either end are held at the first or last second of the range, and a NaN move leaves
// the time as it was.
TEST(DateTimeRange, StampsKeepAFourDigitYearWhereverTimeIsMoved) {
    // This is 60 seconds short of the year 10000, so 59 is the longest whole-second move that
    // still fits. The early time is 30 seconds into year 1, so a move of -60 would land 30 seconds
    // before the range.
    const DateTime late = *DateTime::FromCivil(9999, 12, 31, 23, 59, 0);
    const DateTime early = *DateTime::FromCivil(1, 1, 1, 0, 0, 30);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        DateTime from;
        double seconds;
        const char* stamp;
    };
    const std::vector<Case> cases = {
        {late, 59, "31/12/9999 23:59:59"},
        {late, 3600, "31/12/9999 23:59:59"},
        {late, 1e300, "31/12/9999 23:59:59"},
        {late, inf, "31/12/9999 23:59:59"},
        {early, -60, "01/01/0001 00:00:00"},
        {early, -1e300, "01/01/0001 00:00:00"},
        {early, -inf, "01/01/0001 00:00:00"},
        {early, std::numeric_limits<double>::quiet_NaN(), "01/01/0001 00:00:30"},
        {DateTime::MinValue(), 86400.0 * 366 * 10000, "31/12/9999 23:59:59"},
    };
    for (const Case& c : cases) {
        const DateTime t = c.from.AddSeconds(c.seconds);
        EXPECT_EQ(t.ToStamp(), c.stamp) << c.seconds;
        EXPECT_TRUE(DateTime::ParseStamp(t.ToStamp())) << c.seconds;
        // The stamp shows whole seconds only, so the value itself is compared as well.
        EXPECT_LE(t, DateTime::MaxValue());
    }
    const std::regex form("[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    // Raw counts outside the range, one step past each end and the int64_t extremes, must still
    // give stamps of the usual width.
    for (int64_t ms : {std::numeric_limits<int64_t>::min(), int64_t{-1}, std::numeric_limits<int64_t>::max(),
                       DateTime::MaxValue().Milliseconds() + 1}) {
        const DateTime t = DateTime::FromMilliseconds(ms);
        EXPECT_TRUE(std::regex_match(t.ToStamp(), form)) << t.ToStamp();
        EXPECT_EQ(t.ToCompactStamp().size(), 15u) << t.ToCompactStamp();
    }
}

}  // namespace
}  // namespace qb
