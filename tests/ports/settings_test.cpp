// The settings file and the environment: what is read, what wins, and what a
// bad value costs (one line naming the file, the key and the fault; never the
// value).

#include <gtest/gtest.h>

#include "adapters/desktop/file_settings.h"
#include "adapters/headless/headless_ports.h"
#include "ports_fixture.h"

namespace qb::test {
namespace {

// Holds the same text as the key in GOOD_FILE. The first test compares the two and
// ExpectKeyNeverLogged searches the log for it, so they have to change together.
constexpr const char* SECRET = "s3cr3t-K3y!with~punct";

const char* GOOD_FILE = R"([leaderboard]
url = "https://scores.example.org/base"
key = "s3cr3t-K3y!with~punct"
suffix = "wxyz"

[links]
feedback = "feedback@example.org"
privacy = "https://example.org/privacy"
terms = "http://example.org/terms"

[ads]
game_id = "5551234"
test_mode = true
failure_rate = 0.25
)";

// No variable of the player's shell leaks into a test.
struct CleanEnv {
    // A test that sets one of these variables itself declares its own ScopedEnv after this struct.
    // Locals are destroyed in reverse order, so the test's own variable is undone first and this
    // one last.
    ScopedEnv url{FileSettings::ENV_LEADERBOARD_URL, std::nullopt};
    ScopedEnv key{FileSettings::ENV_LEADERBOARD_KEY, std::nullopt};
    ScopedEnv suffix{FileSettings::ENV_LEADERBOARD_SUFFIX, std::nullopt};
};

// Looks for the whole key in the text of each line. An empty log passes, so both callers first
// assert that exactly one line was written.
void ExpectKeyNeverLogged(const RecordingLog& log) {
    for (const auto& line : log.lines) EXPECT_EQ(line.text.find(SECRET), std::string::npos) << line.text;
}

TEST(FileSettings, ReadsEveryKnownSettingWithTypedHelpers) {
    CleanEnv env;
    TempDir dir;
    WriteAll(dir.path / "settings.toml", GOOD_FILE);
    RecordingLog log;
    FileSettings s(dir.path / "settings.toml", &log);
    // The names and values in GOOD_FILE are all known and well formed, so reading it has nothing
    // to report. One unexpected line here means a valid setting was refused or not recognised.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(s.Get(settings::LEADERBOARD_URL), "https://scores.example.org/base");
    EXPECT_EQ(s.Get(settings::LEADERBOARD_KEY), SECRET);
    EXPECT_EQ(s.Get(settings::LEADERBOARD_SUFFIX), "wxyz");
    EXPECT_EQ(s.Get(settings::FEEDBACK_ADDRESS), "feedback@example.org");
    EXPECT_EQ(s.Get(settings::PRIVACY_LINK), "https://example.org/privacy");
    EXPECT_EQ(s.Get(settings::TERMS_LINK), "http://example.org/terms");
    EXPECT_EQ(s.Get(settings::ADS_GAME_ID), "5551234");
    // The fallbacks here, false and 0.0, differ from the file's true and 0.25, so a helper that
    // ignored the file would fail. 0.25 is exact in binary.
    EXPECT_TRUE(s.GetBool(settings::ADS_TEST_MODE, false));
    EXPECT_DOUBLE_EQ(s.GetNumber(settings::ADS_FAILURE_RATE, 0.0), 0.25);
    EXPECT_EQ(s.GetString("no.such", "fallback"), "fallback");
    EXPECT_FALSE(s.Get("no.such").has_value());
}

TEST(FileSettings, TheEnvironmentWinsOverTheFileAndAnEmptyVariableDoesNot) {
    CleanEnv clean;
    TempDir dir;
    WriteAll(dir.path / "settings.toml", GOOD_FILE);
    // Address and key replace the values in the file, while the empty suffix variable counts as
    // not set and leaves the file's wxyz in force. The variables must be in place before the
    // FileSettings object is built.
    ScopedEnv url(FileSettings::ENV_LEADERBOARD_URL, "http://127.0.0.1:8080/");
    ScopedEnv key(FileSettings::ENV_LEADERBOARD_KEY, "from-the-environment");
    ScopedEnv suffix(FileSettings::ENV_LEADERBOARD_SUFFIX, "");
    RecordingLog log;
    FileSettings s(dir.path / "settings.toml", &log);
    EXPECT_EQ(s.Get(settings::LEADERBOARD_URL), "http://127.0.0.1:8080/");
    EXPECT_EQ(s.Get(settings::LEADERBOARD_KEY), "from-the-environment");
    EXPECT_EQ(s.Get(settings::LEADERBOARD_SUFFIX), "wxyz");
    EXPECT_TRUE(log.lines.empty());

    // Without a file the environment alone counts; a bad address there is
    // refused with a line naming the variable.
    ScopedEnv badUrl(FileSettings::ENV_LEADERBOARD_URL, "ftp://x");
    // A second log keeps the count of lines below apart from the first object, whose checks expect
    // an empty log.
    RecordingLog log2;
    FileSettings envOnly(fs::path(), &log2);
    // With an empty path there is no file value to fall back on, so the refused address leaves the
    // setting unset. The key beside it is still read: one bad variable does not cost the others.
    EXPECT_FALSE(envOnly.Get(settings::LEADERBOARD_URL).has_value());
    EXPECT_EQ(envOnly.Get(settings::LEADERBOARD_KEY), "from-the-environment");
    ASSERT_EQ(log2.lines.size(), 1u);
    EXPECT_NE(log2.lines[0].text.find("QUOBBEL_LEADERBOARD_URL"), std::string::npos);
}

TEST(FileSettings, ABadValueCostsOneLineAndOnlyThatSetting) {
    CleanEnv env;
    struct Case {
        const char* toml;
        const char* name;    // the setting that stays at its default
        const char* fault;   // part of the line
    };
    // NaN has its own row because it compares false with both bounds, so a check written as below
    // 0 or above 1 would let it pass. The quoted 0.5 and the unquoted game id show that types are
    // not converted in either direction. The address with ?cc= is refused although it contains a
    // plausible mail address.
    const std::vector<Case> cases = {
        {"[ads]\ntest_mode = \"yes\"\n", settings::ADS_TEST_MODE, "true or false"},
        {"[ads]\nfailure_rate = 1.5\n", settings::ADS_FAILURE_RATE, "from 0 to 1"},
        {"[ads]\nfailure_rate = -0.1\n", settings::ADS_FAILURE_RATE, "from 0 to 1"},
        {"[ads]\nfailure_rate = nan\n", settings::ADS_FAILURE_RATE, "from 0 to 1"},
        {"[ads]\nfailure_rate = \"0.5\"\n", settings::ADS_FAILURE_RATE, "from 0 to 1"},
        {"[ads]\ngame_id = 5551234\n", settings::ADS_GAME_ID, "text"},
        {"[leaderboard]\nkey = 123456789\n", settings::LEADERBOARD_KEY, "text"},
        {"[leaderboard]\nurl = \"scores.example.org\"\n", settings::LEADERBOARD_URL, "http://"},
        {"[leaderboard]\nurl = \"javascript:alert(1)\"\n", settings::LEADERBOARD_URL, "http://"},
        {"[links]\nprivacy = \"file:///etc/passwd\"\n", settings::PRIVACY_LINK, "http://"},
        {"[links]\nfeedback = \"a@b.org?cc=other@c.org\"\n", settings::FEEDBACK_ADDRESS, "mail address"},
        {"[links]\nfeedback = \"nobody\"\n", settings::FEEDBACK_ADDRESS, "mail address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toml);
        TempDir dir;
        fs::path file = dir.path / "settings.toml";
        // A good neighbour in another section is kept.
        const bool leaderboard = std::string(c.name).rfind("leaderboard.", 0) == 0;
        // The neighbour must come from another section, because TOML does not allow the same table
        // header twice and the whole file would be refused. For leaderboard.key the file therefore
        // starts with an [ads] section holding game_id g1; for ads.game_id it starts with a
        // [leaderboard] section holding the suffix.
        const std::string neighbourName = leaderboard ? settings::ADS_GAME_ID : settings::LEADERBOARD_SUFFIX;
        WriteAll(file, std::string(leaderboard ? "[ads]\ngame_id = \"g1\"\n" : "[leaderboard]\nsuffix = \"wxyz\"\n") +
                           "\n" + c.toml);
        RecordingLog log;
        FileSettings s(file, &log);
        // Asserted rather than expected, because the next line indexes the first entry. Exactly
        // one line also shows that the neighbour caused no complaint.
        ASSERT_EQ(log.lines.size(), 1u);
        const std::string& line = log.lines[0].text;
        EXPECT_TRUE(log.lines[0].warning);
        EXPECT_NE(line.find(file.string()), std::string::npos) << line;
        EXPECT_NE(line.find(c.name), std::string::npos) << line;
        EXPECT_NE(line.find(c.fault), std::string::npos) << line;
        // This bites in the row where the key is the bare number 123456789: a key of the wrong
        // type must not reach the log either.
        EXPECT_EQ(line.find("123456789"), std::string::npos) << "a value was logged: " << line;
        // Get reports no value at all instead of a substitute, so the caller's own fallback
        // applies in the typed helpers.
        EXPECT_FALSE(s.Get(c.name).has_value());
        EXPECT_TRUE(s.Get(neighbourName).has_value());
    }
}

TEST(FileSettings, UnreadableUnknownAndMissingFiles) {
    CleanEnv env;
    TempDir dir;
    {
        // A syntax error: one line with the place, nothing is set, and the
        // key on the broken line is not repeated.
        fs::path file = dir.path / "broken.toml";
        WriteAll(file, std::string("[leaderboard]\nkey = \"") + SECRET + "\nurl = \"https://a.org/\"\n");
        RecordingLog log;
        FileSettings s(file, &log);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].text.find(file.string()), std::string::npos);
        EXPECT_NE(log.lines[0].text.find("line 2"), std::string::npos) << log.lines[0].text;
        EXPECT_FALSE(s.Get(settings::LEADERBOARD_URL).has_value());
        ExpectKeyNeverLogged(log);
    }
    {
        // A misspelt key is named, so the player sees why it has no effect.
        fs::path file = dir.path / "typo.toml";
        // Here the key is quoted correctly and only the name urll is wrong. Unlike a syntax error,
        // an unknown name costs one line and the rest of the file is still used.
        WriteAll(file, std::string("[leaderboard]\nkey = \"") + SECRET + "\"\nurll = \"https://a.org/\"\n");
        RecordingLog log;
        FileSettings s(file, &log);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].text.find("leaderboard.urll"), std::string::npos);
        EXPECT_EQ(s.Get(settings::LEADERBOARD_KEY), SECRET);
        ExpectKeyNeverLogged(log);
    }
    {
        // Having no settings file is a normal state, so it gives no line and no values.
        RecordingLog log;
        FileSettings s(dir.path / "missing.toml", &log);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_FALSE(s.Get(settings::LEADERBOARD_URL).has_value());
    }
}

