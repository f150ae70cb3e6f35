// The quobbel binary as a process: exit codes, what it prints, what it writes
// to its data folder. Every run gets a fresh temporary data folder and no
// display.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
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

// Day comes before month, as 31/12/9999 further down shows. Runs that pass this start time do not
// depend on the day the tests are run; a year-first time is among the refused requests below.
const std::string CLOCK = "05/03/2026 12:00:00";

TEST(Cli, HeadlessFramesRunsAndSavesOnQuit) {
    TempDir data;
    Result r = RunQuobbel({"--headless", "--frames", "600", "--seed", "3", "--clock", CLOCK, "--data-dir",
                    data.path.string()});
    // The run's error output is streamed into the failed check, since the exit code alone does not
    // tell why the process stopped.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The quit step wrote the record into the real preferences file.
    fs::path prefs = data.path / "preferences.json";
    ASSERT_TRUE(fs::exists(prefs)) << r.err;
    auto json = nlohmann::json::parse(ReadFile(prefs));
    // Spelled like DataManager::SAVE_KEY; the two have to change together.
    EXPECT_TRUE(json.contains("save"));
    EXPECT_TRUE(fs::exists(data.path / "quobbel.log"));
}

TEST(Cli, MemoryPrefsLeaveTheDataFolderUntouched) {
    TempDir data;
    // The path is named but not created here, so its absence after the run shows that not even an
    // empty folder or a log was made.
    fs::path folder = data.path / "never";
    Result r = RunQuobbel({"--headless", "--memory-prefs", "--seconds", "2", "--clock", CLOCK, "--data-dir",
                    folder.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(folder));
}

TEST(Cli, ScriptWithEveryCommandRunsAndDumpsTheRecord) {
    // Besides the commands, the text holds a comment line, a trailing comment and a blank line,
    // which the parser has to skip. The two lines after quit are there to be left unrun.
    const std::string script = "# every core command\n"
                               "frames 30\n"
                               "wait 0.5   # half a second\n"
                               "\n"
                               "clock +60\n"
                               "clock set \"05/03/2026 12:30:00\"\n"
                               "drag 0 1\n"
                               "drag 0 delete\n"
                               "click ShopButton\n"
                               "back\n"
                               "pause\n"
                               "resume\n"
                               "dump elements\n"
                               "dump state\n"
                               "quit\n"
                               "frames 10\n"
                               "dump state\n";
    TempDir data;
    WriteFile(data.path / "play.txt", script);
    Result r = RunQuobbel({"--headless", "--seed", "7", "--clock", CLOCK, "--data-dir", (data.path / "d").string(),
                    "--script", (data.path / "play.txt").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // rfind with position 0 can match only at the start, so this is a prefix test: the elements
    // dump comes before the state dump.
    EXPECT_EQ(r.out.rfind("Canvas\tshown\n", 0), 0u);
    // The record is the last line, printed once: nothing after quit ran.
    std::string out = r.out;
    ASSERT_FALSE(out.empty());
    // Drops the final newline, so that the rfind below finds the one before the last line; with it
    // left in, the last line would come out empty. The check above matters because pop_back needs
    // a non-empty string.
    out.pop_back();
    std::string last = out.substr(out.rfind('\n') + 1);
    auto json = nlohmann::ordered_json::parse(last);
    // Pins the number of top-level fields in the dumped record: a field added to or dropped from
    // it has to be matched here.
    EXPECT_EQ(json.size(), 29u);
    EXPECT_TRUE(json.contains("coins"));
    int records = 0;
    std::istringstream lines(r.out);
    // A dumped record is recognised by its opening brace. Had the dump after quit run as well, the
    // count would be 2.
    for (std::string line; std::getline(lines, line);) records += line.rfind('{', 0) == 0 ? 1 : 0;
    EXPECT_EQ(records, 1);
}

TEST(Cli, BadScriptLineStopsWithItsNumber) {
    TempDir data;
    // The script name "-" means standard input, which RunQuobbel fills from its second argument.
    Result r = RunQuobbel({"--headless", "--clock", CLOCK, "--data-dir", data.path.string(), "--script", "-"},
                   "frames 1\n# fine so far\nfrobnicate 3\ndump state\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("line 3: unknown command \"frobnicate\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");  // nothing after the bad line ran
    // No quit step: the failed run saved nothing.
    EXPECT_FALSE(fs::exists(data.path / "preferences.json"));
}

TEST(Cli, SameSeedClockAndScriptGiveTheSameOutput) {
    const std::string script =
        "wait 30\ndrag 0 1\nclock +7200\nresume\nframes 120\ndump elements\ndump state\nwait 25\ndump state\n";
    // Two folders, so that the second run cannot start from the record the first one saved on
    // quitting.
    TempDir a, b;
    Result first = RunQuobbel({"--headless", "--seed", "42", "--clock", CLOCK, "--data-dir", a.path.string(),
                        "--script", "-"},
                       script);
    Result second = RunQuobbel({"--headless", "--seed", "42", "--clock", CLOCK, "--data-dir", b.path.string(),
                         "--script", "-"},
                        script);
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(second.code, 0) << second.err;
    // Two empty outputs would be equal as well; without this check the comparison below could pass
    // on nothing.
    EXPECT_FALSE(first.out.empty());
    EXPECT_EQ(first.out, second.out);
}

TEST(Cli, NoDisplayWithoutHeadlessSaysSoAndStopsAtOnce) {
    TempDir data;
    fs::path folder = data.path / "never";
    Result r = RunQuobbel({"--data-dir", folder.string()});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // Counting the newlines holds the message to exactly one line; the next two checks want both
    // the cause and the way out of it in that line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder));  // nothing was created
}

TEST(Cli, VersionAndHelp) {
    Result v = RunQuobbel({"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, std::string("quobbel ") + QUOBBEL_VERSION + "\n");
    Result h = RunQuobbel({"--help"});
    EXPECT_EQ(h.code, 0);
    // Only the presence of each word is checked, so the help text can be reworded freely. A new
    // flag is not covered until it is added to this list.
    for (const char* flag : {"--headless", "--frames", "--seconds", "--script", "--seed", "--clock", "--dt",
                             "--data-dir", "--screenshot", "--memory-prefs", "save"}) {
        EXPECT_NE(h.out.find(flag), std::string::npos) << flag;
    }
}

TEST(Cli, BadRequestsAreRefusedWithAMessageAndTouchNothing) {
    TempDir data;
    const std::string dir = (data.path / "never").string();
    // Each row is a command line without its data folder. The rows cover a missing value, a
    // malformed or out-of-range one, two run lengths at once, no run length, headless flags
    // without --headless, and incomplete or mixed save commands.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--headless", "--frames"},
        {"--headless", "--frames", "many"},
        {"--headless", "--frames", "-5"},
        {"--headless", "--frames", "10", "--seconds", "3"},
        {"--headless"},
        {"--headless", "--frames", "1", "--clock", "2026-03-05 12:00"},
        {"--headless", "--frames", "1", "--dt", "0"},
        {"--headless", "--script", "/nonexistent/quobbel-script.txt"},
        {"--headless", "--frames", "1", "--screenshot", "x.png"},
        {"--script", "-"},
        {"--clock", CLOCK},
        {"save"},
        {"save", "export"},
        {"save", "show", "--headless"},
    };
    // Taken by value, because the data folder is appended to each row.
    for (auto args : cases) {
        // Appending at the end also sharpens the missing-value row: it becomes --headless --frames
        // --data-dir and the folder, so a flag stands where the frame count belongs, and the
        // request must still be refused.
        args.push_back("--data-dir");
        args.push_back(dir);
        Result r = RunQuobbel(args);
        std::string shown;
        for (auto& a : args) shown += a + " ";
        EXPECT_NE(r.code, 0) << shown;
        // Rows such as --script - lack --headless and run without a display too. Excluding 2
        // therefore requires the arguments to be checked before the display is looked for.
        EXPECT_NE(r.code, 2) << shown;  // 2 means "no display", not a usage error
        EXPECT_FALSE(r.err.empty()) << shown;
        EXPECT_FALSE(fs::exists(dir)) << shown;
    }
}

TEST(Cli, SaveToolsReadFilesAndStandardInputAndUseTheDataFolder) {
    // The macro has to be a string literal: it is joined to the text after it at compile time,
    // before the std::string is built.
    const std::string fixtures = QB_FIXTURES_DIR "/saves/";
    Result fromFile = RunQuobbel({"save", "decode", fixtures + "new_record.b64"});
    ASSERT_EQ(fromFile.code, 0) << fromFile.err;
    Result fromStdin = RunQuobbel({"save", "decode"}, ReadFile(fixtures + "new_record.b64"));
    ASSERT_EQ(fromStdin.code, 0) << fromStdin.err;
    EXPECT_EQ(fromFile.out, fromStdin.out);
    // Both sides are parsed, so layout and key order do not matter here, whereas the check above
    // compares the two outputs byte for byte.
    EXPECT_EQ(nlohmann::json::parse(fromFile.out), nlohmann::json::parse(ReadFile(fixtures + "new_record.json")));

    Result missing = RunQuobbel({"save", "decode", "/nonexistent/save.b64"});
    EXPECT_NE(missing.code, 0);
    EXPECT_FALSE(missing.err.empty());

    TempDir data;
    Result imported = RunQuobbel({"save", "import", fixtures + "midgame.json", "--data-dir", data.path.string()});
    ASSERT_EQ(imported.code, 0) << imported.err;
    // The folder option stands before the subcommand here and after it in the import above; both
    // positions have to work and lead to the same folder.
    Result shown = RunQuobbel({"--data-dir", data.path.string(), "save", "show"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out), nlohmann::json::parse(ReadFile(fixtures + "midgame.json")));
}


TEST(Cli, NumbersOutsideTheirRangesAreRefusedWithTheRange) {
    TempDir data;
    const std::string dir = (data.path / "never").string();
    struct Case {
        std::vector<std::string> args;
        // A part of the expected message, searched for in the error output, so the words around
        // the range may change.
        const char* says;
    };
    // The limits apply to the product as well as to each number: 400000000 frames of 1 second are
    // 400000000 seconds, over 315576000. The last row is within the time limit, but 30000000
    // seconds in steps of 0.0001 make 300000000000 frames, over 18934560000. In the first clock
    // row, 120 seconds from 23:59:00 would pass the last representable second.
    const std::vector<Case> cases = {
        {{"--headless", "--seconds", "400000000"}, "0 to 315576000 seconds"},
        {{"--headless", "--seconds", "1e300"}, "0 to 315576000 seconds"},
        {{"--headless", "--frames", "20000000000"}, "0 to 315576000 seconds"},
        {{"--headless", "--frames", "400000000", "--dt", "1"}, "0 to 315576000 seconds"},
        {{"--headless", "--frames", "1", "--dt", "5"}, "at most 1 second"},
        {{"--headless", "--seconds", "120", "--clock", "31/12/9999 23:59:00"}, "31/12/9999 23:59:59"},
        {{"--headless", "--frames", "1", "--clock", "01/01/10000 00:00:00"}, "31/12/9999 23:59:59"},
        {{"--frames", "99999999999999"}, "0 to 315576000 seconds"},
        // Frame times too short to step: refused, never a hang or a run that
        // does nothing of what was asked.
        {{"--headless", "--seconds", "1", "--dt", "1e-300"}, "at least 0.0001 and at most 1 second"},
        {{"--headless", "--frames", "1", "--dt", "0.00009"}, "at least 0.0001"},
        {{"--headless", "--seconds", "30000000", "--dt", "0.0001"}, "at most 18934560000 frames"},
    };
    for (Case c : cases) {
        c.args.push_back("--data-dir");
        c.args.push_back(dir);
        Result r = RunQuobbel(c.args);
        // Index 2 exists in each row only because the folder was appended first. For the row
        // without --headless it names --data-dir rather than the number. That row also shows that
        // the range is checked before the display, or the code would be 2.
        EXPECT_EQ(r.code, 1) << c.args[2] << " " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[2] << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir)) << c.args[2];
    }
}

TEST(Cli, ScriptsAreBoundedInFramesNotOnlyInGameTime) {
    TempDir data;
    const std::string dir = (data.path / "never").string();
    const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
        {{"--dt", "1e-12"}, "at least 0.0001"},
        {{"--dt", "0.0001"}, "at most 18934560000 frames"},
    };
    // The rows are copied, and the bound args start with --dt, so args[1] is the frame time that
    // selects the script below.
    for (auto [args, says] : cases) {
        std::vector<std::string> full = {"--headless", "--script", "-", "--memory-prefs"};
        full.insert(full.end(), args.begin(), args.end());
        // The second script asks for 10000000 seconds, well inside the time limit, but at 0.0001
        // per frame that is 100000000000 frames, over the limit of 18934560000. The first needs
        // only a short wait, as its frame time is refused by itself.
        const char* script = args[1] == std::string("1e-12") ? "wait 1\n" : "wait 10000000\n";
        Result r = RunQuobbel(full, script);
        EXPECT_EQ(r.code, 1) << args[1] << " " << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << args[1] << ": " << r.err;
    }
}

TEST(Cli, EmptyDataDirAndClockAreErrorsNotDefaults) {
    TempDir data;
    // An empty value is what an unset shell variable leaves behind. It has to be refused: falling
    // back to the default would run the game on a folder or time the caller did not ask for.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--headless", "--frames", "1", "--data-dir", ""},
             {"--headless", "--frames", "1", "--clock", "", "--data-dir", (data.path / "never").string()},
             {"save", "show", "--data-dir", ""}}) {
        Result r = RunQuobbel(args);
        EXPECT_EQ(r.code, 1) << r.err;
        // The quoted empty value and these words are shared by the folder and the clock message,
        // so one check serves the three rows.
        EXPECT_NE(r.err.find("\"\" is not one"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(data.path / "never"));
    EXPECT_FALSE(fs::exists(data.path / "xdg"));
}

TEST(Cli, ScriptCommandsOutsideTheirRangesStopTheRun) {
    TempDir data;
    // Far longer than the 80 characters of a word that a message quotes, so a message that
    // repeated it whole would fail the length check below.
    const std::string longWord(5000, 'z');
    struct Case {
        std::string script;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"wait 400000000\n", "line 1: wait: the game time asked for is outside the range of 0 to 315576000"},
        {"frames 99999999999\n", "line 1: frames: the game time asked for is outside the range"},
        {"clock +1e300\n", "line 1: clock: the game time asked for is outside the range"},
        {"clock set \"31/12/9999 23:59:00\"\nwait 30\nwait 60\n", "line 3: wait: the clock would pass 31/12/9999 23:59:59"},
        {"clock set \"31/12/9999 23:00:00\"\nclock +7200\n", "line 2: clock: the clock would pass"},
        {longWord + " 3\n", "line 1: unknown command \"" + std::string(80, 'z') + "...\""},
        {"click " + longWord + "\n", "line 1: click: no element named \"" + std::string(80, 'z') + "...\""},
        // The clipped word holds the word itself.
        {std::string(81, '.') + " 3\n", "line 1: unknown command \"" + std::string(80, '.') + "...\""},
    };
    for (const Case& c : cases) {
        Result r = RunQuobbel({"--headless", "--clock", CLOCK, "--data-dir", data.path.string(), "--script", "-"},
                              c.script);
        EXPECT_EQ(r.code, 1) << c.says;
        // A failure prints at most 300 characters, enough to recognise the message without
        // flooding the test output.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 300);
        // A bad line is quoted in part only: no line of the message runs long.
        size_t longest = 0;
        // Walks the error output line by line. A last line without a newline is measured up to the
        // end of the text; at then becomes size + 1 and the loop stops.
        for (size_t at = 0; at <= r.err.size();) {
            size_t end = r.err.find('\n', at);
            if (end == std::string::npos) end = r.err.size();
            longest = std::max(longest, end - at);
            at = end + 1;
        }
        EXPECT_LT(longest, 200u) << "a bad line is quoted in part only";
    }
}

