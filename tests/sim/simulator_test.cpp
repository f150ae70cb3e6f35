// The simulator on the real scene: same seed, same output; its milestones
// are those of its own actions replayed as a script; parallel runs give the
// same results as one after the other; profiles from TOML.

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/scene/game_scene.h"
#include "app/play/headless_driver.h"
#include "app/play/script.h"
#include "app/sim/simulator.h"
#include "adapters/headless/headless_ports.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb::test {
namespace {

// Runs the simulator in-process with short game times and checks that its results depend on seed
// and options alone. ReplayMilestones is the independent witness: it plays a recorded script on a
// scene of its own and dates each new tier, to be compared with the simulator's list. Repeated and
// parallel runs are compared as whole CSV or JSON texts, so a difference in any printed value
// fails. The remaining tests cover percentiles, income lost while away and profiles read from
// TOML.
SimulationOptions Short(const std::string& profile, double hours) {
    SimulationOptions o;
    o.hours = hours;
    o.profile = *Profile::Named(profile);
    return o;
}

// Replays a recorded script on a fresh scene with the same seed and clock,
// frame by frame, noting when each level was first reached, on the same
// clock the simulator reads.
std::map<int32_t, double> ReplayMilestones(const SimulationOptions& o, uint64_t seed, const std::string& script,
                                           std::string& error) {
    HeadlessPorts ports;
    // Seed and clock are set before the scene is built and booted, so that anything start-up draws
    // or stamps already agrees with the simulator's run.
    ports.random.Seed(seed);
    ports.clock.Set(o.start);
    auto scene = BuildGameScene(ports.View());
    scene->Boot();
    HeadlessDriver driver(*scene, ports);
    DataManager& dm = *Game(*scene).dataManager;
    // The tier owned at the start counts as reached at 0 seconds.
    std::map<int32_t, double> reached{{dm.GetHighestTier(), 0.0}};
    auto note = [&] {
        // Only the first time is kept. It is read from the clock and not from a frame count, so
        // time spent away is included.
        if (!reached.count(dm.GetHighestTier())) reached[dm.GetHighestTier()] = ports.clock.Now().SecondsSince(o.start);
    };
    ScriptRunner runner;
    std::ostringstream out;
    ScriptContext ctx{driver, out};
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> words = ScriptRunner::Split(line);
        long frames = 0;
        // A line such as "frames 600" is played one frame at a time. Run whole, it would give a
        // level reached in its first second the time of its end, about ten seconds on.
        if (words.size() == 2 && words[0] == "frames" && ParseInteger(words[1], frames)) {
            for (long i = 0; i < frames; ++i) {
                std::istringstream one("frames 1\n");
                // One runner serves the whole replay. On an error the levels found so far are
                // returned, and the caller tells the difference by the error text.
                if (!runner.Run(one, ctx, error)) return reached;
                note();
            }
            continue;
        }
        // getline has removed the line break, so it is put back before the command runs.
        std::istringstream one(line + "\n");
        if (!runner.Run(one, ctx, error)) return reached;
        note();
    }
    return reached;
}

TEST(Simulator, SameSeedGivesTheSameOutput) {
    SimulationOptions o = Short("casual", 0.5);
    RunResult a = RunSimulation(o, 7, {});
    RunResult b = RunSimulation(o, 7, {});
    EXPECT_EQ(SimulationCsv({a}), SimulationCsv({b}));
    EXPECT_EQ(SimulationJson(o, {a}), SimulationJson(o, {b}));
    // Two runs in which nothing happened would also be equal; this makes sure that the game
    // progressed.
    EXPECT_GT(a.levelReached.size(), 5u);
    // A sample a game minute, the start included.
    EXPECT_EQ(a.samples.size(), 31u);
}

