// The desktop adapters: the preferences file (atomic flush, backup, unreadable
// files), analytics lines, the data folder and the trusted clock.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "adapters/desktop/desktop_ports.h"
#include "adapters/headless/headless_ports.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using Step = FilePrefs::FlushStep;

// A folder of its own for each test, removed with all its content at the end of the scope. Declare
// it before the objects that write into it: locals are destroyed in reverse order, so those
// objects are gone before the folder is removed.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "qb-desktop-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
        // writable buffer.
        char* made = mkdtemp(pattern.data());
        if (made) path = made;
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code does not throw when a file cannot be removed, which
        // matters inside a destructor.
        fs::remove_all(path, ec);
    }
    fs::path path;
};

std::string ReadAll(const fs::path& file) {
    // Binary mode keeps the bytes as they are on disk, since the tests compare damaged files byte
    // for byte. A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<fs::path> Unreadables(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Searching backwards from position 0 can match only at the very start of the name, so
        // this is a prefix test.
        if (entry.path().filename().string().rfind("preferences.json.unreadable-", 0) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

bool HasWarning(const RecordingLog& log) {
    for (const auto& line : log.lines) {
        if (line.warning) return true;
    }
    return false;
}

// Two good generations on disk: "v1" in the backup, "v2" in the file.
void WriteTwoGenerations(const fs::path& dir) {
    RecordingLog log;
    FilePrefs prefs(dir, &log);
    prefs.SetString("save", "v1");
    // A failed ASSERT returns from this helper only. The failure is recorded, but the calling test
    // goes on.
    ASSERT_TRUE(prefs.Flush());
    prefs.SetString("save", "v2");
    ASSERT_TRUE(prefs.Flush());
}

TEST(FilePrefs, KeysAndValuesOfAnyTextSurviveAReload) {
    TempDir dir;
    // The control case passes its length, 12, because the text holds a NUL: ten characters up to
    // the end of "inside" plus two control bytes. Without the length the string would end after
    // "nul".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"save", "AAEAAAD/////AQAAAAAAAAAMAgAAAA=="},
        {"quote\"key", "a \"quoted\" value with \\ backslash"},
        {"lines", "first\nsecond\r\nthird\ttabbed"},
        {"utf8 ключ", "名前 🎮 ÄÖÜ ß"},
        {"empty", ""},
        {"", "empty key"},
        {"control", std::string("nul\0inside\x01\x1f", 12)},
        {"long", std::string(200000, 'x')},
    };
    {
        // The first store lives only in this block, so the checks further down read what reached
        // the disk and not what was held in memory.
        RecordingLog log;
        FilePrefs prefs(dir.path, &log);
        for (const auto& [k, v] : cases) prefs.SetString(k, v);
        ASSERT_TRUE(prefs.Flush());
        EXPECT_FALSE(HasWarning(log));
    }
    RecordingLog log;
    FilePrefs again(dir.path, &log);
    EXPECT_EQ(again.LoadProblem(), "");
    // Equal counts show that no key was dropped, added or merged with another, the empty key
    // included.
    EXPECT_EQ(again.Keys().size(), cases.size());
    for (const auto& [k, v] : cases) {
        EXPECT_TRUE(again.HasKey(k)) << k;
        EXPECT_EQ(again.GetString(k), v) << k;
    }
    EXPECT_FALSE(again.HasKey("absent"));
    EXPECT_EQ(again.GetString("absent"), "");
}

TEST(FilePrefs, DeletedKeysStayDeleted) {
    TempDir dir;
    {
        FilePrefs prefs(dir.path, nullptr);
        prefs.SetString("a", "1");
        prefs.SetString("b", "2");
        prefs.DeleteKey("a");
        ASSERT_TRUE(prefs.Flush());
    }
    FilePrefs again(dir.path, nullptr);
    EXPECT_FALSE(again.HasKey("a"));
    EXPECT_EQ(again.GetString("b"), "2");
}

TEST(FilePrefs, MissingDataFolderIsCreated) {
    TempDir dir;
    fs::path nested = dir.path / "a" / "b" / "quobbel";
    FilePrefs prefs(nested, nullptr);
    // A folder that does not exist yet counts as a first start, not as a load problem.
    EXPECT_EQ(prefs.LoadProblem(), "");
    prefs.SetString("k", "v");
    EXPECT_TRUE(prefs.Flush());
    EXPECT_TRUE(fs::exists(nested / "preferences.json"));
}

// A flush that stops part-way leaves the last complete file whole and readable.
TEST(FilePrefs, InterruptedFlushLeavesTheOldFileWhole) {
    struct Case {
        Step step;
        bool flushResult;
        std::string onDisk;  // what a fresh load finds afterwards
    };
    const std::vector<Case> cases = {
        {Step::WriteTemp, false, "old"},
        {Step::SyncTemp, false, "old"},
        {Step::Rename, false, "old"},
        // The rename happened: the new file is complete, only its durability is unknown.
        {Step::SyncFolder, false, "new"},
        // The backup is a spare: the flush itself still succeeds.
        {Step::KeepBackup, true, "new"},
    };
    // Each case writes "old" completely, makes one step of the second flush fail, and then looks
    // at the disk through a fresh store, as the next start of the game would.
    for (const Case& c : cases) {
        TempDir dir;
        RecordingLog log;
        FilePrefs prefs(dir.path, &log);
        prefs.SetString("save", "old");
        ASSERT_TRUE(prefs.Flush());
        // Taken after the good flush, so the later comparison covers every byte of the file and
        // not just the one value.
        std::string oldText = ReadAll(prefs.FilePath());

        prefs.SetString("save", "new");
        // The hook is asked about a step and makes it fail by returning true. Only the step of
        // this case is hit, so the others run as usual.
        prefs.failAt = [&](Step s) { return s == c.step; };
        EXPECT_EQ(prefs.Flush(), c.flushResult) << static_cast<int>(c.step);
        EXPECT_TRUE(HasWarning(log)) << static_cast<int>(c.step);
        // No temporary file may be left over, whether the flush stopped before the rename or after
        // it.
        EXPECT_FALSE(fs::exists(prefs.TempPath())) << static_cast<int>(c.step);
        if (c.onDisk == "old") {
            EXPECT_EQ(ReadAll(prefs.FilePath()), oldText);
        }
        // The store in memory still has the new value for the next try.
        EXPECT_EQ(prefs.GetString("save"), "new");

        RecordingLog reloadLog;
        FilePrefs reloaded(dir.path, &reloadLog);
        EXPECT_EQ(reloaded.LoadProblem(), "") << static_cast<int>(c.step);
        EXPECT_EQ(reloaded.GetString("save"), c.onDisk) << static_cast<int>(c.step);

        // And the next flush that works writes the new value.
        prefs.failAt = nullptr;
        // The same store is used again, so this also shows that a failed flush does not block
        // later ones.
        EXPECT_TRUE(prefs.Flush());
        EXPECT_EQ(FilePrefs(dir.path, nullptr).GetString("save"), "new");
    }
}

TEST(FilePrefs, StrayTemporaryFileIsIgnoredOnLoad) {
    TempDir dir;
    {
        FilePrefs prefs(dir.path, nullptr);
        prefs.SetString("save", "good");
        ASSERT_TRUE(prefs.Flush());
    }
    // A crash in the middle of writing the temporary file.
    WriteAll(dir.path / "preferences.json.tmp", "{\n  \"save\": \"half-writ");
    // The half-written text is not valid JSON, so taking it for the save would show up as a load
    // problem. Loading also deletes the stray file.
    RecordingLog log;
    FilePrefs prefs(dir.path, &log);
    EXPECT_EQ(prefs.LoadProblem(), "");
    EXPECT_EQ(prefs.GetString("save"), "good");
    EXPECT_FALSE(fs::exists(dir.path / "preferences.json.tmp"));
}

TEST(FilePrefs, BackupHoldsThePreviousGoodFile) {
    TempDir dir;
    WriteTwoGenerations(dir.path);
    nlohmann::json backup = nlohmann::json::parse(ReadAll(dir.path / "preferences.json.bak"));
    nlohmann::json current = nlohmann::json::parse(ReadAll(dir.path / "preferences.json"));
    EXPECT_EQ(backup["save"], "v1");
    EXPECT_EQ(current["save"], "v2");
}

TEST(FilePrefs, FlushWithoutChangesKeepsTheBackupAGenerationBehind) {
    TempDir dir;
    RecordingLog log;
    FilePrefs prefs(dir.path, &log);
    prefs.SetString("save", "v1");
    ASSERT_TRUE(prefs.Flush());
    prefs.SetString("save", "v2");
    ASSERT_TRUE(prefs.Flush());
    // With nothing changed, this flush must not copy the current file over the backup. If it did,
    // both would hold "v2" and the older generation would be lost.
    ASSERT_TRUE(prefs.Flush());  // as after the quit step's own save
    nlohmann::json backup = nlohmann::json::parse(ReadAll(dir.path / "preferences.json.bak"));
    EXPECT_EQ(backup["save"], "v1");
}

TEST(FilePrefs, UnreadableFileIsKeptAsideAndTheBackupUsed) {
    const std::vector<std::string> badContents = {
        "{\"save\": \"v2\"",          // cut short
        "",                           // empty
        "[\"save\", \"v2\"]",         // not an object
        "{\"save\": 12}",             // not text
        "{\"save\": null}",
        "{\"save\": {\"x\": \"y\"}}",
        "\xff\xfe garbage",
    };
    for (const std::string& bad : badContents) {
        TempDir dir;
        // The two generations differ, so reading "v1" later proves that the value came from the
        // backup and not from anything left of the damaged file.
        WriteTwoGenerations(dir.path);
        WriteAll(dir.path / "preferences.json", bad);

        RecordingLog log;
        FilePrefs prefs(dir.path, &log);
        EXPECT_EQ(prefs.GetString("save"), "v1") << bad;
        EXPECT_NE(prefs.LoadProblem().find("backup"), std::string::npos) << prefs.LoadProblem();
        EXPECT_TRUE(HasWarning(log)) << bad;
        auto aside = Unreadables(dir.path);
        ASSERT_EQ(aside.size(), 1u) << bad;
        // The damaged file is kept unchanged under its new name, so whatever it still holds can be
        // looked at later.
        EXPECT_EQ(ReadAll(aside[0]), bad);
        // The whole name has to match: eight digits, a hyphen and six digits, with nothing after
        // them.
        EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                                     std::regex(R"(preferences\.json\.unreadable-\d{8}-\d{6})")))
            << aside[0];
        // The next flush makes a good file again, and keeps the kept-aside one.
        EXPECT_TRUE(prefs.Flush());
        // This loads the folder once more. The count of one on the next line then also shows that
        // the rewritten file was readable, since a bad one would have been put aside too.
        EXPECT_EQ(FilePrefs(dir.path, nullptr).GetString("save"), "v1");
        EXPECT_EQ(Unreadables(dir.path).size(), 1u);
    }
}

