// The services' script commands on the real scene.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/play/script.h"
#include "harness/harness.h"

namespace qb::test {
namespace {

// Feeds short scripts to a ScriptRunner on the harness scene and checks three things: the error
// text, the dumped output and the game record afterwards. RunScript does the feeding and hands
// back error and output together. The scene belongs to the caller, so a screen opened by one
// script is still open for the next on the same harness.
HarnessOptions Unbooted() {
    HarnessOptions o;
    o.boot = false;
    return o;
}

struct ScriptRun {
    std::string error;
    std::string out;
};

// Each call makes a new runner and new streams, so line numbers in errors start again at 1. The
// result of Run is not looked at; callers compare the error text, which is empty after a good run.
ScriptRun RunScript(Harness& h, const std::string& script) {
    ScriptRunner runner;
    std::ostringstream out;
    ScriptContext ctx{*h.driver, out};
    std::istringstream in(script);
    ScriptRun run;
    runner.Run(in, ctx, run.error);
    run.out = out.str();
    return run;
}

TEST(ServiceScript, NameTakesTheRestOfTheLineAsTyped) {
    struct Case {
        const char* line;
        const char* name;
    };
    // One space after the command separates it from the name and the rest is kept, so two spaces
    // leave a name that starts with one. A closing carriage return is dropped, and a missing name
    // stores an empty one.
    const Case cases[] = {
        {"name Zo\xC3\xAB", "Zo\xC3\xAB"},
        {"name  two  spaces # \"quotes\" ", " two  spaces # \"quotes\" "},  // 24 characters, the entry's limit
        {"name", ""},
        {"name ", ""},
        {"name x\r", "x"},
    };
    for (const Case& c : cases) {
        Harness h;
        // The name command is refused while the settings screen is closed, hence the goto and one
        // frame first.
        ScriptRun r = RunScript(h, std::string("goto settings\nframes 1\n") + c.line + "\n");
        EXPECT_EQ(r.error, "") << c.line;
        EXPECT_EQ(h.Dm().GetUsername(), c.name) << c.line;
    }
}

TEST(ServiceScript, SwitchesAndNameNeedTheOpenScreen) {
    Harness h;
    EXPECT_EQ(RunScript(h, "settings sound\n").error, "line 1: settings: the settings screen is not open (goto settings)");
    EXPECT_EQ(RunScript(h, "name Bob\n").error, "line 1: name: the settings screen is not open (goto settings)");
    EXPECT_EQ(RunScript(h, "goto settings\nsettings volume\n").error, "line 2: settings: expects sound, music or unlimited");
    // The refused switch command must not have changed the record.
    EXPECT_TRUE(h.Dm().data.soundOn);
}

TEST(ServiceScript, DumpSettingsShowsRecordSwitchesAudioAndNeverTheKey) {
    Harness h(Unbooted());
    // An easily recognised text, searched for in the whole output at the end. It is set before
    // Boot, as the address is.
    h.ports.settings.values[settings::LEADERBOARD_KEY] = "very-secret-key";
    h.ports.settings.values[settings::LEADERBOARD_URL] = "https://lb.example.org/";
    h.Boot();
    // A new record has sound and music on and unlimited off. One flip each gives sound=off and
    // unlimited=on, while music stays on.
    ScriptRun r = RunScript(h, "goto settings\nframes 1\nsettings sound\nsettings unlimited\nname Bob\ndump settings\n");
    ASSERT_EQ(r.error, "");
    EXPECT_NE(r.out.find("settings sound=off music=on unlimited=on name=\"Bob\" version=\"" +
                         std::string(ProjectVersion()) + "\"\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("switches sound=off music=on unlimited=on\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("audio effects=muted music=audible"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("leaderboard address=\"https://lb.example.org/\" key=set suffix=unset"), std::string::npos);
    EXPECT_EQ(r.out.find("very-secret-key"), std::string::npos);
}

TEST(ServiceScript, DumpLeaderboardAndNotifications) {
    Harness h;
    ScriptRun r = RunScript(h, "wait 1\nawait http\ndump leaderboard\ndump notifications\n");
    ASSERT_EQ(r.error, "");
    // No address is set, so no request is made: the view is the error one and `await http` has
    // nothing to wait for.
    EXPECT_NE(r.out.find("leaderboard view=error requests=0 skipped=0 in_flight=no\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("notifications count=6\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("channel=1 title=\"\xF0\x9F\x92\xB0 Offline Earnings!\""), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qb::test
