// The window sleeps while the scene reports nothing due and then steps the
// frames it slept through back to back. These tests hold that to two
// promises over long stretches of game time: the game comes out exactly as
// when every frame is polled and looked at, and nothing that is drawn
// changes in a frame the scene said would change nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adapters/sdl/sdl_layout.h"
#include "harness/harness.h"
#include "record/serializer.h"
#include "screens/screen_manager.h"

namespace qb::test {
namespace {

constexpr long FPS = 60;

struct Scenario {
    const char* name;
    Data record;
    double minutes;  // of game time
    // Player actions at given frames (the same frames in both runs).
    std::vector<std::pair<long, std::function<void(Harness&)>>> acts;
};

Data Board(const std::vector<int32_t>& tiers) {
    Data d = Data::New();
    d.highestTier = 9;
    d.tutorialStage = 3;
    d.coins = 1.0e6;
    d.gems = 500;
    for (size_t i = 0; i < tiers.size() && i < 12; ++i) (*d.tiersOwned)[i] = tiers[i];
    return d;
}

HarnessOptions With(const Data& d) {
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    return options;
}

std::vector<Scenario> Scenarios() {
    std::vector<Scenario> all;
    // A full board: only the earning ticks and their coin pops, the hint
    // hand, the floating present, the leaderboard's requests.
    const std::vector<int32_t> full{3, 3, 5, 1, 7, 2, 4, 2, 6, 0, 8, 9};
    all.push_back({"full board", Board(full), 30.0, {}});
    // Both boosts running out, and golden boxes waiting for a free spot.
    Data boosted = Board(full);
    boosted.doubleRewardDuration = 700.5f;
    boosted.quintupleRewardDuration = 125.25f;
    boosted.pendingGoldenBoxes = 3;
    all.push_back({"boosts", boosted, 20.0, {}});
    // Free spots: a box every 20 s until the board is full, their countdowns
    // and wobbles.
    // An empty board: quiet until its first box lands.
    all.push_back({"empty board", Board(std::vector<int32_t>(12, -1)), 2.0, {}});
    all.push_back({"free spots", Board({3, 3, 5, -1, 7, -1, -1, 2, -1, -1, 8, -1}), 10.0, {}});
    // The player acts now and then: merges (a golden box then lands), the
    // boost screen and back, a reward screen whose closing starts the
    // count-ups, a deletion.
    Data played = Board({4, 4, 6, 6, 1, 2, 3, 5, 2, 2, 7, 8});
    played.pendingGoldenBoxes = 1;
    Scenario p{"played", played, 30.0, {}};
    p.acts.push_back({FPS * 30, [](Harness& h) { h.Drag(0, 1); }});
    p.acts.push_back({FPS * 95 + 7, [](Harness& h) { h.Drag(2, 3); }});
    p.acts.push_back({FPS * 200, [](Harness& h) { h.Click("BoostButton"); }});
    p.acts.push_back({FPS * 203 + 11, [](Harness& h) { h.Back(); }});
    p.acts.push_back({FPS * 400, [](Harness& h) {
                          h.Dm().AddCoins(5.0e5);
                          h.G().screenManager->GoToScreen("rewardscreen");
                      }});
    p.acts.push_back({FPS * 402, [](Harness& h) { h.Back(); }});
    p.acts.push_back({FPS * 1000 + 3, [](Harness& h) { h.Drag(8, 9); }});
    p.acts.push_back({FPS * 1200, [](Harness& h) { h.DragToDelete(4); }});
    all.push_back(p);
    return all;
}

std::string Ints(const std::optional<std::vector<int32_t>>& v) {
    std::string out;
    if (v) for (int32_t x : *v) out += std::to_string(x) + ",";
    return out;
}

// The record's text (compared bit for bit) and, for a reader of a failure,
// what differs most often.
std::string Describe(Harness& h) {
    const Data& d = h.Dm().data;
    char line[256];
    std::snprintf(line, sizeof line, "frames %ld coins %.17g gems %d earnings %.17g boosts %.9g %.9g golden %d",
                  h.scene->FrameCount(), d.coins, d.gems, d.earnings, d.doubleRewardDuration,
                  d.quintupleRewardDuration, d.pendingGoldenBoxes);
    return std::string(line) + " tiers " + Ints(d.tiersOwned) + " boxes " + Ints(d.boxesOnBoard) + " golden " +
           Ints(d.goldenBoxesOnBoard) + "\n" + EncodeSaveText(d);
}

uint64_t Look(Harness& h) { return DrawSignature(*h.scene); }

// Every frame polled and stepped; in each frame the scene called quiet the
// picture must be the one seen when it said so.
std::string EveryFrame(const Scenario& sc, long& quietFrames, long& changedWhenQuiet) {
    Harness h(With(sc.record));
    const long total = static_cast<long>(sc.minutes * 60.0 * FPS);
    size_t next = 0;
    long quiet = 0;
    uint64_t seen = 0;
    auto plan = [&] {
        seen = Look(h);
        const float until = std::min(h.scene->SecondsUntilChange(), SecondsUntilPortsDue(h.scene->GetPorts()));
        quiet = Scene::QuietFrames(until, 1.0 / FPS, 1L << 30);
    };
    plan();
    while (h.scene->FrameCount() < total) {
        if (next < sc.acts.size() && sc.acts[next].first == h.scene->FrameCount()) {
            sc.acts[next++].second(h);
            plan();  // input wakes the window, which looks again
            continue;
        }
        h.driver->Frame();
        if (quiet > 0) {
            --quiet;
            ++quietFrames;
            if (Look(h) != seen) ++changedWhenQuiet;
            continue;
        }
        plan();
    }
    return Describe(h);
}

std::string Sleeping(const Scenario& sc, long& wakes) {
    Harness h(With(sc.record));
    const long total = static_cast<long>(sc.minutes * 60.0 * FPS);
    long f = 0;
    for (const auto& [at, act] : sc.acts) {
        wakes += h.driver->SleepingFrames(at - f);
        act(h);
        // Every act ends on a frame of its own (a drag or back key steps
        // one); a click does not.
        f = h.scene->FrameCount();
    }
    wakes += h.driver->SleepingFrames(total - h.scene->FrameCount());
    return Describe(h);
}

}  // namespace

TEST(SleepingLoop, PlaysExactlyAsEveryFrameAndNeverHidesAChange) {
    long quietInAll = 0;
    for (const Scenario& sc : Scenarios()) {
        long quietFrames = 0, changedWhenQuiet = 0, wakes = 0;
        const std::string every = EveryFrame(sc, quietFrames, changedWhenQuiet);
        const std::string sleeping = Sleeping(sc, wakes);
        // The saved record, bit for bit, and the frames stepped.
        EXPECT_TRUE(sleeping == every) << sc.name << ": the records differ\n"
                                       << sleeping.substr(0, sleeping.find('\n')) << "\n"
                                       << every.substr(0, every.find('\n'));
        EXPECT_EQ(changedWhenQuiet, 0) << sc.name << ": frames drawn differently in " << changedWhenQuiet
                                       << " of " << quietFrames << " frames the scene called quiet";
        quietInAll += quietFrames;
        std::printf("%s: %ld quiet frames, %ld wake-ups\n", sc.name, quietFrames, wakes);
    }
    // Most of these stretches animate all the time (coin pops overlap on a
    // full board, boxes wobble, the present bobs once it is up); the quiet
    // frames between are what the promise is checked on.
    EXPECT_GT(quietInAll, 0);
}

// With nothing moving the loop sleeps from one change to the next: an empty
// board before its first box wakes a handful of times (the ad loads, the
// box timer), not every frame, and asking again is no step.
TEST(SleepingLoop, AStillBoardWakesOnlyForItsChanges) {
    Harness h(With(Board(std::vector<int32_t>(12, -1))));
    const long frames = 15 * FPS;  // the first box drops after 20 s
    const long wakes = h.driver->SleepingFrames(frames);
    EXPECT_EQ(h.scene->FrameCount(), frames);
    EXPECT_LT(wakes, 20) << "woke " << wakes << " times in " << frames << " frames";
    const float until = h.scene->SecondsUntilChange();
    EXPECT_GT(until, 4.0f);
    EXPECT_EQ(h.scene->SecondsUntilChange(), until);
}

TEST(SleepingLoop, QuietFramesLeaveTheChangingFrameToBeLookedAt) {
    const double f = 1.0 / 60.0;
    struct Case {
        float seconds;
        long most;
        long quiet;
    } cases[] = {
        {0.0f, 100, 0},                          // due now
        {static_cast<float>(f * 0.5), 100, 0},  // within the next frame
        {static_cast<float>(f), 100, 0},        // at the end of the next frame
        {static_cast<float>(f * 2.5), 100, 2},  // in the third frame
        {3.0f, 1000, 179},                       // a 3 s tick: the 180th frame is looked at
        {3.0f, 59, 59},                          // capped
        {Component::NOTHING_DUE, 59, 59},
        {-1.0f, 100, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scene::QuietFrames(c.seconds, f, c.most), c.quiet) << c.seconds;
    }
}

}  // namespace qb::test