// Outside quotes and comments a character that is not ASCII is never TOML,
// and the TOML reader must not meet one where it looks for spaces: such a
// file is refused with the place named. In quotes and comments it is text.
TEST(FileSettings, ACharacterBeyondAsciiIsTextOnlyInQuotesAndComments) {
    CleanEnv env;
    TempDir dir;
    fs::path file = dir.path / "settings.toml";
    const std::string good = "[leaderboard]\nsuffix = \"wxyz\"\n";
    struct Refused {
        std::string toml;
        const char* place;
    };
    // Columns count from 1. In the second row game_id = "g1" and a space fill columns 1 to 15, so
    // the character sits at column 16. Its bytes EF BB BC differ from a byte order mark only in
    // the last one. The two rows with a backslash inside triple quotes are refused although they
    // lie in a string, because after the backslash the reader expects an escape or skips spaces.
    const std::vector<Refused> refused = {
        {"\xC3\xA9t\xC3\xA9 = 1\n", "line 3, column 1"},
        {"[ads]\ngame_id = \"g1\" \xEF\xBB\xBC\n", "line 4, column 16"},
        {"[links.\xC3\xBC]\n", "line 3, column 8"},
        {"[ads]\ngame_id = \"\"\"g\\\n   \xC3\xA9\"\"\"\n", "line 5, column 4"},
        {"[ads]\ngame_id = \"\"\"g\\\xC3\xA9\"\"\"\n", "line 4, column 16"},
        // Quotes inside a value that is not quoted begin no text.
        {"[ads]\ngame_id = 1=\"\xC3\xA9\"\n", "line 4, column 14"},
        {"when = 05-27T\"\xC3\xA9\"\n", "line 3, column 15"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.toml);
        WriteAll(file, good + c.toml);
        RecordingLog log;
        FileSettings s(file, &log);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].text.find("cannot be read"), std::string::npos) << log.lines[0].text;
        EXPECT_NE(log.lines[0].text.find(c.place), std::string::npos) << log.lines[0].text;
        EXPECT_NE(log.lines[0].text.find("beyond ASCII"), std::string::npos) << log.lines[0].text;
        EXPECT_FALSE(s.Get(settings::LEADERBOARD_SUFFIX).has_value());
    }

    // The accepted file starts with a byte order mark and puts such characters in comments, in
    // both kinds of quotes, in a quoted key and in an inline table. The triple-quoted key follows
    // the two good lines directly, so it still belongs to [leaderboard].
    WriteAll(file, "\xEF\xBB\xBF# Einstellungen f\xC3\xBCr \xC3\xA9t\xC3\xA9\n"
                   "extra = [ \"\xC3\xA9\", # \xC3\xBC\n  { x = '\xC3\xBC', \"\xC3\xA9\".y=\"\xC3\xA9\" }, ] # \xC3\xA9\n" +
                       good +
                       "key='''Zo\xC3\xAB'''\n"
                       "[ads]\ngame_id = \"\"\"\xC3\xA9\\\"\\\\\n  g\xC3\xA9\"\"\"\n"
                       "[\"links\"]\nfeedback = \"\xC3\xBC@example.org\" # \xC3\xA9\n");
    RecordingLog log;
    FileSettings s(file, &log);
    // An escaped backslash ends no line, so the game id holds a line break.
    ASSERT_EQ(log.lines.size(), 2u);
    // The fault in a known setting is logged before the unknown name, although extra stands first
    // in the file. The order of these two checks depends on that.
    EXPECT_NE(log.lines[0].text.find("ads.game_id must not contain control characters"), std::string::npos)
        << log.lines[0].text;
    EXPECT_NE(log.lines[1].text.find("extra is not a known setting"), std::string::npos) << log.lines[1].text;
    EXPECT_EQ(s.Get(settings::LEADERBOARD_SUFFIX), "wxyz");
    EXPECT_EQ(s.Get(settings::LEADERBOARD_KEY), "Zo\xC3\xAB");
    // A character beyond ASCII is accepted inside a mail address, and the quoted header ["links"]
    // names the same section as [links].
    EXPECT_EQ(s.Get(settings::FEEDBACK_ADDRESS), "\xC3\xBC@example.org");
}

