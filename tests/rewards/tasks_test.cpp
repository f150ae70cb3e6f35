// Daily tasks and achievements played through the real scene: the rows the
// list builds, what a claim pays and restarts, the reward row of an
// achievement, the come-back row, and the badge after merges, ads and claims.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/harness.h"
#include "engine/element.h"
#include "engine/list_widgets.h"
#include "rewards/tasks.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"
#include "record/serializer.h"

namespace qb::test {
namespace {

// Records what the claims announce.
struct RewardScreenSpy : IRewardScreen {
    // Claims in the order they were announced, so a test can check both how many there were and
    // what each one paid.
    std::vector<std::pair<RewardType, double>> calls;
    void SetUp(RewardType type, double amount) override { calls.emplace_back(type, amount); }
};

// The parts of a save these tests vary; Start fills in the rest. Tests set it with designated
// initializers, which must follow the declaration order of the fields.
struct TaskSave {
    int32_t mergedToday = 0;
    int32_t watchedAdsToday = 0;
    bool mergeRedeemed = false;
    bool adsRedeemed = false;
    // Tiers count from 0 while the list shows levels from 1: {3, 7} means seven Lv.4 phones
    // received towards the current step.
    std::vector<std::pair<int, int>> received;  // (tier, count)
    // {6, 1} puts Lv.7 at its second step, with the target 10. Four claimed steps finish an
    // achievement, and its row disappears.
    std::vector<std::pair<int, int>> redeemed;  // (tier, steps claimed)
    std::vector<int32_t> tiers = std::vector<int32_t>(12, -1);
    std::string lastOnline;  // empty: the start time
};

class TasksTest : public ::testing::Test {
protected:
    // Writes the case into a save text and boots a fresh harness from it, so the values pass
    // through the real loading and start-up code. It may be called several times in one test; each
    // call replaces the whole scene.
    void Start(const TaskSave& s, DateTime start = *DateTime::FromCivil(2026, 3, 5, 12, 0, 0)) {
        // The previous scene is torn down before the next one is built, so two never exist at
        // once.
        h.reset();
        Data d = Data::New();
        d.highestTier = 9;
        d.tutorialStage = 3;
        d.mergedToday = s.mergedToday;
        d.watchedAdsToday = s.watchedAdsToday;
        d.mergeTaskRedeemed = s.mergeRedeemed;
        d.adsTaskRedeemed = s.adsRedeemed;
        // Both lists must exist before the loops below write into them. Those writes are not
        // range-checked, so a tier in a case must lie within 0 to 29.
        d.tierAmountGotCount = std::vector<int32_t>(30, 0);
        d.tierTaskRedeemed = std::vector<int32_t>(30, 0);
        for (auto [tier, n] : s.received) (*d.tierAmountGotCount)[tier] = n;
        for (auto [tier, n] : s.redeemed) (*d.tierTaskRedeemed)[tier] = n;
        d.tiersOwned = s.tiers;
        d.lastPremiumRedeemed = "05/03/2026 08:00:00";  // today's bonus already paid
        // Without an explicit stamp the player was last online at the start time, so no day has
        // passed and the daily counts above survive loading. An earlier day's stamp makes start-up
        // reset them.
        d.lastOnline = s.lastOnline.empty() ? start.ToStamp() : s.lastOnline;
        HarnessOptions options;
        options.saveText = EncodeSaveText(d);
        options.start = start;
        h = std::make_unique<Harness>(options);
        h->Frames(1);
        // The balance after start-up is the baseline; tests compare claims against it instead of a
        // fixed number of gems.
        gems = h->Dm().GetGems();
    }

    // Opens the list with the spy in place of the confirmation screen.
    void Open() {
        h->G().links.rewardScreen = &spy;
        // Passing through main makes entering the tasks screen a real change of screen, even when
        // it was already open, and that entry is what rebuilds the list.
        Nav().GoToScreen("main");
        Nav().GoToScreen("tasks");
        h->Frames(1);
    }

    ScreenManager& Nav() { return *h->G().screenManager; }
    TasksManager& Tasks() { return *dynamic_cast<TasksManager*>(Nav().taskManager); }
    Data& Rec() { return h->Dm().data; }

