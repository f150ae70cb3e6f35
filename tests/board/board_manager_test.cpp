// Buying, boxes, golden boxes, deleting and restarting.
#include "app/scene/names.h"
#include "board_fixture.h"
#include "state/game_context.h"

#include <set>

#include "rules/utils.h"

namespace qb::test {
namespace {

using ::testing::ElementsAre;

// Tiers 0 to 5 appear twice, on spots i and i + 6, so the board has no free spot and stays within
// the layout's highest tier of 5.
Layout FullBoard() {
    Layout layout;
    for (int i = 0; i < 12; ++i) layout.Tier(i, i % 6);
    return layout;
}

TEST_F(BoardTest, NoBoxDropsDuringTheTutorial) {
    StartNew();
    // 65 seconds span three full drop periods of 20, so a drop that the tutorial failed to hold
    // back would show.
    h->Wait(65.0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(BoxTier(i), -1) << i;
    EXPECT_GT(Board().autoDropBoxTimer, 0.0f);
    EXPECT_LE(Board().autoDropBoxTimer, 20.0f);
}

TEST_F(BoardTest, BoxesDropEveryTwentySecondsAndOpenTenAndAHalfLater) {
    Layout layout;
    layout.highestTier = 0;  // boxes then hold tier 0
    Start(layout);
    h->Wait(19.9);
    EXPECT_EQ(CountBoxes(), 0);
    // This brings the clock to 20.1 seconds, just past the first drop; the check before it stood
    // at 19.9.
    h->Wait(0.2);
    ASSERT_EQ(CountBoxes(), 1);
    // The drop picks its spot at random, so the test has to look for it.
    int spot = -1;
    for (int i = 0; i < 12; ++i)
        if (BoxTier(i) != -1) spot = i;
    EXPECT_EQ(BoxTier(spot), Utils::GetDroppingObjectTier(Dm().data));
    EXPECT_TRUE(h->Shown(names::SpotBox(spot)));
    Animator& boxAnim = *h->Find(names::SpotBox(spot))->animator;
    EXPECT_EQ(boxAnim.PlayCount("Entry"), 1);
    EXPECT_EQ(h->TextOf("Spot" + std::to_string(spot) + "BoxTimer"), "10");

    h->Wait(10.0);  // the countdown ran out: shaking
    EXPECT_EQ(boxAnim.CurrentState(), "OpenShake");
    EXPECT_EQ(BoxTier(spot), 0);
    // Emptying the journal while the box shakes ties the one box sound counted below to the
    // opening, not to the landing.
    links->calls.clear();
    h->Wait(0.5);
    EXPECT_EQ(BoxTier(spot), -1);
    EXPECT_EQ(Tier(spot), 0);
    EXPECT_FALSE(h->Shown(names::SpotBox(spot)));
    EXPECT_TRUE(h->Shown(names::SpotObject(spot)));
    EXPECT_EQ(SpotAnim(spot).LastTrigger(), "Entry");
    EXPECT_EQ(links->Count("boxSound"), 1);
    // A box's object does not count for achievements.
    EXPECT_EQ(Dm().GetTimesReceivedTier(0), 0);

    // The waits add up to 20.1 + 10 + 0.5 + 9.5 = 40.1 seconds. The first box has become an object
    // by now and the second is still closed, hence one of each.
    h->Wait(9.5);  // the second drop, 40 seconds after start
    EXPECT_EQ(CountBoxes(), 1);
    EXPECT_EQ(CountObjects(), 1);
}

TEST_F(BoardTest, DropOnAFullBoardIsLostAndTheTimerRestarts) {
    Start(FullBoard());
    h->Wait(20.1);
    EXPECT_EQ(CountBoxes(), 0);
    // A value above 19 shows that a full new period began at the failed drop. A timer left at zero
    // would instead drop a box as soon as a spot came free.
    EXPECT_GT(Board().autoDropBoxTimer, 19.0f);
}

TEST_F(BoardTest, BoxTierIsFixedWhenItLands) {
    Layout layout;
    layout.Box(3, 2).Golden(8, 4);
    Start(layout);
    Rec().highestTier = 20;  // progress made meanwhile does not change what is inside
    // Boxes from a save start a full countdown of 10 seconds and then shake for half a second. At
    // 10.4 they are still shaking; at 10.6 both kinds have opened.
    h->Wait(10.4);
    EXPECT_EQ(BoxTier(3), 2);
    EXPECT_EQ(Tier(3), -1);
    h->Wait(0.2);
    EXPECT_EQ(Tier(3), 2);
    EXPECT_EQ(Tier(8), 4);
    EXPECT_EQ(GoldenTier(8), -1);
    // The picture follows the tier that was stored in the box, not the highest tier raised above.
    EXPECT_EQ(h->Find("Spot3Object")->image->sprite, "phone_2");
}

TEST_F(BoardTest, TappingABoxOpensItOnce) {
    Layout layout;
    layout.Box(5, 1);
    Start(layout);
    h->Frames(1);
    EXPECT_TRUE(h->Click("Spot5Box"));
    // The click still reaches the box, so it returns true; it is the box that does nothing with
    // it.
    EXPECT_TRUE(h->Click("Spot5Box"));  // already shaking: ignored
    // A tap skips the countdown and leaves only the shake of half a second, so 0.55 is enough.
    h->Wait(0.55);
    EXPECT_EQ(Tier(5), 1);
    EXPECT_EQ(links->Count("boxSound"), 1);
    // This passes the moment at which the untouched countdown would have ended, so a leftover
    // timer would open the box a second time here.
    h->Wait(10.0);
    EXPECT_EQ(Tier(5), 1);
    EXPECT_EQ(links->Count("boxSound"), 1);
}

TEST_F(BoardTest, ThreeGoldenBoxesOnTwoFreeSpotsLandOnConsecutiveFrames) {
    Layout layout = FullBoard();
    // Spots 4 and 10 are the only free ones, so two of the three boxes can land and the third has
    // to wait.
    layout.tiers[4] = -1;
    layout.tiers[10] = -1;
    layout.stage = 1;  // golden boxes land during the tutorial too
    layout.pendingGolden = 3;
    layout.highestTier = 5;
    Start(layout);
    h->Frames(1);
    // One box lands per frame: the pending count goes 3, 2, 1 and not straight to 1.
    EXPECT_EQ(Rec().pendingGoldenBoxes, 2);
    EXPECT_EQ(CountBoxes(), 1);
    h->Frames(1);
    EXPECT_EQ(Rec().pendingGoldenBoxes, 1);
    EXPECT_EQ(GoldenTier(4), Utils::GetDroppingGoldenObjectTier(Dm().data));
    EXPECT_EQ(GoldenTier(10), Utils::GetDroppingGoldenObjectTier(Dm().data));
    EXPECT_EQ(h->Find("Spot4GoldenBox")->animator->PlayCount("Entry"), 1);
    h->Frames(5);
    EXPECT_EQ(Rec().pendingGoldenBoxes, 1);  // waits, nothing lost

    // Freeing spot 0 leaves one place for the waiting box, which takes it on the next frame.
    Board().DeleteObject(0);
    h->Frames(1);
    EXPECT_EQ(Rec().pendingGoldenBoxes, 0);
    EXPECT_NE(GoldenTier(0), -1);
}

TEST_F(BoardTest, RandomEmptySpotReachesEverySpotAndOnlyEmptyOnes) {
    Layout layout;
    // An object, a normal box and a golden box each block their spot, which leaves nine of the
    // twelve.
    layout.Tier(0, 1).Box(5, 1).Golden(11, 1);
    Start(layout);
    std::set<int> seen;
    // With even odds over nine spots, the chance that 400 draws miss one of them is far below one
    // in a billion.
    for (int i = 0; i < 400; ++i) seen.insert(Board().GetRandomEmptySpot());
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 6, 7, 8, 9, 10}));