TEST(FilePrefs, UnreadableFileAndBackupStartEmpty) {
    TempDir dir;
    WriteTwoGenerations(dir.path);
    WriteAll(dir.path / "preferences.json", "{broken");
    WriteAll(dir.path / "preferences.json.bak", "also broken");
    RecordingLog log;
    FilePrefs prefs(dir.path, &log);
    EXPECT_TRUE(prefs.Keys().empty());
    EXPECT_NE(prefs.LoadProblem().find("starting empty"), std::string::npos) << prefs.LoadProblem();
    // Both files are broken, yet only one name with the "preferences.json.unreadable-" prefix may
    // appear.
    EXPECT_EQ(Unreadables(dir.path).size(), 1u);
    EXPECT_TRUE(HasWarning(log));
}

TEST(FilePrefs, MissingFileWithABackupIsRestored) {
    TempDir dir;
    WriteTwoGenerations(dir.path);
    // Here the file is gone rather than damaged, so there is nothing to keep aside. The load still
    // reports a problem, because a backup without its file is not a first start.
    fs::remove(dir.path / "preferences.json");
    RecordingLog log;
    FilePrefs prefs(dir.path, &log);
    EXPECT_EQ(prefs.GetString("save"), "v1");
    EXPECT_NE(prefs.LoadProblem().find("missing"), std::string::npos);
}

