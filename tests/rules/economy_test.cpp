/*
 * Pins the exact numbers behind prices, income, boosts and box drops. A test starts from the
 * fixture's fresh record, overwrites the few fields a rule reads, calls the Utils function and
 * compares without tolerance, so a switch between float and double arithmetic can fail it. Some
 * tests also shorten or reset the record's optional lists, to hold the rules to a defined answer
 * when a record is incomplete.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "record_fixture.h"
#include "state/game_context.h"
#include "rules/utils.h"

namespace qb::test {
namespace {

using EconomyTest = RecordTest;

// Tier 0 starts at 100 and grows by the 32-bit 1.07: one purchase gives 107.00000524..., which as
// a float becomes 107.00000762939453. Tier 1 starts at 1500 and shows the widened factor: 1500 x
// 1.1799999475479126 = 1769.9999213... A plain 107 or 1770 would fail, as EXPECT_EQ compares
// doubles exactly.
TEST_F(EconomyTest, CoinPricesAreComputedInSinglePrecisionThenWidened) {
    struct Case {
        int tier;
        int bought;
        double price;
    } cases[] = {
        {0, 0, 100.0},
        {0, 1, 107.00000762939453},
        {0, 2, 114.49000549316406},
        {0, 17, 315.88177490234375},
        {1, 0, 1500.0},
        {1, 1, 1769.999921321869},
        {2, 0, 4649.9998569488525},  // 3.1 as a 32-bit float: a little under 4650
        {5, 3, 227606.1332837571},
    };
    for (const Case& c : cases) {
        (*record().tiersBought)[c.tier] = c.bought;
        EXPECT_EQ(Utils::GetObjectPrice(record(), c.tier), c.price) << "tier " << c.tier << " bought " << c.bought;
        (*record().tiersBought)[c.tier] = 0;
    }
}

TEST_F(EconomyTest, PriceOfATierBeyondTheBoughtCountersStartsFromNoneBought) {
    // Counters exist for tiers 0 to 2 only, so the 9s must not reach tier 5: its price stays 1500
    // x 3.1^4, with the power in 32-bit float.
    record().tiersBought = std::vector<int32_t>(3, 9);
    EXPECT_EQ(Utils::GetObjectPrice(record(), 5), 138528.13339233398);
    record().tiersBought.reset();
    EXPECT_EQ(Utils::GetObjectPrice(record(), 0), 100.0);
    // Not a tier at all: never affordable.
    EXPECT_EQ(Utils::GetObjectPrice(record(), -1), std::numeric_limits<double>::max());
}

TEST_F(EconomyTest, GemPricesComeFromTheTableAndDoNotGrowWithPurchases) {
    (*record().tiersBought)[3] = 40;
    // The gem function takes just a tier, so the forty purchases recorded above cannot reach it.
    EXPECT_EQ(Utils::GetObjectPriceGems(0), 1);
    EXPECT_EQ(Utils::GetObjectPriceGems(3), 3);
    EXPECT_EQ(Utils::GetObjectPriceGems(19), 80);
    EXPECT_EQ(Utils::GetObjectPriceGems(46), 4670);
    // Above the table there is no gem price: it can never be afforded.
    EXPECT_EQ(Utils::GetObjectPriceGems(47), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Utils::GetObjectPriceGems(-1), std::numeric_limits<int32_t>::max());
}

TEST_F(EconomyTest, EmptyBoardEarnsNothingInEveryIncomeFunction) {
    // With both boosts running, the zeros also show that a multiplier earns nothing without an
    // object. The lists are tried with empty spots, then absent, then present with no entries.
    record().doubleRewardDuration = 100;
    record().quintupleRewardDuration = 100;
    EXPECT_EQ(Utils::GetCoinsPerSecond(record()), 0.0);
    EXPECT_EQ(Utils::GetCoinsPerSecondWithMultiplier(record()), 0.0);
    EXPECT_EQ(Utils::GetCoinsPerSecondWithMultiplier(record(), 5, 5), 0.0);
    record().tiersOwned.reset();
    record().specialsOwned.reset();
    EXPECT_EQ(Utils::GetCoinsPerSecond(record()), 0.0);
    EXPECT_EQ(Utils::GetCoinsPerSecondWithMultiplier(record()), 0.0);
    record().tiersOwned = std::vector<int32_t>{};
    EXPECT_EQ(Utils::GetCoinsPerSecondWithMultiplier(record(), 1, 0), 0.0);
}

// A tier 0 object earns 5 x 1.5 = 7.5. The two extra arguments are times left, not factors: 1 and
// 1 switch on both boosts and give 7.5 x 2 x 5 = 75.
TEST_F(EconomyTest, OneLowestObjectEarnsSevenAndAHalfTimesTheBoost) {
    Place(0, 0);
    EXPECT_EQ(Utils::GetCoinsPerSecond(record()), 7.5);
    EXPECT_EQ(Utils::GetCoinsPerSecondWithMultiplier(record()), 7.5);
    EXPECT_EQ(Utils::GetCoinsPerSecondWithMultiplier(record(), 1, 0), 15.0);
    EXPECT_EQ(Utils::GetCoinsPerSecondWithMultiplier(record(), 0, 1), 37.5);
    EXPECT_EQ(Utils::GetCoinsPerSecondWithMultiplier(record(), 1, 1), 75.0);
    // The no-argument form reads the record's boosts; the plain form ignores them.
    record().doubleRewardDuration = 30;
    record().quintupleRewardDuration = 30;
    EXPECT_EQ(Utils::GetCoinsPerSecondWithMultiplier(record()), 75.0);
    EXPECT_EQ(Utils::GetCoinsPerSecond(record()), 7.5);
}

TEST_F(EconomyTest, SpecialFlagIsReadAtTheObjectsOwnSpot) {
    Place(5, 0, true);  // five empty spots before it
    // The 25 is tier 0's 5, times 5 for the flag. A lookup that counted objects instead of spots
    // would read spot 0's false and give 7.5.
    EXPECT_EQ(Utils::GetCoinsPerSecond(record()), 25.0 * 1.5);
    // A flag on an empty spot earns nothing.
    (*record().specialsOwned)[2] = true;
    EXPECT_EQ(Utils::GetCoinsPerSecond(record()), 25.0 * 1.5);
    Place(11, 3);
    Place(7, 3, true);
    // tier 3: 2.1^3 x 5 in float; special: x 5 again, still in float.
    EXPECT_EQ(Utils::GetCoinsPerSecond(record()), (25.0 + 46.30499267578125 + 231.52496337890625) * 1.5);
}

TEST_F(EconomyTest, ShortFlagListReadsAsNotSpecial) {
    Place(11, 1);
    // These flags cover spots 0 to 2, so the object on spot 11 has none. 5 x the 32-bit 2.1 is
    // 10.4999995..., which rounds to exactly 10.5 as a float.
    record().specialsOwned = std::vector<bool>(3, true);
    EXPECT_EQ(Utils::GetCoinsPerSecond(record()), 10.5 * 1.5);
    record().specialsOwned.reset();
    EXPECT_EQ(Utils::GetCoinsPerSecond(record()), 10.5 * 1.5);
}

TEST_F(EconomyTest, MultiplierFollowsWhichBoostsHaveTimeLeft) {
    struct Case {
        float d, q;
        int multiplier;
    } cases[] = {
        {0, 0, 1}, {0.5f, 0, 2}, {0, 0.5f, 5}, {1800, 1800, 10}, {0, -3, 1}, {-1, 4, 5},
        {std::nanf(""), 0, 1},
    };
    // A boost counts while its time is above zero, and both together multiply to 10. NaN fails
    // that comparison, so it reads as no boost. The same times go through both forms, which must
    // agree.
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::GetMultiplier(c.d, c.q), c.multiplier) << c.d << ", " << c.q;
        record().doubleRewardDuration = c.d;
        record().quintupleRewardDuration = c.q;
        EXPECT_EQ(Utils::GetMultiplier(record()), c.multiplier) << c.d << ", " << c.q;
    }
}

TEST_F(EconomyTest, BoxTiersFollowTheHighestTier) {
    struct Case {
        int h, normal, golden;
    } cases[] = {
        {0, 0, 0},   {1, 0, 1},   {4, 0, 1},   {5, 1, 2},   {6, 1, 2},   {7, 2, 3},
        {8, 2, 3},   {9, 3, 4},   {10, 3, 4},  {11, 4, 5},  {12, 4, 5},  {13, 5, 6},
        {14, 5, 6},  {15, 6, 7},  {16, 6, 7},  {17, 7, 8},  {18, 8, 9},  {19, 9, 10},
        {20, 9, 10}, {25, 14, 15}, {29, 18, 19},
        {-4, 0, 0},  // a damaged record reads as the start of the game
    };
    // Golden is one tier above normal, except at h 0 and below, where both are 0. From h 20 up the
    // normal cases fit h - 11: 25 gives 14, 29 gives 18.
    for (const Case& c : cases) {
        record().highestTier = c.h;
        EXPECT_EQ(Utils::GetDroppingObjectTier(record()), c.normal) << "h " << c.h;
        EXPECT_EQ(Utils::GetDroppingGoldenObjectTier(record()), c.golden) << "h " << c.h;
    }
}

}  // namespace
}  // namespace qb::test
