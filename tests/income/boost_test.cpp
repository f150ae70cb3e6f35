/*
 * Drives the x2 boost through the scene: the main screen's button opens the panel, and from there
 * gems or a rewarded ad add 180 seconds, up to 1800. Tests write the starting state straight into
 * the record, click by element name, then read balances, texts and recorded messages. The ad path
 * has an order: the panel asks for its placement, the service reports it loaded, a click shows it,
 * and a completion report grants the time. The scripted ad service sends nothing by itself here,
 * so each test makes the reports.
 */
#include <algorithm>

#include "income_fixture.h"
#include "state/game_context.h"
#include "income/double_reward_panel.h"
#include "screens/screen_manager.h"

namespace qb::test {
namespace {

class BoostTest : public IncomeTest {
protected:
    // A failed ASSERT leaves only this helper, not the calling test, so the test's later lines
    // still run against a panel that may not be open.
    void Open() {
        ASSERT_TRUE(h.Click("BoostButton"));
        ASSERT_TRUE(h.Shown("DoubleRewardPanel"));
        h.scene->Step(0.0f);  // start-up step and a first refresh; no time passes
    }
    DoubleRewardPanel& Panel() { return *h.scene->FindComponent<DoubleRewardPanel>(); }
    float Fill() { return h.Find("DoubleRewardBarFill")->image->fillAmount; }
    ScriptedAdService& ads() { return h.ports.ads; }
};

TEST_F(BoostTest, BoostButtonOpensTheScreenWhichAsksForItsPlacementOnce) {
    EXPECT_FALSE(h.Shown("DoubleRewardPanel"));
    Open();
    EXPECT_EQ(G().screenManager->currentScreen, "doublereward");
    EXPECT_EQ(std::count(ads().loads.begin(), ads().loads.end(), "doubleReward"), 1);
    ASSERT_TRUE(h.Click("DoubleRewardCloseButton"));
    EXPECT_FALSE(h.Shown("DoubleRewardPanel"));
    EXPECT_EQ(G().screenManager->currentScreen, "main");
    Open();
    // Still one request in total: opening the screen again does not ask for the placement a second
    // time.
    EXPECT_EQ(std::count(ads().loads.begin(), ads().loads.end(), "doubleReward"), 1);
    h.Back();
    h.Step(1.0f / 60.0f);
    EXPECT_FALSE(h.Shown("DoubleRewardPanel"));
}

// Five gems buy 180 seconds and the sum is cut at 1800: 1700 + 180 = 1880 becomes 1800. Four gems
// are too few, so neither gems nor time change.
TEST_F(BoostTest, GemButtonBuysThreeMinutesForFiveGemsUpToTheCap) {
    struct Case {
        int gems;
        float before;
        int gemsAfter;
        float after;
        bool refused;
    } cases[] = {
        {4, 0.0f, 4, 0.0f, true},
        {5, 0.0f, 0, 180.0f, false},
        {10, 1700.0f, 5, 1800.0f, false},
        {10, 1800.0f, 5, 1800.0f, false},  // full price, nothing added
    };
    Open();
    for (const Case& c : cases) {
        Record().gems = c.gems;
        Record().doubleRewardDuration = c.before;
        // The recorder keeps messages across clicks, so without this the refusal of the first row
        // would fail the rows after it.
        info.messages.clear();
        ASSERT_TRUE(h.Click("DoubleRewardGemsButton"));
        EXPECT_EQ(Dm().GetGems(), c.gemsAfter) << c.gems << " " << c.before;
        EXPECT_EQ(Dm().GetDoubleDuration(), c.after) << c.gems << " " << c.before;
        EXPECT_EQ(info.messages, c.refused ? std::vector<std::string>{"Not enough gems"}
                                           : std::vector<std::string>{});
    }
}

TEST_F(BoostTest, ScreenShowsTheTimeLeftAndABarOutOfTheCap) {
    Open();
    Record().gems = 5;
    h.Click("DoubleRewardGemsButton");
    // A zero-length step refreshes the panel without using up boost time, so exactly 180 seconds
    // are left: "03:00", and 180 / 1800 = 0.1 of the bar.
    h.scene->Step(0.0f);
    EXPECT_EQ(h.TextOf("DoubleRewardTimeText"), "03:00");
    EXPECT_FLOAT_EQ(Fill(), 0.1f);
    // The gem read-out shows the spent gems at once.
    EXPECT_EQ(h.TextOf("GemsText"), "0");
    Record().doubleRewardDuration = 1800.0f;
    h.scene->Step(0.0f);
    EXPECT_EQ(Fill(), 1.0f);
    EXPECT_EQ(h.TextOf("DoubleRewardTimeText"), "30:00");
}

TEST_F(BoostTest, MainButtonShowsTheRocketOrTheTimeLeft) {
    h.Step(1.0f / 60.0f);
    EXPECT_TRUE(h.Shown("BoostRocketImage"));
    EXPECT_FALSE(h.Shown("BoostTimeText"));
    // One second less the 0.5 step leaves 0.5, which still counts as active though its whole
    // seconds read zero. The 0.6 step then takes more than is left and the rocket returns.
    Dm().AddDoubleDuration(1.0f);
    h.Step(0.5f);
    EXPECT_FALSE(h.Shown("BoostRocketImage"));
    EXPECT_TRUE(h.Shown("BoostTimeText"));
    EXPECT_EQ(h.TextOf("BoostTimeText"), "00:00");  // half a second left
    h.Step(0.6f);  // runs out
    EXPECT_TRUE(h.Shown("BoostRocketImage"));
    EXPECT_FALSE(h.Shown("BoostTimeText"));
}

TEST_F(BoostTest, AdThatIsNotLoadedYetIsRefused) {
    Open();
    ASSERT_TRUE(h.Click("DoubleRewardAdButton"));
    EXPECT_EQ(info.messages, std::vector<std::string>{"Failed to load the ad"});
    EXPECT_TRUE(ads().shows.empty());
    EXPECT_EQ(Dm().GetDoubleDuration(), 0.0f);
}

TEST_F(BoostTest, CompletedAdAddsThreeMinutesUnderTheCapAndCountsTheAd) {
    Open();
    ads().ReportLoaded("doubleReward");
    int adsToday = Dm().GetTodayAdsWatched();
    Record().doubleRewardDuration = 1700.0f;
    ASSERT_TRUE(h.Click("DoubleRewardAdButton"));
    EXPECT_EQ(ads().shows, std::vector<std::string>{"doubleReward"});
    ads().ReportShown("doubleReward", AdShowCompletion::Completed);
    EXPECT_EQ(Dm().GetDoubleDuration(), 1800.0f);
    EXPECT_EQ(Dm().GetTodayAdsWatched(), adsToday + 1);
    // The recorder reads the day's count at the moment of the refresh, so adsToday + 1 proves that
    // the ad was counted before the badge was told.
    EXPECT_EQ(tasks.adsSeen, std::vector<int>{adsToday + 1});
    // A repeated report is not a second ad.
    ads().ReportShown("doubleReward", AdShowCompletion::Completed);
    EXPECT_EQ(Dm().GetTodayAdsWatched(), adsToday + 1);
}

TEST_F(BoostTest, SkippedAndFailedAdsGrantNothing) {
    Open();
    ads().ReportLoaded("doubleReward");
    int adsToday = Dm().GetTodayAdsWatched();
    h.Click("DoubleRewardAdButton");
    ads().ReportShown("doubleReward", AdShowCompletion::Skipped);
    // Closed early: the player is told that it gave nothing; a repeated
    // report for the same ad says nothing more.
    EXPECT_EQ(info.messages, std::vector<std::string>{"The ad was closed early: no reward"});
    ads().ReportShown("doubleReward", AdShowCompletion::Skipped);
    EXPECT_EQ(info.messages.size(), 1u);
    // No new loaded report is made before this click: a skipped ad leaves the panel ready to show
    // again.
    h.Click("DoubleRewardAdButton");
    ads().ReportShowFailed("doubleReward");
    EXPECT_EQ(info.messages,
              (std::vector<std::string>{"The ad was closed early: no reward", "Failed to load the ad"}));
    EXPECT_TRUE(h.ports.log.Contains("The ad did not finish due to an error."));
    EXPECT_EQ(Dm().GetDoubleDuration(), 0.0f);
    EXPECT_EQ(Dm().GetTodayAdsWatched(), adsToday);
    EXPECT_TRUE(tasks.adsSeen.empty());
    EXPECT_TRUE(Panel().ad.isAdReady);
}

}  // namespace
}  // namespace qb::test