    Layout one = FullBoard();
    one.tiers[11] = -1;
    Start(one);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Board().GetRandomEmptySpot(), 11);
    EXPECT_EQ(Board().GetEmptySpot(), 11);
    Start(FullBoard());
    // A full board is reported as -1 by both searches, so callers must test the result before
    // using it as an index.
    EXPECT_EQ(Board().GetRandomEmptySpot(), -1);
    EXPECT_EQ(Board().GetEmptySpot(), -1);
}

TEST_F(BoardTest, BoughtObjectTakesTheLowestEmptySpot) {
    Layout layout;
    layout.Box(0, 1).Golden(1, 2).Tier(2, 4);
    Start(layout);
    h->Frames(1);
    Board().BuyNewObject(1, false);
    // Spots 0 and 1 hold boxes and spot 2 an object, so 3 is the lowest that is free of all kinds.
    EXPECT_EQ(Tier(3), 1);
    EXPECT_EQ(BoxTier(0), 1);
    EXPECT_EQ(GoldenTier(1), 2);
}

TEST_F(BoardTest, BuyingWithExactlyThePriceLeavesNothing) {
    Layout layout;
    Start(layout);
    // The price is read from the record before the buy, because buying a tier changes its price.
    Rec().coins = Utils::GetObjectPrice(Dm().data, 4);
    Board().BuyNewObject(4, false);
    EXPECT_EQ(Tier(0), 4);
    // Exact comparison works here: a double minus itself is exactly zero.
    EXPECT_EQ(Rec().coins, 0.0);
    EXPECT_EQ((*Rec().tiersBought)[4], 1);
}

