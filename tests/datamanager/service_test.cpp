#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "state_scene.h"

namespace qb::test {
namespace {

struct GemsDisplaySpy : IGemsDisplay {
    void AddPendingGems(int amount) override { pending += amount; }
    void RefreshAll() override { ++refreshes; }
    int pending = 0;
    int refreshes = 0;
};

TEST(Balances, CoinsAddToEarningsOnlyWhenPositive) {
    StateScene s;
    s.data().earnings = 100;
    DataManager::AddCoins(-500);
    EXPECT_EQ(s.data().coins, 9500);
    EXPECT_EQ(DataManager::GetEarnings(), 100);
    DataManager::AddCoins(500);
    EXPECT_EQ(DataManager::GetCoins(), 10000);
    EXPECT_EQ(DataManager::GetEarnings(), 600);
    DataManager::AddCoins(-20000);  // callers check the balance themselves
    EXPECT_EQ(DataManager::GetCoins(), -10000);
}

TEST(Balances, GemsGoToThePendingReadOutOrRefreshIt) {
    StateScene s;
    GemsDisplaySpy spy;
    DataManager::AddGems(5);  // nothing attached: just the balance
    EXPECT_EQ(DataManager::GetGems(), 25);
    GameLinks::Get().gemsDisplay = &spy;
    DataManager::AddGems(5);
    EXPECT_EQ(DataManager::GetGems(), 30);
    EXPECT_EQ(spy.pending, 5);
    EXPECT_EQ(spy.refreshes, 0);
    DataManager::AddGems(0);
    DataManager::AddGems(-7);
    EXPECT_EQ(DataManager::GetGems(), 23);
    EXPECT_EQ(spy.pending, 5);
    EXPECT_EQ(spy.refreshes, 2);
    // Sums saturate rather than wrap round.
    s.data().gems = std::numeric_limits<int32_t>::max() - 1;
    DataManager::AddGems(10);
    EXPECT_EQ(DataManager::GetGems(), std::numeric_limits<int32_t>::max());
}

TEST(Balances, UnlimitedMoneyReadsAsMaximumButSpendingStillCounts) {
    StateScene s;
    s.data().unlimitedMoney = true;
    EXPECT_EQ(DataManager::GetCoins(), 1.7976931348623157e308);
    EXPECT_EQ(DataManager::GetGems(), 2147483647);
    DataManager::AddCoins(-15000);
    DataManager::AddGems(-25);
    EXPECT_EQ(DataManager::GetCoins(), 1.7976931348623157e308);
    s.data().unlimitedMoney = false;
    EXPECT_EQ(DataManager::GetCoins(), -5000);
    EXPECT_EQ(DataManager::GetGems(), -5);
}

TEST(Boosts, DoubleIsClampedAtOnceQuintupleAtTheNextFrame) {
    StateScene s;
    DataManager::AddDoubleDuration(1000);
    DataManager::AddDoubleDuration(1000);
    EXPECT_EQ(DataManager::GetDoubleDuration(), 1800.0f);
    DataManager::AddDoubleDuration(-5000);
    EXPECT_EQ(DataManager::GetDoubleDuration(), 0.0f);
    DataManager::AddQuintupleDuration(1000);
    DataManager::AddQuintupleDuration(1000);
    EXPECT_EQ(DataManager::GetQuintupleDuration(), 2000.0f);
    s.scene->Step(1.0f / 60.0f);
    EXPECT_EQ(DataManager::GetQuintupleDuration(), 1800.0f);
}

TEST(Boosts, CountdownRunsInSinglePrecisionAndStopsAtZero) {
    StateScene s;
    s.data().doubleRewardDuration = 10.0f;
    s.data().quintupleRewardDuration = 0.25f;
    const float dt = 1.0f / 60.0f;
    s.scene->Step(dt);
    EXPECT_EQ(DataManager::GetDoubleDuration(), 10.0f - dt);
    EXPECT_EQ(DataManager::GetQuintupleDuration(), 0.25f - dt);
    s.scene->Step(0.5f);  // longer than what is left of the x5 boost
    EXPECT_EQ(DataManager::GetQuintupleDuration(), 0.0f);
    EXPECT_FALSE(std::signbit(DataManager::GetQuintupleDuration()));
    // A damaged value does not stick: it reads as no boost.
    s.data().doubleRewardDuration = std::nanf("");
    s.scene->Step(dt);
    EXPECT_EQ(DataManager::GetDoubleDuration(), 0.0f);
}

TEST(Progress, CountersMoveByOne) {
    StateScene s;
    s.data().highestTier = 6;
    EXPECT_EQ(DataManager::GetHighestTier(), 7);
    DataManager::AddGoldenBoxes(3);
    DataManager::AddGoldenBoxes(2);
    EXPECT_EQ(s.data().pendingGoldenBoxes, 5);
    DataManager::GoToNextTutorialStage();
    EXPECT_EQ(DataManager::GetTutorialStage(), 1);

    DataManager::IncrementTodayMerges();
    DataManager::IncrementTodayMerges();
    DataManager::IncrementTodayAds();
    DataManager::SetTodayMergesRedeemed();
    DataManager::SetTodayAdsRedeemed();
    EXPECT_EQ(DataManager::GetTodayMerged(), 2);
    EXPECT_EQ(DataManager::GetTodayAdsWatched(), 1);
    EXPECT_TRUE(s.data().mergeTaskRedeemed);
    EXPECT_TRUE(s.data().adsTaskRedeemed);
    DataManager::OnNewDay();
    EXPECT_EQ(DataManager::GetTodayMerged(), 0);
    EXPECT_EQ(DataManager::GetTodayAdsWatched(), 0);
    EXPECT_FALSE(s.data().mergeTaskRedeemed);
    EXPECT_FALSE(s.data().adsTaskRedeemed);
}

TEST(Progress, AchievementCountersPerTierAndOutsideTheCatalogue) {
    StateScene s;
    DataManager::IncrementLevelMerge(3);
    DataManager::IncrementLevelMerge(3);
    DataManager::IncrementAchievementLevel(3);
    EXPECT_EQ(DataManager::GetTimesReceivedTier(3), 2);
    EXPECT_EQ(DataManager::GetTaskTierRedeemed(3), 1);
    DataManager::ResetAchievementProgress(3);
    EXPECT_EQ(DataManager::GetTimesReceivedTier(3), 0);
    EXPECT_EQ(DataManager::GetTaskTierRedeemed(3), 1);
    // A caller's mistake changes nothing and is logged.
    DataManager::IncrementLevelMerge(30);
    DataManager::IncrementAchievementLevel(-1);
    EXPECT_EQ(DataManager::GetTimesReceivedTier(30), 0);
    EXPECT_EQ(s.data().tierAmountGotCount, std::vector<int32_t>(30, 0));
    EXPECT_TRUE(s.ports.log.Contains("IncrementLevelMerge: no tier 30"));
}

TEST(Stamps, SettersStampTheTrustedClockWithoutFractions) {
    StateScene s(std::nullopt, 30, At(2026, 3, 5, 23, 59, 59, 900));
    DataManager::SetLastOnline();
    DataManager::SetLastSpin();
    DataManager::SetLastPremiumRedeemed();
    EXPECT_EQ(s.data().lastOnline, "05/03/2026 23:59:59");
    EXPECT_EQ(s.data().lastSpinRedeemed, "05/03/2026 23:59:59");
    EXPECT_EQ(s.data().lastPremiumRedeemed, "05/03/2026 23:59:59");
    EXPECT_EQ(DataManager::GetLastOnline(), At(2026, 3, 5, 23, 59, 59));
    EXPECT_EQ(DataManager::GetLastPremiumRedeemed(), At(2026, 3, 5, 23, 59, 59));
}

TEST(Stamps, EmptyStampsReadAsNeverExceptLastOnline) {
    StateScene s(std::nullopt, 30, At(2026, 3, 5, 10, 0, 0));
    EXPECT_EQ(DataManager::GetLastOnline(), At(2026, 3, 5, 10, 0, 0));
    EXPECT_EQ(DataManager::GetLastDailyReward(), DateTime::MinValue());
    EXPECT_EQ(DataManager::GetLastSpin(), DateTime::MinValue());
    s.data().lastPremiumRedeemed = "";
    EXPECT_EQ(DataManager::GetLastPremiumRedeemed(), DateTime::MinValue());
    EXPECT_EQ(DataManager::GetLastPremiumRedeemed().Day(), 1);
}

TEST(Stamps, DailyStreakAdvancesThenWraps) {
    StateScene s(std::nullopt, 30, At(2026, 3, 5, 9, 30, 0));
    const int expected[] = {1, 2, 3, 4, 5, 6, 0, 1};
    for (int next : expected) {
        DataManager::SetLastDaily();
        EXPECT_EQ(s.data().dailyRewardStreak, next);
    }
    EXPECT_EQ(s.data().lastDailyRewardRedeemed, "05/03/2026 09:30:00");
    EXPECT_EQ(DataManager::GetLastDailyReward(), At(2026, 3, 5, 9, 30, 0));
}

TEST(Stamps, TodaySpinsCountOnlyOnTheSameDayOfTheMonth) {
    StateScene s(std::nullopt, 30, At(2026, 3, 5, 8, 0, 0));
    s.data().spinsToday = 2;
    EXPECT_EQ(s.manager->GetTodaySpins(), 0);  // never spun, not the 1st
    DataManager::SetLastSpin();
    EXPECT_EQ(s.manager->GetTodaySpins(), 2);
    s.ports.clock.Set(At(2026, 4, 5, 22, 0, 0));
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
    DataManager::UpdateUsername("");
    EXPECT_EQ(DataManager::GetUsername(), "");
    DataManager::UpdateUsername("Ann");
    EXPECT_EQ(DataManager::GetUsername(), "Ann");
}

TEST(NoGameState, ClassOperationsDoNothingBeforeTheSceneStarts) {
    ASSERT_EQ(DataManager::instance, nullptr);
    DataManager::AddCoins(5);
    DataManager::AddGems(5);
    DataManager::SetLastDaily();
    DataManager::IncrementLevelMerge(0);
    EXPECT_EQ(DataManager::GetCoins(), 0.0);
    EXPECT_EQ(DataManager::GetUsername(), "");
    EXPECT_EQ(DataManager::GetLastSpin(), DateTime::MinValue());
}

}  // namespace
}  // namespace qb::test