// The bot's actions as a script, replayed through the script runner, reach
// every level at the same moment; the absences (casual) and the rewards'
// screens are in it.
TEST(Simulator, MilestonesAgreeWithTheActionsReplayedAsAScript) {
    for (const char* profile : {"active", "casual"}) {
        SCOPED_TRACE(profile);
        SimulationOptions o = Short(profile, 0.4);
        // Must be set before the run for the script to be there to replay.
        o.recordScript = true;
        RunResult run = RunSimulation(o, 2, {});
        ASSERT_FALSE(run.script.empty());
        std::string error;
        std::map<int32_t, double> replayed = ReplayMilestones(o, 2, run.script, error);
        EXPECT_EQ(error, "");
        // The times are compared as exact doubles, without a tolerance, so both sides must advance
        // the clock in the same steps.
        EXPECT_EQ(replayed, run.levelReached);
        // The map is sorted by tier, so its last entry is the highest one reached.
        EXPECT_GE(run.levelReached.rbegin()->first, 8);
    }
    SimulationOptions casual = Short("casual", 0.4);
    casual.recordScript = true;
    std::string script = RunSimulation(casual, 2, {}).script;
    // An absence is written as a pause, a clock moved on by 780 seconds (13 minutes) and a resume.
    // Finding it proves that the comparison above covered time away.
    EXPECT_NE(script.find("pause\nclock +780\nresume\n"), std::string::npos);
}

TEST(Simulator, ParallelRunsGiveTheResultsOfSerialOnesAndPercentiles) {
    SimulationOptions o = Short("active", 0.1);
    // The arguments after the options are the first seed, the number of runs and the number of
    // jobs. Only the jobs differ between the two calls.
    std::vector<RunResult> serial = RunSimulations(o, 1, 4, 1, {});
    std::vector<RunResult> parallel = RunSimulations(o, 1, 4, 2, {});
    ASSERT_EQ(parallel.size(), 4u);
    EXPECT_EQ(SimulationJson(o, serial), SimulationJson(o, parallel));
    auto j = nlohmann::json::parse(SimulationJson(o, parallel));
    // The seeds count up from the first one, and the order stays fixed however the jobs finish.
    EXPECT_EQ(j["seeds"], nlohmann::json::array({1, 2, 3, 4}));
    ASSERT_FALSE(j["levels"].empty());
    for (const auto& level : j["levels"]) {
        EXPECT_LE(level["min"].get<double>(), level["median"].get<double>());
        EXPECT_LE(level["median"].get<double>(), level["p90"].get<double>());
        // A slow run may miss a high level, so a level can have fewer than four runs behind it.
        EXPECT_LE(level["runs_reached"].get<int>(), 4);
    }
    EXPECT_TRUE(j["ads_watched"].contains("median"));
}

TEST(Simulator, IdlePlayersLoseIncomeToTheThreeHourCap) {
    SimulationOptions o = Short("idle", 8.1);
    RunResult run = RunSimulation(o, 1, {});
    EXPECT_GT(run.incomeLostToCap, 0.0);
    // No frames while away: two sessions of two minutes, plus a few seconds.
    EXPECT_LT(run.frames, 2 * 130 * 60);
    SimulationOptions active = Short("active", 0.2);
    // Twelve minutes of active play must lose exactly nothing to the cap.
    EXPECT_EQ(RunSimulation(active, 1, {}).incomeLostToCap, 0.0);
}