TEST_F(BoardTest, ShortOfCoinsOffersCoinsBeforeLookingForASpot) {
    struct Case {
        int tier;
        bool full;
    } cases[] = {{3, false}, {3, true}, {14, false}, {15, false}, {15, true}};
    for (const Case& c : cases) {
        Layout layout = c.full ? FullBoard() : Layout{};
        // Each case boots its own game with a new recorder, so exactly one offer is expected each
        // time.
        Start(layout);
        Rec().coins = 1.0;
        const double income = Utils::GetCoinsPerSecond(Dm().data);
        const double price = Utils::GetObjectPrice(Dm().data, c.tier);
        Board().BuyNewObject(c.tier, false);
        ASSERT_EQ(links->offers.size(), 1u) << c.tier;
        const double expected = c.tier <= 14 ? price * 1.1 : income * 450.0;
        EXPECT_DOUBLE_EQ(links->offers[0], expected) << c.tier;
        // The offer, and why it opened; never "No empty spots".
        EXPECT_THAT(links->calls, ElementsAre("offer", "info Not enough coins")) << c.tier;
        EXPECT_EQ(Rec().coins, 1.0);
        EXPECT_EQ((*Rec().tiersBought)[c.tier], 0);
    }
}

TEST_F(BoardTest, FullBoardRefusesWithAMessageAndSpendsNothing) {
    Start(FullBoard());
    const double coins = Rec().coins;
    const int gems = Rec().gems;
    const int got = Dm().GetTimesReceivedTier(0);
    // The layout's coins and gems cover tier 0, so the full board is the only reason to refuse in
    // either currency.
    Board().BuyNewObject(0, false);
    Board().BuyNewObject(0, true);
    EXPECT_THAT(links->calls, ElementsAre("info No empty spots", "info No empty spots"));
    EXPECT_EQ(Rec().coins, coins);
    EXPECT_EQ(Rec().gems, gems);
    EXPECT_EQ((*Rec().tiersBought)[0], 0);
    EXPECT_EQ(Dm().GetTimesReceivedTier(0), got);
}