    // The list as the player reads it: one line per row.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (Element* row : Tasks().content->Children()) {
            // Rows already marked destroyed can still be among the children after a rebuild;
            // counting them would shift every index the tests use.
            if (row->IsDestroyed()) continue;
            const std::string n = row->name;
            // A match at position 0 means the name starts with the prefix, so both headings are
            // caught whatever follows it.
            if (n.rfind("TaskHeading", 0) == 0) {
                rows.push_back("# " + h->TextOf(n + "Text"));
            } else if (n == "TaskComeBack") {
                rows.push_back("come back");
            } else {
                // Headings take an index here but no row number. With both daily tasks open the
                // headings sit at 0 and 3, so TaskRow1 is at index 1 but TaskRow3 is at index 4.
                rows.push_back(h->TextOf(n + "Text") + " | " + h->TextOf(n + "Progress") + " | " +
                               h->TextOf(n + "Reward") + (h->Shown(n + "ClaimButton") ? " | claim" : ""));
            }
        }
        return rows;
    }

    bool AlertShown() { return h->Shown("TasksAlert"); }

    std::unique_ptr<Harness> h;
    RewardScreenSpy spy;
    int32_t gems = 0;
};

TEST_F(TasksTest, ANewPlayerSeesBothDailyTasksAndTheFirstStepOfEachLevel) {
    Start({});
    Open();
    const std::vector<std::string> expected = {
        "# DAILY TASKS",
        "Merge 30 times | 0/30 | 5",
        "Watch 3 ads | 0/3 | 5",
        "# ACHIEVEMENTS",
        "Get 5 Lv.4 phones | 0/5 | 2",
        "Get 5 Lv.7 phones | 0/5 | 2",
        "Get 5 Lv.11 phones | 0/5 | 2",
        "Get 5 Lv.15 phones | 0/5 | 3",
        "Get 5 Lv.19 phones | 0/5 | 3",
        "Get 5 Lv.23 phones | 0/5 | 5",
        "Get 5 Lv.27 phones | 0/5 | 5",
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_FALSE(AlertShown());
}

TEST_F(TasksTest, AnAchievementClaimPaysItsStepAndRestartsTheCountFromZero) {
    Start({.received = {{3, 7}}});
    EXPECT_TRUE(AlertShown());  // set at start-up, before the list was ever opened
    Open();
    ASSERT_EQ(Rows()[4], "Get 5 Lv.4 phones | 5/5 | 2 | claim");
    // Seven received out of five would be 1.4; the bar stops at full, like the text.
    EXPECT_FLOAT_EQ(h->Find("TaskRow3Bar")->image->fillAmount, 1.0f);

    ASSERT_TRUE(h->Click("TaskRow3ClaimButton"));
    h->Frames(1);
    EXPECT_EQ(h->Dm().GetGems(), gems + 2);
    ASSERT_EQ(spy.calls.size(), 1u);
    EXPECT_EQ(spy.calls[0].first, RewardType::Gems);
    EXPECT_EQ(spy.calls[0].second, 2.0);
    EXPECT_EQ(Rec().tierTaskRedeemed->at(3), 1);
    EXPECT_EQ(Rec().tierAmountGotCount->at(3), 0);  // the two beyond the target are gone
    // The next step needs ten new phones, not the remaining three: the claim set the count to 0
    // instead of subtracting the target.
    EXPECT_EQ(Rows()[4], "Get 10 Lv.4 phones | 0/10 | 2");
    EXPECT_FALSE(AlertShown());
}

TEST_F(TasksTest, TheRewardRowIsTheRowsPlaceAmongTheRowsShown) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> redeemed;
        std::vector<std::pair<int, int>> received;
        // The number in the row's name. Its index in Rows() is one higher, because the second
        // heading stands above it.
        int row;  // of the claimable step
        std::string text;
        int reward;
    };
    const Case cases[] = {
        // Level 7 at its second step: its own row would pay 3 (2, 3, 3, 4);
        // with level 4 finished it takes the first row (2, 2, 3, 3).
        {"level 4 finished", {{3, 4}, {6, 1}}, {{6, 10}}, 3, "Get 10 Lv.7 phones | 10/10 | 2 | claim", 2},
        {"level 4 open", {{3, 0}, {6, 1}}, {{6, 10}}, 4, "Get 10 Lv.7 phones | 10/10 | 3 | claim", 3},
        // Levels 4 and 7 finished: level 11's third step pays from the first row, 3 not 4.
        {"two finished", {{3, 4}, {6, 4}, {10, 2}}, {{10, 25}}, 3, "Get 20 Lv.11 phones | 20/20 | 3 | claim", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({.received = c.received, .redeemed = c.redeemed});
        Open();
        const std::vector<std::string> rows = Rows();
        ASSERT_GT(rows.size(), static_cast<size_t>(c.row) + 1);
        EXPECT_EQ(rows[3], "# ACHIEVEMENTS");
        EXPECT_EQ(rows[static_cast<size_t>(c.row) + 1], c.text);
        EXPECT_TRUE(AlertShown());
        ASSERT_TRUE(h->Click("TaskRow" + std::to_string(c.row) + "ClaimButton"));
        EXPECT_EQ(h->Dm().GetGems(), gems + c.reward);
    }
}

