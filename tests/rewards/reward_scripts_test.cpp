// The wheel's and the tasks' script commands on the real scene.

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/play/script.h"
#include "harness/harness.h"
#include "record/serializer.h"

namespace qb::test {
namespace {

// Plays script text against a saved game past the tutorial and checks what the commands print,
// what they report as errors and what they do to the player's gems and spins. SetUp stores the
// prepared record as save text and starts the harness from it; Run then returns the printed text
// and leaves any message in `error`. Scene and runner live through a whole test, so a later Run
// goes on from the screen the earlier one left.
class RewardScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        Data d = Data::New();
        d.highestTier = 9;
        d.tutorialStage = 3;
        // The list must exist before entry 3 is set. That tier is shown as Lv.4, and its count is
        // what lets task row 3 be claimed below.
        d.tierAmountGotCount = std::vector<int32_t>(30, 0);
        (*d.tierAmountGotCount)[3] = 6;
        d.lastPremiumRedeemed = "05/03/2026 08:00:00";  // today's bonus already paid
        HarnessOptions options;
        options.saveText = EncodeSaveText(d);
        // Same day as the stamp above, so no bonus gems disturb the counts.
        options.start = *DateTime::FromCivil(2026, 3, 5, 12, 0, 0);
        h = std::make_unique<Harness>(options);
        h->Frames(1);
    }

    // The script's output; `error` gets the runner's message.
    std::string Run(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        ScriptContext ctx{*h->driver, out};
        // Keeps an earlier failure from being read as this run's; the tests take an empty message
        // as success.
        error.clear();
        runner.Run(in, ctx, error);
        return out.str();
    }

    std::unique_ptr<Harness> h;
    ScriptRunner runner;
    std::string error;
};

TEST_F(RewardScriptTest, SpinAndDumpTheWheel) {
    EXPECT_EQ(Run("spin gems\n"), "");
    EXPECT_EQ(error, "line 1: spin: the wheel's screen is not open (goto spin)");
    // The wheel is still closed here, yet the complaint is about the word: the argument is checked
    // before the screen.
    EXPECT_EQ(Run("spin twice\n"), "");
    EXPECT_EQ(error, "line 1: spin: expects gems or ad");

    // The first dump catches the wheel turning; 4.1 seconds outlast the spin, which the second
    // dump reports as time=4.
    const std::string out = Run(
        "goto spin\nframes 1\nspin gems\nframes 1\ndump wheel\nwait 4.1\ndump wheel\n");
    EXPECT_EQ(error, "");
    std::istringstream lines(out);
    std::string turning, resting;
    std::getline(lines, turning);
    std::getline(lines, resting);
    EXPECT_EQ(turning.rfind("wheel started=true ", 0), 0u) << turning;
    EXPECT_NE(turning.find(" angles=60,120,180,240,300,360 "), std::string::npos) << turning;
    EXPECT_NE(turning.find(" available=\"(3/3)\" adButton=1 comeBack=hidden adReady=false reward=-"),
              std::string::npos)
        << turning;
    EXPECT_EQ(resting.rfind("wheel started=false ", 0), 0u) << resting;
    EXPECT_NE(resting.find(" time=4 "), std::string::npos) << resting;
    EXPECT_EQ(resting.find("reward=-"), std::string::npos) << resting;

    Run("back\nad loaded spinPlacement\nspin ad\nad complete spinPlacement\ndump wheel\n");
    EXPECT_EQ(error, "");
    // The gem spin left (3/3) available, so this one is the ad spin.
    EXPECT_EQ(h->Dm().GetTodaySpins(), 1);
}

TEST_F(RewardScriptTest, DumpAndClaimTasks) {
    EXPECT_EQ(Run("claim task 10\n"), "");
    EXPECT_EQ(error, "line 1: claim task: expects N, a task row 1..9");

    const int32_t gems = h->Dm().GetGems();
    const std::string out = Run("goto tasks\nframes 1\nclaim task 3\nframes 1\ndump tasks\n");
    EXPECT_EQ(error, "");
    EXPECT_EQ(h->Dm().GetGems(), gems + 2);
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    // One summary line plus 11 rows: 9 tasks and 2 headings. Hence task 3 sits at index 5.
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[0], "tasks rows=11 alert=hidden");
    EXPECT_EQ(all[1], "heading \"DAILY TASKS\"");
    EXPECT_EQ(all[2], "task 1 text=\"Merge 30 times\" progress=\"0/30\" fill=0 reward=5 claimable=no kind=MergeDaily tier=0");
    EXPECT_EQ(all[4], "heading \"ACHIEVEMENTS\"");
    EXPECT_EQ(all[5], "task 3 text=\"Get 10 Lv.4 phones\" progress=\"0/10\" fill=0 reward=2 claimable=no kind=Achievement tier=3");

    // A row that cannot be claimed ignores the press.
    Run("claim task 1\n");
    EXPECT_EQ(error, "");
    EXPECT_EQ(h->Dm().GetGems(), gems + 2);
}

}  // namespace
}  // namespace qb::test
