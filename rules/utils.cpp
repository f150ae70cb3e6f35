#include "rules/utils.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "rules/constants.h"
#include "rules/economy.h"
#include "record/data.h"

namespace qb {
namespace {

// Income of the board before the 1.5 factor and the boost multiplier: one
// 32-bit amount per object, summed in 64 bits.
double BoardSum(const Economy& e, const Data& record) {
    const Data* data = &record;
    if (!data || !data->tiersOwned) return 0.0;
    const std::vector<int32_t>& tiers = *data->tiersOwned;
    const std::vector<bool>* specials = data->specialsOwned ? &*data->specialsOwned : nullptr;
    double sum = 0.0;
    for (size_t spot = 0; spot < tiers.size(); ++spot) {
        const int32_t tier = tiers[spot];
        if (tier == -1) continue;
        float v = powf(e.earningsMultiplier, static_cast<float>(tier)) * e.earningsBase;
        // A flag list shorter than the tier list reads as "not special".
        if (specials && spot < specials->size() && (*specials)[spot]) {
            v = v * e.specialMultiplier;
        }
        sum += static_cast<double>(v);
    }
    return sum;
}

int32_t HighestTier(const Data& record) {
    const Data* data = &record;
    if (!data || data->highestTier < 0) return 0;
    return data->highestTier;
}

// Keeps the first `keep` digits of `digits` (digits[j] stands for
// 10^(point - 1 - j)), rounding the dropped part half away from zero.
void RoundDigitsHalfUp(std::string& digits, int& point, int keep) {
    if (keep < 0) {
        digits.clear();
        return;
    }
    if (keep >= static_cast<int>(digits.size())) return;
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (!up) return;
    int i = keep - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++point;
    } else {
        ++digits[i];
    }
}

// The decimal digits of a positive finite value, `count` significant ones,
// the last rounded to nearest by printf.
void PrintDigits(double magnitude, int count, std::string& digits, int& point) {
    std::vector<char> buf(static_cast<size_t>(count) + 16);
    std::snprintf(buf.data(), buf.size(), "%.*e", count - 1, magnitude);
    // d.ddddde[+-]xx
    const char* p = buf.data();
    digits.assign(1, *p++);
    if (*p == '.') ++p;
    while (*p >= '0' && *p <= '9') digits.push_back(*p++);
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    point = exponent + 1;
}

// The value taken to `significant` digits, halves away from zero. printf
// would settle an exact half to the even neighbour, so the digits are read
// well past the cut, and in full when what follows the cut looks like a half.
void SignificantDigits(double magnitude, int significant, std::string& digits, int& point) {
    PrintDigits(magnitude, significant + 25, digits, point);
    const std::string tail = digits.substr(static_cast<size_t>(significant));
    const bool nearHalf = (tail[0] == '5' && tail.find_first_not_of('0', 1) == std::string::npos) ||
                          (tail[0] == '4' && tail.find_first_not_of('9', 1) == std::string::npos);
    // 800 digits hold any double exactly.
    if (nearHalf) PrintDigits(magnitude, 800, digits, point);
    RoundDigitsHalfUp(digits, point, significant);
}

// The invariant standard numeric forms. The double is taken to `significant`
// digits first (so amounts show as players have always seen them), then
// that decimal is rounded to `decimals` places, halves away from zero.
// Anything that rounds to zero prints without a minus sign.
std::string FormatDecimal(double number, int significant, int decimals, bool groups,
                          int minIntegerDigits) {
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
    if (decimals < 0) decimals = 0;
    if (decimals > 99) decimals = 99;

    bool negative = std::signbit(number);
    const double magnitude = std::fabs(number);

    // digits[j] stands for 10^(point - 1 - j).
    std::string digits;
    int point = 0;
    if (magnitude != 0.0) {
        SignificantDigits(magnitude, significant, digits, point);
        RoundDigitsHalfUp(digits, point, point + decimals);
    }
    auto digitAt = [&](int j) { return j >= 0 && j < static_cast<int>(digits.size()) ? digits[j] : '0'; };

    std::string integer;
    for (int j = 0; j < point; ++j) {
        const char c = digitAt(j);
        if (integer.empty() && c == '0') continue;  // no leading zeros
        integer.push_back(c);
    }
    if (integer.empty()) integer.push_back('0');
    if (static_cast<int>(integer.size()) < minIntegerDigits) {
        integer = std::string(minIntegerDigits - integer.size(), '0') + integer;
    }

    std::string fraction;
    for (int k = 0; k < decimals; ++k) fraction.push_back(digitAt(point + k));

    if (negative && integer.find_first_not_of('0') == std::string::npos &&
        fraction.find_first_not_of('0') == std::string::npos) {
        negative = false;
    }

    std::string out;
    if (negative) out.push_back('-');
    if (groups) {
        const size_t n = integer.size();
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
            out.push_back(integer[i]);
        }
    } else {
        out += integer;
    }
    if (decimals > 0) {
        out.push_back('.');
        out += fraction;
    }
    return out;
}