TEST(FilePrefs, FirstStartHasNoProblem) {
    TempDir dir;
    RecordingLog log;
    FilePrefs prefs(dir.path, &log);
    EXPECT_EQ(prefs.LoadProblem(), "");
    EXPECT_TRUE(prefs.Keys().empty());
    // Not even an information line is expected, so a normal first start stays quiet.
    EXPECT_TRUE(log.lines.empty());
}

TEST(FilePrefs, FlushIntoAnImpossibleFolderFailsWithAWarning) {
    TempDir dir;
    WriteAll(dir.path / "plainfile", "x");
    RecordingLog log;
    // A plain file stands where a parent folder would have to be, so the data folder cannot be
    // created. The store must still work in memory, and the last check reads the value back after
    // the failed flush.
    FilePrefs prefs(dir.path / "plainfile" / "quobbel", &log);  // a folder under a file
    EXPECT_FALSE(prefs.LoadProblem().empty());
    prefs.SetString("k", "v");
    EXPECT_FALSE(prefs.Flush());
    EXPECT_TRUE(HasWarning(log));
    EXPECT_EQ(prefs.GetString("k"), "v");
}

TEST(FilePrefs, InvalidUtf8IsStoredAsReplacementCharacters) {
    TempDir dir;
    RecordingLog log;
    FilePrefs prefs(dir.path, &log);
    // The bytes FF and FE never occur in UTF-8. Each one becomes its own U+FFFD, which is EF BF BD
    // in UTF-8, so the five bytes put in come back as nine. The warning comes from SetString,
    // before any flush.
    prefs.SetString("name", "ok\xff\xfe!");
    EXPECT_TRUE(HasWarning(log));
    // Memory and disk agree: what is read now is what a reload reads.
    std::string now = prefs.GetString("name");
    EXPECT_EQ(now, "ok\xEF\xBF\xBD\xEF\xBF\xBD!");
    ASSERT_TRUE(prefs.Flush());
    EXPECT_EQ(FilePrefs(dir.path, nullptr).GetString("name"), now);
}

