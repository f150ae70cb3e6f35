// `quobbel simulate` as a process: its checks of the request, the files it
// writes, and its recorded actions replayed by `--headless --script`.

#include <fcntl.h>
#include <sys/stat.h>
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


TEST(SimulateCli, BadRequestsAreRefusedWithAClearMessage) {
    // Some limits can be worked out: 8760 is the hours of a 365-day year, so 9000 is too many.
    // 18446744073709551615 is the largest 64-bit seed; it is refused here because two runs would
    // need one more seed after it.
    TempDir dir;
    // Well-formed TOML with the wrong type for a known key, so the refusal comes from the
    // profile's own check and not from the parser.
    WriteFile(dir.path / "bad.toml", "away_minutes = \"long\"\n");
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
        // The other cases get a run of 36 game seconds, so one that was wrongly accepted would
        // still end soon. Only the first argument is looked at, so a case that tests --hours has
        // to begin with it.
        if (c.args.front() != "--hours") args.insert(args.end(), {"--hours", "0.01"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = RunQuobbel(args);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(r.code, 1);
        // Nothing on standard output: the request is refused before any report begins, and the
        // message goes to the error stream.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Files that are not profiles are refused at once (a FIFO would otherwise
// wait for a writer for ever), and a refused run makes no file at all, nor
// touches one that was there.
TEST(SimulateCli, HostileProfilesAndOutputsLeaveNothingBehind) {
    TempDir dir;
    fs::create_directory(dir.path / "folder.toml");
    // An assertion and not an expectation, because without the pipe its case below would fail for
    // another reason.
    ASSERT_EQ(::mkfifo((dir.path / "pipe.toml").c_str(), 0600), 0);
    // About 2 MiB in a single TOML comment. The content is valid, so the size is the only ground
    // for refusing it.
    WriteFile(dir.path / "huge.toml", "# " + std::string(2 << 20, 'x') + "\n");
    WriteFile(dir.path / "old.json", "kept");
    // Both are good output paths and go into every command below, so a run that opened its outputs
    // before finishing its checks would leave them in the folder.
    const std::string csv = (dir.path / "made.csv").string(), json = (dir.path / "made.json").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--player", (dir.path / "folder.toml").string()}, "the profile " + (dir.path / "folder.toml").string() + " (it is a folder, not a file)"},
        {{"--player", (dir.path / "pipe.toml").string()}, "(it is a pipe, not a file)"},
        {{"--player", (dir.path / "huge.toml").string()}, "(it is larger than 1 MiB)"},
        {{"--plot", (dir.path / "made.png").string()}, "must end in .svg"},
        {{"--record", csv}, "already another output"},
        {{"--record", dir.path.string()}, "is a folder"},
        {{"--runs", "2", "--record", (dir.path / "r.txt").string()}, "--record keeps"},
        {{"--player", "casual,nobody"}, "\"nobody\" is not a profile"},
    };
    // The case's arguments come after the good ones. That is how --record can name the file
    // already given to --csv, and how one unknown name in a list of profiles refuses the whole
    // request.
    for (const Case& c : cases) {
        std::vector<std::string> args{"simulate", "--hours", "0.01", "--csv", csv, "--json", json};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        Result r = RunQuobbel(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path)) left.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    // Exactly the four entries the test made itself. None of the outputs named in the commands,
    // made.csv, made.json and r.txt among them, may appear.
    EXPECT_EQ(left, (std::vector<std::string>{"folder.toml", "huge.toml", "old.json", "pipe.toml"}));
    EXPECT_EQ(ReadFile(dir.path / "old.json"), "kept");
}

// A profile's name is the designer's: commas, quotes and line breaks in it
// keep the CSV's columns.
TEST(SimulateCli, ProfileNamesAreQuotedInTheCsv) {
    TempDir dir;
    // Two layers of escapes: C++ turns this into TOML text that still holds \" and \n, and TOML
    // turns those into real quotes and a real line break. The name then has every character that
    // could break a CSV row.
    WriteFile(dir.path / "odd.toml", "name = \"late, \\\"tired\\\"\\nplayer\"\nbase = \"active\"\n");
    const std::string csv = (dir.path / "s.csv").string();
    // The list of profiles may mix a file's path with the name of a built-in profile.
    Result r = RunQuobbel({"simulate", "--hours", "0.02", "--player", (dir.path / "odd.toml").string() + ",idle",
                           "--csv", csv});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string table = ReadFile(csv);
    // In the table the field is put in quotes and each quote inside it is doubled. The leading
    // line break ties the match to the start of a row: economy, profile, seed 1, time 0.
    EXPECT_NE(table.find("\ndefault,\"late, \"\"tired\"\"\nplayer\",1,0,"), std::string::npos) << table.substr(0, 300);
    EXPECT_NE(table.find("\ndefault,idle,1,0,"), std::string::npos);
    // Read back as RFC 4180 has it, every record has the header's fourteen fields.
    std::vector<std::vector<std::string>> records{{""}};
    bool quoted = false;
    for (size_t i = 0; i < table.size(); ++i) {
        const char c = table[i];
        if (quoted) {
            // Inside quotes, two quotes in a row stand for one, and the second is skipped so that
            // it does not close the field. For ""tired"" this gives "tired" with the field still
            // open. A lone quote closes it, and commas and line breaks count as text.
            if (c == '"' && i + 1 < table.size() && table[i + 1] == '"') {
                records.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                records.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // Outside quotes a comma opens the next field, even when nothing follows it, so empty
            // fields are counted as well.
            records.back().emplace_back();
        } else if (c == '\n') {
            records.push_back({""});
        } else {
            records.back().back() += c;
        }
    }
    // The final line break opened a record with one empty field, which would fail the count of
    // fourteen.
    records.pop_back();  // after the last line break
    // Makes sure there are data rows to check; with the header alone the loop below would prove
    // little.
    ASSERT_GT(records.size(), 4u);
    for (const auto& record : records) EXPECT_EQ(record.size(), 14u) << record.front();
    // Record 0 is the header, so record 1 is the first profile's first sample, and field 1 its
    // name, whole again after the round trip.
    EXPECT_EQ(records[1][1], "late, \"tired\"\nplayer");
}

TEST(SimulateCli, WritesItsFilesAndItsRecordReplaysToTheSameGame) {
    // Seed and clock are given outright because the replay below has to start from the same two
    // values to meet the same game.
    TempDir dir;
    const std::string csv = (dir.path / "s.csv").string(), json = (dir.path / "s.json").string(),
                      plot = (dir.path / "s.svg").string(), record = (dir.path / "r.txt").string();
    Result r = RunQuobbel({"simulate", "--hours", "0.3", "--player", "casual", "--seed", "5", "--clock",
                           "07/03/2026 10:00:00", "--csv", csv, "--json", json, "--plot", plot, "--record", record});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("profile casual"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");  // no progress bar off a terminal
    std::string table = ReadFile(csv);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // table begins with the header.
    EXPECT_EQ(table.rfind("economy,profile,seed,time_s,coins,gems,income_per_s,board_income_per_s,highest_tier,level,x2_left_s,x5_left_s,income_paid_per_s,away\n", 0), 0u);
    // The last sample falls on the end of the run: 0.3 hours are 1080 seconds.
    EXPECT_NE(table.find("\ndefault,casual,5,1080,"), std::string::npos);
    // One profile with one economy gives a single JSON object. With several of either the file
    // holds an array, as the later tests read it.
    auto j = nlohmann::json::parse(ReadFile(json));
    EXPECT_EQ(j["profile"], "casual");
    EXPECT_NE(ReadFile(plot).find("<svg"), std::string::npos);

    // The recorded actions, played by the headless game from the same seed
    // and clock, end in the same record.
    Result replay = RunQuobbel({"--headless", "--memory-prefs", "--seed", "5", "--clock", "07/03/2026 10:00:00",
                                "--script", record});
    ASSERT_EQ(replay.code, 0) << replay.err;
    // The state is the last thing printed, and the search from the end finds its opening brace.
    // This works as long as the state holds no object inside it, whose brace would be found
    // instead.
    std::string last = replay.out.substr(replay.out.rfind('{'));
    auto state = nlohmann::json::parse(last);
    // With a single run the median is that run's own value.
    const int finalLevel = j["final_level"]["median"].get<int>();
    // The state counts tiers from 0 and the report counts levels from 1, hence the added one.
    EXPECT_EQ(state["highestTier"].get<int>() + 1, finalLevel);
    // The list of levels reached must end on the same level that the report gives as final.
    EXPECT_EQ(j["levels"].back()["level"].get<int>(), finalLevel);
}

// A run may start from a save, given as the stored text or as its JSON; a
// file that is neither is refused before any run.
TEST(SimulateCli, RunsStartFromASave) {
    TempDir dir;
    // The script name - reads the script from standard input, which is the second argument here.
    // The dump serves as the start of a save, so the test need not spell out every field.
    Result dump = RunQuobbel({"--headless", "--memory-prefs", "--script", "-"}, "frames 10\ndump state\n");
    ASSERT_EQ(dump.code, 0) << dump.err;
    // The ordered type keeps the keys in the order of the dump when the state is written out
    // again.
    auto state = nlohmann::ordered_json::parse(dump.out.substr(dump.out.rfind('{')));
    state["highestTier"] = 11;
    state["coins"] = 1.0e9;
    WriteFile(dir.path / "late.json", state.dump());
    WriteFile(dir.path / "bad.txt", "not a save\n");
    const std::string json = (dir.path / "s.json").string();
    Result r = RunQuobbel({"simulate", "--hours", "0.01", "--from-save", (dir.path / "late.json").string(),
                           "--json", json});
    ASSERT_EQ(r.code, 0) << r.err;
    // Tier 11 is level 12. The short run may raise it but not lower it, so the test asks for at
    // least 12; a save that was ignored would give a far lower level.
    EXPECT_GE(nlohmann::json::parse(ReadFile(json))["final_level"]["median"].get<int>(), 12);
    Result bad = RunQuobbel({"simulate", "--hours", "0.01", "--from-save", (dir.path / "bad.txt").string(),
                             "--json", json + "2"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("not a save the game can read"), std::string::npos) << bad.err;
    // A path of its own, since the good run above has already written to json and its file would
    // still be there.
    EXPECT_FALSE(fs::exists(json + "2"));
    Result relaunch = RunQuobbel({"simulate", "--hours", "0.01", "--player", "daily", "--record",
                                  (dir.path / "r.txt").string()});
    EXPECT_EQ(relaunch.code, 1);
    EXPECT_NE(relaunch.err.find("cannot replay"), std::string::npos) << relaunch.err;
}

// `economy show` writes the game's own economy, which reads back; several
// economies run side by side in one report; a bad file names its key and
// runs nothing.
TEST(SimulateCli, EconomiesFromFilesSideBySide) {
    TempDir dir;
    Result shown = RunQuobbel({"economy", "show"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find("[prices]\n"), std::string::npos);
    // The output is stored as it came, so anything printed besides the economy would make the file
    // unreadable.
    WriteFile(dir.path / "own.toml", shown.out);
    // Changes one key only; the two economies in the report then differ in nothing but the growth
    // of prices.
    WriteFile(dir.path / "half.toml", "[prices]\ngrowth = 1.09\n");
    WriteFile(dir.path / "bad.toml", "[boxes]\ninterval = 3\n");
    const std::string json = (dir.path / "s.json").string(), csv = (dir.path / "s.csv").string();
    Result r = RunQuobbel({"simulate", "--hours", "0.2", "--economy",
                           (dir.path / "own.toml").string() + "," + (dir.path / "half.toml").string(), "--json",
                           json, "--csv", csv});
    ASSERT_EQ(r.code, 0) << r.err;
    // An economy read from a file is called by the file's name without its ending.
    EXPECT_NE(r.out.find("profile active, economy own,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("profile active, economy half,"), std::string::npos);
    auto j = nlohmann::json::parse(ReadFile(json));
    // One entry for each economy, in the order they were given, so that index 0 is own and index 1
    // is half.
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["economy"], "own");
    EXPECT_EQ(j[1]["economy"], "half");
    const std::string table = ReadFile(csv);
    EXPECT_EQ(table.rfind("economy,profile,seed,", 0), 0u);
    EXPECT_NE(table.find("\nhalf,active,1,"), std::string::npos);

    // The game's own, read from its file, plays as the built-in one does.
    Result builtIn = RunQuobbel({"simulate", "--hours", "0.2", "--json", json});
    // The same path has been written again, but j was parsed before that and still holds the first
    // report. The two differ in the economy's name, so the times at which levels were reached are
    // compared and not the whole report.
    auto own = nlohmann::json::parse(ReadFile(json));
    EXPECT_EQ(own["per_run"][0]["level_reached_s"], j[0]["per_run"][0]["level_reached_s"]);

    // The same key check serves files, --set and --sweep, with the option's name put in front for
    // the last two. A step of 0 would never get from 10 to 40, and a sweep from 1.5 is refused
    // because a tier 1 price must be whole.
    struct Bad {
        std::vector<std::string> args;
        std::string message;
    } bads[] = {
        {{"--economy", (dir.path / "bad.toml").string()}, "unknown key boxes.interval"},
        {{"--set", "boxes.interval=3"}, "--set unknown key boxes.interval"},
        {{"--set", "boxes.interval_seconds=-1"}, "--set boxes.interval_seconds must be a number from 0.5"},
        {{"--sweep", "boxes.interval_seconds=10:40"}, "--sweep takes KEY=LO:HI:STEP"},
        {{"--sweep", "boxes.interval_seconds=10:40:0"}, "STEP must be above 0"},
        {{"--sweep", "prices.tier1=1.5:2:1"}, "--sweep prices.tier1 must be a whole number"},
    };
    for (const Bad& b : bads) {
        // Each command asks for the same output file, so one look after the loop is enough to tell
        // that none of them made it.
        std::vector<std::string> all{"simulate", "--hours", "0.01", "--json", (dir.path / "no.json").string()};
        all.insert(all.end(), b.args.begin(), b.args.end());
        Result bad = RunQuobbel(all);
        SCOPED_TRACE(b.args.back());
        EXPECT_EQ(bad.code, 1);
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find(b.message), std::string::npos) << bad.err;
    }
    EXPECT_FALSE(fs::exists(dir.path / "no.json"));
}

// The game itself plays an economy from a file too; a bad one is refused
// before any folder is made.
TEST(SimulateCli, TheGamePlaysAnEconomyFromAFile) {
    TempDir dir;
    WriteFile(dir.path / "cheap.toml", "[prices]\ntier1 = 1\n");
    WriteFile(dir.path / "bad.toml", "[prices]\ntier1 = \"free\"\n");
    // The first frames let the scene start, the click buys one object, and the state is dumped a
    // frame later.
    const std::string script = "frames 5\nclick MainBuyButton\nframes 1\ndump state\n";
    // Plays the script with the extra arguments and returns the coins left. The seed and the
    // script are fixed, so two calls differ only by what is passed in.
    auto coinsAfter = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--headless", "--script", "-", "--seed", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        Result r = RunQuobbel(args, script);
        EXPECT_EQ(r.code, 0) << r.err;
        return nlohmann::json::parse(r.out.substr(r.out.rfind('{')))["coins"].get<double>();
    };
    // The first game keeps its preferences in memory. The second gets a folder that does not exist
    // yet, so that its creation can be checked too.
    const double own = coinsAfter({"--memory-prefs"});
    const double cheap = coinsAfter({"--economy", (dir.path / "cheap.toml").string(), "--data-dir",
                                     (dir.path / "data").string()});
    // Both games run the same frames, so whatever else they earn cancels out and the difference is
    // the price alone, 100 - 1. The comparison is exact, so anything else that set the two games
    // apart would fail it.
    EXPECT_EQ(cheap - own, 99.0);  // the first buy cost 1 coin, not 100
    EXPECT_TRUE(fs::exists(dir.path / "data" / "preferences.json"));
    Result bad = RunQuobbel({"--headless", "--frames", "1", "--economy", (dir.path / "bad.toml").string(),
                             "--data-dir", (dir.path / "none").string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("prices.tier1 must be a whole number"), std::string::npos) << bad.err;
    // This path is used by the refused start alone, so a folder here could only come from it.
    EXPECT_FALSE(fs::exists(dir.path / "none"));
}

// A sweep tables the time to a level for each value; bounds pass or fail
// with the exit code.
TEST(SimulateCli, SweepsAndBounds) {
    TempDir dir;
    const std::string csv = (dir.path / "sweep.csv").string(), plot = (dir.path / "sweep.svg").string();
    // The range includes both ends: 10:30:10 gives 10, 20 and 30. With two runs for each value
    // there are six runs in all.
    Result r = RunQuobbel({"simulate", "--hours", "0.2", "--runs", "2", "--sweep", "boxes.interval_seconds=10:30:10",
                           "--level", "9", "--csv", csv, "--plot", plot});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("time to level 9"), std::string::npos) << r.out;
    const std::string table = ReadFile(csv);
    // A sweep has a table of its own, with one row for each value and its times to the level, in
    // place of the samples over time that a plain run writes.
    EXPECT_EQ(table.rfind("boxes.interval_seconds,economy,profile,reached,p10_s,median_s,p90_s\n", 0), 0u) << table;
    // The 2/2 counts the runs that reached the level among those made, so here each value must get
    // both of its runs to level 9.
    for (const char* row : {"\n10,default,active,2/2,", "\n20,default,active,2/2,", "\n30,default,active,2/2,"}) {
        EXPECT_NE(table.find(row), std::string::npos) << table;
    }
    EXPECT_NE(ReadFile(plot).find("<svg"), std::string::npos);

    // A bound may name the profile it is for; without one it applies to whichever profile is
    // played. The third file has a misspelt key, which must be an error: if it were skipped, the
    // bound would lose its limit unnoticed.
    WriteFile(dir.path / "early.toml", "[[bound]]\nlevel = 9\nnot_before_minutes = 10\nprofile = \"casual\"\n");
    WriteFile(dir.path / "easy.toml", "[[bound]]\nlevel = 2\nnot_after_minutes = 5\n");
    WriteFile(dir.path / "typo.toml", "[[bound]]\nlevel = 2\nnot_afer_minutes = 5\n");
    // Two profiles are played but the bound is for casual alone, so the count is one and not two.
    // The run lasts 6 minutes, less than the bound's 10, yet it can decide: reaching level 9
    // within it is already too early.
    Result fails = RunQuobbel({"simulate", "--hours", "0.1", "--player", "casual,active", "--bounds",
                               (dir.path / "early.toml").string()});
    EXPECT_EQ(fails.code, 1);
    EXPECT_NE(fails.out.find("bounds: 0 kept, 1 broken"), std::string::npos) << fails.out;
    EXPECT_NE(fails.out.find("broken: casual: level 9 not before 10 min"), std::string::npos) << fails.out;
    Result passes = RunQuobbel({"simulate", "--hours", "0.1", "--bounds", (dir.path / "easy.toml").string()});
    EXPECT_EQ(passes.code, 0) << passes.err;
    EXPECT_NE(passes.out.find("bounds: 1 kept, 0 broken"), std::string::npos) << passes.out;
    // A feature's bound follows the level the economy opens it at.
    WriteFile(dir.path / "unlocks.toml", "[[bound]]\nfeature = \"wheel\"\nnot_before_minutes = 2\n");
    // Moves the wheel from the game's own level 6 to level 11, so the same bound is tested against
    // a later level.
    WriteFile(dir.path / "late.toml", "[unlocks]\nwheel = 11\n");
    Result early = RunQuobbel({"simulate", "--hours", "0.1", "--bounds", (dir.path / "unlocks.toml").string()});
    EXPECT_EQ(early.code, 1);
    EXPECT_NE(early.out.find("wheel opening not before 2 min (level 6)"), std::string::npos) << early.out;
    // The word default in the list stands for the built-in economy. It opens the wheel too early
    // and breaks the bound, while the late one keeps it, so the count is one of each. With several
    // economies the broken line names the economy beside the profile.
    Result spread = RunQuobbel({"simulate", "--hours", "0.1", "--economy", "default," + (dir.path / "late.toml").string(),
                                "--bounds", (dir.path / "unlocks.toml").string()});
    EXPECT_EQ(spread.code, 1);
    EXPECT_NE(spread.out.find("bounds: 1 kept, 1 broken"), std::string::npos) << spread.out;
    EXPECT_NE(spread.out.find("broken: active / default: wheel opening"), std::string::npos) << spread.out;
    Result typo = RunQuobbel({"simulate", "--hours", "0.1", "--bounds", (dir.path / "typo.toml").string()});
    EXPECT_EQ(typo.code, 1);
    // A bad bounds file ends with the same exit code as a broken bound. They are told apart by the
    // stream: this message is on the error stream, the verdicts above on standard output.
    EXPECT_NE(typo.err.find("bound 1: unknown key not_afer_minutes"), std::string::npos) << typo.err;
}

TEST(SimulateCli, SeveralProfilesAndRunsInParallel) {
    TempDir dir;
    const std::string json = (dir.path / "s.json").string();
    // Two profiles with four runs each make eight runs shared by two jobs.
    Result r = RunQuobbel({"simulate", "--hours", "0.05", "--player", "active,idle", "--runs", "4", "--jobs", "2",
                           "--json", json});
    ASSERT_EQ(r.code, 0) << r.err;
    auto j = nlohmann::json::parse(ReadFile(json));
    ASSERT_EQ(j.size(), 2u);
    // The report keeps the order in which the profiles were asked for, which must not depend on
    // which job ends first.
    EXPECT_EQ(j[0]["profile"], "active");
    EXPECT_EQ(j[1]["profile"], "idle");
    EXPECT_EQ(j[0]["runs"], 4);
    EXPECT_EQ(j[0]["per_run"].size(), 4u);
}

}  // namespace
