/*
 * Drives the booted game with short text scripts and checks what they print, what they leave on
 * screen and how they fail. Each test boots its own harness and hands it to RunScript, which
 * returns the verdict, the dump text and the error together. The harness outlives a run, so a
 * later script in the same test continues from the screens an earlier one left.
 */
#include <sstream>

#include "app/play/script.h"
#include "state/game_context.h"
#include "rules/constants.h"
#include "screens_fixture.h"

namespace qb::test {
namespace {

struct ScriptRun {
    bool ok;
    std::string out;
    std::string error;
};

// A new runner and new streams serve each call, so output and error text never mix between runs.
ScriptRun RunScript(Harness& h, const std::string& script) {
    ScriptRunner runner;
    std::ostringstream out;
    ScriptContext ctx{*h.driver, out};
    std::istringstream in(script);
    std::string error;
    bool ok = runner.Run(in, ctx, error);
    return {ok, out.str(), error};
}

TEST(ScreenScript, GotoAndDumpScreen) {
    Harness h(AtHighestTier(4));
    ScriptRun r = RunScript(h,
                      "dump screen\n"
                      "goto shop\n"
                      "goto settings\n"
                      "dump screen\n"
                      "goto spin\n"
                      "dump screen\n"
                      "goto main\n"
                      "dump screen\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Levels count from one and tiers from zero: Lv.6 is tier 5, one above the 4 set here. The
    // refused spin therefore becomes the current screen while the shown panels stay shop and
    // settings.
    EXPECT_EQ(r.out,
              "screen current=main previous=main shown=-\n"
              "screen current=settings previous=shop shown=shop,settings\n"
              "screen current=spin previous=settings shown=shop,settings\n"
              "screen current=main previous=spin shown=-\n");
    EXPECT_EQ(h.TextOf("InfoText"), "Get Lv.6 Phone to unlock");
}

TEST(ScreenScript, DumpShopListsEveryRow) {
    Harness h(AtHighestTier(3));
    ScriptRun before = RunScript(h, "dump shop\n");
    ASSERT_TRUE(before.ok) << before.error;
    EXPECT_EQ(before.out, "shop rows=0\n");  // built when the shop is first shown

    ScriptRun r = RunScript(h, "click ShopButton\nframes 1\ndump shop\n");
    ASSERT_TRUE(r.ok) << r.error;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    // One header line plus 30 rows, so row n is at all[n + 1].
    ASSERT_EQ(all.size(), 31u);
    EXPECT_EQ(all[0], "shop rows=30");
    EXPECT_EQ(all[1].rfind("row 0 name=\"Brick Phone\" price=\"", 0), 0u) << all[1];
    EXPECT_NE(all[1].find("gems=\"\" buy=coins lock=hidden picture=normal"), std::string::npos);
    EXPECT_NE(all[2].find(" gems=\"" + std::to_string(Constants::BASE_GEM_PRICES[1]) +
                          "\" buy=gems lock=hidden picture=normal"),
              std::string::npos)
        << all[2];
    // With highest tier 3, row 1 sells for gems, rows 2 and 3 are locked but named, and names are
    // hidden from row 4 on.
    EXPECT_NE(all[3].find("buy=coins lock=shown picture=normal"), std::string::npos) << all[3];
    EXPECT_EQ(all[5].rfind("row 4 name=\"???\"", 0), 0u) << all[5];
    EXPECT_NE(all[5].find("lock=shown picture=locked"), std::string::npos) << all[5];
}

TEST(ScreenScript, AdReportsReachTheFeatureThatAsked) {
    Harness h;
    // The boost screen asks for its placement when it is first shown.
    ScriptRun r = RunScript(h, "goto doublereward\nframes 1\nad loaded doubleReward\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(h.ports.ads.loads.empty());

    // Each report gets its own run, so each must fail by itself and name the unknown placement.
    for (const char* word : {"loaded", "complete", "skip", "fail"}) {
        ScriptRun bad = RunScript(h, std::string("ad ") + word + " nobodyAsked\n");
        EXPECT_FALSE(bad.ok) << word;
        EXPECT_NE(bad.error.find("nobodyAsked"), std::string::npos) << bad.error;
    }
}

TEST(ScreenScript, BadLinesAreReported) {
    Harness h;
    for (const char* line : {"goto", "goto shop settings", "dump screen now", "dump shop 1",
                             "ad loaded", "ad complete a b"}) {
        ScriptRun r = RunScript(h, std::string(line) + "\n");
        EXPECT_FALSE(r.ok) << line;
        EXPECT_EQ(r.error.rfind("line 1: ", 0), 0u) << r.error;
    }
    // "goto shop settings" must be refused whole, without first opening the shop.
    EXPECT_EQ(h.G().screenManager->currentScreen, "main");
}

}  // namespace
}  // namespace qb::test
