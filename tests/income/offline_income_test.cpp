/*
 * Covers pay for time away, from pause to the read-out catching up. A pause stamps the time and
 * saves the record; a resume measures the absence, adds the coins to the balance at once and,
 * above 60 seconds, opens a panel and marks the sum as pending. Collecting starts an easing that
 * lowers the pending amount, so the shown number rises to the real balance. A completed ad pays
 * three times the sum on top. The fixture tests share one booted scene per test, while the table
 * tests boot a new harness for each row.
 */
#include <algorithm>
#include <cmath>

#include "income_fixture.h"
#include "state/game_context.h"
#include "income/offline_earning_panel.h"
#include "rules/utils.h"
#include "record/serializer.h"

namespace qb::test {
namespace {

using OfflineIncomeTest = IncomeTest;

TEST_F(OfflineIncomeTest, FirstStartPaysNothingAndShowsNoPanel) {
    // The new record holds 10,000 coins and no earning object, so the start-up resume has nothing
    // to add.
    EXPECT_EQ(Dm().GetCoins(), 10000.0);
    EXPECT_FALSE(h.Shown("OfflineEarningPanel"));
    EXPECT_EQ(Earnings().pendingAmount, 0.0);
    EXPECT_TRUE(h.ports.log.Contains("Was away: 0 seconds"));
}

// One tier-0 object earns 22.5 coins per three-second step, doubled.
TEST(OfflineIncomeTable, AbsencePaysThreeSecondStepsUpToThreeHours) {
    // A step is paid while the time left is not below zero, which gives floor(away / 3) + 1 steps:
    // 10 seconds run as 10, 7, 4, 1, so 4 x 45 = 180. Beyond three hours the count stays at 3601.
    // A negative absence pays no step. The panel needs more than 60 seconds, so 60 and 61 pay the
    // same 21 steps but differ in what is shown.
    struct Case {
        double away;
        double paid;
        bool panel;
        const char* log;
    } cases[] = {
        {0.0, 45.0, false, "Was away: 0 seconds"},        // one step even at once
        {2.0, 45.0, false, "Was away: 2 seconds"},
        {10.0, 180.0, false, "Was away: 10 seconds"},     // 4 steps
        {60.0, 945.0, false, "Was away: 60 seconds"},     // 21 steps, still silent
        {61.0, 945.0, true, "Was away: 61 seconds"},
        {61.5, 945.0, true, "Was away: 61.5 seconds"},
        {3.0 * 3600.0, 3601 * 45.0, true, "Was away: 10800 seconds"},
        {5.0 * 3600.0, 3601 * 45.0, true, "Was away: 18000 seconds"},  // capped
        {-30.0, 0.0, false, "Was away: -30 seconds"},     // clock behind the stamp
    };
    for (const Case& c : cases) {
        // Each row needs the starting clock, a hidden panel and no pending coins, so nothing may
        // carry over from the row before.
        Harness fresh;
        fresh.Dm().data.tiersOwned->at(0) = 0;
        fresh.Pause();
        fresh.MoveClock(c.away);
        double before = fresh.Dm().GetCoins();
        fresh.Resume();
        auto* earnings = fresh.scene->FindComponent<EarningsManager>();
        EXPECT_EQ(fresh.Dm().GetCoins() - before, c.paid) << "away " << c.away;
        EXPECT_EQ(fresh.Shown("OfflineEarningPanel"), c.panel) << "away " << c.away;
        // Without a panel there is no collect click to start a count-up, so a short absence must
        // leave nothing pending.
        EXPECT_EQ(earnings->pendingAmount, c.panel ? c.paid : 0.0) << "away " << c.away;
        EXPECT_TRUE(fresh.ports.log.Contains(c.log)) << c.log;
    }
}

TEST_F(OfflineIncomeTest, PanelShowsTheAmountAndTheAdOfferAndHoldsTheReadOutBack) {
    Place(0, 0);
    // 61 seconds make 21 steps of 45 coins, and the ad offers three times that: 3 x 945 = 2,835.
    EXPECT_EQ(AwayFor(61.0), 945.0);
    ASSERT_TRUE(h.Shown("OfflineEarningPanel"));
    EXPECT_EQ(h.TextOf("OfflineAmountText"), "+945");
    EXPECT_EQ(h.TextOf("OfflineAdAmountText"), "+2,835");
    h.Step(0.0f);
    // The read-out still shows the balance from before the absence.
    EXPECT_EQ(h.TextOf("CoinsText"), Utils::FormatedNumber(10000.0));
}

TEST_F(OfflineIncomeTest, PauseStampsTheTimeAndWritesTheRecord) {
    Place(3, 2);
    int flushes = h.ports.prefs.flushCount;
    h.Pause();
    EXPECT_EQ(Record().lastOnline, h.ports.clock.Now().ToStamp());
    EXPECT_GT(h.ports.prefs.flushCount, flushes);
    std::string error;
    // The record is loaded back from the preferences rather than read from memory, which proves
    // that the stamp was set before the save was written.
    auto stored = Serializer::Load(h.ports.prefs, DataManager::SAVE_KEY, &error);
    ASSERT_TRUE(stored.has_value()) << error;
    EXPECT_EQ(stored->tiersOwned->at(3), 2);
    EXPECT_EQ(stored->lastOnline, Record().lastOnline);
}

TEST(OfflineIncomeTable, BoostsEarnPerStepAsTheyStoodAndEndBelowZeroUntilTheNextFrame) {
    // Ten seconds make four steps, and a boost counts for a whole step if it is above zero when
    // the step begins. Five seconds run as 5, 2, -1: two boosted steps, then two plain ones, (45 +
    // 45 + 22.5 + 22.5) x 2 = 270. Both boosts together give 22.5 x 10 = 225 per step. Thirty
    // seconds cover all four steps and leave 30 - 12 = 18.
    struct Case {
        float x2, x5;
        double paid;
        float x2After, x5After;
    } cases[] = {
        {5.0f, 0.0f, (45.0 + 45.0 + 22.5 + 22.5) * 2.0, -1.0f, 0.0f},
        {0.0f, 5.0f, (112.5 + 112.5 + 22.5 + 22.5) * 2.0, 0.0f, -1.0f},
        {5.0f, 5.0f, (225.0 + 225.0 + 22.5 + 22.5) * 2.0, -1.0f, -1.0f},
        {30.0f, 0.0f, 4 * 45.0 * 2.0, 18.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Harness fresh;
        Data& data = fresh.Dm().data;
        data.tiersOwned->at(0) = 0;
        data.doubleRewardDuration = c.x2;
        data.quintupleRewardDuration = c.x5;
        fresh.Pause();
        fresh.MoveClock(10.0);
        double before = fresh.Dm().GetCoins();
        fresh.Resume();
        EXPECT_EQ(fresh.Dm().GetCoins() - before, c.paid) << c.x2 << " " << c.x5;
        EXPECT_EQ(data.doubleRewardDuration, c.x2After);
        EXPECT_EQ(data.quintupleRewardDuration, c.x5After);
        // The absence may leave a duration below zero, and the first live frame brings it back to
        // zero. Anything reading durations between the resume and that frame has to accept
        // negative values.
        fresh.Step(1.0f / 60.0f);
        EXPECT_GE(fresh.Dm().GetDoubleDuration(), 0.0f);
        EXPECT_GE(fresh.Dm().GetQuintupleDuration(), 0.0f);
        if (c.x2After < 0.0f) {
            EXPECT_EQ(fresh.Dm().GetDoubleDuration(), 0.0f);
            EXPECT_FALSE(fresh.Shown("BoostTimeText"));
            EXPECT_TRUE(fresh.Shown("BoostRocketImage"));
        }
    }
}

TEST_F(OfflineIncomeTest, ASecondResumeWithoutAPauseDoesNotPayTheSameAbsenceAgain) {
    Place(0, 0);
    EXPECT_EQ(AwayFor(10.0), 180.0);
    // The clock moves on but no pause stamps a new start, so this resume has no absence of its own
    // to pay.
    h.MoveClock(10.0);
    double before = Dm().GetCoins();
    h.Resume();
    EXPECT_EQ(Dm().GetCoins(), before);
    // The next real absence is paid as usual.
    EXPECT_EQ(AwayFor(10.0), 180.0);
}

// The resume the engine reports after a cold start pays what the board earned
// since the game was closed, the same as a resume after a pause.
TEST(OfflineIncomeColdStart, TheStartUpResumePaysTheTimeSinceTheGameWasClosed) {
    std::string save;
    DateTime closedAt;
    {
        // The inner scope destroys the first game before the second one boots; only the save text
        // and the closing time pass between them.
        Harness first;
        first.Dm().data.tiersOwned->at(0) = 0;
        first.Quit();
        save = first.ports.prefs.GetString(DataManager::SAVE_KEY);
        closedAt = first.ports.clock.Now();
    }
    HarnessOptions later;
    later.saveText = save;
    // The second game starts 61 seconds after the first closed, so booting it is enough to pay 21
    // steps, with no pause or resume called by the test.
    later.start = closedAt.AddSeconds(61.0);
    Harness second(later);
    EXPECT_EQ(second.Dm().GetCoins(), 10000.0 + 945.0);
    EXPECT_TRUE(second.Shown("OfflineEarningPanel"));
    EXPECT_EQ(second.TextOf("OfflineAmountText"), "+945");
    EXPECT_EQ(second.scene->FindComponent<EarningsManager>()->pendingAmount, 945.0);
    EXPECT_TRUE(second.ports.log.Contains("Was away: 61 seconds"));
}

// The trusted clock hears of the session's end before the stamp and the save,
// and of its start before the absence is measured and paid.
TEST_F(OfflineIncomeTest, PauseAndResumeSignalTheSessionToTheClockFirst) {
    // Passes the time through from the harness clock and notes, at each session signal, a value
    // that the following work changes: the flush count before the save, the coins before the pay.
    struct SessionClock : TrustedClock {
        ManualClock* inner = nullptr;
        MemoryPrefs* prefs = nullptr;
        DataManager* data = nullptr;
        std::vector<std::string> events;
        DateTime Now() const override { return inner->Now(); }
        void EndSession() override {
            events.push_back("end, flushes " + std::to_string(prefs->flushCount));
        }
        void StartSession() override {
            events.push_back("start, coins " + Utils::FormatedNumber(data->GetCoins()));
        }
    } clock;
    clock.inner = &h.ports.clock;
    clock.prefs = &h.ports.prefs;
    clock.data = &Dm();
    // The scene now holds a pointer to a local object. AwayFor moves the harness clock, which this
    // one reads, so the absence is still 10 seconds.
    h.scene->GetPorts().clock = &clock;
    Place(0, 0);
    int flushes = h.ports.prefs.flushCount;
    std::string coins = Utils::FormatedNumber(Dm().GetCoins());
    EXPECT_EQ(AwayFor(10.0), 180.0);
    // An unchanged flush count at the end signal means nothing was saved yet; unchanged coins at
    // the start signal mean nothing was paid yet.
    EXPECT_EQ(clock.events, (std::vector<std::string>{"end, flushes " + std::to_string(flushes),
                                                      "start, coins " + coins}));
    EXPECT_GT(h.ports.prefs.flushCount, flushes);
    // The harness outlives this test body and the local clock does not, so the pointer must be put
    // back before the test returns.
    h.scene->GetPorts().clock = &h.ports.clock;
}

TEST_F(OfflineIncomeTest, ThreeHourEstimateUsesFourSecondStepsAndChangesNothing) {
    Place(0, 0);
    // 10,800 / 4 + 1 = 2701 steps, each worth 7.5 coins a second for four seconds, 30, then
    // doubled: 162,060.
    EXPECT_EQ(Earnings().GetAmountEarnedMax(), 2701 * 30.0 * 2.0);
    EXPECT_TRUE(h.ports.log.Contains("ExpectedToEarn: 162060"));

    Record().doubleRewardDuration = 5.0f;  // two four-second steps at x2
    Record().quintupleRewardDuration = 1.0f;  // one at x5 (x10 with the x2)
    double coins = Dm().GetCoins();
    // The first step earns x10, 300 instead of 30, and the second x2, 60 instead of 30. That adds
    // 270 and 30 to the plain sum before the final doubling.
    EXPECT_EQ(Earnings().GetAmountEarnedMax(), (2701 * 30.0 + 270.0 + 30.0) * 2.0);
    // Unlike the pay for a real absence, the estimate must leave both boost durations and the
    // balance as they were.
    EXPECT_EQ(Record().doubleRewardDuration, 5.0f);
    EXPECT_EQ(Record().quintupleRewardDuration, 1.0f);
    EXPECT_EQ(Dm().GetCoins(), coins);
}

TEST_F(OfflineIncomeTest, PendingCoinsEaseDownOverTheDurationAndTheFlagOutlivesIt) {
    // The easing lasts two seconds, with p as elapsed time / 2 and s = 3p² - 2p³ as the share
    // already counted. At p = 0.25 that is 0.1875 - 0.03125 = 0.15625, leaving 843.75 of 1000. The
    // lerping flag stays up until p = 2, four seconds after the start.
    EarningsManager& e = Earnings();
    e.SetPendingCoins(1000.0);
    e.LerpCoins();
    EXPECT_TRUE(e.coinsLerping);
    EXPECT_EQ(e.startAmount, 1000.0);
    h.Step(0.5f);  // p = 0.25: s = 0.15625
    EXPECT_EQ(e.pendingAmount, 843.75);
    h.Step(0.5f);  // p = 0.5
    EXPECT_EQ(e.pendingAmount, 500.0);
    h.Step(1.0f);  // p = 1: exactly nothing left
    EXPECT_EQ(e.pendingAmount, 0.0);
    EXPECT_TRUE(e.coinsLerping);
    // A reward added now joins the finished easing and is forced to 0.
    e.AddPendingCoins(300.0);
    h.Step(1.0f);  // p = 1.5, still below the duration
    EXPECT_EQ(e.pendingAmount, 0.0);
    EXPECT_TRUE(e.coinsLerping);
    h.Step(1.0f);  // p = 2: the easing ends
    EXPECT_FALSE(e.coinsLerping);
    // Pending set afterwards stays until the next LerpCoins.
    e.AddPendingCoins(300.0);
    h.Step(1.0f);
    EXPECT_EQ(e.pendingAmount, 300.0);
    e.ResetPendingAmount();
    EXPECT_EQ(e.pendingAmount, 0.0);
    EXPECT_EQ(e.startAmount, 0.0);
}

TEST_F(OfflineIncomeTest, EasingIsComputedInSinglePrecision) {
    EarningsManager& e = Earnings();
    // Floats of this size lie 8 apart, so the start amount is rounded to 123,456,792 before it is
    // scaled. An easing done in doubles would give another result and fail the exact comparison.
    e.SetPendingCoins(123456789.123);  // not a float
    e.LerpCoins();
    h.Step(0.5f);
    float start = 123456789.123f;
    float s = 3.0f * 0.25f * 0.25f - 2.0f * 0.25f * 0.25f * 0.25f;
    EXPECT_EQ(e.pendingAmount, static_cast<double>((1.0f - s) * start));
}

TEST_F(OfflineIncomeTest, CollectHidesThePanelAndCountsTheReadOutUp) {
    Place(0, 0);
    AwayFor(61.0);
    h.Step(0.0f);
    ASSERT_TRUE(h.Click("OfflineCollectButton"));
    EXPECT_FALSE(h.Shown("OfflineEarningPanel"));
    EXPECT_TRUE(Earnings().coinsLerping);
    h.Step(1.0f);
    // One second is p = 0.5, where s is exactly one half: 945 / 2 = 472.5 is still held back from
    // the shown number.
    EXPECT_EQ(Earnings().pendingAmount, 472.5);
    EXPECT_EQ(h.TextOf("CoinsText"), Utils::FormatedNumber(Dm().GetCoins() - 472.5));
    h.Step(1.0f);
    EXPECT_EQ(h.TextOf("CoinsText"), Utils::FormatedNumber(Dm().GetCoins()));
}

TEST_F(OfflineIncomeTest, EscapeDismissesThePanelLikeCollect) {
    Place(0, 0);
    AwayFor(120.0);
    h.Step(0.0f);
    h.Back();
    // The check for the closed panel comes after one frame that follows the back key.
    h.Step(1.0f / 60.0f);
    EXPECT_FALSE(h.Shown("OfflineEarningPanel"));
    EXPECT_TRUE(Earnings().coinsLerping);
}

TEST_F(OfflineIncomeTest, ShowingThePanelAgainClearsThePendingAmountFirst) {
    Place(0, 0);
    AwayFor(61.0);
    h.Click("OfflineCollectButton");
    // No step has run since the collect click, so 945 is still pending and this makes it 5,945.
    // The next panel must start again from its own 945 instead of adding to that.
    Earnings().AddPendingCoins(5000.0);  // some other reward still held back
    AwayFor(61.0);
    EXPECT_EQ(Earnings().pendingAmount, 945.0);
    EXPECT_EQ(Earnings().startAmount, 945.0);
}

// The panel's rewarded ad -------------------------------------------------------------

class OfflineAdTest : public IncomeTest {
protected:
    // The base set-up goes first so that the recorders are in place before the panel opens. Each
    // test then begins with the panel showing 945 coins, all of them pending.
    void SetUp() override {
        IncomeTest::SetUp();
        Place(0, 0);
        AwayFor(61.0);
        h.Step(0.0f);  // the panel's start-up step asks for its placement
    }
    ScriptedAdService& ads() { return h.ports.ads; }
};

TEST_F(OfflineAdTest, PanelAsksForItsPlacementOnceWhenFirstShown) {
    EXPECT_EQ(std::count(ads().loads.begin(), ads().loads.end(), "offlineEarningsMultiply"), 1);
    h.Click("OfflineCollectButton");
    AwayFor(61.0);
    h.Step(0.0f);
    // Showing the panel a second time makes no second request for the placement.
    EXPECT_EQ(std::count(ads().loads.begin(), ads().loads.end(), "offlineEarningsMultiply"), 1);
}

TEST_F(OfflineAdTest, AdThatIsNotLoadedYetShowsTheWaitMessageOnly) {
    ASSERT_TRUE(h.Click("OfflineAdButton"));
    EXPECT_EQ(info.messages, std::vector<std::string>{"Ad is not loading. Wait..."});
    EXPECT_TRUE(ads().shows.empty());
    EXPECT_TRUE(h.Shown("OfflineEarningPanel"));
}

TEST_F(OfflineAdTest, CompletedAdPaysThreeTimesOnTopThenCountsTheAdThenTheBadge) {
    double coins = Dm().GetCoins();
    int adsToday = Dm().GetTodayAdsWatched();
    // Loaded report, click, then shown report is the order that pays; the tests below leave out or
    // change one part of it.
    ASSERT_TRUE(ads().ReportLoaded("offlineEarningsMultiply"));
    ASSERT_TRUE(h.Click("OfflineAdButton"));
    EXPECT_EQ(ads().shows, std::vector<std::string>{"offlineEarningsMultiply"});
    ASSERT_TRUE(ads().ReportShown("offlineEarningsMultiply", AdShowCompletion::Completed));
    EXPECT_EQ(Dm().GetCoins() - coins, 2835.0);
    // The ad's coins are held back as well, so the read-out has 945 + 2,835 = 3,780 left to count
    // up.
    EXPECT_EQ(Earnings().pendingAmount, 945.0 + 2835.0);
    EXPECT_EQ(Dm().GetTodayAdsWatched(), adsToday + 1);
    // The badge refreshes after the ad was counted.
    EXPECT_EQ(tasks.adsSeen, std::vector<int>{adsToday + 1});
    EXPECT_TRUE(info.messages.empty());

    // A repeated report pays nothing more.
    ads().ReportShown("offlineEarningsMultiply", AdShowCompletion::Completed);
    EXPECT_EQ(Dm().GetCoins() - coins, 2835.0);
    EXPECT_EQ(Dm().GetTodayAdsWatched(), adsToday + 1);
}

TEST_F(OfflineAdTest, SkippedOrUnaskedAdsPayNothing) {
    double coins = Dm().GetCoins();
    int adsToday = Dm().GetTodayAdsWatched();
    ads().ReportLoaded("offlineEarningsMultiply");
    // A completion report without the player asking for the ad.
    ads().ReportShown("offlineEarningsMultiply", AdShowCompletion::Completed);
    // The earlier completion came before any click and had to be ignored. From here each click
    // asks for the ad once, and neither a skipped nor an unknown ending may pay or count it.
    h.Click("OfflineAdButton");
    ads().ReportShown("offlineEarningsMultiply", AdShowCompletion::Skipped);
    h.Click("OfflineAdButton");
    ads().ReportShown("offlineEarningsMultiply", AdShowCompletion::Unknown);
    EXPECT_EQ(Dm().GetCoins(), coins);
    EXPECT_EQ(Earnings().pendingAmount, 945.0);
    EXPECT_EQ(Dm().GetTodayAdsWatched(), adsToday);
    EXPECT_TRUE(tasks.adsSeen.empty());
    // Only the ad the player closed early says so; the others say nothing.
    EXPECT_EQ(info.messages, std::vector<std::string>{"The ad was closed early: no reward"});
    EXPECT_TRUE(h.Shown("OfflineEarningPanel"));
}

TEST_F(OfflineAdTest, FailureWhileShowingWarnsAndTellsThePlayer) {
    double coins = Dm().GetCoins();
    ads().ReportLoaded("offlineEarningsMultiply");
    h.Click("OfflineAdButton");
    ASSERT_TRUE(ads().ReportShowFailed("offlineEarningsMultiply"));
    EXPECT_EQ(info.messages, std::vector<std::string>{"Failed to load the ad"});
    bool warned = false;
    // The line has to be logged as a warning, so the text and the warning flag are checked on the
    // same entry.
    for (const auto& line : h.ports.log.lines) {
        warned |= line.warning && line.text == "The ad did not finish due to an error.";
    }
    EXPECT_TRUE(warned);
    EXPECT_EQ(Dm().GetCoins(), coins);
    // The flag stays: the player may try again.
    EXPECT_TRUE(h.scene->FindComponent<OfflineEarningPanel>()->ad.isAdReady);
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// The panel closed while its ad played: the tripled coins still reach the
// read-out through the count-up, rather than the read-out staying short.
TEST_F(OfflineAdTest, AdCompletedAfterThePanelClosedStillCountsTheReadOutUp) {
    ads().ReportLoaded("offlineEarningsMultiply");
    ASSERT_TRUE(h.Click("OfflineAdButton"));
    // The back key dismisses the panel as collecting does, so the easing of the first 945 coins is
    // already under way before the ad reports.
    h.Back();
    h.Frames(1);
    ASSERT_FALSE(h.Shown("OfflineEarningPanel"));
    // Longer than the two-second easing, so the completion arrives when the first 945 coins have
    // been counted up.
    h.Wait(3.0);
    ASSERT_TRUE(ads().ReportShown("offlineEarningsMultiply", AdShowCompletion::Completed));
    h.Wait(3.0);
    // Pending coins stay as they are while no easing runs, so zero here means that the late 2,835
    // were counted up too.
    EXPECT_EQ(Earnings().pendingAmount, 0.0);
    EXPECT_EQ(h.TextOf("CoinsText"), Utils::FormatedNumber(Dm().GetCoins()));
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// The offline sum is the same double as the income formula evaluated afresh
// at every 3-second step, whatever the boosts and the time away.
TEST_F(OfflineIncomeTest, AmountEarnedIsBitIdenticalToTheFormulaAtEveryStep) {
    // Twelve spots with tiers 3, 5, 7 up to 25, and specials on spots 1, 5 and 9, make a sum in
    // which a different order of additions could change the last bits.
    for (int spot = 0; spot < 12; ++spot) {
        (*Record().tiersOwned)[spot] = 3 + 2 * spot;
        (*Record().specialsOwned)[spot] = spot % 4 == 1;
    }
    // The rows include a boost that ends inside a step, an absence of zero that still pays one
    // step, a negative one that pays none and keeps its 900 seconds of boost, and one beyond the
    // three-hour cap.
    const struct {
        float x2, x5;
        double away;
    } cases[] = {{0, 0, 10800}, {600, 300, 10800}, {1800, 1800, 20000}, {4, 0, 7},
                 {0, 1, 0}, {2.5f, 7.25f, 61.5}, {900, 0, -5}, {0, 30, 3599.9}};
    for (const auto& c : cases) {
        // The formula reads the boosts from the record it is given, so the loop drains this copy
        // and leaves the live record's durations for the call under test.
        Data reference = Record();
        reference.doubleRewardDuration = c.x2;
        reference.quintupleRewardDuration = c.x5;
        double remaining = c.away > 10800.0 ? 10800.0 : c.away, sum = 0.0;
        while (remaining >= 0.0) {
            remaining -= 3.0;
            // The rate is taken before either duration is lowered, so a boost with 1 second left
            // still covers the whole step and ends at -2.
            const double perSecond = Utils::GetCoinsPerSecondWithMultiplier(reference);
            if (reference.doubleRewardDuration > 0.0f) reference.doubleRewardDuration -= 3.0f;
            sum += perSecond * 3.0;
            if (reference.quintupleRewardDuration > 0.0f) reference.quintupleRewardDuration -= 3.0f;
        }
        Record().doubleRewardDuration = c.x2;
        Record().quintupleRewardDuration = c.x5;
        // Compared exactly, not within a tolerance: the doubling is applied once to the finished
        // sum, and the call must also drain the live durations just as the loop drained the copy.
        EXPECT_EQ(Earnings().GetAmountEarned(c.away), sum * 2.0) << c.x2 << " " << c.x5 << " " << c.away;
        EXPECT_EQ(Record().doubleRewardDuration, reference.doubleRewardDuration);
        EXPECT_EQ(Record().quintupleRewardDuration, reference.quintupleRewardDuration);
    }
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

TEST(OfflinePanelTexts, SayHowLongThePlayerWasAwayAndWherePayStops) {
    // The text shows the two largest units and cuts the rest: 59m 59.9s reads 59m 59s, and 2 days,
    // 7 hours and a minute reads 2d 7h. It gives the real absence even when pay was capped. The
    // cap wording changes only above three hours, so 3h and 3h + 1s share the same away text but
    // differ in the line below.
    struct Case {
        double away;
        const char* awayText;
        bool capped;
    } cases[] = {
        {61.0, "You were away for 1m 1s", false},
        {59 * 60.0 + 59.9, "You were away for 59m 59s", false},
        {3 * 3600.0, "You were away for 3h 0m", false},  // exactly three hours is all paid
        {3 * 3600.0 + 1.0, "You were away for 3h 0m", true},
        {5 * 3600.0 + 25 * 60.0, "You were away for 5h 25m", true},
        {2 * 86400.0 + 7 * 3600.0 + 60.0, "You were away for 2d 7h", true},
    };
    for (const Case& c : cases) {
        Harness fresh;
        fresh.Dm().data.tiersOwned->at(0) = 0;
        fresh.Pause();
        fresh.MoveClock(c.away);
        fresh.Resume();
        // Each row is longer than 60 seconds, since a shorter absence opens no panel whose texts
        // could be read.
        ASSERT_TRUE(fresh.Shown("OfflineEarningPanel")) << c.away;
        EXPECT_EQ(fresh.TextOf("OfflineAwayText"), c.awayText) << c.away;
        EXPECT_EQ(fresh.TextOf("OfflineCapText"), c.capped ? "Paid for the first 3 hours: offline pay stops there"
                                                           : "Offline pay stops after 3 hours")
            << c.away;
        // The ad's amount is labelled as the extra it is.
        EXPECT_EQ(fresh.TextOf("OfflineAdLabel"), "Extra with an ad:");
        EXPECT_TRUE(fresh.Shown("OfflineAdAmountText"));
    }
}

}  // namespace
}  // namespace qb::test
