// The seven-day reward: tiles, collecting once a day, the doubled collection
// by ad and the badge, played on the real scene.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/element.h"
#include "rewards/daily_rewards.h"
#include "rewards_fixture.h"
#include "screens/screen_manager.h"

namespace qb::test {
namespace {

// The level at which the daily reward is open.
constexpr int DAILY_TIER = 6;

// Counts how often the game asks for a new tasks alert. The game holds only a pointer to it, and a
// test declares it after its Harness, so it is destroyed first; the tests set the link back to
// null before that.
struct TasksCounter : ITasksManager {
    int refreshes = 0;
    void RefreshAlert() override { ++refreshes; }
};

// R collected, C collectable, N plain; one letter per tile in day order.
std::string Tiles(Harness& h) {
    std::string out;
    // Reads the items straight from the panel component, so it also works while the panel is
    // hidden behind the reward screen. The string follows the order of rewardItems.
    for (const DailyRewardItem* item : h.scene->FindComponent<DailyRewardsPanel>()->rewardItems) {
        switch (item->CurrentState()) {
            case DailyRewardItem::State::Redeemed: out += 'R'; break;
            case DailyRewardItem::State::Redeemable: out += 'C'; break;
            case DailyRewardItem::State::Normal: out += 'N'; break;
        }
    }
    return out;
}

// The button counts as usable only if it takes input and is drawn at full opacity. Whether an ad
// is loaded plays no part: a usable button without an ad answers with a message.
bool DoubleUsable(Harness& h) {
    const Element* button = h.Find("DailyRewardDoubleButton");
    return button->acceptsInput && button->opacity == 1.0f;
}

// Opens the daily screen over whatever the start-up showed.
void OpenDaily(Harness& h) {
    h.Frames(1);
    h.G().screenManager->GoToScreen("main");
    h.G().screenManager->GoToScreen("dailyreward");
    h.Frames(1);
    // A failed ASSERT leaves only this helper, so the calling test would carry on with the panel
    // closed.
    ASSERT_TRUE(h.Shown("DailyRewardPanel"));
}

// Builds a save with a given streak and last collection; no date means never collected. The streak
// is the number of tiles already collected in this round, so a streak of 2 makes tile three the
// next one.
HarnessOptions Daily(DateTime start, int streak, std::optional<std::string> last) {
    return GameAt(DAILY_TIER, start, [&](Data& d) {
        d.dailyRewardStreak = streak;
        d.lastDailyRewardRedeemed = last;
        // The daily bonus already had today, so only the daily reward pays.
        d.lastPremiumRedeemed = start.ToStamp();
    });
}

TEST(DailyRewards, FirstStartOnTheFirstCountsAsCollected) {
    Harness h(GameAt(DAILY_TIER, Day(2026, 3, 1)));
    OpenDaily(h);
    // All seven tiles read as collected although the streak is 0. On the 1st a game without an
    // earlier collection counts as done for the day, and a streak of 0 on such a day is drawn as a
    // full round.
    EXPECT_EQ(Tiles(h), "RRRRRRR");
    EXPECT_FALSE(DoubleUsable(h));
    EXPECT_FALSE(h.Shown("DailyRewardMarker"));
    EXPECT_EQ(h.Dm().GetGems(), 20);  // and no daily bonus either
    EXPECT_FALSE(h.Click("DailyRewardDay1"));
    EXPECT_EQ(h.Dm().data.dailyRewardStreak, 0);
}

TEST(DailyRewards, OnAnotherDayTileOneIsCollectableAndPaysFive) {
    Harness h(Daily(Day(2026, 3, 5), 0, std::nullopt));
    h.Frames(1);
    EXPECT_TRUE(h.Shown("DailyRewardMarker"));
    EXPECT_EQ(h.Find("DailyRewardMarker")->opacity, 1.0f);  // unlocked at this level
    OpenDaily(h);
    EXPECT_EQ(Tiles(h), "CNNNNNN");
    EXPECT_TRUE(DoubleUsable(h));
    EXPECT_FALSE(h.Click("DailyRewardDay2"));  // only the collectable tile works

    ASSERT_TRUE(h.Click("DailyRewardDay1"));
    // The save starts with 20 gems and tile one pays 5.
    EXPECT_EQ(h.Dm().GetGems(), 25);
    EXPECT_TRUE(h.Shown("RewardScreenPanel"));
    EXPECT_FALSE(h.Shown("DailyRewardPanel"));
    EXPECT_EQ(h.TextOf("RewardScreenAmountText"), "5");
    EXPECT_EQ(h.Dm().data.dailyRewardStreak, 1);
    // The stored stamp is the game clock's time at the moment of the click, not the start of the
    // day.
    EXPECT_EQ(*h.Dm().data.lastDailyRewardRedeemed, h.ports.clock.Now().ToStamp());
    EXPECT_EQ(Tiles(h), "RNNNNNN");
    EXPECT_TRUE(h.Find("DailyRewardDay1Collected")->ActiveSelf());  // the panel itself is behind the reward screen
    EXPECT_FALSE(h.Find("DailyRewardDay2Collected")->ActiveSelf());
    EXPECT_FALSE(DoubleUsable(h));
    EXPECT_FALSE(h.Shown("DailyRewardMarker"));  // the badge clears

    // A second collection the same day is not possible.
    OpenDaily(h);
    // After the collection neither the same tile, the next tile nor the double button accepts a
    // click, so the balance stays at 25.
    EXPECT_FALSE(h.Click("DailyRewardDay1"));
    EXPECT_FALSE(h.Click("DailyRewardDay2"));
    EXPECT_FALSE(h.Click("DailyRewardDoubleButton"));
    EXPECT_EQ(h.Dm().GetGems(), 25);
}

TEST(DailyRewards, DaySevenPaysTwentyOrFortyDoubledAndTheStreakWraps) {
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled ? "doubled" : "plain");
        // Six tiles are done and the last collection was the day before, which leaves tile seven
        // as the only one to collect.
        Harness h(Daily(Day(2026, 3, 9), 6, "08/03/2026 10:00:00"));
        TasksCounter tasks;
        h.G().links.tasksManager = &tasks;
        OpenDaily(h);
        EXPECT_EQ(Tiles(h), "RRRRRRC");
        if (doubled) {
            // The order matters: an ad must be reported as loaded before the click can show it,
            // and the gems are paid only when its completion is reported.
            ASSERT_TRUE(h.ports.ads.ReportLoaded("dailyRewardDouble"));
            ASSERT_TRUE(h.Click("DailyRewardDoubleButton"));
            ASSERT_EQ(h.ports.ads.shows, std::vector<std::string>{"dailyRewardDouble"});
            h.ports.ads.ReportShown("dailyRewardDouble", AdShowCompletion::Completed);
        } else {
            ASSERT_TRUE(h.Click("DailyRewardDay7"));
        }
        EXPECT_EQ(h.Dm().GetGems(), 20 + (doubled ? 40 : 20));
        EXPECT_EQ(h.TextOf("RewardScreenAmountText"), doubled ? "40" : "20");
        // The seventh collection takes the streak from 6 back to 0 instead of 7, and since today
        // is now collected the tiles show a full round.
        EXPECT_EQ(h.Dm().data.dailyRewardStreak, 0);
        EXPECT_EQ(Tiles(h), "RRRRRRR");
        EXPECT_EQ(h.Dm().GetTodayAdsWatched(), doubled ? 1 : 0);
        // Only the way through an ad raises the number of ads watched and refreshes the tasks
        // alert; a plain collection does neither.
        EXPECT_EQ(tasks.refreshes, doubled ? 1 : 0);
        h.G().links.tasksManager = nullptr;

