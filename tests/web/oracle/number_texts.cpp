// Prints the game's number and time texts and oracle values over fixed
// tables, one per line. The native build and the browser build run it and
// their outputs must be the same bytes: the texts are part of the rules.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/datetime.h"
#include "engine/number_text.h"
#include "record/data.h"
#include "rules/utils.h"
#include "services/leaderboard_protocol.h"

namespace {

// A fixed stream of doubles over every magnitude the game meets.
std::vector<double> Numbers() {
    // Many entries sit at rounding edges: 999.5, 999.995 and 9999.5 can carry into a further
    // digit, and 1.005 and 2.675 are stored slightly below their names, so rounding the stored
    // value and rounding the written digits disagree.
    std::vector<double> out = {0.0, -0.0, 0.1, 0.2, 0.3, 0.5, 1.0, 1.5, 2.675, 1.005, 9.995, 10.0, 61.5, 99.99,
                               999.5, 999.995, 1000.0, 1234.5, 9999.5, 1234567.891, 98765432.1, 1e15, 1e16,
                               123456789012345678.0, 1e21, 1e22, 1e100, 1e300, 1.7976931348623157e308,
                               5e-324, 2.2250738585072014e-308, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 4.35, 0.045,
                               std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 9007199254740993.0};
    // The generator is written out here so that both builds get the same bits. The start value
    // must not be zero, since shifts and xors would keep it at zero.
    uint64_t state = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 2000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Dropping 11 bits leaves 53, which a double holds exactly, and the divisor is 2^53.
        double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
        // The remainder is 0 to 39, so the exponent runs from -6 to 33, and the value below lies
        // between one and two times that power of ten.
        int exponent = static_cast<int>((state >> 3) % 40) - 6;
        double v = (mantissa + 1.0) * std::pow(10.0, exponent);
        // Every fifth value becomes whole and every seventh negative. An i divisible by 35 gets
        // both, in this order.
        if (i % 5 == 0) v = std::round(v);
        if (i % 7 == 0) v = -v;
        out.push_back(v);
    }
    // Doubles taken bit by bit: shortest texts are hardest there.
    for (int i = 0; i < 500; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double v;
        // Clears the sign and the lowest exponent bit, which rules out infinities and NaN and
        // leaves non-negative doubles.
        uint64_t bits = state & 0x7FEFFFFFFFFFFFFFull;
        std::memcpy(&v, &bits, sizeof v);
        out.push_back(v);
    }
    return out;
}

}  // namespace

// Nothing is judged here and the exit code is 0 whatever was printed, so a difference shows up
// when the two outputs are compared. Changing a table or a format changes the lines of both builds
// alike.
int main() {
    using namespace qb;
    for (double v : Numbers()) {
        double back = 0.0;
        // Parsed in a statement of its own because function arguments have no fixed order of
        // evaluation, and the printf below uses both read and back.
        bool read = ParseDoubleText(ShortestText(v), back);
        // The temporary strings live until the end of the whole printf statement, so their c_str()
        // pointers stay valid while it prints.
        std::printf("%s | %s | %s | %s | %s | %s | %s | %s\n", ShortestText(v).c_str(), FixedText(v, 1).c_str(),
                    Utils::FormatedNumber(v).c_str(), Utils::FormatN(v, 0).c_str(), Utils::FormatN(v, 2).c_str(),
                    Utils::FormatF(v, 1).c_str(), leaderboard::EarnedText(v).c_str(),
                    read && (back == v || (std::isnan(back) && std::isnan(v))) ? "reads back" : "DOES NOT READ BACK");
    }
    // Values on both sides of the half second, the minute and the hour, where rounding and a
    // change of unit meet, and one negative time.
    for (float t : {0.0f, 0.4f, 0.5f, 0.6f, 1.0f, 59.4f, 59.5f, 59.6f, 60.0f, 61.0f, 179.5f, 180.0f, 599.9f,
                    1800.0f, 3599.5f, 3600.0f, 10800.0f, 86399.0f, -1.0f}) {
        // Nine significant digits tell any two floats apart: 599.9f prints as 599.900024.
        std::printf("time %.9g | %s\n", static_cast<double>(t), Utils::FormatedTime(t).c_str());
    }
    // The prices and incomes: 32-bit powers, 64-bit sums.
    for (int tier = 0; tier < 12; ++tier) {
        for (int bought : {0, 1, 2, 5, 17, 60}) {
            Data d = Data::New();
            // All 60 entries get the same count, so the price line does not depend on which entry
            // belongs to a tier.
            d.tiersBought = std::vector<int32_t>(60, bought);
            std::printf("price %d %d | %s | %s | %d\n", tier, bought, ShortestText(Utils::GetObjectPrice(d, tier)).c_str(),
                        Utils::FormatedNumber(Utils::GetObjectPrice(d, tier)).c_str(), Utils::GetObjectPriceGems(tier));
        }
    }
    for (int n = 0; n < 60; ++n) {
        // Printed to nine digits so that a difference in the last bit of a float power between two
        // math libraries becomes visible.
        std::printf("pow %d | %.9g | %.9g\n", n, static_cast<double>(powf(2.1f, static_cast<float>(n))),
                    static_cast<double>(powf(1.18f, static_cast<float>(n))));
    }
    for (const char* text : {"1", "-1", "1.5", "1e5", "1E-5", ".5", "5.", "-0", "+1", " 1", "1 ", "inf", "-Infinity",
                             "nan", "nan(123)", "1e400", "1e-400", "0x10", "", "-", "1e", "1e+", "12abc"}) {
        double v = 0.0;
        bool ok = ParseDoubleText(text, v);
        // A refused text prints a dash, so what the parser may have left in v stays out of the
        // comparison.
        std::printf("parse \"%s\" | %s | %s\n", text, ok ? "ok" : "refused", ok ? ShortestText(v).c_str() : "-");
    }
    DateTime t = *DateTime::FromCivil(2026, 3, 1, 12, 0, 0);
    // The steps cross a minute by fractions, a day, and a month: 31 days after 1 March is 1 April.
    // The last one goes backwards, to 11:59:59.
    for (double s : {0.0, 0.5, 59.999, 86400.0, 31.0 * 86400.0 + 0.25, -1.0}) {
        std::printf("stamp %s\n", t.AddSeconds(s).ToStamp().c_str());
    }
    return 0;
}
