/*
 * Exercises the DataManager's methods one group at a time: balances, boosts, progress counters,
 * time stamps and the username. Each test builds a StateScene, sets fields directly through data()
 * where it needs a starting state, calls the manager, and compares both the getters and the raw
 * record, since the two can differ on purpose. Boosts also depend on scene->Step(), which runs the
 * per-frame countdown, and stamps on ports.clock, which a test can set to move to another day.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "state_scene.h"
#include "state/game_context.h"

namespace qb::test {
namespace {

// Hears the gem changes as the read-outs do: gains count up, the rest refresh.
struct GemsDisplaySpy {
    // The handler captures this, so the spy has to stay at the same address for as long as the
    // connection is active.
    void Listen(GameEvents& events) {
        connection = events.On<GemsChanged>(listen::ANYWHERE, [this](const GemsChanged& e) {
            if (e.amount >= 1) pending += e.amount;
            else ++refreshes;
        });
    }
    int pending = 0;
    int refreshes = 0;
    Connection connection;
};

TEST(Balances, CoinsAddToEarningsOnlyWhenPositive) {
    StateScene s;
    s.data().earnings = 100;
    (*s.manager).AddCoins(-500);
    // The record starts with 10000 coins. Spending 500 lowers the balance but leaves the earnings
    // at 100, while the gain that follows raises both.
    EXPECT_EQ(s.data().coins, 9500);
    EXPECT_EQ((*s.manager).GetEarnings(), 100);
    (*s.manager).AddCoins(500);
    EXPECT_EQ((*s.manager).GetCoins(), 10000);
    EXPECT_EQ((*s.manager).GetEarnings(), 600);
    (*s.manager).AddCoins(-20000);  // callers check the balance themselves
    EXPECT_EQ((*s.manager).GetCoins(), -10000);
}

TEST(Balances, GemsGoToThePendingReadOutOrRefreshIt) {
    StateScene s;
    GemsDisplaySpy spy;
    (*s.manager).AddGems(5);  // nothing attached: just the balance
    EXPECT_EQ((*s.manager).GetGems(), 25);
    spy.Listen(Game(*s.scene).events);
    (*s.manager).AddGems(5);
    EXPECT_EQ((*s.manager).GetGems(), 30);
    // The record starts with 20 gems and the first gain came before Listen, so only the second
    // gain of 5 is pending.
    EXPECT_EQ(spy.pending, 5);
    EXPECT_EQ(spy.refreshes, 0);
    (*s.manager).AddGems(0);
    (*s.manager).AddGems(-7);
    EXPECT_EQ((*s.manager).GetGems(), 23);
    EXPECT_EQ(spy.pending, 5);
    // Zero and a loss both count as a refresh; neither takes anything from the pending amount.
    EXPECT_EQ(spy.refreshes, 2);
    // Sums saturate rather than wrap round.
    s.data().gems = std::numeric_limits<int32_t>::max() - 1;
    (*s.manager).AddGems(10);
    EXPECT_EQ((*s.manager).GetGems(), std::numeric_limits<int32_t>::max());
}

// The flag changes only what the getters return. The stored balances go on moving, 10000 - 15000 =
// -5000 coins and 20 - 25 = -5 gems, and show again once the flag is off.
TEST(Balances, UnlimitedMoneyReadsAsMaximumButSpendingStillCounts) {
    StateScene s;
    s.data().unlimitedMoney = true;
    EXPECT_EQ((*s.manager).GetCoins(), 1.7976931348623157e308);
    EXPECT_EQ((*s.manager).GetGems(), 2147483647);
    (*s.manager).AddCoins(-15000);
    (*s.manager).AddGems(-25);
    EXPECT_EQ((*s.manager).GetCoins(), 1.7976931348623157e308);
    s.data().unlimitedMoney = false;
    EXPECT_EQ((*s.manager).GetCoins(), -5000);
    EXPECT_EQ((*s.manager).GetGems(), -5);
}

// The double boost is held within 0 to 1800 by the call itself. The quintuple one may stand at
// 2000 until a frame has run, so code that reads it straight after a grant can see more than the
// limit.
TEST(Boosts, DoubleIsClampedAtOnceQuintupleAtTheNextFrame) {
    StateScene s;
    (*s.manager).AddDoubleDuration(1000);
    (*s.manager).AddDoubleDuration(1000);
    EXPECT_EQ((*s.manager).GetDoubleDuration(), 1800.0f);
    (*s.manager).AddDoubleDuration(-5000);
    EXPECT_EQ((*s.manager).GetDoubleDuration(), 0.0f);
    (*s.manager).AddQuintupleDuration(1000);
    (*s.manager).AddQuintupleDuration(1000);
    EXPECT_EQ((*s.manager).GetQuintupleDuration(), 2000.0f);
    s.scene->Step(1.0f / 60.0f);
    EXPECT_EQ((*s.manager).GetQuintupleDuration(), 1800.0f);
}

TEST(Boosts, CountdownRunsInSinglePrecisionAndStopsAtZero) {
    StateScene s;
    s.data().doubleRewardDuration = 10.0f;
    s.data().quintupleRewardDuration = 0.25f;
    const float dt = 1.0f / 60.0f;
    s.scene->Step(dt);
    // Compared exactly: the expected value is a float subtraction too, and a countdown in double
    // could differ in the last bit.
    EXPECT_EQ((*s.manager).GetDoubleDuration(), 10.0f - dt);
    EXPECT_EQ((*s.manager).GetQuintupleDuration(), 0.25f - dt);
    s.scene->Step(0.5f);  // longer than what is left of the x5 boost
    EXPECT_EQ((*s.manager).GetQuintupleDuration(), 0.0f);
    // Comparing with 0.0f would also accept negative zero, so the sign is checked separately.
    EXPECT_FALSE(std::signbit((*s.manager).GetQuintupleDuration()));
    // A damaged value does not stick: it reads as no boost.
    s.data().doubleRewardDuration = std::nanf("");
    s.scene->Step(dt);
    EXPECT_EQ((*s.manager).GetDoubleDuration(), 0.0f);
}

TEST(Progress, CountersMoveByOne) {
    StateScene s;
    s.data().highestTier = 6;
    // The record holds an index from zero and the getter gives a count from one, so 6 reads as 7.
    EXPECT_EQ((*s.manager).GetHighestTier(), 7);
    (*s.manager).AddGoldenBoxes(3);
    (*s.manager).AddGoldenBoxes(2);
    EXPECT_EQ(s.data().pendingGoldenBoxes, 5);
    (*s.manager).GoToNextTutorialStage();
    EXPECT_EQ((*s.manager).GetTutorialStage(), 1);

    (*s.manager).IncrementTodayMerges();
    (*s.manager).IncrementTodayMerges();
    (*s.manager).IncrementTodayAds();
    (*s.manager).SetTodayMergesRedeemed();
    (*s.manager).SetTodayAdsRedeemed();
    EXPECT_EQ((*s.manager).GetTodayMerged(), 2);
    EXPECT_EQ((*s.manager).GetTodayAdsWatched(), 1);
    EXPECT_TRUE(s.data().mergeTaskRedeemed);
    EXPECT_TRUE(s.data().adsTaskRedeemed);
    (*s.manager).OnNewDay();
    // A new day clears both counters and both redeemed flags together, so the tasks can be earned
    // again.
    EXPECT_EQ((*s.manager).GetTodayMerged(), 0);
    EXPECT_EQ((*s.manager).GetTodayAdsWatched(), 0);
    EXPECT_FALSE(s.data().mergeTaskRedeemed);
    EXPECT_FALSE(s.data().adsTaskRedeemed);
}

TEST(Progress, AchievementCountersPerTierAndOutsideTheCatalogue) {
    StateScene s;
    (*s.manager).IncrementLevelMerge(3);
    (*s.manager).IncrementLevelMerge(3);
    (*s.manager).IncrementAchievementLevel(3);
    EXPECT_EQ((*s.manager).GetTimesReceivedTier(3), 2);
    EXPECT_EQ((*s.manager).GetTaskTierRedeemed(3), 1);
    (*s.manager).ResetAchievementProgress(3);
    // The reset clears only the number received; the redeemed level stays, so later progress
    // counts towards the next level.
    EXPECT_EQ((*s.manager).GetTimesReceivedTier(3), 0);
    EXPECT_EQ((*s.manager).GetTaskTierRedeemed(3), 1);
    // A caller's mistake changes nothing and is logged.
    (*s.manager).IncrementLevelMerge(30);
    (*s.manager).IncrementAchievementLevel(-1);
    // Reading a tier outside the catalogue gives 0 instead of touching the list.
    EXPECT_EQ((*s.manager).GetTimesReceivedTier(30), 0);
    EXPECT_EQ(s.data().tierAmountGotCount, std::vector<int32_t>(30, 0));
    EXPECT_TRUE(s.ports.log.Contains("IncrementLevelMerge: no tier 30"));
}

TEST(Stamps, SettersStampTheTrustedClockWithoutFractions) {
    // The clock stands 900 milliseconds into the last second of the day. The fraction is dropped,
    // not rounded, or the stamps would fall on the next day.
    StateScene s(std::nullopt, 30, At(2026, 3, 5, 23, 59, 59, 900));
    (*s.manager).SetLastOnline();
    (*s.manager).SetLastSpin();
    (*s.manager).SetLastPremiumRedeemed();
    EXPECT_EQ(s.data().lastOnline, "05/03/2026 23:59:59");
    EXPECT_EQ(s.data().lastSpinRedeemed, "05/03/2026 23:59:59");
    EXPECT_EQ(s.data().lastPremiumRedeemed, "05/03/2026 23:59:59");
    EXPECT_EQ((*s.manager).GetLastOnline(), At(2026, 3, 5, 23, 59, 59));
    EXPECT_EQ((*s.manager).GetLastPremiumRedeemed(), At(2026, 3, 5, 23, 59, 59));
}

TEST(Stamps, EmptyStampsReadAsNeverExceptLastOnline) {
    StateScene s(std::nullopt, 30, At(2026, 3, 5, 10, 0, 0));
    // An empty last-online stamp reads as the present moment, which means no time away. The other
    // stamps read as the earliest date.
    EXPECT_EQ((*s.manager).GetLastOnline(), At(2026, 3, 5, 10, 0, 0));
    EXPECT_EQ((*s.manager).GetLastDailyReward(), DateTime::MinValue());
    EXPECT_EQ((*s.manager).GetLastSpin(), DateTime::MinValue());
    s.data().lastPremiumRedeemed = "";
    EXPECT_EQ((*s.manager).GetLastPremiumRedeemed(), DateTime::MinValue());
    // The earliest date falls on the 1st, which matters wherever only the day of the month is
    // compared.
    EXPECT_EQ((*s.manager).GetLastPremiumRedeemed().Day(), 1);
}

TEST(Stamps, DailyStreakAdvancesThenWraps) {
    StateScene s(std::nullopt, 30, At(2026, 3, 5, 9, 30, 0));
    // The streak runs from 0 to 6 and then starts again at 0. The clock stands still here, so each
    // call advances it, whatever the date; checking the day is up to the caller.
    const int expected[] = {1, 2, 3, 4, 5, 6, 0, 1};
    for (int next : expected) {
        (*s.manager).SetLastDaily();
        EXPECT_EQ(s.data().dailyRewardStreak, next);
    }
    EXPECT_EQ(s.data().lastDailyRewardRedeemed, "05/03/2026 09:30:00");
    EXPECT_EQ((*s.manager).GetLastDailyReward(), At(2026, 3, 5, 9, 30, 0));
}

TEST(Stamps, TodaySpinsCountOnlyOnTheSameDayOfTheMonth) {
    StateScene s(std::nullopt, 30, At(2026, 3, 5, 8, 0, 0));
    s.data().spinsToday = 2;
    // The stored count of 2 is not changed by reading. It reads as 0 because the missing stamp
    // counts as the 1st and the clock shows the 5th.
    EXPECT_EQ(s.manager->GetTodaySpins(), 0);  // never spun, not the 1st
    (*s.manager).SetLastSpin();
    EXPECT_EQ(s.manager->GetTodaySpins(), 2);
    s.ports.clock.Set(At(2026, 4, 5, 22, 0, 0));
    // A month later, but again the 5th, so the stored count applies.
    EXPECT_EQ(s.manager->GetTodaySpins(), 2);
    s.ports.clock.Set(At(2026, 4, 6, 0, 0, 0));
    EXPECT_EQ(s.manager->GetTodaySpins(), 0);
    // A stamp never set reads as the 1st: the same day on every 1st.
    s.data().lastSpinRedeemed.reset();
    s.ports.clock.Set(At(2026, 5, 1, 12, 0, 0));
    EXPECT_EQ(s.manager->GetTodaySpins(), 2);
}

TEST(Username, ReadAndReplacedUnchecked) {
    StateScene s;
    (*s.manager).UpdateUsername("");
    // An empty name is stored as given; no default takes its place.
    EXPECT_EQ((*s.manager).GetUsername(), "");
    (*s.manager).UpdateUsername("Ann");
    EXPECT_EQ((*s.manager).GetUsername(), "Ann");
}

}  // namespace
}  // namespace qb::test