TEST(FileAnalytics, OneJsonLinePerEvent) {
    TempDir dir;
    FileAnalytics analytics(dir.path);
    analytics.CustomEvent("level_complete", {{"level_index", AnalyticsValue(int32_t{7})}});
    analytics.CustomEvent("mixed", {{"d", AnalyticsValue(2.5)},
                                    {"s", AnalyticsValue(std::string("a \"b\"\nc"))},
                                    {"i", AnalyticsValue(int32_t{-3})}});
    analytics.CustomEvent("empty", {});

    // The analytics object is still alive here, so each event has to be in the file when
    // CustomEvent returns, not only once the object is destroyed.
    std::ifstream in(dir.path / "analytics.jsonl");
    std::vector<nlohmann::json> lines;
    // One of the values contains a line break. It has to be escaped in the file, or getline would
    // cut that event in two and the parse would throw.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 3u);

    EXPECT_EQ(lines[0]["event"], "level_complete");
    EXPECT_EQ(lines[0]["parameters"], nlohmann::json::parse(R"({"level_index": 7})"));
    // The JSON library treats 7 and 7.0 as equal, so the comparison above would not notice an
    // integer written as a floating-point number.
    EXPECT_TRUE(lines[0]["parameters"]["level_index"].is_number_integer());
    EXPECT_EQ(lines[1]["parameters"], nlohmann::json::parse(R"({"d": 2.5, "s": "a \"b\"\nc", "i": -3})"));
    // The type is checked first because empty() is also true for a JSON null.
    EXPECT_TRUE(lines[2]["parameters"].is_object());
    EXPECT_TRUE(lines[2]["parameters"].empty());
    for (const auto& line : lines) {
        ASSERT_TRUE(line["time"].is_string());
        EXPECT_TRUE(DateTime::ParseStamp(line["time"].get<std::string>()).has_value()) << line["time"];
        // The three members are the event, its parameters and the time, with nothing else beside
        // them.
        EXPECT_EQ(line.size(), 3u);
    }

    // A later run appends to the same file.
    FileAnalytics(dir.path).CustomEvent("again", {});
    std::ifstream again(dir.path / "analytics.jsonl");
    int count = 0;
    for (std::string line; std::getline(again, line);) ++count;
    // Three events from the first object and one from the second. A file that was truncated on
    // opening would hold just one line.
    EXPECT_EQ(count, 4);
}

