/*
 * Converts between calendar fields, text stamps and a single count of milliseconds from the start
 * of year 1. Reading a field splits the count into whole days and the rest of the day, then turns
 * the days into a date. FromCivil rejects fields that form no real date, and ParseStamp relies on
 * it for that. AddSeconds and the stamp writers clamp to years 1 to 9999 instead of failing.
 */
#include "engine/datetime.h"

#include <cmath>
#include <cstdio>

namespace qb {
namespace {

constexpr int64_t MS_PER_DAY = 86400000LL;

// Days from 0001-01-01 to y-m-d (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as the end of the previous year, which puts the leap day last,
    // where it shifts no other month.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: 1 March gives 0 and 1 January gives 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 306;  // 0000-03-01 based; shift to 0001-01-01
}

// Works out as 0: 1 January of year 1 is day 306 of the March-based year 0, and 306 is subtracted
// again.
const int64_t EPOCH_DAYS = DaysFromCivil(1, 1, 1);

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // Undoes the shift at the end of DaysFromCivil, so both functions must use the same 306.
    z += 306;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing. On the last day of an era, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399, where a plain division would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : DAYS[m - 1];
}

// Rounds down where C++ division rounds towards zero: -1 ms falls in day -1, not day 0, so the
// time of day left over is never negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The last millisecond of 31/12/9999: stamps keep a four-digit year, so time
// never runs before year 1 or past year 9999.
constexpr int64_t LAST_MS = 315537897599999LL;

int64_t InRange(int64_t ms) { return ms < 0 ? 0 : (ms > LAST_MS ? LAST_MS : ms); }

}  // namespace

std::optional<DateTime> DateTime::FromCivil(int year, int month, int day, int hour, int minute,
                                            int second, int millisecond) {
    // The month is checked before DaysInMonth runs, because that function indexes its table with
    // it.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || millisecond < 0 || millisecond > 999) {
        return std::nullopt;
    }
    int64_t days = DaysFromCivil(year, month, day) - EPOCH_DAYS;
    return DateTime(days * MS_PER_DAY + ((hour * 60LL + minute) * 60LL + second) * 1000LL +
                    millisecond);
}

int DateTime::Year() const {
    int y, m, d;
    CivilFromDays(FloorDiv(ms_, MS_PER_DAY) + EPOCH_DAYS, y, m, d);
    return y;
}
int DateTime::Month() const {
    int y, m, d;
    CivilFromDays(FloorDiv(ms_, MS_PER_DAY) + EPOCH_DAYS, y, m, d);
    return m;
}
int DateTime::Day() const {
    int y, m, d;
    CivilFromDays(FloorDiv(ms_, MS_PER_DAY) + EPOCH_DAYS, y, m, d);
    return d;
}
int DateTime::Hour() const {
    return static_cast<int>((ms_ - FloorDiv(ms_, MS_PER_DAY) * MS_PER_DAY) / 3600000LL);
}
int DateTime::Minute() const {
    return static_cast<int>((ms_ - FloorDiv(ms_, MS_PER_DAY) * MS_PER_DAY) / 60000LL % 60);
}
int DateTime::Second() const {
    return static_cast<int>((ms_ - FloorDiv(ms_, MS_PER_DAY) * MS_PER_DAY) / 1000LL % 60);
}
int DateTime::Millisecond() const {
    return static_cast<int>(ms_ - FloorDiv(ms_, 1000) * 1000);
}

DateTime DateTime::AddSeconds(double seconds) const {
    // NaN would pass both range checks below and has no defined rounding to an integer.
    if (std::isnan(seconds)) return *this;
    const double delta = seconds * 1000.0;
    // Beyond the whole range either way: the first or last representable point.
    if (delta > static_cast<double>(LAST_MS)) return DateTime(LAST_MS);
    if (delta < -static_cast<double>(LAST_MS)) return DateTime(0);
    // Both terms lie within LAST_MS of zero by now, so the sum cannot overflow before it is
    // clamped.
    return DateTime(InRange(InRange(ms_) + static_cast<int64_t>(std::llround(delta))));
}

double DateTime::SecondsSince(const DateTime& earlier) const {
    return static_cast<double>(ms_ - earlier.ms_) / 1000.0;
}

std::string DateTime::ToStamp() const {
    // Recurses at most once, since a clamped value is already in range.
    if (ms_ != InRange(ms_)) return DateTime(InRange(ms_)).ToStamp();
    int y, m, d;
    CivilFromDays(FloorDiv(ms_, MS_PER_DAY) + EPOCH_DAYS, y, m, d);
    char buf[32];
    // Milliseconds are dropped, so a stamp parsed back can be up to 999 ms earlier than its
    // source.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", d, m, y, Hour(), Minute(),
                  Second());
    return buf;
}

std::string DateTime::ToCompactStamp() const {
    if (ms_ != InRange(ms_)) return DateTime(InRange(ms_)).ToCompactStamp();
    int y, m, d;
    CivilFromDays(FloorDiv(ms_, MS_PER_DAY) + EPOCH_DAYS, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", y, m, d, Hour(), Minute(), Second());
    return buf;
}

std::optional<DateTime> DateTime::ParseStamp(const std::string& t) {
    // dd/MM/yyyy HH:mm:ss
    if (t.size() != 19) return std::nullopt;
    // A 0 stands for any digit; other characters must match exactly.
    static const char PATTERN[] = "00/00/0000 00:00:00";
    for (size_t i = 0; i < 19; ++i) {
        if (PATTERN[i] == '0') {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
        } else if (t[i] != PATTERN[i]) {
            return std::nullopt;
        }
    }
    auto num = [&](size_t at, size_t len) {
        int v = 0;
        for (size_t i = at; i < at + len; ++i) v = v * 10 + (t[i] - '0');
        return v;
    };
    // Digits in the right places can still be no date: 31/02/2024 passes the pattern and yields
    // nullopt here.
    return FromCivil(num(6, 4), num(3, 2), num(0, 2), num(11, 2), num(14, 2), num(17, 2));
}

}  // namespace qb
