#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qb {

// A local date and time (no zone), proleptic Gregorian, held as milliseconds
// since 1 January of year 1, 00:00:00. That earliest point is DateTime{}.
class DateTime {
public:
    constexpr DateTime() = default;
    static constexpr DateTime FromMilliseconds(int64_t ms) { return DateTime(ms); }
    // Invalid fields give std::nullopt (month 1..12, day within the month, years 1..9999).
    static std::optional<DateTime> FromCivil(int year, int month, int day, int hour = 0,
                                             int minute = 0, int second = 0, int millisecond = 0);
    static constexpr DateTime MinValue() { return DateTime(); }
    // 31/12/9999 23:59:59.999: moving the time never goes past it (nor before MinValue).
    static constexpr DateTime MaxValue() { return DateTime(315537897599999LL); }

    int64_t Milliseconds() const { return ms_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;

    DateTime AddSeconds(double seconds) const;
    // Seconds from `earlier` to this point (negative when `earlier` is later).
    double SecondsSince(const DateTime& earlier) const;

    // The stamp form "dd/MM/yyyy HH:mm:ss"; fractions of a second are dropped.
    std::string ToStamp() const;
    // "yyyyMMdd_HHmmss": for names of things kept aside, which sort by time.
    std::string ToCompactStamp() const;
    // Strict parse of exactly that form; std::nullopt for anything else.
    static std::optional<DateTime> ParseStamp(const std::string& text);

    auto operator<=>(const DateTime&) const = default;

private:
    constexpr explicit DateTime(int64_t ms) : ms_(ms) {}
    int64_t ms_ = 0;
};

// Two points are on the same day when their days of the month are equal;
// month and year are not compared.
inline bool SameDay(const DateTime& a, const DateTime& b) { return a.Day() == b.Day(); }

}  // namespace qb