TEST(FileAnalytics, UnwritableFileWarnsOnce) {
    TempDir dir;
    // Opening a folder for writing fails whatever the user's rights are, so this also works when
    // the tests run as root.
    fs::create_directories(dir.path / "analytics.jsonl");  // a folder where the file should be
    RecordingLog log;
    FileAnalytics analytics(dir.path, &log);
    analytics.CustomEvent("a", {});
    analytics.CustomEvent("b", {});
    int warnings = 0;
    for (const auto& line : log.lines) warnings += line.warning ? 1 : 0;
    EXPECT_EQ(warnings, 1);
}

// Puts an environment variable back at the end of the scope, even when a failed ASSERT leaves the
// test early. Only the pointer to the name is kept, so the name must outlive the guard, as a
// string literal does.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        // An unset variable and an empty one are different states, so this flag, and not an empty
        // old value, decides between setting and unsetting at the end.
        had_ = v != nullptr;
        // The value is copied because a later setenv or unsetenv may invalidate the pointer that
        // getenv returned.
        if (had_) old_ = v;
    }
    ~EnvGuard() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(DefaultDataDir, FollowsXdgDataHomeElseHome) {
    // Both guards come before the first change, so they hold the values the process started with.
    EnvGuard xdg("XDG_DATA_HOME");
    EnvGuard home("HOME");
    setenv("HOME", "/home/someone", 1);

    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(DefaultDataDir(), fs::path("/data/xdg/quobbel"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultDataDir(), fs::path("/home/someone/.local/share/quobbel"));
    // An empty variable is treated like an unset one. Taken literally, it would give a path
    // without the base folder.
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(DefaultDataDir(), fs::path("/home/someone/.local/share/quobbel"));
    setenv("XDG_DATA_HOME", "relative/dir", 1);  // not absolute: ignored
    EXPECT_EQ(DefaultDataDir(), fs::path("/home/someone/.local/share/quobbel"));
}

TEST(SystemTrustedClock, StartsAtLocalWallTimeAndNeverGoesBack) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. A leap second shows as
    // 60 and is lowered to 59, so that the time given to FromCivil is an ordinary one.
    DateTime wall = *DateTime::FromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                        local.tm_min, local.tm_sec == 60 ? 59 : local.tm_sec);
    SystemTrustedClock clock;
    DateTime first = clock.Now();
    // The same moment, give or take the second boundary between the two readings.
    EXPECT_LT(std::abs(first.SecondsSince(wall)), 5.0);
    DateTime later = clock.Now();
    // Equal times are allowed, since both readings may fall within the same tick.
    EXPECT_GE(later, first);
}

TEST(DesktopPorts, EveryPortIsSetAndTheFilesLandInTheDataFolder) {
    TempDir dir;
    fs::path data = dir.path / "quobbel";
    {
        // The data folder does not exist yet, as TempDir made only its parent. The ports end with
        // this block, so the files are checked after everything has been closed.
        DesktopPorts ports(data);
        Ports view = ports.View();
        ASSERT_TRUE(view.prefs && view.clock && view.random && view.log && view.analytics && view.ads && view.audio);
        view.log->Info("hello from the test");
        view.analytics->CustomEvent("e", {});
        view.prefs->SetString("k", "v");
        EXPECT_TRUE(view.prefs->Flush());
    }
    EXPECT_TRUE(fs::exists(data / "preferences.json"));
    EXPECT_TRUE(fs::exists(data / "analytics.jsonl"));
    EXPECT_NE(ReadAll(data / "quobbel.log").find("hello from the test"), std::string::npos);
}

}  // namespace
}  // namespace qb