TEST(Cli, DataFolderAndItsFilesAreTheOwnersOnly) {
    TempDir data;
    const fs::path folder = data.path / "game";
    Result r = RunQuobbel({"--headless", "--frames", "2", "--clock", CLOCK, "--data-dir", folder.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    auto mode = [](const fs::path& p) {
        struct stat st {};
        // If the path cannot be examined, st stays zeroed and the mode comes out as 0, which fails
        // the comparisons below instead of passing by chance.
        stat(p.c_str(), &st);
        // The mask drops the file-type bits that st_mode also carries, leaving the owner, group
        // and other permissions.
        return st.st_mode & 0777;
    };
    // The folder needs the execute bit for its owner to enter it, hence 0700 here and 0600 for the
    // files inside.
    EXPECT_EQ(mode(folder), 0700u);
    // Every file the run leaves, the reminder schedule among them.
    std::set<std::string> seen;
    for (const auto& entry : fs::directory_iterator(folder)) {
        seen.insert(entry.path().filename().string());
        EXPECT_EQ(mode(entry.path()), 0600u) << entry.path().filename();
    }
    // The loop above would pass on an empty folder, so these four must have been seen. Further
    // files are allowed, provided they have the same mode.
    for (const char* file : {"preferences.json", "quobbel.log", "quobbel.lock", "notifications.json"}) {
        EXPECT_EQ(seen.count(file), 1u) << file;
    }
}

TEST(Cli, SecondGameOnOneDataFolderIsRefused) {
    TempDir data;
    const fs::path folder = data.path;
    // A first run creates the record, so that there is something to compare, show and import while
    // the folder is held.
    ASSERT_EQ(RunQuobbel({"--headless", "--frames", "2", "--clock", CLOCK, "--data-dir", folder.string()}).code, 0);
    const std::string before = ReadFile(folder / "preferences.json");
    // Another game holds the folder.
    int fd = open((folder / "quobbel.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // flock belongs to the open file, not to the path, so a game that opens the lock file itself
    // meets this lock. LOCK_NB makes a lock that is already taken fail the test at once instead of
    // hanging it.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    WriteFile(data.path / "in.json", RunQuobbel({"save", "show", "--data-dir", folder.string()}).out);

    Result headless = RunQuobbel({"--headless", "--frames", "2", "--clock", CLOCK, "--data-dir", folder.string()});
    EXPECT_EQ(headless.code, 1);
    EXPECT_NE(headless.err.find("another quobbel is using the data folder"), std::string::npos) << headless.err;
    Result import = RunQuobbel({"save", "import", (data.path / "in.json").string(), "--data-dir", folder.string()});
    EXPECT_EQ(import.code, 1);
    EXPECT_NE(import.err.find("another quobbel is using the data folder"), std::string::npos) << import.err;
    // Compared byte for byte: neither the refused run nor the refused import may have rewritten
    // the preferences.
    EXPECT_EQ(ReadFile(folder / "preferences.json"), before);
    // Reading tools still work beside a running game.
    Result show = RunQuobbel({"save", "show", "--data-dir", folder.string()});
    EXPECT_EQ(show.code, 0) << show.err;
    EXPECT_EQ(RunQuobbel({"save", "export", (data.path / "out.b64").string(), "--data-dir", folder.string()}).code, 0);

    // Closing the descriptor releases the lock. The import that was refused above then succeeds
    // with the same arguments, which shows that the lock and not the file was the cause.
    close(fd);
    EXPECT_EQ(RunQuobbel({"save", "import", (data.path / "in.json").string(), "--data-dir", folder.string()}).code, 0);
}

TEST(Cli, ExportCreatesItsTemporaryFileSafelyAndRefusesOddTargets) {
    TempDir data;
    const fs::path folder = data.path / "game";
    ASSERT_EQ(RunQuobbel({"--headless", "--frames", "2", "--clock", CLOCK, "--data-dir", folder.string()}).code, 0);
    auto exportTo = [&](const fs::path& file) {
        return RunQuobbel({"save", "export", file.string(), "--data-dir", folder.string()});
    };

    // A link planted where a predictable temporary file would go is not followed.
    const fs::path victim = data.path / "victim";
    // Known content, so that a write through the planted link would show up as a change to this
    // file.
    WriteFile(victim, "precious");
    const fs::path out = data.path / "out.b64";
    fs::create_symlink(victim, data.path / "out.b64.tmp");
    Result r = exportTo(out);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(victim), "precious");
    // A rough lower bound that tells a real export from an empty or broken-off file without fixing
    // its size.
    EXPECT_GT(ReadFile(out).size(), 100u);

    // Through a link to a regular file: the file is replaced, the link stays.
    const fs::path real = data.path / "real.json";
    WriteFile(real, "old");
    fs::create_symlink(real, data.path / "link.json");
    r = exportTo(data.path / "link.json");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(data.path / "link.json"));
    // The old text began with an o; an opening brace means that the file behind the link received
    // the exported record.
    EXPECT_EQ(ReadFile(real).front(), '{');

    // Not a regular file: refused, nothing written.
    fs::create_directory(data.path / "folder.json");
    // The link's target does not exist. Opening the link for writing could create it, which is why
    // the loop looks for nowhere after each refusal.
    fs::create_symlink(data.path / "nowhere", data.path / "dangling.b64");
    for (const char* odd : {"folder.json", "dangling.b64"}) {
        r = exportTo(data.path / odd);
        EXPECT_EQ(r.code, 1) << odd;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(data.path / "nowhere")) << odd;
    }

    // Standard output is written in place. (Through /dev/fd: a faulty export
    // could never put a file where /dev/stdout belongs.)
    r = exportTo("/dev/fd/1");
    // Descriptor 1 is the started process's own standard output, so the exported text arrives in
    // r.out.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GT(r.out.size(), 100u);
    for (const auto& entry : fs::directory_iterator(data.path)) {
        EXPECT_EQ(entry.path().filename().string().find(".XXXXXX"), std::string::npos);
        // Any name beginning with out.b64. counts as a leftover, except the link planted above.
        // The export itself, out.b64, has no further dot and does not match.
        EXPECT_EQ(entry.path().filename().string().rfind("out.b64.", 0) == 0 &&
                      entry.path().filename() != "out.b64.tmp",
                  false)
            << "no temporary file left: " << entry.path();
    }
}

TEST(Cli, HangupRunsTheQuitStepLikeTerminate) {
    for (int sig : {SIGHUP, SIGTERM}) {
        TempDir data;
        const fs::path log = data.path / "stderr";
        // Forked by hand because the signal has to be sent while the game runs, whereas RunQuobbel
        // hands back a finished result.
        pid_t pid = fork();
        if (pid == 0) {
            int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            // 300000000 frames of 1 second stay just under the limit of 315576000 seconds, so the
            // request is accepted and the run is long enough for the signal to arrive in the
            // middle of it.
            execl(QB_BINARY, QB_BINARY, "--headless", "--seconds", "300000000", "--dt", "1", "--clock", CLOCK.c_str(),
                  "--data-dir", data.path.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and buffered output
            // copied from the test process, and 127 then fails the exit status check below.
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // Booted once the headless run has said so in its log.
        for (int i = 0; i < 200 && ReadFile(log).find("Headless run") == std::string::npos; ++i) {
            // 200 rounds of 25 ms give the boot about 5 seconds. After that the signal is sent in
            // any case, and the checks below decide.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // By default both signals end a process outright, which makes WIFEXITED false. A true
        // value means that the game caught the signal and left by itself.
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig << " killed the game";
        EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(log);
        ASSERT_TRUE(fs::exists(data.path / "preferences.json")) << sig;
        EXPECT_TRUE(nlohmann::json::parse(ReadFile(data.path / "preferences.json")).contains("save"));
    }
}

// The reminder schedule's lock as another process would hold it.
class HeldLock {
public:
    // O_CLOEXEC keeps the descriptor out of the programs the test starts, so the lock stays with
    // this process alone and the game has to open the file for itself.
    explicit HeldLock(const fs::path& file) : fd_(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // EXPECT, as the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(flock(fd_, LOCK_EX), 0);
    }
    // Closing releases the lock, so the object has to outlive the run it is meant to hinder.
    ~HeldLock() { close(fd_); }

private:
    int fd_;
};

// For runs that could block: past the deadline the result reports timedOut, and the test fails
// instead of hanging the whole suite.
qb::test::RunOptions Within(double seconds) {
    qb::test::RunOptions o;
    o.deadlineSeconds = seconds;
    return o;
}

TEST(Cli, AReminderLockHeldForGoodDelaysTheQuitOnlyBriefly) {
    TempDir data;
    HeldLock other(data.path / "notifications.lock");
    Result r = RunQuobbel({"--headless", "--frames", "10", "--clock", CLOCK, "--data-dir", data.path.string()},
                          Within(60));
    ASSERT_FALSE(r.timedOut) << "the run waited for the lock";
    // The lost reminder schedule is only a warning here: the exit code stays 0 and the record is
    // still saved.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("notifications.lock is held by another process; the reminders were not rescheduled"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(data.path / "preferences.json")) << "the quit step saved";
}

TEST(Cli, NotifyGivesUpAtOnceOnAScheduleThatIsNoFileOrIsLocked) {
    // Both rows would trap a plain read of the schedule: opening a pipe for reading waits for a
    // writer, and /dev/zero has no end. Each plant lambda captures nothing, which lets it convert
    // to the function pointer.
    const struct {
        const char* name;
        void (*plant)(const fs::path& dir);
        int code;
        const char* says;
    } cases[] = {
        {"pipe", [](const fs::path& d) { mkfifo((d / "notifications.json").c_str(), 0600); }, 1, "it is a pipe"},
        {"link to /dev/zero", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "notifications.json"); }, 1,
         "it is a device"},
    };
    for (const auto& c : cases) {
        TempDir data;
        c.plant(data.path);
        Result r = RunQuobbel({"notify", "--data-dir", data.path.string()}, Within(30));
        ASSERT_FALSE(r.timedOut) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    }
    TempDir data;
    // A valid, empty schedule, so that the lock is the one obstacle left.
    WriteFile(data.path / "notifications.json", "{\"channels\":[],\"notifications\":[]}\n");
    HeldLock other(data.path / "notifications.lock");
    Result r = RunQuobbel({"notify", "--data-dir", data.path.string()}, Within(30));
    ASSERT_FALSE(r.timedOut);
    // A held lock has its own exit code, 4, apart from the 1 for an unusable file. The quit step
    // above meets the same lock and still ends with 0.
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("the reminder schedule is in use"), std::string::npos) << r.err;
}

// One HTTP exchange on loopback: whatever is asked, `answer` is the reply.
class OneAnswerServer {
public:
    explicit OneAnswerServer(std::string answer) : answer_(std::move(answer)) {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 at this point, which makes the system pick a free one; getsockname
        // then reads it back for Port(). Tests running side by side therefore do not compete for a
        // fixed number.
        bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listen_, 4);
        // Started last, when the listening socket is ready, because Serve uses it from the other
        // thread at once.
        thread_ = std::thread([this] { Serve(); });
    }
    ~OneAnswerServer() {
        // Wakes the accept that Serve is blocked in; it then fails and the thread returns. Without
        // this the join could wait forever, and a thread destroyed unjoined would terminate the
        // test program.
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
        thread_.join();
    }
    int Port() const { return port_; }

private:
    void Serve() {
        for (;;) {
            int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            std::string request;
            char chunk[4096];
            // npos stands for headers not yet complete. Once the blank line is found, need is the
            // full request size: headers ending at offset 120 with a content length of 30 give 120
            // + 4 + 30 = 154 bytes.
            size_t need = std::string::npos;
            // The request is read to its end before the answer goes out, since closing a socket
            // with unread data can reset the connection and lose the reply.
            while (need == std::string::npos || request.size() < need) {
                ssize_t n = read(fd, chunk, sizeof chunk);
                if (n <= 0) break;
                request.append(chunk, static_cast<size_t>(n));
                size_t end = request.find("\r\n\r\n");
                if (need == std::string::npos && end != std::string::npos) {
                    std::string lower = request.substr(0, end);
                    // Header names may come in any case, so the search runs on a lower-case copy.
                    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                    size_t at = lower.find("content-length:");
                    // 15 is the length of "content-length:"; stoul skips the blank after it and
                    // stops at the end of the number. Without that header the request is taken to
                    // have no body.
                    need = end + 4 + (at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15)));
                }
            }
            (void)!write(fd, answer_.data(), answer_.size());
            close(fd);
        }
    }

    std::string answer_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(Cli, AnErrorAnswerIsLoggedOnItsOwnLineAndCommandsNoTerminal) {
    // After the newline comes text shaped like a log line of the game, then terminal sequences:
    // one that sets the window title and one that clears the screen. Logged raw, the body would
    // add a line and act on the terminal.
    const std::string body = "refused\n[2027-01-01 00:00:00.000] [quobbel] [warning] forged line\x1b]0;owned\x07\x1b[2J";
    OneAnswerServer server("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    TempDir data;
    qb::test::RunOptions run = Within(60);
    // The server has to be listening before this, as its port becomes part of the address the game
    // is given through its environment.
    run.env = {"QUOBBEL_LEADERBOARD_URL=http://127.0.0.1:" + std::to_string(server.Port()) + "/",
               "QUOBBEL_LEADERBOARD_KEY=k", "QUOBBEL_LEADERBOARD_SUFFIX=abcd"};
    // The run goes faster than the clock on the wall: the script waits for
    // the answer itself, so a busy machine cannot end the run before it.
    run.input = "wait 1\nawait http\nquit\n";
    Result r = RunQuobbel({"--headless", "--script", "-", "--clock", CLOCK, "--data-dir", data.path.string()}, run);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string file = ReadFile(data.path / "quobbel.log");
    // The same checks run on the error output and on the log file. The cast gives both list
    // entries one pointer type, without which the loop would not compile.
    for (const std::string* log : {static_cast<const std::string*>(&r.err), &file}) {
        // The doubled backslashes stand for visible text: the newline has to appear as a backslash
        // and an n, the escape byte as the four characters \x1b.
        EXPECT_NE(log->find("Error refused\\n[2027-01-01 00:00:00.000] [quobbel] [warning] forged line\\x1b]0;owned"
                            "\\x07\\x1b[2J"),
                  std::string::npos)
            << *log;
        EXPECT_EQ(log->find('\x1b'), std::string::npos) << *log;
        // The text may appear inside a line, but not directly after a real newline, where it would
        // read as an entry of its own.
        EXPECT_EQ(log->find("\n[2027-01-01"), std::string::npos) << "a forged line: " << *log;
    }
}

}  // namespace
