#include "state/record_repair.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace qb {

namespace {

constexpr int32_t INT_TOP = std::numeric_limits<int32_t>::max();
constexpr int32_t INT_BOTTOM = std::numeric_limits<int32_t>::min();
// The longest a boost can run.
constexpr float BOOST_TOP_SECONDS = 1800.0f;
// A healthy record may hold a boost a little past either end: a grant adds
// before the next frame clamps (2500 is a real state), and the offline step
// can leave up to three seconds below zero. The rules put those right at the
// next frame, so only values no game could have written are repaired here.
constexpr float BOOST_ABSURD_SECONDS = 1e7f;
// The daily reward walks a week: streak 0..6.
constexpr int32_t STREAK_TOP = 6;

std::string Number(double v) {
    std::ostringstream out;
    // 17 significant digits are enough to tell any two doubles apart, so 0.1 shows as
    // 0.10000000000000001.
    out.precision(17);
    out << v;
    return out.str();
}

class Repairer {
public:
    Repairer(const std::function<void(const std::string&)>& warn) : warn_(warn) {}

    void Note(const char* field, const std::string& was, const std::string& now, const std::string& why) {
        // Counted before the callback is looked at, so the total is the same when nobody listens;
        // calling an empty std::function would throw.
        ++changed;
        if (warn_) {
            warn_(std::string("The save's ") + field + " " + was + " " + why + "; it now reads " + now + ".");
        }
    }

    void IntIn(int32_t& v, int32_t low, int32_t high, const char* field) {
        if (v >= low && v <= high) return;
        const int32_t was = v;
        v = std::clamp(v, low, high);
        Note(field, std::to_string(was), std::to_string(v),
             "is outside " + std::to_string(low) + ".." + std::to_string(high));
    }

    void Finite(double& v, const char* field) {
        // Stops NaN and both infinities; finite amounts pass, whatever their sign or size.
        if (std::isfinite(v)) return;
        const std::string was = Number(v);
        v = 0;
        Note(field, was, "0", "is not a number the game can count with");
    }

    void Boost(float& v, const char* field) {
        if (std::isfinite(v) && std::fabs(v) <= BOOST_ABSURD_SECONDS) return;
        const std::string was = Number(v);
        v = v > BOOST_TOP_SECONDS ? BOOST_TOP_SECONDS : 0.0f;
        Note(field, was, Number(v), "is not a duration the game can count with");
    }

    // Every entry in low..high; entries outside are clamped. One warning for
    // the whole list, naming how many entries changed.
    void ListIn(std::optional<std::vector<int32_t>>& list, int32_t low, int32_t high, const char* field) {
        // An absent list stays absent instead of turning into an empty one.
        if (!list) return;
        int fixed = 0;
        int32_t firstWas = 0;
        for (int32_t& v : *list) {
            if (v >= low && v <= high) continue;
            // Keeps the first bad value before the clamp overwrites it. With low 0, the list 3,
            // -2, -7 becomes 3, 0, 0 and is reported as 2 entries, first -2.
            if (fixed == 0) firstWas = v;
            ++fixed;
            v = std::clamp(v, low, high);
        }
        if (fixed == 0) return;
        Note(field, "holds " + std::to_string(fixed) + (fixed == 1 ? " entry" : " entries") +
                        " (first " + std::to_string(firstWas) + ") that",
             "within " + std::to_string(low) + ".." + std::to_string(high),
             std::string(fixed == 1 ? "is" : "are") + " outside " + std::to_string(low) + ".." +
                 std::to_string(high));
    }

    int changed = 0;

private:
    const std::function<void(const std::string&)>& warn_;
};

}  // namespace

void SaturatingIncrement(int32_t& counter) {
    // At the maximum the counter stays put instead of wrapping to a negative number.
    if (counter < INT_TOP) ++counter;
}

int32_t SaturatingSum(int32_t a, int32_t b) {
    // One operand is widened before the addition, so the sum cannot overflow: 2147483647 + 1 is
    // 2147483648 here and is then clamped to 2147483647.
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT_BOTTOM, INT_TOP));
}

int RepairRecord(Data& d, int32_t tierCount, const std::function<void(const std::string&)>& warn) {
    Repairer r(warn);
    // Tiers count from 0, so 10 tiers give a top of 9. With no tiers the floor of 0 keeps the
    // range valid, as std::clamp needs low not above high.
    const int32_t top = std::max<int32_t>(tierCount - 1, 0);

    r.Finite(d.coins, "coins");
    r.Finite(d.earnings, "earnings");
    r.IntIn(d.highestTier, 0, top, "highestTier");
    // Spot entries outside the catalogue are the board's to clear, with the
    // rest of what a spot cannot hold.
    r.ListIn(d.tiersBought, 0, INT_TOP, "tiersBought");
    // With INT_TOP as the upper bound only negative entries can fail, and they become 0.
    r.ListIn(d.tierAmountGotCount, 0, INT_TOP, "tierAmountGotCount");
    r.ListIn(d.tierTaskRedeemed, 0, INT_TOP, "tierTaskRedeemed");
    r.IntIn(d.pendingGoldenBoxes, 0, INT_TOP, "pendingGoldenBoxes");
    r.Boost(d.doubleRewardDuration, "doubleRewardDuration");
    r.Boost(d.quintupleRewardDuration, "quintupleRewardDuration");
    r.IntIn(d.dailyRewardStreak, 0, STREAK_TOP, "dailyRewardStreak");
    r.IntIn(d.tutorialStage, 0, INT_TOP, "tutorialStage");
    r.IntIn(d.spinsToday, 0, INT_TOP, "spinsToday");
    r.IntIn(d.mergedToday, 0, INT_TOP, "mergedToday");
    r.IntIn(d.watchedAdsToday, 0, INT_TOP, "watchedAdsToday");
    // A repaired list adds one to this total, however many of its entries changed.
    return r.changed;
}

}  // namespace qb
