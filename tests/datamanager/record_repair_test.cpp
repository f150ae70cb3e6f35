// Damaged or hand-edited records: each field that makes no sense is put right
// at load with one warning, and nothing the game does afterwards wraps,
// overflows or turns a balance into a non-number.

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "harness/harness.h"
#include "rules/utils.h"
#include "state/record_repair.h"
#include "state_scene.h"

namespace qb::test {
namespace {

constexpr int32_t INT_TOP = std::numeric_limits<int32_t>::max();
constexpr int32_t INT_BOTTOM = std::numeric_limits<int32_t>::min();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Counts warning lines only, not ordinary log lines. The space after the field name keeps a name
// from matching a longer one that begins with it.
int WarningsNaming(const RecordingLog& log, const std::string& field) {
    int n = 0;
    for (const auto& line : log.lines) {
        if (line.warning && line.text.find("save's " + field + " ") != std::string::npos) ++n;
    }
    return n;
}

// One way to damage a record and the state expected after loading. The field text must be the name
// used in the warning, since WarningsNaming searches for it.
struct RepairCase {
    const char* field;
    std::function<void(Data&)> damage;
    std::function<bool(const Data&)> repaired;
};

// Each case damages a sound record, writes it as save text and loads it through StateScene, so the
// repair runs as part of a real load. Values too large go to the upper limit, such as tier 100 to
// 29 or a boost of 1e30 to 1800, and negative ones to 0. A balance that is not finite becomes 0,
// even when it is positive infinity.
TEST(RecordRepair, EachDamagedFieldIsRepairedWithOneWarning) {
    const std::vector<RepairCase> cases = {
        {"highestTier", [](Data& d) { d.highestTier = 100; }, [](const Data& d) { return d.highestTier == 29; }},
        {"highestTier", [](Data& d) { d.highestTier = INT_TOP; }, [](const Data& d) { return d.highestTier == 29; }},
        {"highestTier", [](Data& d) { d.highestTier = -7; }, [](const Data& d) { return d.highestTier == 0; }},
        {"coins", [](Data& d) { d.coins = NaN; }, [](const Data& d) { return d.coins == 0; }},
        {"coins", [](Data& d) { d.coins = -INF; }, [](const Data& d) { return d.coins == 0; }},
        {"coins", [](Data& d) { d.coins = INF; }, [](const Data& d) { return d.coins == 0; }},
        {"earnings", [](Data& d) { d.earnings = NaN; }, [](const Data& d) { return d.earnings == 0; }},
        {"tiersBought", [](Data& d) { (*d.tiersBought)[3] = -1; (*d.tiersBought)[4] = INT_BOTTOM; },
         [](const Data& d) { return (*d.tiersBought)[3] == 0 && (*d.tiersBought)[4] == 0; }},
        {"tierAmountGotCount", [](Data& d) { d.tierAmountGotCount = std::vector<int32_t>(30, -2); },
         [](const Data& d) { return *d.tierAmountGotCount == std::vector<int32_t>(30, 0); }},
        {"tierTaskRedeemed", [](Data& d) { d.tierTaskRedeemed = std::vector<int32_t>(30, INT_BOTTOM); },
         [](const Data& d) { return *d.tierTaskRedeemed == std::vector<int32_t>(30, 0); }},
        {"pendingGoldenBoxes", [](Data& d) { d.pendingGoldenBoxes = -3; },
         [](const Data& d) { return d.pendingGoldenBoxes == 0; }},
        {"doubleRewardDuration", [](Data& d) { d.doubleRewardDuration = 1e30f; },
         [](const Data& d) { return d.doubleRewardDuration == 1800.0f; }},
        {"quintupleRewardDuration", [](Data& d) { d.quintupleRewardDuration = -5e7f; },
         [](const Data& d) { return d.quintupleRewardDuration == 0.0f; }},
        {"doubleRewardDuration", [](Data& d) { d.doubleRewardDuration = std::numeric_limits<float>::quiet_NaN(); },
         [](const Data& d) { return d.doubleRewardDuration == 0.0f; }},
        {"dailyRewardStreak", [](Data& d) { d.dailyRewardStreak = 99; },
         [](const Data& d) { return d.dailyRewardStreak == 6; }},
        {"tutorialStage", [](Data& d) { d.tutorialStage = -1; }, [](const Data& d) { return d.tutorialStage == 0; }},
        {"mergedToday", [](Data& d) { d.mergedToday = INT_BOTTOM; }, [](const Data& d) { return d.mergedToday == 0; }},
    };
    for (const RepairCase& c : cases) {
        Data saved = Data::New();
        // The other fields get sound values, so that a warning can only come from the damage done
        // below.
        saved.tierAmountGotCount = std::vector<int32_t>(30, 0);
        saved.tierTaskRedeemed = std::vector<int32_t>(30, 0);
        saved.username = "Keeper";
        saved.lastOnline = "05/03/2026 11:00:00";
        c.damage(saved);
        StateScene s(SaveTextOf(saved));
        EXPECT_TRUE(c.repaired(s.data())) << c.field;
        // Two bad entries in one list, as in the tiersBought case, still make a single warning:
        // reports are per field, not per entry.
        EXPECT_EQ(WarningsNaming(s.ports.log, c.field), 1) << c.field;
        int warnings = 0;
        for (const auto& line : s.ports.log.lines) warnings += line.warning ? 1 : 0;
        EXPECT_EQ(warnings, 1) << c.field << ": only the damaged field is reported";
    }
}

// Boosts a little past either end are states the game itself writes: a grant
// adds before the next frame clamps, and the offline step can leave a few
// seconds below zero. The load leaves them to the rules, without a word.
TEST(RecordRepair, BoostsTheGameItselfWritesAreLeftToTheRules) {
    struct Edge {
        float quintuple, doubleBoost;  // as saved
        // In the first case the start takes 3 seconds off the running boost, 2500 to 2497. Boosts
        // at zero or below are not reduced further.
        float afterLoad, doubleAfterLoad;  // after the start's offline step
        float afterFrame, doubleAfterFrame;
    };
    const std::vector<Edge> edges = {
        // A grant of 2000 over 500 left, saved before the frame that clamps.
        {2500.0f, 0.0f, 2497.0f, 0.0f, 1800.0f, 0.0f},
        // A quit right after a resume: the offline step went below zero.
        {-0.5f, -2.5f, -0.5f, -2.5f, 0.0f, 0.0f},
    };
    for (const Edge& e : edges) {
        Data saved = Data::New();
        saved.tierAmountGotCount = std::vector<int32_t>(30, 0);
        saved.tierTaskRedeemed = std::vector<int32_t>(30, 0);
        saved.username = "Keeper";
        saved.quintupleRewardDuration = e.quintuple;
        saved.doubleRewardDuration = e.doubleBoost;
        HarnessOptions options;
        // The record was last online at the very moment the harness starts, so no time away adds
        // to the figures in the table.
        saved.lastOnline = options.start.ToStamp();
        options.saveText = SaveTextOf(saved);
        Harness h(options);
        EXPECT_EQ(h.Dm().data.quintupleRewardDuration, e.afterLoad) << e.quintuple;
        EXPECT_EQ(h.Dm().data.doubleRewardDuration, e.doubleAfterLoad) << e.quintuple;
        // The first frame brings the boosts back into 0 to 1800. The result is exactly 1800, not a
        // frame less, so the limit is applied after the countdown: 2497 loses a sixtieth first and
        // is cut afterwards.
        h.Step(1.0f / 60.0f);
        EXPECT_EQ(h.Dm().data.quintupleRewardDuration, e.afterFrame) << e.quintuple;
        EXPECT_EQ(h.Dm().data.doubleRewardDuration, e.doubleAfterFrame) << e.quintuple;
        // Out-of-range boosts like these must pass the load silently; a warning would report a
        // state the game itself had saved.
        for (const auto& line : h.ports.log.lines) EXPECT_FALSE(line.warning) << line.text;
    }
}

// The values are the largest that still make sense: 29 is the last of 30 tiers, and a purchase
// count may stand at the top of its type. None of them may be taken for damage.
TEST(RecordRepair, SoundRecordIsLeftAlone) {
    Data d = Data::New();
    d.coins = 123.5;
    d.highestTier = 29;
    d.tiersBought = std::vector<int32_t>(30, INT_TOP);
    const Data before = d;
    int warned = 0;
    // Called directly, without a save and load in between, so the comparison below shows that the
    // repair itself changed nothing. The result of 0 and the silent callback must agree.
    EXPECT_EQ(RepairRecord(d, 30, [&](const std::string&) { ++warned; }), 0);
    EXPECT_EQ(d, before);
    EXPECT_EQ(warned, 0);
}

TEST(RecordRepair, CountersSaturateInsteadOfWrapping) {
    // One step from zero, one that just reaches the top, and one that starts there and must stay.
    const std::vector<std::pair<int32_t, int32_t>> increments = {
        {0, 1}, {INT_TOP - 1, INT_TOP}, {INT_TOP, INT_TOP}};
    for (auto [from, to] : increments) {
        int32_t c = from;
        SaturatingIncrement(c);
        EXPECT_EQ(c, to) << from;
    }
    EXPECT_EQ(SaturatingSum(INT_TOP, 5), INT_TOP);
    // The sum stops at the lower end as well, and sums within the range, like 7 - 9 = -2, are
    // ordinary ones.
    EXPECT_EQ(SaturatingSum(INT_BOTTOM, -5), INT_BOTTOM);
    EXPECT_EQ(SaturatingSum(7, -9), -2);
}

// A record at every counter's ceiling, played: buying, merging, boxes and
// income. Built with the sanitizers, any signed overflow stops the run.
TEST(RecordRepair, RecordAtTheCeilingPlaysWithoutWrapping) {
    Data d = Data::New();
    d.coins = 1e300;
    d.gems = INT_TOP;
    // Out of range on purpose: the load cuts it to 29, and GetHighestTier, which counts from one,
    // then gives 30.
    d.highestTier = INT_TOP;
    d.tiersBought = std::vector<int32_t>(30, INT_TOP);
    d.tierAmountGotCount = std::vector<int32_t>(30, INT_TOP);
    d.tierTaskRedeemed = std::vector<int32_t>(30, INT_TOP);
    d.mergedToday = INT_TOP;
    d.watchedAdsToday = INT_TOP;
    d.tutorialStage = INT_TOP;
    d.pendingGoldenBoxes = INT_TOP;
    d.spinsToday = INT_TOP;
    // Three pairs, one for each drag below. The pair of tier 29 is already at the last tier, and
    // highestTier must still be 29 at the end.
    d.tiersOwned = std::vector<int32_t>{0, 0, 5, 5, 29, 29, -1, -1, -1, -1, -1, -1};
    d.username = "Ceiling";
    d.lastOnline = "05/03/2026 11:59:00";
    d.lastSpinRedeemed = "05/03/2026 11:00:00";
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    options.start = *DateTime::FromCivil(2026, 3, 5, 12, 0, 0);  // the same day: no reset of the day's counters
    Harness h(options);
    EXPECT_EQ(h.Dm().GetHighestTier(), 30);
    h.Drag(0, 1);
    h.Drag(2, 3);
    h.Drag(4, 5);
    // Fifteen seconds cover several three-second ticks, so income is added to a balance of 1e300
    // more than once.
    h.Wait(15);
    // Prices are read while the purchase counts stand at their ceiling, for low, middle and last
    // tiers.
    for (int tier : {0, 1, 5, 29}) {
        const double price = Utils::GetObjectPrice(h.Dm().data, tier);
        EXPECT_FALSE(price < 1.0) << "tier " << tier << " costs " << price;
    }
    const Data& now = h.Dm().data;
    EXPECT_TRUE(std::isfinite(now.coins));
    EXPECT_TRUE(std::isfinite(now.earnings));
    EXPECT_EQ(now.highestTier, 29);
    EXPECT_EQ(now.mergedToday, INT_TOP);
    // Merging the two tier 0 objects yields a tier 1, whose counter was full already and has to
    // stay at the top.
    EXPECT_EQ((*now.tierAmountGotCount)[1], INT_TOP);
    // A very large tutorial stage is left as it is, unlike a negative one, which the load sets to
    // 0.
    EXPECT_EQ(now.tutorialStage, INT_TOP);
    // Pausing and resuming takes the extreme record through the offline step too; the balance has
    // to stay finite afterwards.
    h.Pause();
    h.Resume();
    h.Frames(10);
    EXPECT_TRUE(std::isfinite(h.Dm().data.coins));
}

}  // namespace
}  // namespace qb::test
