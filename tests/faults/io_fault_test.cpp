// The save store under a failing disk: every file operation of a load, a
// pause save and a quit save fails in turn (EIO, ENOSPC, EACCES; once, or
// from then on). After each run the stored progress is whole and never older
// than before the run, a file that could not be read is never taken for a
// damaged one, and whenever the run's progress did not reach the disk the
// player was told.

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "store_faults.h"

namespace qb::test {
namespace {

const std::string CLOCK = "05/03/2026 12:00:00";
const std::string SCRIPT = "frames 60\npause\nresume\nframes 120\ndump state\ndump elements\nquit\n";

struct Report {
    long operations = 0;
    long failed = 0;
    std::string kind;
};

Report ReadReport(const fs::path& file) {
    Report r;
    std::istringstream in(ReadFile(file));
    in >> r.operations >> r.failed >> r.kind;
    return r;
}

// What the info panel said at each "dump elements".
std::vector<std::string> InfoTexts(const std::string& out) {
    std::vector<std::string> said;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find_first_not_of(' ');
        if (at != std::string::npos && line.compare(at, 9, "InfoText\t") == 0) said.push_back(line.substr(at));
    }
    return said;
}

// What the info panel says at the end of the script.
std::string InfoText(const std::string& out) {
    const std::vector<std::string> said = InfoTexts(out);
    return said.empty() ? "" : said.back();
}

bool Told(const GameRun& r) {
    const std::string info = InfoText(r.out);
    return info.find("Your progress") != std::string::npos || info.find("Your saved game") != std::string::npos ||
           (r.code == 1 && r.err.find("the save could not be written") != std::string::npos);
}

void CopyFolder(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        fs::copy(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
}

TEST(IoFaults, NoFailedFileOperationLosesProgressOrGoesUntold) {
    TempDir work;
    const fs::path pristine = work.path / "pristine";
    {
        // A save and its backup, as after two sessions.
        WriteFile(work.path / "start.json", DataToJson(EarningRecord()).dump());
        ASSERT_EQ(RunGame({"save", "import", (work.path / "start.json").string(), "--data-dir", pristine.string()}, {})
                      .code,
                  0);
        ASSERT_EQ(RunGame({"--headless", "--frames", "10", "--clock", CLOCK, "--data-dir", pristine.string()}, {}).code,
                  0);
        ASSERT_TRUE(fs::exists(pristine / "preferences.json.bak"));
    }
    const std::optional<Data> before = StoredRecord(pristine);
    ASSERT_TRUE(before);

    auto runWith = [&](const fs::path& folder, long at, int error, bool sticky, Report& report) {
        const fs::path reportFile = work.path / "report";
        fs::remove(reportFile);
        GameRun r = RunGame({"--headless", "--clock", CLOCK, "--data-dir", folder.string(), "--script", "-"},
                        {"LD_PRELOAD=" + std::string(QB_FAULT_SHIM), "QB_FAULT_DIR=" + folder.string(),
                         "QB_FAULT_AT=" + std::to_string(at), "QB_FAULT_ERRNO=" + std::to_string(error),
                         "QB_FAULT_STICKY=" + std::string(sticky ? "1" : "0"),
                         "QB_FAULT_REPORT=" + reportFile.string(),
                         // Built with AddressSanitizer, the game lets the shim come first.
                         "ASAN_OPTIONS=" + std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                             ":verify_asan_link_order=0"},
                        SCRIPT);
        report = ReadReport(reportFile);
        return r;
    };

    // A run without faults counts the operations to fail.
    Report clean;
    {
        const fs::path folder = work.path / "clean";
        CopyFolder(pristine, folder);
        GameRun r = runWith(folder, 0, 0, false, clean);
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_GE(clean.operations, 12) << "the shim sees the store's operations";
    }

    int runs = 0, unsaved = 0;
    for (int error : {EIO, ENOSPC, EACCES}) {
        for (bool sticky : {false, true}) {
            for (long at = 1; at <= clean.operations; ++at) {
                const std::string label = std::string(strerror(error)) + (sticky ? " from" : " at") +
                                          " operation " + std::to_string(at);
                const fs::path folder = work.path / ("run" + std::to_string(++runs));
                CopyFolder(pristine, folder);
                Report report;
                GameRun r = runWith(folder, at, error, sticky, report);
                ASSERT_GE(report.failed, 1) << label;

                std::string why;
                const std::optional<Data> stored = StoredRecord(folder, &why);
                ASSERT_TRUE(stored) << label << ": the save is gone: " << why << "\n" << r.err;
                EXPECT_GE(stored->earnings, before->earnings) << label << ": progress rolled back";
                for (const auto& entry : fs::directory_iterator(folder)) {
                    EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos)
                        << label << " (" << report.kind << "): a file out of reach was taken for a damaged one";
                }
                const std::optional<Data> played = DumpedRecord(r.out);
                ASSERT_TRUE(played) << label << "\n" << r.err;
                if (stored->earnings < played->earnings) {
                    ++unsaved;
                    EXPECT_TRUE(Told(r)) << label << " (" << report.kind << "): progress not saved and nobody told\n"
                                         << InfoText(r.out) << "\n" << r.err;
                }
                std::error_code ec;
                fs::remove_all(folder, ec);
            }
        }
    }
    std::cout << "I/O faults: " << runs << " runs, " << clean.operations << " operations each, none lost; "
              << unsaved << " ended with their progress unsaved, each told\n";
    EXPECT_GT(unsaved, 0) << "some faults must keep a run's progress from the disk";
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// A store that cannot be opened or read at start is not a damaged one: it is
// left byte for byte, nothing is written over it in that run, and the player
// is told at once.
TEST(IoFaults, StoreOutOfReachAtStartIsLeftAloneAndThePlayerTold) {
    struct Case {
        long at;  // 1: opening the file, 2: reading it
        int error;
    };
    for (const Case c : {Case{1, EACCES}, Case{1, EIO}, Case{2, EIO}, Case{1, ENOSPC}}) {
        TempDir work;
        const fs::path folder = work.path / "game";
        WriteFile(work.path / "start.json", DataToJson(EarningRecord()).dump());
        ASSERT_EQ(RunGame({"save", "import", (work.path / "start.json").string(), "--data-dir", folder.string()}, {})
                      .code,
                  0);
        const std::string before = ReadFile(folder / "preferences.json");
        GameRun r = RunGame({"--headless", "--clock", "05/03/2026 12:00:00", "--data-dir", folder.string(), "--script",
                             "-"},
                            {"LD_PRELOAD=" + std::string(QB_FAULT_SHIM), "QB_FAULT_DIR=" + folder.string(),
                             "QB_FAULT_AT=" + std::to_string(c.at), "QB_FAULT_ERRNO=" + std::to_string(c.error),
                             "ASAN_OPTIONS=" +
                                 std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                                 ":verify_asan_link_order=0"},
                            "frames 10\ndump elements\npause\nresume\nframes 10\ndump elements\nquit\n");
        const std::string label = std::to_string(c.at) + " " + strerror(c.error);
        EXPECT_EQ(ReadFile(folder / "preferences.json"), before) << label;
        const std::vector<std::string> said = InfoTexts(r.out);
        ASSERT_EQ(said.size(), 2u) << label;
        EXPECT_NE(said[0].find("could not be opened (" + std::string(strerror(c.error)) + ")"),
                  std::string::npos)
            << label << ": " << said[0];
        // Said again when the pause save is refused.
        EXPECT_NE(said[1].find("Your progress is not being saved"), std::string::npos) << label << ": " << said[1];
        // The quit step could not save either: the process says so.
        EXPECT_EQ(r.code, 1) << label;
        EXPECT_NE(r.err.find("the save could not be written"), std::string::npos) << label;
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos) << label;
        }
    }
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// A damaged store: restored from its backup, or started empty when the
// backup is damaged too; either way the player hears it in the game.
TEST(IoFaults, RestoredOrEmptiedStoreIsToldInTheGame) {
    struct Case {
        bool backupToo;
        const char* says;
    };
    for (const Case c : {Case{false, "it was restored from its backup"}, Case{true, "a new game was started"}}) {
        TempDir work;
        const fs::path folder = work.path / "game";
        WriteFile(work.path / "start.json", DataToJson(EarningRecord()).dump());
        ASSERT_EQ(RunGame({"save", "import", (work.path / "start.json").string(), "--data-dir", folder.string()}, {})
                      .code,
                  0);
        ASSERT_EQ(RunGame({"--headless", "--frames", "2", "--clock", "05/03/2026 12:00:00", "--data-dir",
                           folder.string()},
                          {})
                      .code,
                  0);
        WriteFile(folder / "preferences.json", "{\"save\": \"cut sho");
        if (c.backupToo) WriteFile(folder / "preferences.json.bak", "");
        GameRun r = RunGame({"--headless", "--clock", "05/03/2026 12:00:00", "--data-dir", folder.string(), "--script",
                             "-"},
                            {}, "frames 5\ndump elements\n");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(InfoText(r.out).find(c.says), std::string::npos) << InfoText(r.out);
    }
}

}  // namespace
}  // namespace qb::test
