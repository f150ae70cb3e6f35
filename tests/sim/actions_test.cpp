// The player's actions on the real scene: each one does what its tap or drag
// does and says why when the game refused it.

#include <gtest/gtest.h>

#include "app/play/actions.h"
#include "app/scene/names.h"
#include "board/board_manager.h"
#include "harness/harness.h"
#include "record/serializer.h"
#include "screens/shop.h"
#include "state/player_texts.h"

#include <functional>

namespace qb::test {
namespace {

// A game past the tutorial with the given spots filled.
std::unique_ptr<Harness> Game(std::vector<int32_t> tiers, double coins, int32_t gems, int32_t highest = 3) {
    // The state goes in as save text before the harness is made, so the game starts from it rather
    // than being altered once it runs.
    Data d = Data::New();
    // A tier of -1 marks an empty spot. The list is padded to the twelve spots: {2, 2, 5, -1}
    // becomes those four and eight more empties, and {} an empty board. A list longer than twelve
    // would be cut.
    tiers.resize(12, -1);
    d.tiersOwned = tiers;
    d.coins = coins;
    d.gems = gems;
    // Tiers count from 0 and shown levels from 1, so the default 3 is level 4. That is below the
    // level 6 the spin screen asks for, which the screens test relies on.
    d.highestTier = highest;
    d.tutorialStage = 10;
    d.lastPremiumRedeemed = "01/03/2026 08:00:00";  // today's bonus already paid
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    auto h = std::make_unique<Harness>(options);
    // Run before the harness is handed over, so that tests act on a scene that has already
    // started.
    h->Frames(2);
    return h;
}

TEST(PlayerActions, BoardActionsAnswerDoneOrWhyNot) {
    auto h = Game({2, 2, 5, -1}, 1e9, 0);
    PlayerActions act(*h->driver);
    BoardManager& board = *h->G().boardManager;

    // Move takes the source first and the target second. Two objects of tier 2 become one of tier
    // 3 on the target, and the source is left empty.
    ActionResult merge = act.Move(1, 0);
    EXPECT_TRUE(merge.done) << merge.why;
    EXPECT_EQ(board.TierAt(0), 3);
    EXPECT_EQ(board.TierAt(1), -1);

    // Spot 1 was emptied by the merge just above. The reason names the source, although the
    // target, spot 2, is held.
    ActionResult fromEmpty = act.Move(1, 2);
    EXPECT_FALSE(fromEmpty.done);
    EXPECT_EQ(fromEmpty.why, "spot 1 holds no object");
    // Spots run from 0 to 11, so 12 is the first number past the board.
    EXPECT_FALSE(act.Move(0, 12).done);

    h->Wait(1.0);  // the merge's reveal
    EXPECT_TRUE(act.Move(2, 3).done);  // a move onto an empty spot
    EXPECT_EQ(board.TierAt(3), 5);

    // Spot 3 holds the tier 5 object moved there above. Spot 5 has been empty since the start, so
    // its box tap has nothing to open.
    EXPECT_TRUE(act.Delete(3).done);
    EXPECT_EQ(board.TierAt(3), -1);
    EXPECT_EQ(act.TapBox(5).why, "spot 5 holds no box");
}

TEST(PlayerActions, BuysAreRefusedForTheGamesReasons) {
    // The first game has room but no coins, the second further down has coins and gems but no
    // room, so each refusal has a single possible cause.
    auto h = Game({}, 0.0, 0);
    PlayerActions act(*h->driver);
    ActionResult poor = act.BuyMain();
    EXPECT_FALSE(poor.done);
    EXPECT_EQ(poor.why, "Not enough coins");

    // The running game's own record is changed, and the next buy goes by it without a restart.
    h->Dm().data.coins = 1e12;
    EXPECT_TRUE(act.BuyMain().done);
    // The top tier is itself a valid tier. The expected text takes it from the board, so it holds
    // for a catalogue of another length.
    EXPECT_EQ(act.Buy(99, false).why, "no tier 99 (tiers are 0.." + std::to_string(h->G().boardManager->TopTier()) + ")");

    auto full = Game(std::vector<int32_t>(12, 0), 1e12, 500);
    PlayerActions fullAct(*full->driver);
    EXPECT_EQ(fullAct.BuyMain().why, "No empty spots");
    EXPECT_EQ(fullAct.Buy(1, true).why, "No empty spots");
}

// Each refusal of a buy, as the action reports it and as the info panel
// shows it: the same words, shown once.
TEST(PlayerActions, BuyRefusalsAreTheInfoPanelsWords) {
    // Each row carries its own action as a function, since the buys differ in button, row and
    // currency.
    struct Case {
        const char* what;
        bool full;
        double coins;
        int32_t gems;
        const char* expected;  // nullptr: the locked row's own text
        std::function<ActionResult(PlayerActions&)> act;
    };
    // The first row has two causes at once, a full board and no coins, and expects the coins
    // message: the price is checked before the free spot. The second shows that 500 gems do not
    // help a buy made with coins.
    const Case cases[] = {
        {"full board and poor", true, 0.0, 0, texts::NOT_ENOUGH_COINS, [](PlayerActions& a) { return a.BuyMain(); }},
        {"poor with gems", false, 0.0, 500, texts::NOT_ENOUGH_COINS, [](PlayerActions& a) { return a.BuyMain(); }},
        {"short of gems", false, 1e12, 0, texts::NOT_ENOUGH_GEMS,
         [](PlayerActions& a) { return a.BuyShopRow(7, true); }},
        {"locked", false, 1e12, 500, nullptr, [](PlayerActions& a) { return a.BuyShopRow(9, false); }},
        {"no spot", true, 1e12, 500, texts::NO_EMPTY_SPOTS, [](PlayerActions& a) { return a.BuyMain(); }},
        {"no spot, for gems", true, 1e12, 500, texts::NO_EMPTY_SPOTS,
         [](PlayerActions& a) { return a.BuyShopRow(7, true); }},
    };
    for (const Case& c : cases) {
        // Each case gets a new game, so no message or purchase carries over. With a highest tier
        // of 10, row 7 is open and can be refused for its price or for lack of room, while row 9
        // is still locked.
        auto h = Game(c.full ? std::vector<int32_t>(BOARD_SPOTS, 0) : std::vector<int32_t>{}, c.coins, c.gems, 10);
        PlayerActions act(*h->driver);
        ASSERT_TRUE(act.OpenScreen("shop").done) << c.what;
        h->Frames(1);  // the rows are made as the shop starts
        // Counted after the shop has opened, so anything shown on the way there is left out and a
        // rise of exactly one belongs to the buy.
        const int shown = act.InfoCount();
        const ActionResult r = c.act(act);
        EXPECT_FALSE(r.done) << c.what;
        EXPECT_EQ(act.InfoCount(), shown + 1) << c.what;
        EXPECT_EQ(r.why, act.LastInfo()) << c.what;
        // The locked row's text depends on the number of tiers, which is the top tier plus one
        // because tiers count from 0.
        EXPECT_EQ(r.why, c.expected ? c.expected : ShopItem::UnlockText(9, h->G().boardManager->TopTier() + 1))
            << c.what;
    }
}

TEST(PlayerActions, TwoTopTierPhonesAnswerThatTheTopIsReached) {
    auto h = Game({}, 0.0, 0, 10);
    BoardManager& board = *h->G().boardManager;
    const int32_t top = board.TopTier();
    (*h->Dm().data.tiersOwned)[0] = top;
    (*h->Dm().data.tiersOwned)[1] = top;
    (*h->Dm().data.specialsOwned)[1] = true;
    // The three values above were written straight into the record, past the board's own actions,
    // so the board has to be told to take them up before a move is tried.
    board.RefreshBoard();
    h->Frames(1);
    PlayerActions act(*h->driver);
    const int shown = act.InfoCount();
    EXPECT_TRUE(act.Move(1, 0).done);  // they change places, nothing merges
    EXPECT_EQ(board.TierAt(0), top);
    EXPECT_EQ(board.TierAt(1), top);
    // Both phones have the same tier, so the special mark, which began on spot 1, is the only
    // thing that shows they changed places.
    EXPECT_TRUE(board.SpecialAt(0));
    EXPECT_EQ(act.InfoCount(), shown + 1);
    EXPECT_EQ(act.LastInfo(), texts::TOP_TIER_REACHED);
    // Below the top, a swap says nothing.
    (*h->Dm().data.tiersOwned)[2] = top - 1;
    board.RefreshBoard();
    h->Frames(1);
    // A phone one tier below the top is dropped on a top one. The tiers differ, so they swap, and
    // the count stays at the one message from before.
    EXPECT_TRUE(act.Move(2, 0).done);
    EXPECT_EQ(act.InfoCount(), shown + 1);
}

TEST(PlayerActions, ScreensBoostAndAdsGoThroughTheirButtons) {
    auto h = Game({1}, 100.0, 0);
    PlayerActions act(*h->driver);
    ActionResult locked = act.OpenScreen("spin");
    EXPECT_FALSE(locked.done);
    EXPECT_EQ(locked.why, "Get Lv.6 Phone to unlock");

    // The gem purchase belongs to the boost screen and is refused until the button below opens it.
    EXPECT_EQ(act.BuyBoostWithGems().why, "the x2 boost screen is not open");
    ASSERT_TRUE(act.Click(names::BOOST_BUTTON).done);
    h->Frames(1);  // the screen asks for its ad
    EXPECT_EQ(act.BuyBoostWithGems().why, "Not enough gems");
    // The ad boost needs three steps in order: the ad is loaded, the button starts it, and it is
    // watched to its end. Pressed before the first step, it answers that the ad failed to load.
    EXPECT_EQ(act.BoostWithAd().why, "Failed to load the ad");
    ASSERT_TRUE(act.AdLoaded("doubleReward").done);
    ASSERT_TRUE(act.BoostWithAd().done);
    ASSERT_TRUE(act.WatchAdToEnd("doubleReward").done);
    // The boost time is looked at only after the ad has run to its end, the last of the three
    // steps.
    EXPECT_GT(h->Dm().GetDoubleDuration(), 0.0f);
    EXPECT_FALSE(act.WatchAdToEnd("nobody").done);

    // Five gems are exactly the price: the buy succeeds and the balance ends at 0.
    h->Dm().data.gems = 5;
    EXPECT_TRUE(act.BuyBoostWithGems().done);
    EXPECT_EQ(h->Dm().GetGems(), 0);
    EXPECT_TRUE(act.Click(names::DOUBLE_REWARD_CLOSE_BUTTON).done);
    EXPECT_FALSE(act.Click(names::DOUBLE_REWARD_CLOSE_BUTTON).done);  // hidden now
}

TEST(PlayerActions, GoingAwayPaysTheOfflineIncomeOnReturn) {
    auto h = Game({6, 6, 6}, 0.0, 0);
    PlayerActions act(*h->driver);
    // Nobody has been away yet, so there is no pay to collect.
    EXPECT_EQ(act.CollectOffline().why, "the offline pay is not shown");
    const double before = h->Dm().GetCoins();
    const long frames = h->scene->FrameCount();
    ASSERT_TRUE(act.GoAway(3600).done);
    EXPECT_EQ(h->scene->FrameCount(), frames);  // no frames while away
    // The coins have already risen when GoAway returns, before the panel is looked for or its
    // button pressed.
    EXPECT_GT(h->Dm().GetCoins(), before);
    h->Frames(1);
    EXPECT_TRUE(act.Shown("OfflineEarningPanel"));
    EXPECT_TRUE(act.CollectOffline().done);
    EXPECT_FALSE(act.Shown("OfflineEarningPanel"));
}

}  // namespace
}  // namespace qb::test
