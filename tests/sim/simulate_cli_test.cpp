// `quobbel simulate` as a process: its checks of the request, the files it
// writes, and its recorded actions replayed by `--headless --script`.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness/process.h"

namespace {

namespace fs = std::filesystem;
using qb::test::ReadFile;
using qb::test::Result;
using qb::test::RunQuobbel;
using qb::test::TempDir;
using qb::test::WriteFile;


// Starts the real program as a child process and judges it from outside, by exit code, both output
// streams and the files it leaves in a temporary directory. A refused request must give code 1, a
// message on the error stream and nothing on the output stream. Accepted runs are checked through
// their CSV, JSON, SVG and script files, and the script is fed to a second process whose final
// record has to agree with the first one's summary.
TEST(SimulateCli, BadRequestsAreRefusedWithAClearMessage) {
    TempDir dir;
    // Valid TOML with a text where a number belongs, so the refusal comes from the profile's own
    // check and not from the parser.
    WriteFile(dir.path / "bad.toml", "away_minutes = \"long\"\n");
    // The message is only a fragment to look for. The largest 64-bit seed is fine for one run;
    // with two runs the second would need a seed past it.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--hours", "0"}, "--hours must be more than 0"},
        {{"--hours", "-2"}, "--hours must be more than 0"},
        {{"--hours", "9000"}, "at most 8760"},
        {{"--hours", "x"}, "--hours"},
        {{"--runs", "0"}, "--runs must be from 1 to 10000"},
        {{"--jobs", "0"}, "--jobs must be from 1 to 256"},
        {{"--jobs", "999"}, "--jobs must be from 1 to 256"},
        {{"--seed", "-1"}, "--seed must be a whole number"},
        {{"--seed", "18446744073709551615", "--runs", "2"}, "past the largest seed"},
        {{"--clock", "yesterday"}, "is not of the form"},
        {{"--player", "speedy"}, "\"speedy\" is not a profile"},
        {{"--player", "active,"}, "--player needs a profile"},
        {{"--player", (dir.path / "none.toml").string()}, "cannot read the profile"},
        {{"--player", (dir.path / "bad.toml").string()}, "away_minutes must be a number"},
        {{"--plot", (dir.path / "p.png").string()}, "must end in .svg"},
        {{"--csv", (dir.path / "no" / "such" / "x.csv").string()}, "cannot be written"},
        {{"--record", (dir.path / "r.txt").string(), "--runs", "2"}, "--record keeps the actions of one run"},
        {{"--frames", "3"}, "--frames"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"simulate"};
        // The other cases get a valid length, so they are refused for their own argument; 0.01
        // hours is 36 seconds of play. Cases about --hours leave it out, or the option would be
        // given twice.
        if (c.args.front() != "--hours") args.insert(args.end(), {"--hours", "0.01"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = RunQuobbel(args);
        // Adds the last argument to a failure's text. In some rows this is the value of a second
        // option, such as the 2 of --runs.
        SCOPED_TRACE(args.back());
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(SimulateCli, WritesItsFilesAndItsRecordReplaysToTheSameGame) {
    TempDir dir;
    const std::string csv = (dir.path / "s.csv").string(), json = (dir.path / "s.json").string(),
                      plot = (dir.path / "s.svg").string(), record = (dir.path / "r.txt").string();
    Result r = RunQuobbel({"simulate", "--hours", "0.3", "--player", "casual", "--seed", "5", "--clock",
                           "07/03/2026 10:00:00", "--csv", csv, "--json", json, "--plot", plot, "--record", record});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("profile casual"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");  // no progress bar off a terminal
    std::string table = ReadFile(csv);
    // A find from the back limited to position 0 matches only at the very start, so the header
    // must be the first line.
    EXPECT_EQ(table.rfind("profile,seed,time_s,coins,gems,income_per_s,board_income_per_s,highest_tier,level,x2_left_s,x5_left_s\n", 0), 0u);
    // 0.3 hours are 1080 seconds, so this is the row of the final moment. The leading newline ties
    // the profile name to the start of a row.
    EXPECT_NE(table.find("\ncasual,5,1080,"), std::string::npos);
    auto j = nlohmann::json::parse(ReadFile(json));
    EXPECT_EQ(j["profile"], "casual");
    EXPECT_NE(ReadFile(plot).find("<svg"), std::string::npos);

    // The recorded actions, played by the headless game from the same seed
    // and clock, end in the same record.
    Result replay = RunQuobbel({"--headless", "--memory-prefs", "--seed", "5", "--clock", "07/03/2026 10:00:00",
                                "--script", record});
    ASSERT_EQ(replay.code, 0) << replay.err;
    // Takes the text from the last opening brace to the end as the final record. This works only
    // while that record holds no nested object, whose brace would be found instead.
    std::string last = replay.out.substr(replay.out.rfind('{'));
    auto state = nlohmann::json::parse(last);
    // With a single run the median is that run's own value.
    const int finalLevel = j["final_level"]["median"].get<int>();
    // The record counts tiers from 0 and the summary counts levels from 1.
    EXPECT_EQ(state["highestTier"].get<int>() + 1, finalLevel);
    EXPECT_EQ(j["levels"].back()["level"].get<int>(), finalLevel);
}

TEST(SimulateCli, SeveralProfilesAndRunsInParallel) {
    TempDir dir;
    const std::string json = (dir.path / "s.json").string();
    Result r = RunQuobbel({"simulate", "--hours", "0.05", "--player", "active,idle", "--runs", "4", "--jobs", "2",
                           "--json", json});
    ASSERT_EQ(r.code, 0) << r.err;
    auto j = nlohmann::json::parse(ReadFile(json));
    // Two profiles give a JSON array in the order of the command line, while the single profile
    // above gave a plain object. Each entry holds its own four runs, so four results are expected
    // per profile, not in total.
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["profile"], "active");
    EXPECT_EQ(j[1]["profile"], "idle");
    EXPECT_EQ(j[0]["runs"], 4);
    EXPECT_EQ(j[0]["per_run"].size(), 4u);
}

}  // namespace