// x as a 32-bit float, rounded halves to even, is 1000 or more. Amounts past
// the float range count as infinite, as the conversion makes them.
bool RoundsToThousandOrMore(double x) {
    if (!(x <= std::numeric_limits<float>::max())) return true;
    return std::nearbyint(static_cast<float>(x)) >= 1000.0f;
}

}  // namespace

double Utils::GetObjectPrice(const Economy& e, const Data& record, int32_t tier) {
    // Not a tier: a price nobody can pay.
    if (tier < 0) return std::numeric_limits<double>::max();
    int32_t bought = 0;
    if (const Data* data = &record; data->tiersBought &&
                                     tier < static_cast<int32_t>(data->tiersBought->size())) {
        bought = (*data->tiersBought)[tier];
    }
    const float b = static_cast<float>(bought);
    if (tier == 0) {
        const float price = powf(e.priceMultiplierTier1, b) * static_cast<float>(e.basePriceTier1);
        return static_cast<double>(price);
    }
    const double base = static_cast<double>(powf(e.basePriceMultiplier, static_cast<float>(tier - 1))) *
                        static_cast<double>(e.basePriceTier2);
    return base * static_cast<double>(powf(e.priceMultiplier, b));
}

int32_t Utils::GetObjectPriceGems(const Economy& e, int32_t tier) {
    // Tiers without a gem price can never be afforded.
    if (tier < 0 || tier >= static_cast<int32_t>(e.gemPrices.size())) {
        return std::numeric_limits<int32_t>::max();
    }
    return e.gemPrices[static_cast<size_t>(tier)];
}

double Utils::GetCoinsPerSecond(const Economy& e, const Data& data) { return BoardSum(e, data) * e.incomeFactor; }

double Utils::BoardIncome(const Economy& e, const Data& data) { return BoardSum(e, data); }

double Utils::IncomeWithMultiplier(const Economy& e, double boardIncome, int32_t multiplier) {
    return boardIncome * static_cast<double>(multiplier) * e.incomeFactor;
}

double Utils::GetCoinsPerSecondWithMultiplier(const Economy& e, const Data& data) {
    return IncomeWithMultiplier(e, BoardSum(e, data), GetMultiplier(data));
}

double Utils::GetCoinsPerSecondWithMultiplier(const Economy& e, const Data& data, float doubleDuration,
                                              float quintupleDuration) {
    return IncomeWithMultiplier(e, BoardSum(e, data), GetMultiplier(doubleDuration, quintupleDuration));
}

int32_t Utils::GetDroppingObjectTier(const Economy& e, const Data& data) {
    const int32_t h = HighestTier(data);
    if (h < static_cast<int32_t>(e.boxTiers.size())) return e.boxTiers[static_cast<size_t>(h)] - 1;
    return h - e.boxTierBelowHighest;
}

