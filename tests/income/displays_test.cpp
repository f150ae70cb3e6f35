/*
 * Checks what the coin and gem read-outs show against what the record holds. Rewards enter the
 * balance at once, while a pending amount is subtracted from the shown number until a count-up
 * runs it down to zero. The coin read-out follows on a scene step; the gem read-outs are written
 * when the gem balance changes, when one becomes visible, and on the frames of a count-up. Tests
 * that write gems directly into the record therefore need a refresh or a balance change before the
 * text follows.
 */
#include <algorithm>

#include "income_fixture.h"
#include "state/game_context.h"
#include "income/currency_display.h"
#include "rules/utils.h"

namespace qb::test {
namespace {

using DisplaysTest = IncomeTest;

TEST_F(DisplaysTest, CoinReadOutShowsBalanceIncomeAndMultiplier) {
    struct Case {
        float x2, x5;
        bool shown;
        const char* text;
    } cases[] = {
        {0.0f, 0.0f, false, nullptr},
        {100.0f, 0.0f, true, "x2"},
        {0.0f, 100.0f, true, "x5"},
        {100.0f, 100.0f, true, "x10"},
    };
    // Two objects of different tiers give the income text a sum to show.
    Place(0, 0);
    Place(1, 1);
    for (const Case& c : cases) {
        Record().doubleRewardDuration = c.x2;
        Record().quintupleRewardDuration = c.x5;
        // No time passes, so the boosts set above are still whole when the texts are written. With
        // both running the factors multiply: 2 x 5 = 10.
        h.scene->Step(0.0f);
        EXPECT_EQ(h.TextOf("CoinsText"), Utils::FormatedNumber(Dm().GetCoins()));
        EXPECT_EQ(h.TextOf("IncomeText"),
                  Utils::FormatedNumber(Utils::GetCoinsPerSecondWithMultiplier(Dm().data)) + "/s");
        EXPECT_EQ(h.Shown("MultiplierText"), c.shown) << c.x2 << " " << c.x5;
        if (c.text) {
            EXPECT_EQ(h.TextOf("MultiplierText"), c.text);
        }
    }
}

TEST_F(DisplaysTest, CoinReadOutHoldsThePendingCoinsBack) {
    // The balance becomes 12,500 with 2,500 of it pending, so the read-out stays at the starting
    // 10,000.
    Earnings().SetPendingCoins(2500.0);
    Dm().AddCoins(2500.0);
    h.scene->Step(0.0f);
    EXPECT_EQ(h.TextOf("CoinsText"), Utils::FormatedNumber(10000.0));
}

TEST_F(DisplaysTest, UnlimitedMoneyReadsUnlimitedOnBothCurrencies) {
    Record().unlimitedMoney = true;
    h.scene->Step(0.0f);
    EXPECT_EQ(h.TextOf("CoinsText"), "UNLIMITED");
    Dm().AddGems(-1);  // spending writes the gem read-outs
    EXPECT_EQ(h.TextOf("GemsText"), "UNLIMITED");
}

TEST_F(DisplaysTest, ReadOutWithoutIncomeTextNeverTouchesItsMultiplierText) {
    Element* holder = h.scene->CreateElement("SecondCoins", h.Find("IncomeHud"));
    Element* number = h.scene->CreateElement("SecondCoinsText", holder);
    Element* multiplier = h.scene->CreateElement("SecondMultiplier", holder);
    multiplier->text = Text{};
    multiplier->text->value = "untouched";
    auto* display = h.scene->AddComponent<CurrencyDisplay>(holder);
    display->numberTxt = number;
    display->multiplierTxt = multiplier;
    EXPECT_EQ(display->earningManager, &Earnings());  // looked up at creation
    // With a boost running, a display that did handle its multiplier would write "x2" or hide the
    // element; this one has no income text and must do neither, on its first step or the next.
    Record().doubleRewardDuration = 100.0f;
    h.scene->Step(0.0f);
    h.scene->Step(0.0f);
    EXPECT_EQ(h.TextOf("SecondCoinsText"), Utils::FormatedNumber(Dm().GetCoins()));
    EXPECT_EQ(h.TextOf("SecondMultiplier"), "untouched");
    EXPECT_TRUE(h.Shown("SecondMultiplier"));
}

TEST_F(DisplaysTest, ManagerAttachesToTheLinksAndRegistersVisibleReadOuts) {
    EXPECT_EQ(G().events.Listeners<GemsChanged>(), 1u);  // the manager hears the balance
    auto* updater = h.Find("GemsText")->GetComponent<GemTextUpdater>();
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(std::count(Gems().gemsDisplays.begin(), Gems().gemsDisplays.end(), updater), 1);
    EXPECT_EQ(h.TextOf("GemsText"), "20");
    // Hiding the parent takes the updater off the manager's list and showing it puts it back once,
    // so repeated toggling leaves no duplicate entry.
    h.Find("GemsDisplay")->SetActive(false);
    EXPECT_EQ(std::count(Gems().gemsDisplays.begin(), Gems().gemsDisplays.end(), updater), 0);
    h.Find("GemsDisplay")->SetActive(true);
    EXPECT_EQ(std::count(Gems().gemsDisplays.begin(), Gems().gemsDisplays.end(), updater), 1);
}

TEST_F(DisplaysTest, GemRewardCountsUpLinearlyOverOneAndAHalfSeconds) {
    Record().gems = 100;
    // The line above bypasses the balance event, so the read-out has to be brought to 100 by hand
    // before the reward is added.
    Gems().RefreshAll();
    Dm().AddGems(20);
    EXPECT_EQ(Dm().GetGems(), 120);
    h.Step(0.25f);
    EXPECT_EQ(h.TextOf("GemsText"), "100");  // held back until the count-up
    Gems().StartLerping();
    // The share counted is the elapsed time over 1.5 seconds: 0.375 / 1.5 = 0.25 of 20 gems, so
    // 105 shows. The full 120 is reached at 1.5 seconds, but the flag is still set there and is
    // down at 2.25.
    struct Point {
        float dt;
        const char* shown;
    } points[] = {
        {0.375f, "105"},  // c = 0.25
        {0.375f, "110"},  // c = 0.5
        {0.375f, "115"},  // c = 0.75
        {0.375f, "120"},  // c = 1
        {0.75f, "120"},   // f = 1.5: the count-up ends
    };
    bool lerping[] = {true, true, true, true, false};
    int i = 0;
    for (const Point& p : points) {
        h.Step(p.dt);
        EXPECT_EQ(h.TextOf("GemsText"), p.shown) << "point " << i;
        EXPECT_EQ(Gems().gemsLerping, lerping[i]) << "point " << i;
        ++i;
    }
    EXPECT_EQ(Gems().pendingAmount, 0.0);
}

TEST_F(DisplaysTest, GemCountUpTruncatesThePendingGemsTowardZero) {
    Record().gems = 50;
    Dm().AddGems(7);
    Gems().StartLerping();
    // Half of the 7 gems is still pending. The 3.5 is cut to 3 before the subtraction, 57 - 3 =
    // 54; cutting the difference 53.5 instead would give 53.
    h.Step(0.75f);  // 3.5 pending
    EXPECT_EQ(h.TextOf("GemsText"), "54");
}

TEST_F(DisplaysTest, SpendingWhileARewardIsPendingShowsTheFullBalanceThenCountsUpAgain) {
    Record().gems = 100;
    Dm().AddGems(20);
    // Spending writes the whole balance, 100 + 20 - 5 = 115, but leaves the 20 pending. The
    // count-up therefore drops back to about 95 and climbs again.
    Dm().AddGems(-5);
    EXPECT_EQ(h.TextOf("GemsText"), "115");
    Gems().StartLerping();
    h.Step(1.0f / 1024.0f);
    EXPECT_EQ(h.TextOf("GemsText"), "96");  // 115 - 19.98.. truncated
    h.Step(1.5f);
    EXPECT_EQ(h.TextOf("GemsText"), "115");
}

TEST_F(DisplaysTest, ReadOutShownDuringACountUpFirstShowsTheFullBalance) {
    Record().gems = 100;
    Dm().AddGems(20);
    Gems().StartLerping();
    h.Step(0.375f);
    h.Find("GemsDisplay")->SetActive(false);
    h.Find("GemsDisplay")->SetActive(true);
    // Becoming visible writes the balance without the pending part; the next count-up frame
    // corrects it. At 0.75 seconds half is left, 120 - 10 = 110.
    EXPECT_EQ(h.TextOf("GemsText"), "120");
    h.Step(0.375f);
    EXPECT_EQ(h.TextOf("GemsText"), "110");
}

}  // namespace
}  // namespace qb::test
