// The floating present, its panel and coin offer, the reward confirmation and
// the daily bonus, played on the real scene.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/player_texts.h"
#include "board/board_manager.h"
#include "board/tutorial_manager.h"
#include "income/earnings_manager.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/element.h"
#include "rewards/present.h"
#include "rewards/reward_screen.h"
#include "rewards_fixture.h"
#include "rules/utils.h"
#include "screens/panel_queue.h"
#include "screens/screen_manager.h"

namespace qb::test {
namespace {

FloatingPresentManager& Present(Harness& h) { return *h.scene->FindComponent<FloatingPresentManager>(); }
PresentRewardPanel& Panel(Harness& h) { return *h.scene->FindComponent<PresentRewardPanel>(); }

// Taps the present until it offers `kind` (the offer is random), giving up
// the other offers with the back key; each give-up shows the present again
// at once so that it can be tapped.
void OpenOffer(Harness& h, PresentReward kind) {
    // The limit of 60 tries turns a kind that never comes up into a test failure instead of an
    // endless loop.
    for (int tries = 0; tries < 60; ++tries) {
        // StartFloating shows the present at once, without the waiting time, as long as the
        // present is enabled.
        Present(h).StartFloating();
        ASSERT_TRUE(h.Click("FloatingPresent"));
        if (Panel(h).currentReward == kind) return;
        h.Back();
    }
    FAIL() << "the present never offered kind " << static_cast<int>(kind);
}

TEST(FloatingPresent, ShowsEveryIntervalAndBackRestartsTheWaitingTime) {
    Harness h(GameAt(2, Day(2026, 3, 1)));
    FloatingPresentManager& present = Present(h);
    // The field holds 100, but the wait checked below is 120 seconds: nothing at 119.5, shown at
    // 120.5.
    ASSERT_EQ(present.presentCooldown, 100.0f);
    Animator& anim = *h.Find("FloatingPresent")->animator;

    h.Wait(119.5);
    EXPECT_FALSE(h.Shown("FloatingPresent"));
    h.Wait(1.0);
    EXPECT_TRUE(h.Shown("FloatingPresent"));
    EXPECT_EQ(anim.PlayCount("Floating"), 1);

    // Left alone, it starts its float again a whole interval later.
    h.Wait(119.0);
    // The clock stands at 239.5 seconds here, just short of the second interval's end at 240; one
    // more second brings the second float.
    EXPECT_EQ(anim.PlayCount("Floating"), 1);
    h.Wait(1.0);
    EXPECT_EQ(anim.PlayCount("Floating"), 2);
    EXPECT_TRUE(h.Shown("FloatingPresent"));

    // Tapped, then given up with the back key: hidden, the full interval again.
    h.Wait(30.0);
    // The tap comes about 30 seconds into the third interval. If Back merely resumed the running
    // wait, the present would return after some 90 seconds; it stays away for another 120.
    ASSERT_TRUE(h.Click("FloatingPresent"));
    EXPECT_TRUE(h.Shown("PresentRewardPanel"));
    h.Back();
    EXPECT_FALSE(h.Shown("PresentRewardPanel"));
    EXPECT_FALSE(h.Shown("FloatingPresent"));
    EXPECT_EQ(h.G().screenManager->currentScreen, "main");
    h.Wait(119.5);
    EXPECT_FALSE(h.Shown("FloatingPresent"));
    h.Wait(1.0);
    EXPECT_TRUE(h.Shown("FloatingPresent"));
}

TEST(FloatingPresent, StaysAwayWhileTheTutorialRuns) {
    Harness h;  // a new game: the tutorial switches the present off
    EXPECT_FALSE(Present(h).enabled);
    // 400 seconds cover more than three intervals of 120, so a delayed first appearance would be
    // noticed.
    h.Wait(400.0);
    EXPECT_FALSE(h.Shown("FloatingPresent"));
    // Even a direct call does nothing while the component is disabled, so the tutorial's switch
    // cannot be bypassed this way.
    Present(h).StartFloating();
    EXPECT_FALSE(h.Shown("FloatingPresent"));

    // Once the tutorial is over the present comes, a whole interval later.
    TutorialManager& tutorial = *h.G().boardManager->tutorialManager;
    while (h.Dm().GetTutorialStage() < TutorialManager::FINAL_STAGE) tutorial.GoToNextStage();
    // The wait starts when the tutorial ends. The 400 seconds already spent do not count, or the
    // present would appear at once.
    EXPECT_TRUE(Present(h).enabled);
    h.Wait(119.5);
    EXPECT_FALSE(h.Shown("FloatingPresent"));
    h.Wait(1.0);
    EXPECT_TRUE(h.Shown("FloatingPresent"));
}

TEST(PresentPanel, CoinOfferIsThreeHundredFiftySecondsOfUnboostedIncome) {
    // One lowest phone earns 7.5 coins a second; a running x2 boost is ignored.
    Harness h(GameAt(2, Day(2026, 3, 1), [](Data& d) {
        (*d.tiersOwned)[0] = 0;
        // The boost is active when the offer is worked out. If it counted, the income would be 15
        // a second and the offer 5250.
        d.doubleRewardDuration = 600.0f;
    }));
    OpenOffer(h, PresentReward::Coins);
    const double perSecond = Utils::GetCoinsPerSecond(h.Dm().data);
    ASSERT_EQ(perSecond, 7.5);
    // 7.5 coins a second times 350 seconds is 2625.
    EXPECT_EQ(Panel(h).coinsReward, 2625.0);
    EXPECT_EQ(h.TextOf("PresentRewardAmountText"), "+" + Utils::FormatedNumber(2625.0));
    EXPECT_TRUE(h.Shown("PresentRewardCoinsImage"));
    EXPECT_FALSE(h.Shown("PresentRewardGoldenBoxImage"));
    EXPECT_FALSE(h.Shown("PresentRewardMultiplier5Image"));

    // Claimed for 5 gems: the coins are in at once and counted up as it closes.
    EarningsManager& earnings = *h.scene->FindComponent<EarningsManager>();
    // Both balances are read after the offer has opened and right before the tap, with no waiting
    // in between, so income cannot blur the exact comparison.
    const double coins = h.Dm().GetCoins();
    const int gems = h.Dm().GetGems();
    ASSERT_TRUE(h.Click("PresentRewardGemsButton"));
    EXPECT_EQ(h.Dm().GetGems(), gems - 5);
    EXPECT_EQ(h.Dm().GetCoins(), coins + 2625.0);
    EXPECT_FALSE(h.Shown("PresentRewardPanel"));
    EXPECT_FALSE(h.Shown("FloatingPresent"));
    // The coins are already in the balance; these fields drive the count-up on the display. It has
    // to run out within three seconds and leave nothing pending.
    EXPECT_EQ(earnings.startAmount, 2625.0);
    EXPECT_TRUE(earnings.coinsLerping);
    h.Wait(3.0);
    EXPECT_EQ(earnings.pendingAmount, 0.0);
}

TEST(PresentPanel, GoldenBoxesAndTheQuintupleBoostAreClaimedForGems) {
    Harness h(GameAt(2, Day(2026, 3, 1)));
    OpenOffer(h, PresentReward::GoldenBoxes);
    EXPECT_EQ(h.TextOf("PresentRewardAmountText"), "3 Golden Boxes");
    EXPECT_TRUE(h.Shown("PresentRewardGoldenBoxImage"));
    // The count is taken just before the claim, so the check is on the difference of 3 and not on
    // a total.
    const int boxes = h.Dm().data.pendingGoldenBoxes;
    ASSERT_TRUE(h.Click("PresentRewardGemsButton"));
    EXPECT_EQ(h.Dm().data.pendingGoldenBoxes, boxes + 3);

    OpenOffer(h, PresentReward::Multiplier5);
    EXPECT_EQ(h.TextOf("PresentRewardAmountText"), "5x for 120s");
    EXPECT_TRUE(h.Shown("PresentRewardMultiplier5Image"));
    EXPECT_FALSE(h.Shown("PresentRewardCoinsImage"));
    ASSERT_TRUE(h.Click("PresentRewardGemsButton"));
    // The boost starts with the full 120 seconds that the offer text promises.
    EXPECT_FLOAT_EQ(h.Dm().GetQuintupleDuration(), 120.0f);
    // Two claims at 5 gems each come off the starting 20.
    EXPECT_EQ(h.Dm().GetGems(), 20 - 10);
}

TEST(PresentPanel, TooFewGemsAndTheAdFlow) {
    Harness h(GameAt(2, Day(2026, 3, 1), [](Data& d) { d.gems = 4; }));
    OpenOffer(h, PresentReward::GoldenBoxes);
    ASSERT_TRUE(h.Click("PresentRewardGemsButton"));
    EXPECT_EQ(h.TextOf("InfoText"), "Not enough gems");
    EXPECT_TRUE(h.Shown("PresentRewardPanel"));
    EXPECT_EQ(h.Dm().GetGems(), 4);

    ASSERT_TRUE(h.Click("PresentRewardAdButton"));  // nothing loaded yet
    EXPECT_EQ(h.TextOf("InfoText"), "Failed to load the ad");
    EXPECT_TRUE(h.ports.ads.shows.empty());

    ASSERT_TRUE(h.ports.ads.ReportLoaded("presentReward"));
    ASSERT_TRUE(h.Click("PresentRewardAdButton"));
    ASSERT_EQ(h.ports.ads.shows.size(), 1u);
    // A skipped ad and another feature's completion grant nothing.
    h.ports.ads.ReportShown("presentReward", AdShowCompletion::Skipped);
    EXPECT_EQ(h.TextOf("InfoText"), "The ad was closed early: no reward");
    h.ports.ads.ReportShown("dailyRewardDouble", AdShowCompletion::Completed);
    EXPECT_EQ(h.Dm().data.pendingGoldenBoxes, 0);
    EXPECT_EQ(h.Dm().GetTodayAdsWatched(), 0);
    EXPECT_TRUE(h.Shown("PresentRewardPanel"));

    ASSERT_TRUE(h.Click("PresentRewardAdButton"));
    h.ports.ads.ReportShown("presentReward", AdShowCompletion::Completed);
    EXPECT_EQ(h.Dm().data.pendingGoldenBoxes, 3);
    EXPECT_EQ(h.Dm().GetTodayAdsWatched(), 1);
    EXPECT_EQ(h.Dm().GetGems(), 4);
    EXPECT_FALSE(h.Shown("PresentRewardPanel"));
    // A repeated report pays nothing more.
    h.ports.ads.ReportShown("presentReward", AdShowCompletion::Completed);
    EXPECT_EQ(h.Dm().data.pendingGoldenBoxes, 3);
}

TEST(CoinOffer, ABuyShortOfCoinsOffersOnePointOneTimesThePriceOrIncomeFromTierFifteen) {
    Harness h(GameAt(20, Day(2026, 3, 1), [](Data& d) {
        d.coins = 0;
        (*d.tiersOwned)[0] = 5;
    }));
    h.Frames(1);
    const double price = Utils::GetObjectPrice(h.Dm().data, 3);
    h.G().boardManager->BuyNewObject(3, false);
    EXPECT_TRUE(h.Shown("PresentRewardPanel"));
    EXPECT_EQ(Panel(h).currentReward, PresentReward::Coins);
    EXPECT_DOUBLE_EQ(Panel(h).coinsReward, price * 1.1);
    EXPECT_EQ(h.TextOf("PresentRewardAmountText"), "+" + Utils::FormatedNumber(price * 1.1));
    EXPECT_TRUE(h.Shown("PresentRewardCoinsImage"));
    EXPECT_FALSE(h.Shown("PresentRewardMultiplier5Image"));
    // The player is told why the offer opened, above it.
    EXPECT_EQ(h.TextOf("InfoText"), texts::NOT_ENOUGH_COINS);
    EXPECT_TRUE(h.Shown("InfoPanel"));
    EXPECT_GT(*h.Find("InfoPanel")->drawOrder, *h.Find("PresentRewardPanel")->drawOrder);

    // Closing the offer takes the floating present away too.
    Present(h).StartFloating();
    ASSERT_TRUE(h.Click("PresentRewardCloseButton"));
    EXPECT_FALSE(h.Shown("PresentRewardPanel"));
    EXPECT_FALSE(h.Shown("FloatingPresent"));
    EXPECT_EQ(Present(h).currentPresentCooldown, Present(h).startingCooldown);

    h.G().boardManager->BuyNewObject(15, false);
    EXPECT_DOUBLE_EQ(Panel(h).coinsReward, Utils::GetCoinsPerSecond(h.Dm().data) * 450.0);
}

TEST(RewardScreen, ShowsGemsPlainAndCoinsWithAPlus) {
    Harness h(GameAt(2, Day(2026, 3, 1)));
    IRewardScreen* screen = h.G().links.rewardScreen;
    ASSERT_NE(screen, nullptr);
    screen->SetUp(RewardType::Gems, 20);
    EXPECT_TRUE(h.Shown("RewardScreenPanel"));
    EXPECT_EQ(h.TextOf("RewardScreenAmountText"), "20");
    EXPECT_TRUE(h.Shown("RewardScreenGemsImage"));
    EXPECT_FALSE(h.Shown("RewardScreenCoinsImage"));
    screen->SetUp(RewardType::Gems, 7.9);
    // A gem amount is cut to a whole number, not rounded: 7.9 shows as 7.
    EXPECT_EQ(h.TextOf("RewardScreenAmountText"), "7");

    screen->SetUp(RewardType::Coins, 1500);
    EXPECT_EQ(h.TextOf("RewardScreenAmountText"), "+" + Utils::FormatedNumber(1500));
    // The screen is set up again without being closed, so each SetUp has to hide the other kind's
    // image as well as show its own.
    EXPECT_TRUE(h.Shown("RewardScreenCoinsImage"));
    EXPECT_FALSE(h.Shown("RewardScreenGemsImage"));
    ASSERT_TRUE(h.Click("RewardScreenCollectButton"));
    EXPECT_FALSE(h.Shown("RewardScreenPanel"));
    EXPECT_EQ(h.G().screenManager->currentScreen, "main");
}

TEST(RewardScreen, HoldsTheGemsBackUntilItCloses) {
    Harness h(GameAt(2, Day(2026, 3, 5)));  // the daily bonus pays 20 at start-up
    h.Wait(PanelQueue::SETTLE_SECONDS + 0.1);
    EXPECT_EQ(h.Dm().GetGems(), 40);
    EXPECT_TRUE(h.Shown("RewardScreenPanel"));
    h.Wait(3.0);
    EXPECT_EQ(h.TextOf("GemsText"), "20");  // still held back
    ASSERT_TRUE(h.Click("RewardScreenCollectButton"));
    h.Wait(2.0);
    EXPECT_EQ(h.TextOf("GemsText"), "40");
}

struct BonusCase {
    const char* name;
    std::optional<std::string> lastBonus;  // absent: never paid
    DateTime start;
    bool pays;
};

TEST(DailyBonus, PaysOnceOnAnotherDayOfTheMonth) {
    const BonusCase cases[] = {
        {"first start on the 1st", std::nullopt, Day(2026, 3, 1), false},
        {"first start on the 5th", std::nullopt, Day(2026, 3, 5), true},
        {"same day a month later", "05/03/2026 08:00:00", Day(2026, 4, 5, 20), false},
        {"next day", "05/03/2026 23:00:00", Day(2026, 3, 6, 0), true},
    };
    for (const BonusCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(GameAt(2, c.start, [&](Data& d) { d.lastPremiumRedeemed = c.lastBonus; }));
        h.Wait(PanelQueue::SETTLE_SECONDS + 0.1);
        EXPECT_EQ(h.Dm().GetGems(), c.pays ? 40 : 20);
        // Golden boxes still to place plus those the board has placed.
        int boxes = h.Dm().data.pendingGoldenBoxes;
        for (int32_t tier : *h.Dm().data.goldenBoxesOnBoard) boxes += tier != -1 ? 1 : 0;
        EXPECT_EQ(boxes, c.pays ? 10 : 0);
        EXPECT_EQ(h.Shown("RewardScreenPanel"), c.pays);
        if (c.pays) {
            EXPECT_EQ(h.TextOf("RewardScreenAmountText"), "20");
            EXPECT_EQ(*h.Dm().data.lastPremiumRedeemed, c.start.ToStamp());
        }
    }
}

int GoldenBoxes(Harness& h) {
    int boxes = h.Dm().data.pendingGoldenBoxes;
    for (int32_t tier : *h.Dm().data.goldenBoxesOnBoard) boxes += tier != -1 ? 1 : 0;
    return boxes;
}

// Back after two hours on a new day: the offline panel and its ad offer come
// first; the bonus's confirmation waits until that panel is gone, however it
// goes, and is never closed together with it.
TEST(DailyBonus, WaitsUntilTheOfflinePanelIsDismissed) {
    for (const bool withAd : {false, true}) {
        SCOPED_TRACE(withAd ? "ad taken" : "collected");
        Harness h(GameAt(2, Day(2026, 3, 5), [](Data& d) {
            (*d.tiersOwned)[0] = 0;
            d.lastOnline = "05/03/2026 10:00:00";
            d.lastPremiumRedeemed = "04/03/2026 09:00:00";
        }));
        h.Wait(3.0);
        EXPECT_EQ(h.Dm().GetGems(), 40);  // paid at start-up, announced later
        ASSERT_TRUE(h.Shown("OfflineEarningPanel"));
        EXPECT_FALSE(h.Shown("RewardScreenPanel"));
        if (withAd) {
            ASSERT_TRUE(h.ports.ads.ReportLoaded("offlineEarningsMultiply"));
            ASSERT_TRUE(h.Click("OfflineAdButton"));
            ASSERT_TRUE(h.ports.ads.ReportShown("offlineEarningsMultiply", AdShowCompletion::Completed));
            h.Frames(2);
            // The ad's coins are confirmed first: the bonus still waits.
            ASSERT_TRUE(h.Shown("RewardScreenPanel"));
            EXPECT_TRUE(h.Shown("RewardScreenCoinsImage"));
            ASSERT_TRUE(h.Click("RewardScreenCollectButton"));
        } else {
            ASSERT_TRUE(h.Click("OfflineCollectButton"));
        }
        h.Wait(PanelQueue::SETTLE_SECONDS - 0.1);
        EXPECT_FALSE(h.Shown("RewardScreenPanel"));
        h.Wait(0.2);
        ASSERT_TRUE(h.Shown("RewardScreenPanel"));
        EXPECT_TRUE(h.Shown("RewardScreenGemsImage"));
        EXPECT_EQ(h.TextOf("RewardScreenAmountText"), "20");
        ASSERT_TRUE(h.Click("RewardScreenCollectButton"));
        h.Frames(2);
        EXPECT_FALSE(h.Shown("RewardScreenPanel"));
        EXPECT_EQ(h.G().screenManager->ShownPanels(), std::vector<std::string>{});
    }
}

// Back from a pause with the present's offer open: the offline panel comes
// over it and takes the taps, so claiming the present cannot close it
// unseen; once it is collected the offer is still there.
TEST(DailyBonus, TheOfflinePanelComesOverAnOpenOffer) {
    Harness h(GameAt(2, Day(2026, 3, 1), [](Data& d) { (*d.tiersOwned)[0] = 0; }));
    Present(h).StartFloating();
    ASSERT_TRUE(h.Click("FloatingPresent"));
    ASSERT_TRUE(h.Shown("PresentRewardPanel"));
    h.Pause();
    h.MoveClock(2 * 3600.0);
    h.Resume();
    h.Frames(1);
    ASSERT_TRUE(h.Shown("OfflineEarningPanel"));
    const Camera& cam = h.scene->MainCamera();
    const Vec2 claim = cam.WorldToScreenPoint(h.Find("PresentRewardGemsButton")->WorldPosition());
    const Element* hit = h.scene->HitTest(claim);
    ASSERT_NE(hit, nullptr);
    bool onOffline = false;
    for (const Element* e = hit; e != nullptr; e = e->Parent()) onOffline |= e == h.Find("OfflineEarningPanel");
    EXPECT_TRUE(onOffline) << hit->name;
    ASSERT_TRUE(h.Click("OfflineCollectButton"));
    h.Frames(1);
    EXPECT_FALSE(h.Shown("OfflineEarningPanel"));
    EXPECT_TRUE(h.Shown("PresentRewardPanel"));
}

// A new player's tutorial runs on the empty board it speaks of: the bonus of
// the first day is held, stays owed across a quit, and is paid once when the
// tutorial ends.
TEST(DailyBonus, HeldThroughTheTutorialAndPaidOnceAtItsEnd) {
    HarnessOptions first;
    first.start = Day(2026, 3, 5);
    std::string save;
    DateTime closedAt;
    {
        Harness h(first);
        h.Frames(2);
        EXPECT_EQ(h.Dm().GetGems(), 20);
        EXPECT_EQ(GoldenBoxes(h), 0);
        EXPECT_FALSE(h.Shown("RewardScreenPanel"));
        EXPECT_FALSE(h.Dm().data.lastPremiumRedeemed.has_value());
        EXPECT_TRUE(h.ports.log.Contains(PremiumManager::HELD_LOG));
        h.Wait(30.0);
        EXPECT_EQ(GoldenBoxes(h), 0);
        h.Quit();
        save = h.ports.prefs.GetString(DataManager::SAVE_KEY);
        closedAt = h.ports.clock.Now();
    }
    HarnessOptions next;
    next.saveText = save;
    next.start = closedAt.AddSeconds(20.0 * 3600.0);  // the next day, tutorial still on
    Harness h(next);
    h.Frames(2);
    EXPECT_EQ(h.Dm().GetGems(), 20);
    EXPECT_EQ(GoldenBoxes(h), 0);

    // The tutorial as a new player plays it: buy two, merge; buy two, merge;
    // merge the two results.
    auto mergeAPair = [&h] {
        const std::vector<int32_t>& tiers = *h.Dm().data.tiersOwned;
        for (int a = 0; a < 12; ++a) {
            for (int b = a + 1; b < 12; ++b) {
                if (tiers[a] != -1 && tiers[a] == tiers[b]) {
                    ASSERT_TRUE(h.Drag(a, b));
                    h.Wait(1.0);
                    // A new highest phone is announced: the player goes on.
                    if (h.Shown("NewObjectPanel")) ASSERT_TRUE(h.Click("NewObjectContinueButton"));
                    h.Frames(1);
                    return;
                }
            }
        }
        FAIL() << "no pair to merge";
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(h.Click("MainBuyButton"));
        ASSERT_TRUE(h.Click("MainBuyButton"));
        h.Frames(1);
        mergeAPair();
        EXPECT_EQ(h.Dm().GetGems(), 20);
        EXPECT_EQ(GoldenBoxes(h), 0);
        EXPECT_FALSE(h.Shown("RewardScreenPanel"));
    }
    EXPECT_EQ(h.Dm().GetTutorialStage(), 2);
    // The last merge makes a new highest phone: its announcement comes
    // first, the bonus once that is dismissed.
    mergeAPair();
    EXPECT_EQ(h.Dm().GetTutorialStage(), TutorialManager::FINAL_STAGE);
    EXPECT_EQ(h.Dm().GetGems(), 40);
    EXPECT_EQ(GoldenBoxes(h), 10);
    ASSERT_TRUE(h.Dm().data.lastPremiumRedeemed.has_value());
    EXPECT_TRUE(SameDay(*DateTime::ParseStamp(*h.Dm().data.lastPremiumRedeemed), h.ports.clock.Now()));
    h.Wait(PanelQueue::SETTLE_SECONDS + 0.1);
    EXPECT_TRUE(h.Shown("RewardScreenPanel"));
    EXPECT_EQ(h.TextOf("RewardScreenAmountText"), "20");
    ASSERT_TRUE(h.Click("RewardScreenCollectButton"));
    // Later merges do not pay it again.
    h.G().boardManager->tutorialManager->GoToNextStage();
    h.Frames(2);
    EXPECT_EQ(h.Dm().GetGems(), 40);
    EXPECT_FALSE(h.Shown("RewardScreenPanel"));
}

TEST(PresentScript, TapAndDump) {
    Harness h(GameAt(2, Day(2026, 3, 1), [](Data& d) { (*d.tiersOwned)[0] = 0; }));
    // The first tap comes while the present is hidden, and the screen dump after it has to show no
    // panel. After 120.5 seconds the interval of 120 has passed, and the same command opens the
    // panel.
    ScriptRun r = RunScript(h,
                            "dump present\n"
                            "present\n"  // not shown yet: nothing happens
                            "dump screen\n"
                            "wait 120.5\n"
                            "present\n"
                            "dump screen\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Before the first offer the dump gives the starting values: the full wait of 120 seconds,
    // offer coins with an amount of 0 and an empty text.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "present shown=no next=120.00 panel=closed offer=coins coins=0 text=\"\"");
    EXPECT_NE(r.out.find("screen current=main previous=main shown=-\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("shown=presentreward\n"), std::string::npos) << r.out;

    ScriptRun dump = RunScript(h, "dump present\n");
    ASSERT_TRUE(dump.ok) << dump.error;
    // Boxes dropped in the meantime and earn too: the offer is what the panel shows.
    const char* kinds[] = {"coins", "goldenboxes", "multiplier5"};
    // The enum value is used as an index, so the names must stand in the order of PresentReward:
    // Coins, GoldenBoxes, Multiplier5. The text stops at "coins=" because the offer is random and
    // its amount is not fixed.
    const std::string offer =
        std::string(" offer=") + kinds[static_cast<int>(Panel(h).currentReward)] + " coins=";
    const std::string text = " text=\"" + h.TextOf("PresentRewardAmountText") + "\"";
    // rfind from position 0 can match only at the start, so this tests the beginning of the line.
    // The time left is not compared.
    EXPECT_EQ(dump.out.rfind("present shown=yes next=", 0), 0u) << dump.out;
    EXPECT_NE(dump.out.find(" panel=open "), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find(offer), std::string::npos) << dump.out;
    // The newline after the text checks that it is the last field of the dump.
    EXPECT_NE(dump.out.find(text + "\n"), std::string::npos) << dump.out;

    EXPECT_FALSE(RunScript(h, "present now\n").ok);
    EXPECT_FALSE(RunScript(h, "dump present x\n").ok);

    Harness tutorial;  // the tutorial holds the present off
    ScriptRun off = RunScript(tutorial, "dump present\n");
    // While the tutorial runs there is no countdown, and the dump says "off" where the seconds
    // would stand.
    EXPECT_EQ(off.out.rfind("present shown=no next=off ", 0), 0u) << off.out;
}

}  // namespace
}  // namespace qb::test