int32_t Utils::GetDroppingGoldenObjectTier(const Economy& e, const Data& data) {
    const int32_t h = HighestTier(data);
    if (h == 0) return 0;
    if (h < static_cast<int32_t>(e.boxTiers.size())) return e.boxTiers[static_cast<size_t>(h)];
    return h - e.goldenBoxTierBelowHighest;
}

double Utils::GetObjectPrice(const Data& data, int32_t tier) { return GetObjectPrice(Economy::Default(), data, tier); }
int32_t Utils::GetObjectPriceGems(int32_t tier) { return GetObjectPriceGems(Economy::Default(), tier); }
double Utils::GetCoinsPerSecond(const Data& data) { return GetCoinsPerSecond(Economy::Default(), data); }
double Utils::BoardIncome(const Data& data) { return BoardIncome(Economy::Default(), data); }
double Utils::IncomeWithMultiplier(double boardIncome, int32_t multiplier) {
    return IncomeWithMultiplier(Economy::Default(), boardIncome, multiplier);
}
double Utils::GetCoinsPerSecondWithMultiplier(const Data& data) {
    return GetCoinsPerSecondWithMultiplier(Economy::Default(), data);
}
double Utils::GetCoinsPerSecondWithMultiplier(const Data& data, float doubleDuration, float quintupleDuration) {
    return GetCoinsPerSecondWithMultiplier(Economy::Default(), data, doubleDuration, quintupleDuration);
}
int32_t Utils::GetDroppingObjectTier(const Data& data) { return GetDroppingObjectTier(Economy::Default(), data); }
int32_t Utils::GetDroppingGoldenObjectTier(const Data& data) {
    return GetDroppingGoldenObjectTier(Economy::Default(), data);
}

int32_t Utils::GetMultiplier(const Data& data) {
    return GetMultiplier(data.doubleRewardDuration, data.quintupleRewardDuration);
}

int32_t Utils::GetMultiplier(float doubleDuration, float quintupleDuration) {
    const bool x2 = doubleDuration > 0;
    const bool x5 = quintupleDuration > 0;
    if (x2 && x5) return 10;
    if (x2) return 2;
    if (x5) return 5;
    return 1;
}

std::string Utils::FormatedNumber(double number) {
    // Negative amounts and NaN take the plain form too.
    if (!(number >= 10000)) return FormatN(number, 0);
    constexpr int LAST = static_cast<int>(Constants::NumbersSuffix.size()) - 1;
    double x = number / 1000;
    int i = 1;
    // A value that would show as 1000 of a unit moves to the next unit. The
    // bound keeps huge and infinite amounts from looping: they all end at the
    // last suffix anyway.
    while (i <= LAST && RoundsToThousandOrMore(x)) {
        x = x / 1000;
        ++i;
    }
    if (i > LAST) return FormatN(999, 2) + Constants::NumbersSuffix[LAST];
    return FormatN(x, 2) + Constants::NumbersSuffix[i];
}

void Utils::FormatedTimeParts(float duration, float& minutes, float& seconds) {
    // Boost durations never leave 0..1800; anything else would print as
    // nonsense ("-01:-01"), so it reads as no time left.
    if (!(duration >= 0.0f) || std::isinf(duration)) duration = 0.0f;
    minutes = floorf(duration / 60.0f);
    seconds = floorf(fmodf(duration, 60.0f));
}

std::string Utils::FormatedTime(float duration) {
    float minutes = 0.0f;
    float seconds = 0.0f;
    FormatedTimeParts(duration, minutes, seconds);
    // "00" on a 32-bit float: seven significant digits, at least two shown.
    return FormatDecimal(minutes, 7, 0, false, 2) + ":" + FormatDecimal(seconds, 7, 0, false, 2);
}

std::string Utils::FormatN(double number, int decimals) {
    return FormatDecimal(number, 15, decimals, true, 1);
}

std::string Utils::FormatF(double number, int decimals) {
    return FormatDecimal(number, 15, decimals, false, 1);
}

}  // namespace qb