TEST_F(TasksTest, TheThirtiethMergeOfTheDayShowsTheBadgeAtOnce) {
    TaskSave save{.mergedToday = 29};
    // Two phones of the same tier in slots 0 and 1, so that the drag below merges them.
    save.tiers[0] = 2;
    save.tiers[1] = 2;
    Start(save);
    Open();
    EXPECT_EQ(Rows()[1], "Merge 30 times | 29/30 | 5");
    EXPECT_FLOAT_EQ(h->Find("TaskRow1Bar")->image->fillAmount, 29.0f / 30.0f);
    EXPECT_FALSE(AlertShown());
    Nav().GoToScreen("main");

    ASSERT_TRUE(h->Drag(0, 1));
    EXPECT_EQ(Rec().mergedToday, 30);
    // The list has not been opened since the merge, so the badge cannot depend on a rebuild of the
    // list.
    EXPECT_TRUE(AlertShown());

    Open();
    EXPECT_EQ(Rows()[1], "Merge 30 times | 30/30 | 5 | claim");
    ASSERT_TRUE(h->Click("TaskRow1ClaimButton"));
    h->Frames(1);
    EXPECT_EQ(h->Dm().GetGems(), gems + 5);
    EXPECT_TRUE(Rec().mergeTaskRedeemed);
    EXPECT_EQ(Rows()[1], "Watch 3 ads | 0/3 | 5");  // the merge row is gone for the day
    EXPECT_FALSE(AlertShown());
}

TEST_F(TasksTest, ProgressIsShownWithinZeroAndTheTarget) {
    Start({.mergedToday = 45, .received = {{3, -3}, {6, 4}}, .redeemed = {{6, -2}, {10, 9}}});
    Open();
    const std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[1], "Merge 30 times | 30/30 | 5 | claim");
    EXPECT_EQ(rows[4], "Get 5 Lv.4 phones | 0/5 | 2");
    EXPECT_EQ(rows[5], "Get 5 Lv.7 phones | 4/5 | 2");  // a count below 0 reads as no step claimed
    // Lv.15 moves up from the sixth row to the fifth, so its reward drops from 3 to 2.
    EXPECT_EQ(rows[6], "Get 5 Lv.15 phones | 0/5 | 2");  // past the last step: level 11 has no row
}

TEST_F(TasksTest, WithBothDailyTasksClaimedTheComeBackRowStandsUnderTheirHeading) {
    Start({.watchedAdsToday = 3, .mergeRedeemed = true});
    EXPECT_TRUE(AlertShown());
    EXPECT_TRUE(h->ports.log.Contains("ADS"));
    Open();
    ASSERT_EQ(Rows()[1], "Watch 3 ads | 3/3 | 5 | claim");
    // The merge task was already claimed in the save, so the ad task is the first row and its
    // button carries the number 1.
    ASSERT_TRUE(h->Click("TaskRow1ClaimButton"));
    h->Frames(1);
    EXPECT_EQ(h->Dm().GetGems(), gems + 5);
    const std::vector<std::string> rows = Rows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "# DAILY TASKS");
    EXPECT_EQ(rows[1], "come back");
    EXPECT_EQ(rows[2], "# ACHIEVEMENTS");
    EXPECT_EQ(rows[3], "Get 5 Lv.4 phones | 0/5 | 2");
    EXPECT_TRUE(h->Shown("TaskComeBackText"));
    EXPECT_FALSE(AlertShown());
}

