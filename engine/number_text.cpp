#include "engine/number_text.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

// libc++ before 14 has no floating-point to_chars/from_chars at all.
#if defined(_LIBCPP_VERSION)
#define QB_STD_FLOAT_CHARCONV 0
#else
#define QB_STD_FLOAT_CHARCONV 1
#endif

namespace qb {

namespace portable {

namespace {

// strtod reads the locale's decimal point: the text is handed over in that form.
double ReadBack(std::string text) {
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && point[0] != '.' && point[0] != '\0' && point[1] == '\0') {
        for (char& c : text) {
            if (c == '.') c = point[0];
        }
    }
    return std::strtod(text.c_str(), nullptr);
}

// The digits and decimal exponent of %.{p-1}e, e.g. "1.25e+03" -> "125", 3.
void SplitScientific(const char* s, std::string& digits, int& exponent) {
    digits.clear();
    const char* p = s;
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    }
    exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
}

std::string Compose(const std::string& digits, int exponent) {
    // Text of d.ddd x 10^exponent.
    return digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + "e" +
           std::to_string(exponent);
}

}  // namespace

std::string ShortestText(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0.0) return std::signbit(value) ? "-0" : "0";
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);

    std::string digits;
    int exponent = 0;
    for (int precision = 1; precision <= 17; ++precision) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, magnitude);
        SplitScientific(buffer, digits, exponent);
        if (ReadBack(buffer) == magnitude) break;
        // Just above a power of two the values that read back lie closer on
        // one side: a neighbour of the nearest text may read back when the
        // nearest does not.
        bool found = false;
        for (int step : {1, -1}) {
            std::string d = digits;
            int e = exponent;
            int i = static_cast<int>(d.size()) - 1;
            if (step > 0) {
                while (i >= 0 && d[static_cast<size_t>(i)] == '9') d[static_cast<size_t>(i--)] = '0';
                if (i < 0) {
                    d.insert(d.begin(), '1');
                    d.pop_back();
                    ++e;
                } else {
                    ++d[static_cast<size_t>(i)];
                }
            } else {
                while (i >= 0 && d[static_cast<size_t>(i)] == '0') d[static_cast<size_t>(i--)] = '9';
                if (i < 0 || (i == 0 && d[0] == '1' && d.size() == 1)) continue;
                --d[static_cast<size_t>(i)];
                if (d[0] == '0') continue;
            }
            if (ReadBack(Compose(d, e)) == magnitude) {
                digits = d;
                exponent = e;
                found = true;
                break;
            }
        }
        if (found) break;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const int count = static_cast<int>(digits.size());
    std::string scientific = digits.substr(0, 1);
    if (count > 1) scientific += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp;

    std::string fixed;
    if (exponent >= count - 1) {
        // A whole number: the shortest digits padded with zeros and the exact
        // value have the same length, and the exact value is the nearer.
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", magnitude);
        fixed = whole;
    } else if (exponent < 0) {
        fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        fixed = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<size_t>(exponent + 1));
    }
    const std::string& shorter = scientific.size() < fixed.size() ? scientific : fixed;
    return (negative ? "-" : "") + shorter;
}

std::string FixedText(double value, int decimals) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The C library prints the exact binary value, rounded to the last
    // decimal kept, as the standard's fixed form does.
    int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    if (n <= 0) return "0";
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%.*f", decimals, value);
    out.pop_back();
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && point[0] != '.' && point[0] != '\0' && point[1] == '\0') {
        for (char& c : out) {
            if (c == point[0]) c = '.';
        }
    }
    return out;
}

bool ParseDoubleText(std::string_view text, double& out) {
    // The standard's grammar: an optional '-', then inf, infinity, nan,
    // nan(chars) in any case, or digits with an optional point and exponent.
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::string_view rest = text.substr(i);
    auto lower = [](std::string_view s) {
        std::string l(s);
        for (char& c : l) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return l;
    };
    const std::string word = lower(rest);
    if (word == "inf" || word == "infinity") {
        out = (i == 1) ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (word.rfind("nan", 0) == 0) {
        std::string_view tail = std::string_view(word).substr(3);
        bool ok = tail.empty();
        if (!ok && tail.front() == '(' && tail.back() == ')') {
            ok = true;
            for (char c : tail.substr(1, tail.size() - 2)) {
                if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_')) ok = false;
            }
        }
        if (!ok) return false;
        out = (i == 1) ? -std::nan("") : std::nan("");
        return true;
    }
    size_t digits = 0;
    size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++digits;
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++digits;
    }
    if (digits == 0) return false;
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        size_t expDigits = 0;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k, ++expDigits;
        if (expDigits == 0) return false;
        j = k;
    }
    if (j != text.size()) return false;
    errno = 0;
    double value = ReadBack(std::string(text));
    // Out of range: too large, or so small that nothing but zero is left
    // (a subnormal result is a number like any other).
    if (errno == ERANGE && (std::isinf(value) || value == 0.0)) return false;
    out = value;
    return true;
}

}  // namespace portable

#if QB_STD_FLOAT_CHARCONV

std::string ShortestText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : portable::ShortestText(value);
}

std::string FixedText(double value, int decimals) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buffer, end) : portable::FixedText(value, decimals);
}

bool ParseDoubleText(std::string_view text, double& out) {
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return false;
    out = value;
    return true;
}

#else

std::string ShortestText(double value) { return portable::ShortestText(value); }
std::string FixedText(double value, int decimals) { return portable::FixedText(value, decimals); }
bool ParseDoubleText(std::string_view text, double& out) { return portable::ParseDoubleText(text, out); }

#endif

}  // namespace qb