TEST(FileSettings, DefaultFileFollowsXdgConfigHomeElseHome) {
    {
        // The inner block ends the variable's life before the HOME cases begin.
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(DefaultSettingsFile(), fs::path("/cfg/quobbel/settings.toml"));
    }
    ScopedEnv home("HOME", "/home/player");
    // A relative path, an empty value and an unset variable are all treated alike: the path is
    // built from HOME with .config added.
    for (std::optional<std::string> xdg : {std::optional<std::string>("relative/cfg"), std::optional<std::string>(""),
                                           std::optional<std::string>()}) {
        ScopedEnv x("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(DefaultSettingsFile(), fs::path("/home/player/.config/quobbel/settings.toml"));
    }
}

TEST(MemorySettings, TypedHelpersFallBackOnTextOfTheWrongForm) {
    MemorySettings s;
    // The text has to match in full. TRUE is not true, 0.5x has a character left over, empty text
    // is no number, and inf is refused because it is not finite. The fallback 9 equals none of the
    // stored values, so a result of 9 can only be the fallback.
    s.values = {{"a", "true"}, {"b", "TRUE"}, {"c", "0.5"}, {"d", "0.5x"}, {"e", ""}, {"f", "inf"}};
    EXPECT_TRUE(s.GetBool("a", false));
    EXPECT_FALSE(s.GetBool("b", false));
    EXPECT_DOUBLE_EQ(s.GetNumber("c", 9), 0.5);
    EXPECT_DOUBLE_EQ(s.GetNumber("d", 9), 9);
    EXPECT_DOUBLE_EQ(s.GetNumber("e", 9), 9);
    EXPECT_DOUBLE_EQ(s.GetNumber("f", 9), 9);
    EXPECT_EQ(s.GetString("missing", "x"), "x");
}

}  // namespace
}  // namespace qb::test