TEST_F(TasksTest, AnAdOfAnyFeatureCountsForTheAdTaskAndTheBadge) {
    Start({.watchedAdsToday = 2});
    EXPECT_FALSE(AlertShown());
    Nav().GoToScreen("spin");
    h->Frames(1);
    // The placement must be reported as loaded before the press, or no ad would be shown to
    // complete.
    ASSERT_TRUE(h->ports.ads.ReportLoaded("spinPlacement"));
    ASSERT_TRUE(h->Click("SpinAdButton"));
    ASSERT_TRUE(h->ports.ads.ReportShown("spinPlacement", AdShowCompletion::Completed));
    EXPECT_EQ(Rec().watchedAdsToday, 3);
    EXPECT_TRUE(AlertShown());
}

TEST_F(TasksTest, ANewDayBringsTheDailyTasksBackAndKeepsTheAchievements) {
    // Stamps are day/month/year: the player was last online on the evening of 4 March and returns
    // on the 5th. Both the counts and the claimed flags of the daily tasks must be cleared for
    // their rows to return at 0.
    Start({.mergedToday = 40, .watchedAdsToday = 3, .mergeRedeemed = true, .adsRedeemed = true,
           .received = {{3, 3}}, .lastOnline = "04/03/2026 23:30:00"});
    Open();
    const std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[1], "Merge 30 times | 0/30 | 5");
    EXPECT_EQ(rows[2], "Watch 3 ads | 0/3 | 5");
    EXPECT_EQ(rows[4], "Get 5 Lv.4 phones | 3/5 | 2");
}

TEST_F(TasksTest, OpeningTheScreenRebuildsTheList) {
    Start({});
    Open();
    Nav().GoToScreen("main");
    // The record is changed directly, behind the list's back, so only a rebuild can bring the new
    // count into the rows. Six received then reads as 5/5.
    Rec().tierAmountGotCount->at(6) = 6;
    EXPECT_EQ(Rows()[5], "Get 5 Lv.7 phones | 0/5 | 2");  // not while closed
    Open();
    EXPECT_EQ(Rows()[5], "Get 5 Lv.7 phones | 5/5 | 2 | claim");
}

TEST_F(TasksTest, TheListScrollsDownToItsLastRowAndNoFurther) {
    Start({});
    Open();
    h->Frames(1);
    Element* viewport = h->Find("TasksViewport");
    auto* scroll = dynamic_cast<ScrollView*>(viewport->dragHandler);
    ASSERT_NE(scroll, nullptr);
    Element* content = scroll->content;
    Element* last = content->Children().back();
    // The rows are taller than the viewport: the last starts below it.
    const float viewportBottom = viewport->WorldPosition().y - viewport->size.y * viewport->WorldScale() / 2.0f;
    // World y grows upwards, so a row's lower edge is its centre minus half its scaled height.
    EXPECT_LT(last->WorldPosition().y - last->size.y * last->WorldScale() / 2.0f, viewportBottom);

    // Pointer y runs against world y here: a falling pointer y moves the content up and brings the
    // last rows into view.
    scroll->OnBeginDrag({540, 1500});
    scroll->OnDrag({540, -3000});  // far past the end
    scroll->OnEndDrag({540, -3000});
    // However far the drag went, the content stops where the last row's lower edge meets the
    // viewport's.
    EXPECT_NEAR(last->WorldPosition().y - last->size.y * last->WorldScale() / 2.0f, viewportBottom, 1e-3f);
    // The opposite drag, also far too long, must stop at the top position.
    scroll->OnBeginDrag({540, 0});
    scroll->OnDrag({540, 5000});
    EXPECT_FLOAT_EQ(content->localPosition.y, scroll->topY);
}

}  // namespace
}  // namespace qb::test