TEST_F(BoardTest, BuyingWithGems) {
    Layout layout;
    // One gem below the price; the single gem added later makes the balance exact, so the buy ends
    // at 0.
    layout.gems = Utils::GetObjectPriceGems(20) - 1;
    Start(layout);
    Board().BuyNewObject(20, true);  // one gem short: silently refused
    EXPECT_TRUE(links->calls.empty());
    EXPECT_EQ(Tier(0), -1);
    Rec().gems += 1;
    const double coins = Rec().coins;
    Board().BuyNewObject(20, true);
    EXPECT_EQ(Tier(0), 20);
    EXPECT_EQ(Rec().gems, 0);
    EXPECT_EQ(Rec().coins, coins);
    EXPECT_EQ((*Rec().tiersBought)[20], 1);
    EXPECT_EQ(Dm().GetTimesReceivedTier(20), 1);
    // A buy changes its tier's price: the main buy button is refreshed.
    EXPECT_THAT(links->Events(), ElementsAre("buyButton", "buySound"));
}

TEST_F(BoardTest, BuyingAnUnknownTierChangesNothing) {
    Start(Layout{});
    // A copy of the whole record is compared afterwards, so a change in any compared field would
    // show, not just in coins or spots.
    const Data before = Rec();
    Board().BuyNewObject(-1, false);
    // Tiers run from 0 to 29, so 30 is the first one past the end, as -1 is just before the start.
    Board().BuyNewObject(30, false);
    Board().BuyNewObject(30, true);
    EXPECT_EQ(Rec(), before);
    EXPECT_TRUE(links->calls.empty());
}

TEST_F(BoardTest, DeletingASpecialLeavesAnOrdinarySpot) {
    Layout layout;
    layout.Tier(0, 6, true);
    Start(layout);
    h->Frames(1);
    ASSERT_TRUE(h->DragToDelete(0));
    EXPECT_EQ(Tier(0), -1);
    // The special flag must go together with the tier, or the next object on this spot would
    // inherit it.
    EXPECT_FALSE(Special(0));
    EXPECT_FALSE(h->Shown("Spot0Object"));
    EXPECT_FALSE(h->Shown("Spot0Tier"));
    // Spot 0 is again the lowest empty one, so the buy reuses the view that was just deleted.
    Board().BuyNewObject(0, false);
    EXPECT_EQ(Tier(0), 0);
    EXPECT_FALSE(View(0).isSpecial);
    EXPECT_EQ(h->Find("Spot0Round")->image->sprite, "round_default");
    // It stands at home again, not where it was deleted.
    EXPECT_EQ(h->Find("Spot0Object")->WorldPosition(), Board().HomePosition(0));
}

TEST_F(BoardTest, RestartShowsTheSameBoardWithFreshBoxCountdowns) {
    Layout layout;
    layout.Tier(1, 3).Tier(2, 7, true).Box(6, 2).Golden(9, 5);
    Start(layout);
    h->Wait(4.0);  // the boxes are 4 seconds into their countdown
    h->Quit();
    // The text is copied out before Begin destroys this harness along with its stored preferences.
    const std::string saved = h->ports.prefs.GetString(DataManager::SAVE_KEY);
    ASSERT_FALSE(saved.empty());

    HarnessOptions again;
    again.saveText = saved;
    Begin(again);
    EXPECT_EQ(Tier(1), 3);
    EXPECT_EQ(Tier(2), 7);
    EXPECT_TRUE(Special(2));
    EXPECT_EQ(BoxTier(6), 2);
    EXPECT_EQ(GoldenTier(9), 5);
    EXPECT_TRUE(h->Shown("Spot1Object"));
    EXPECT_TRUE(h->Shown("Spot6Box"));
    EXPECT_TRUE(h->Shown("Spot9GoldenBox"));
    EXPECT_FALSE(h->Shown("Spot6Object"));
    EXPECT_EQ(h->Find("Spot2Round")->image->sprite, "round_gold");
    BoxOnBoard& box = *Board().boxObjects[6];
    EXPECT_TRUE(box.startedCountdown);
    // The countdown is back at 10, not at the 6 seconds that were left: elapsed time is not part
    // of the save.
    EXPECT_FLOAT_EQ(box.timer, 10.0f);
    // A restored box simply stands there; its landing animation belongs to a drop.
    EXPECT_EQ(h->Find("Spot6Box")->animator->PlayCount("Entry"), 0);
    h->Wait(10.4);
    // Had the old countdown carried on, the box would have opened after about 6.5 seconds.
    EXPECT_EQ(BoxTier(6), 2);
    h->Wait(0.2);
    EXPECT_EQ(Tier(6), 2);
    EXPECT_EQ(Tier(9), 5);
}

