#pragma once

// The progression simulator: bots play the real scene headless, through the
// player's actions, for a span of game time, and report how far they got.
// Each run owns its scene and its headless ports, so runs may go on in
// parallel threads.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/datetime.h"
#include "rules/economy.h"

namespace qb {

// How a bot plays: sessions of `playSeconds` with `awaySeconds` away in
// between (a session of 0 seconds away plays without a break), or, with
// `sessionsPerDay` set, that many sessions a day spread over the waking
// hours; a turn every `turnSeconds` while playing, and which of its actions
// it takes.
struct Profile {
    std::string name;
    double playSeconds = 120.0;
    double awaySeconds = 0.0;
    double turnSeconds = 1.0;
    // Away as the game being paused and resumed (the window left open), or
    // closed and started again: a new scene over the saved game, as a
    // returning player opens it.
    enum class Away { Pause, Relaunch };
    Away away = Away::Pause;
    // The daily schedule: sessions of about `sessionSeconds` between
    // `dayStartHour` and `dayEndHour` (the trusted clock's hours), evenly
    // spaced, each start moved by up to `jitter` / 2 of the spacing and each
    // length by up to `jitter` / 2 of itself, from the run's seed.
    int sessionsPerDay = 0;
    double sessionSeconds = 600.0;
    double jitter = 0.5;
    double dayStartHour = 8.0;
    double dayEndHour = 23.0;
    bool buy = true;             // the main button's tier when affordable
    // What the bot buys: the main button's (highest) tier, or the lowest
    // tier from the shop, merging up from there.
    enum class Buy { Highest, Lowest };
    Buy buyTier = Buy::Highest;
    bool gemRows = false;        // the shop's highest gem row it can pay, at or past the main tier
    // The share of the ads offered that the bot watches (with watchAds): 1
    // always, 0.5 sometimes (each offer drawn from the run's seed).
    double adShare = 1.0;
    bool merge = true;           // the lowest pair
    bool openBoxes = true;
    bool deleteWhenStuck = true;  // a full board without a pair loses its lowest object
    bool watchAds = true;
    bool doubleOffline = true;   // with an ad
    bool boostWithAds = true;    // the x2 boost, whenever it has run out
    bool boostWithGems = false;
    bool claimRewards = true;    // present, daily reward, tasks
    bool spin = true;            // the wheel's ad spins (with watchAds)
    bool spinWithGems = false;

    // "active", "casual", "idle" or "daily"; nothing for other names.
    static std::optional<Profile> Named(const std::string& name);
    // A designer's mix (TOML); nothing, with the reason in `error`, when the
    // file cannot be read or holds a bad value.
    static std::optional<Profile> FromTomlFile(const std::string& path, std::string& error);
    static std::optional<Profile> FromTomlText(const std::string& text, const std::string& source,
                                               std::string& error);
};

struct SimulationOptions {
    double hours = 24.0;
    Profile profile;
    uint64_t seed = 1;
    DateTime start = *DateTime::FromCivil(2026, 1, 5, 9, 0, 0);
    double sampleSeconds = 60.0;  // spacing of the time series
    bool recordScript = false;    // keep the bot's actions as a --script text
    std::string saveText;         // a stored save to start from; empty: a new game
    Economy economy = Economy::Default();  // the numbers the game plays by
    std::string economyName;      // how the report names it; empty for the game's own
    // For long runs: the CSV rows go to a temporary file as they come
    // (RunResult::csvRows) and `samples` keeps at most about this many points,
    // evenly spread, for the plot; 0 keeps every sample in memory.
    size_t thinSamplesTo = 0;
};

// One point of the time series.
struct Sample {
    double time = 0.0;  // game seconds since the start, away time included
    double coins = 0.0;
    int32_t gems = 0;
    double incomePerSecond = 0.0;  // with the boosts running at that moment (the nominal rate)
    // What the objects' ticks pay: each tick waits for the first frame past
    // its interval, so a little less than the nominal rate.
    double paidIncomePerSecond = 0.0;
    bool away = false;  // taken during an absence: the state as the player left it
    double boardIncomePerSecond = 0.0;  // the same without the boosts
    int32_t highestTier = 0;
    int32_t level = 0;
    float doubleLeft = 0.0f;     // seconds left of the x2 boost
    float quintupleLeft = 0.0f;  // ... of the x5 boost
};

struct RunResult {
    uint64_t seed = 0;
    std::vector<Sample> samples;
    // levelReached[L] is the game time level L was first reached; levels
    // never reached are missing.
    std::map<int32_t, double> levelReached;
    std::map<std::string, long> gemsEarned;  // by source
    std::map<std::string, long> gemsSpent;
    long adsWatched = 0;
    double incomeLostToCap = 0.0;  // coins not paid because an absence passed three hours
    double incomeLostToCapWithAd = 0.0;  // the same for a player who doubles the pay with the ad
    long relaunches = 0;
    // Pacing: coins by where they came from or went, ads by placement, play
    // time (absences aside), the longest stretch of play without a purchase,
    // the play in turns where the bot found nothing to do, and the longest
    // wait for a level (game time).
    std::map<std::string, double> coinsEarned, coinsSpent;
    std::map<std::string, long> adsByPlacement;
    double playSeconds = 0.0;
    double longestWithoutPurchase = 0.0;
    double deadSeconds = 0.0;
    double longestBetweenLevels = 0.0;
    // The daily reward's streak after each claim, in order.
    std::vector<int32_t> dailyRewardsClaimed;
    long frames = 0;
    long actions = 0;
    std::string script;  // the bot's actions as a script, when recorded
    // With thinSamplesTo set: every row of SimulationCsv for this run, in a
    // temporary file that goes when the last copy of the result does.
    std::shared_ptr<std::FILE> csvRows;
};

// Plays one run with the given seed. `progress` (may be empty) hears the
// share of the run done, 0..1, now and then.
RunResult RunSimulation(const SimulationOptions& options, uint64_t seed,
                        const std::function<void(double)>& progress);

// Runs seeds first..first+runs-1 on up to `jobs` threads; results in seed order.
std::vector<RunResult> RunSimulations(const SimulationOptions& options, uint64_t firstSeed, int runs,
                                      int jobs, const std::function<void(double)>& progress);

// Writers of the results. The CSV has one row per sample of every run; the
// JSON holds the milestones with min, median and 90th percentile across runs.
std::string SimulationCsv(const std::vector<RunResult>& runs);
extern const char* const SIMULATION_CSV_HEADER;  // the first line, without its line break
std::string SimulationCsvRow(uint64_t seed, const Sample& sample);  // with its line break
std::string SimulationJson(const SimulationOptions& options, const std::vector<RunResult>& runs);
std::string SimulationSummary(const SimulationOptions& options, const std::vector<RunResult>& runs);

// The nearest-rank percentile (0..100) of `values`; 0 when empty.
double Percentile(std::vector<double> values, double percent);

}  // namespace qb