        // The next day tile 1 is collectable again.
        h.Quit();
        HarnessOptions next;
        next.start = Day(2026, 3, 10);
        // The save text is read after Quit and given to a second Harness that starts a day later,
        // so this also checks that the wrapped streak survives a restart.
        next.saveText = h.ports.prefs.GetString("save");
        Harness tomorrow(next);
        OpenDaily(tomorrow);
        EXPECT_EQ(Tiles(tomorrow), "CNNNNNN");
    }
}

TEST(DailyRewards, TheDayOfTheMonthAloneDecides) {
    struct Case {
        const char* name;
        int streak;
        const char* last;
        DateTime start;
        const char* tiles;
    };
    // Only the number of the day is compared. 5 March and 5 April are both day 5, so nothing can
    // be collected, while 6 April differs and opens tile four. Missed days do not reset the
    // streak: after 19 days it is still 2 and tile three is next.
    const Case cases[] = {
        {"same day a month later", 3, "05/03/2026 09:00:00", Day(2026, 4, 5), "RRRNNNN"},
        {"the day after that", 3, "05/03/2026 09:00:00", Day(2026, 4, 6), "RRRCNNN"},
        {"several days missed", 2, "01/03/2026 09:00:00", Day(2026, 3, 20), "RRCNNNN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(Daily(c.start, c.streak, c.last));
        OpenDaily(h);
        EXPECT_EQ(Tiles(h), c.tiles);
        // The badge is shown exactly when one of the tiles can be collected.
        EXPECT_EQ(h.Shown("DailyRewardMarker"), std::string(c.tiles).find('C') != std::string::npos);
    }
}

TEST(DailyRewards, DoubleByAdOnlyForThisPlacementShownToTheEnd) {
    Harness h(Daily(Day(2026, 3, 12), 2, "11/03/2026 10:00:00"));
    TasksCounter tasks;
    h.G().links.tasksManager = &tasks;
    OpenDaily(h);
    // The click itself succeeds because the button is usable without an ad; the player gets a
    // message and no show is requested.
    ASSERT_TRUE(h.Click("DailyRewardDoubleButton"));  // nothing loaded yet
    EXPECT_EQ(h.TextOf("InfoText"), "Failed to load the ad");
    EXPECT_TRUE(h.ports.ads.shows.empty());

    ASSERT_TRUE(h.ports.ads.ReportLoaded("dailyRewardDouble"));
    ASSERT_TRUE(h.Click("DailyRewardDoubleButton"));
    // Another feature's completion, a skipped ad and a failure pay nothing.
    h.ports.ads.ReportShown("presentReward", AdShowCompletion::Completed);
    // A skipped ad leaves the day uncollected, so the button can be clicked again. The test
    // reports just one load, and the later attempts go through without another.
    h.ports.ads.ReportShown("dailyRewardDouble", AdShowCompletion::Skipped);
    EXPECT_EQ(h.Dm().GetGems(), 20);
    ASSERT_TRUE(h.Click("DailyRewardDoubleButton"));
    h.ports.ads.ReportShowFailed("dailyRewardDouble");
    EXPECT_EQ(h.Dm().GetGems(), 20);
    // After the failed attempts nothing has moved: streak, ads watched and alert are as at the
    // start, and the button is still usable.
    EXPECT_EQ(h.Dm().data.dailyRewardStreak, 2);
    EXPECT_EQ(h.Dm().GetTodayAdsWatched(), 0);
    EXPECT_EQ(tasks.refreshes, 0);
    EXPECT_TRUE(DoubleUsable(h));

    ASSERT_TRUE(h.Click("DailyRewardDoubleButton"));
    h.ports.ads.ReportShown("dailyRewardDouble", AdShowCompletion::Completed);
    // Tile three pays 10, doubled 20, on top of the 20 gems in the save.
    EXPECT_EQ(h.Dm().GetGems(), 40);
    EXPECT_EQ(h.TextOf("RewardScreenAmountText"), "20");
    EXPECT_EQ(h.Dm().data.dailyRewardStreak, 3);
    EXPECT_EQ(h.Dm().GetTodayAdsWatched(), 1);
    EXPECT_EQ(tasks.refreshes, 1);
    EXPECT_FALSE(h.Shown("DailyRewardMarker"));
    h.G().links.tasksManager = nullptr;
}

TEST(DailyRewards, LockedBelowLevelSeven) {
    // One tier below the opening one. The test calls the screen manager itself because OpenDaily
    // asserts that the panel appears, which must not happen here.
    Harness h(GameAt(DAILY_TIER - 1, Day(2026, 3, 5)));
    h.Frames(1);
    h.G().screenManager->GoToScreen("main");
    h.G().screenManager->GoToScreen("dailyreward");
    EXPECT_FALSE(h.Shown("DailyRewardPanel"));
    EXPECT_EQ(h.Find("DailyRewardMarker")->opacity, 0.0f);  // the badge does not show through the lock
}

TEST(DailyScript, ClaimPlainAndDoubleAndDump) {
    Harness h(Daily(Day(2026, 3, 12), 2, "11/03/2026 10:00:00"));
    // The script never opens the panel, so the first dump still shows all tiles as locked despite
    // the streak of 2. The claim brings them up to date. The second claim changes nothing and does
    // not make the script fail.
    ScriptRun r = RunScript(h,
                            "dump daily\n"
                            "claim daily\n"
                            "dump daily\n"
                            "claim daily\n"  // already collected: nothing more
                            "dump state\n");
    ASSERT_TRUE(r.ok) << r.error;
    std::istringstream lines(r.out);
    std::string before, after;
    std::getline(lines, before);
    std::getline(lines, after);
    EXPECT_EQ(before,
              "daily streak=2 collected=no tiles=locked,locked,locked,locked,locked,locked,locked "
              "double=usable badge=shown panel=closed");
    EXPECT_EQ(after,
              "daily streak=3 collected=yes tiles=collected,collected,collected,locked,locked,locked,locked "
              "double=dimmed badge=hidden panel=closed");
    // One payment of 10 for tile three on top of 20; a second payment would give 40.
    EXPECT_EQ(h.Dm().GetGems(), 30);

    // The next day, doubled by the ad.
    Harness next(Daily(Day(2026, 3, 13), 3, "12/03/2026 10:00:00"));
    // The first doubled claim has no ad, so it is refused without output and without ending the
    // script. The second one only starts the ad, and the line that completes it brings the reward.
    ScriptRun d = RunScript(next,
                            "claim daily double\n"  // nothing loaded yet: refused
                            "ad loaded dailyRewardDouble\n"
                            "claim daily double\n"
                            "ad complete dailyRewardDouble\n"
                            "dump daily\n");
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.out,
              "daily streak=4 collected=yes tiles=collected,collected,collected,collected,locked,locked,locked "
              "double=dimmed badge=hidden panel=closed\n");
    // Tile four also pays 10, so the doubled claim adds 20 to the 20 gems of this separate save.
    EXPECT_EQ(next.Dm().GetGems(), 40);

    // A word the command does not know is an error that fails the script, unlike a claim that is
    // merely refused.
    EXPECT_FALSE(RunScript(next, "claim daily triple\n").ok);
    EXPECT_FALSE(RunScript(next, "dump daily now\n").ok);
}

}  // namespace
}  // namespace qb::test