TEST_F(BoardTest, ShortPerSpotListsArePaddedWithEmptySpots) {
    Start(Layout{});
    // Three kinds of short list: two entries only, an empty list, and one that is absent
    // altogether.
    Rec().tiersOwned = std::vector<int32_t>{0, 0};
    Rec().specialsOwned = std::vector<bool>{};
    Rec().boxesOnBoard.reset();
    Board().RefreshBoard();
    EXPECT_EQ(Rec().tiersOwned->size(), 12u);
    EXPECT_EQ(Rec().specialsOwned->size(), 12u);
    EXPECT_EQ(Rec().boxesOnBoard->size(), 12u);
    EXPECT_EQ(Tier(1), 0);
    // Existing entries stay in place and the padding follows them, so spot 2 is the first empty
    // one.
    EXPECT_EQ(Board().GetEmptySpot(), 2);
    EXPECT_TRUE(h->Shown("Spot1Object"));
}

TEST_F(BoardTest, ImpossibleSpotEntriesAreClearedAndTheRestKept) {
    Layout layout;
    layout.Tier(0, 30).Tier(1, -5).Box(2, 77).Golden(3, -9);  // outside the catalogue
    layout.Tier(4, 2).Box(4, 1);                                // an object over a box
    layout.Box(5, 1).Golden(5, 3);                              // two boxes
    layout.specials[6] = true;                                  // special without an object
    layout.Tier(7, 29, true).Box(8, 2).Golden(9, 0);            // all fine
    Start(layout);
    // Spot 6 counts as empty because a special flag without an object holds nothing. Spots 4 and 5
    // are not in this list, since each keeps one of its two entries.
    for (int spot : {0, 1, 2, 3, 6}) EXPECT_TRUE(Board().IsSpotEmpty(spot)) << spot;
    EXPECT_FALSE(Special(6));
    EXPECT_EQ(Tier(4), 2);
    // An object wins over a box, and on spot 5 a golden box wins over a normal one.
    EXPECT_EQ(BoxTier(4), -1);
    EXPECT_EQ(BoxTier(5), -1);
    EXPECT_EQ(GoldenTier(5), 3);
    EXPECT_EQ(Tier(7), 29);
    EXPECT_TRUE(Special(7));
    EXPECT_EQ(BoxTier(8), 2);
    EXPECT_EQ(GoldenTier(9), 0);
    // The reported list ends at 5: the lone special flag on spot 6 is cleared without being named
    // in it.
    EXPECT_TRUE(h->ports.log.Contains("spot(s) 0, 1, 2, 3, 4, 5;"));
    EXPECT_FALSE(h->Shown("Spot0Object"));
    EXPECT_FALSE(h->Shown("Spot4Box"));
    // The golden box opens into its own tier and nothing else appears.
    h->Wait(10.6);
    EXPECT_EQ(Tier(5), 3);
    EXPECT_EQ(Tier(4), 2);
    // The five are spots 4 and 7, which held objects from the start, and 5, 8 and 9, whose boxes
    // have opened.
    EXPECT_EQ(CountObjects(), 5);
}

}  // namespace
}  // namespace qb::test