// A player who closes the game comes back to a new scene over the save: the
// daily bonus and the daily reward pay on every calendar day with a session,
// where one who only pauses sees them once a run.
TEST(Simulator, RelaunchesPayEveryDaysRewardsAndFollowTheSchedule) {
    SimulationOptions o = Short("daily", 72.0);
    o.thinSamplesTo = 0;
    RunResult run = RunSimulation(o, 1, {});
    // Monday 09:00 to Thursday 09:00: sessions on three calendar days.
    EXPECT_EQ(run.dailyRewardsClaimed, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(run.gemsEarned["on return"], 3 * 20 - 0);  // the daily bonus of each new day after the first
    EXPECT_GE(run.relaunches, 14);
    EXPECT_LE(run.relaunches, 16);
    // No one plays at night: every row between 23:30 and 07:30 is away.
    for (const qb::Sample& s : run.samples) {
        const double hour = std::fmod(9.0 + s.time / 3600.0, 24.0);
        if (hour > 23.5 || hour < 7.5) EXPECT_TRUE(s.away) << s.time;
    }
    SimulationOptions paused = Short("daily", 72.0);
    paused.profile.away = Profile::Away::Pause;
    RunResult open = RunSimulation(paused, 1, {});
    EXPECT_EQ(open.dailyRewardsClaimed.size(), 1u);
    EXPECT_EQ(open.relaunches, 0);
    // Another seed spreads the sessions differently.
    EXPECT_NE(SimulationCsv({RunSimulation(o, 2, {})}), SimulationCsv({run}));
}

// The rows of an absence hold the state as the player left it, the boosts
// running down; the paid income is the nominal one less what the ticks drop
// (a tick waits for the first frame past its interval); the cap's loss with
// the offline ad is twice the one without.
TEST(Simulator, AbsenceRowsPaidIncomeAndTheCapsLoss) {
    SimulationOptions o = Short("idle", 8.5);
    RunResult run = RunSimulation(o, 1, {});
    o.profile.boostWithAds = false;
    RunResult plain = RunSimulation(o, 1, {});
    size_t away = 0;
    const qb::Sample* before = nullptr;
    for (const qb::Sample& s : run.samples) {
        if (!s.away) {
            before = &s;
            continue;
        }
        ++away;
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(s.coins, before->coins);
        EXPECT_EQ(s.level, before->level);
        EXPECT_LE(s.doubleLeft, before->doubleLeft);
    }
    EXPECT_GT(away, 400u);
    EXPECT_GT(run.incomeLostToCap, 0.0);
    EXPECT_EQ(run.incomeLostToCapWithAd, 2.0 * run.incomeLostToCap);
    size_t checked = 0;
    std::vector<qb::Sample> both = run.samples;
    both.insert(both.end(), plain.samples.begin(), plain.samples.end());
    for (const qb::Sample& s : both) {
        if (s.away || s.incomePerSecond <= 0.0) continue;
        const double share = s.paidIncomePerSecond / s.incomePerSecond;
        EXPECT_GE(share, 1.0 - 0.0112) << s.time;
        EXPECT_LE(share, 1.0) << s.time;
        // Without a boost a tick of three seconds waits 181 frames, not 180.
        if (s.doubleLeft <= 0.0f && s.quintupleLeft <= 0.0f) {
            EXPECT_NEAR(share, 180.0 / 181.0, 1e-6) << s.time;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

// The strategies change what the bot does, and what they do still replays
// as a script to the same milestones.
TEST(Simulator, StrategiesShapeThePlayAndReplay) {
    SimulationOptions always = Short("active", 0.5);
    const RunResult base = RunSimulation(always, 4, {});
    struct Case {
        const char* name;
        void (*shape)(Profile&);
    } cases[] = {
        {"lowest", [](Profile& p) { p.buyTier = Profile::Buy::Lowest; }},
        {"gem rows", [](Profile& p) { p.gemRows = true; }},
        {"sometimes", [](Profile& p) { p.adShare = 0.5; }},
        {"never", [](Profile& p) { p.watchAds = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationOptions o = always;
        c.shape(o.profile);
        o.recordScript = true;
        RunResult run = RunSimulation(o, 4, {});
        std::string error;
        EXPECT_EQ(ReplayMilestones(o, 4, run.script, error), run.levelReached);
        EXPECT_EQ(error, "");
        const std::string name = c.name;
        if (name == "lowest") {
            EXPECT_NE(run.script.find("click ShopRow0CoinButton"), std::string::npos);
            EXPECT_EQ(run.script.find("click MainBuyButton"), std::string::npos);
        }
        if (name == "gem rows") EXPECT_GT(run.gemsSpent["gem rows"], 0);
        if (name == "sometimes") {
            EXPECT_GT(run.adsWatched, 0);
            EXPECT_LT(run.adsWatched, base.adsWatched);
        }
        if (name == "never") EXPECT_EQ(run.adsWatched, 0);
    }
}

TEST(Simulator, PercentileIsTheNearestRank) {
    // The rank is the percentage of the count, rounded up, and at least 1. For 90 percent of four
    // values, 3.6 becomes 4 and gives the fourth; 50 percent gives the second, without averaging.
    // The values need not be sorted, and an empty list gives 0.
    struct Case {
        std::vector<double> values;
        double percent, expected;
    } cases[] = {
        {{}, 50, 0},           {{5}, 90, 5},          {{3, 1, 2}, 0, 1},       {{3, 1, 2}, 50, 2},
        {{1, 2, 3, 4}, 50, 2}, {{1, 2, 3, 4}, 90, 4}, {{1, 2, 3, 4}, 100, 4},
        {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 90, 90},
    };
    for (const Case& c : cases) EXPECT_EQ(Percentile(c.values, c.percent), c.expected);
}

TEST(SimulatorProfile, TomlMixesOverrideABase) {
    std::string error;
    auto p = Profile::FromTomlText("name = \"weekend\"\nbase = \"casual\"\nplay_minutes = 10\n"
                                   "away_minutes = 50\nwatch_ads = false\n",
                                   "weekend.toml", error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->name, "weekend");
    EXPECT_EQ(p->playSeconds, 600.0);
    EXPECT_EQ(p->awaySeconds, 3000.0);
    EXPECT_FALSE(p->watchAds);
    EXPECT_TRUE(p->merge);
    auto daily = Profile::FromTomlText("away = \"relaunch\"\nsessions_per_day = 3\nsession_minutes = 4\njitter = 0\n",
                                       "d.toml", error);
    ASSERT_TRUE(daily) << error;
    EXPECT_EQ(daily->away, Profile::Away::Relaunch);
    EXPECT_EQ(daily->sessionsPerDay, 3);
    EXPECT_EQ(daily->sessionSeconds, 240.0);
    EXPECT_EQ(daily->jitter, 0.0);

    struct Bad {
        const char* text;
        const char* message;
    } bad[] = {
        {"base = \"sometimes\"\n", "is not a profile"},
        {"play_minute = 3\n", "unknown key \"play_minute\""},
        {"away_minutes = -1\n", "away_minutes must be a number from 0"},
        {"watch_ads = \"yes\"\n", "watch_ads must be true or false"},
        {"turn_seconds = 0\n", "turn_seconds must be a number"},
        {"play_minutes = = 3\n", "p.toml:1"},
        {"away_minutes = 30\n", "away_minutes needs play_minutes above 0"},
        {"away = \"quit\"\n", "away must be \"pause\""},
        {"sessions_per_day = 2.5\n", "sessions_per_day must be a whole number"},
        {"sessions_per_day = 100\n", "sessions_per_day must be a whole number"},
        {"jitter = 2\n", "jitter must be a number from 0 to 1"},
        {"day_starts_hour = 20\nday_ends_hour = 8\n", "day_ends_hour must be later"},
        {"buy_tier = \"middle\"\n", "buy_tier must be \"highest\""},
        {"ads = \"often\"\n", "ads must be \"never\""},
        {"gem_rows = 1\n", "gem_rows must be true or false"},
        // Characters beyond ASCII outside quotes never reach the TOML reader.
        {"name = \"x\"\n\xC2\xA1 = 1\n", "p.toml:2:1: a character beyond ASCII outside quotes"},
        {"watch_ads = true \xD2\x99\n", "p.toml:1:18: a character beyond ASCII"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_FALSE(Profile::FromTomlText(b.text, "p.toml", error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
    // Inside quotes they are the designer's own words.
    auto named = Profile::FromTomlText("name = \"Zo\xC3\xAB \xE2\x82\xAC\"\n", "p.toml", error);
    ASSERT_TRUE(named) << error;
    EXPECT_EQ(named->name, "Zo\xC3\xAB \xE2\x82\xAC");
}

// A long run keeps its rows on disk and a thinned series in memory: the rows
// are those of a run that keeps every sample, and the series keeps its ends.
TEST(Simulator, ThinnedRunsWriteEveryRowAndKeepTheEnds) {
    SimulationOptions full = Short("casual", 0.6);
    RunResult all = RunSimulation(full, 3, {});
    SimulationOptions thin = full;
    thin.thinSamplesTo = 4;
    RunResult few = RunSimulation(thin, 3, {});
    ASSERT_TRUE(few.csvRows);
    std::string rows;
    std::rewind(few.csvRows.get());
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, few.csvRows.get()) != nullptr) rows += buffer;
    std::string expected = SimulationCsv({all});
    EXPECT_EQ(rows, expected.substr(expected.find('\n') + 1));
    EXPECT_LE(few.samples.size(), 9u);
    EXPECT_GE(few.samples.size(), 4u);
    EXPECT_EQ(few.samples.front().time, 0.0);
    EXPECT_EQ(few.samples.back().time, all.samples.back().time);
    EXPECT_EQ(few.samples.back().coins, all.samples.back().coins);
    EXPECT_EQ(SimulationJson(thin, {few}), SimulationJson(full, {all}));
}

}  // namespace
}  // namespace qb::test
