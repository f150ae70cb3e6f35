// A new player's first purchases and merges, played through the real scene.
#include "board_fixture.h"
#include "state/game_context.h"

#include "rules/utils.h"
#include "screens/shop.h"

namespace qb::test {
namespace {

using ::testing::ElementsAre;

TEST_F(BoardTest, NewPlayerBuysTwoAndMergesThem) {
    StartNew();
    h->Frames(1);
    EXPECT_EQ(Board().GetEmptySpot(), 0);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(Board().IsSpotEmpty(i)) << i;

    const double coins = Rec().coins;
    const double firstPrice = Utils::GetObjectPrice(Dm().data, 0);
    Board().BuyNewObject(0, false);
    const double secondPrice = Utils::GetObjectPrice(Dm().data, 0);
    Board().BuyNewObject(0, false);
    EXPECT_EQ(Tier(0), 0);
    EXPECT_EQ(Tier(1), 0);
    EXPECT_DOUBLE_EQ(Rec().coins, coins - firstPrice - secondPrice);
    EXPECT_EQ((*Rec().tiersBought)[0], 2);
    EXPECT_EQ(Dm().GetTimesReceivedTier(0), 2);  // bought objects count for the achievement
    EXPECT_EQ(SpotAnim(0).PlayCount("Entry"), 1);
    EXPECT_EQ(links->Count("buySound"), 2);
    EXPECT_TRUE(h->Shown("Spot0Object"));
    EXPECT_EQ(h->TextOf("Spot0Tier"), "1");

    links->calls.clear();
    ASSERT_TRUE(h->Drag(0, 1));
    EXPECT_EQ(Tier(0), -1);
    EXPECT_EQ(Tier(1), 1);
    EXPECT_FALSE(h->Shown("Spot0Object"));
    EXPECT_EQ(Rec().tutorialStage, 1);
    EXPECT_EQ(Dm().GetTodayMerged(), 1);
    EXPECT_EQ(Dm().GetTimesReceivedTier(1), 1);
    EXPECT_EQ(Rec().highestTier, 1);
    EXPECT_EQ(Dm().GetHighestTier(), 2);
    // The record's lists are the board's: nothing to copy back.
    EXPECT_EQ(Board().tiersOnBoard, &*Rec().tiersOwned);

    ASSERT_EQ(h->ports.analytics.events.size(), 1u);
    EXPECT_EQ(h->ports.analytics.events[0].name, "level_complete");
    EXPECT_EQ(std::get<int32_t>(h->ports.analytics.events[0].parameters.at("level_index")), 2);

    // The badge, then the new highest tier's refreshes, in their order.
    EXPECT_THAT(links->Events(), ElementsAre("tasksBadge", "buyButton", "level", "unlocks 1"));

    // Both the reveal and the announcement come half a second after the merge;
    // the drag already ran one frame.
    h->Frames(28);
    EXPECT_EQ(links->Count("newObject 1"), 0);
    EXPECT_EQ(links->Count("mergeSound"), 0);
    h->Frames(1);
    EXPECT_THAT(links->Events(),
                ElementsAre("tasksBadge", "buyButton", "level", "unlocks 1", "mergeSound", "newObject 1"));
}

// With the real screens attached: the main buy button, the announcement
// that a merge opens, and the tutorial played to its end by a player's taps.
TEST_F(BoardTest, NewPlayerPlaysTheTutorialWithTheMainBuyButton) {
    h = std::make_unique<Harness>();
    h->Frames(1);
    const double coins = Rec().coins;
    ASSERT_TRUE(h->Click("MainBuyButton"));
    ASSERT_TRUE(h->Click("MainBuyButton"));
    EXPECT_EQ(Tier(0), 0);
    EXPECT_EQ(Tier(1), 0);
    EXPECT_LT(Rec().coins, coins);
    ASSERT_TRUE(h->Drag(0, 1));
    EXPECT_EQ(Tier(1), 1);
    EXPECT_EQ(Rec().tutorialStage, 1);
    h->Wait(0.6);
    ASSERT_TRUE(h->Shown("NewObjectPanel"));  // the new highest tier is announced
    ASSERT_TRUE(h->Click("NewObjectCloseButton"));
    h->Frames(2);

    ASSERT_TRUE(h->Click("MainBuyButton"));  // spot 0
    ASSERT_TRUE(h->Click("MainBuyButton"));  // spot 2
    EXPECT_EQ(Tier(0), 0);
    EXPECT_EQ(Tier(2), 0);
    ASSERT_TRUE(h->Drag(0, 2));
    EXPECT_EQ(Rec().tutorialStage, 2);
    EXPECT_TRUE(h->Shown("TutorialMergeStage"));
    EXPECT_TRUE(h->Shown("HelpingHandPicture"));
    h->Wait(1.0);
    ASSERT_TRUE(h->Drag(1, 2));  // two tier-1 phones: a new highest tier, the tutorial ends
    EXPECT_EQ(Tier(2), 2);
    EXPECT_EQ(Rec().tutorialStage, 3);
    EXPECT_FALSE(h->Shown("TutorialMergeStage"));
    h->Wait(0.6);
    ASSERT_TRUE(h->Click("NewObjectCloseButton"));
    h->Frames(2);
    const int buttonTier = h->scene->FindComponent<MainBuyButton>()->maxUnlockedTier;
    ASSERT_TRUE(h->Click("MainBuyButton"));
    EXPECT_EQ(Tier(0), buttonTier);
}

TEST_F(BoardTest, MergeRevealShowsPicturesThenResult) {
    Layout layout;
    layout.highestTier = 2;  // a new highest tier: no special roll
    layout.Tier(3, 2).Tier(4, 2).Tier(5, 2);
    Start(layout);
    h->Frames(1);
    const int entries = SpotAnim(4).PlayCount("Merge");
    ASSERT_TRUE(h->Drag(3, 4));

    // At once: the result hidden behind its ghost (tier 2) and the merge pictures.
    EXPECT_EQ(Tier(4), 3);
    EXPECT_FALSE(h->Shown("Spot4Object"));
    EXPECT_TRUE(h->Shown("Spot4Ghost"));
    EXPECT_EQ(h->Find("Spot4Ghost")->image->sprite, "phone_2");
    EXPECT_TRUE(h->Shown("Spot4Merge"));
    EXPECT_EQ(h->Find("Spot4Merge1")->image->sprite, "phone_2");
    EXPECT_EQ(h->Find("Spot4Merge2")->image->sprite, "phone_2");
    EXPECT_EQ(SpotAnim(4).PlayCount("Merge"), entries + 1);
    EXPECT_TRUE(View(4).isBeingMerged);
    EXPECT_EQ(View(4).tier, 3);

    // A third object dropped on the result before the reveal ends is refused.
    EXPECT_EQ(Board().ChangePosition(5, 4).kind, DropKind::Refused);
    EXPECT_EQ(Tier(5), 2);

    h->Wait(0.5);
    EXPECT_TRUE(h->Shown("Spot4Object"));
    EXPECT_FALSE(h->Shown("Spot4Merge"));
    EXPECT_EQ(h->Find("Spot4Picture")->image->sprite, "phone_3");
    EXPECT_EQ(h->TextOf("Spot4Tier"), "4");
    EXPECT_EQ(*h->Find("Spot4Object")->drawOrder, 4);
    EXPECT_EQ(View(4).mergeParticles->PlayCount(), 1);
    EXPECT_TRUE(View(4).isBeingMerged);
    EXPECT_EQ(Board().ChangePosition(5, 4).kind, DropKind::Refused);

    h->Wait(0.35);
    EXPECT_EQ(*h->Find("Spot4Object")->drawOrder, 2);
    EXPECT_FALSE(View(4).isBeingMerged);
    // Tier 2 on tier 3: now a swap.
    EXPECT_EQ(Board().ChangePosition(5, 4).kind, DropKind::Swap);
    EXPECT_EQ(Tier(4), 2);
    EXPECT_EQ(Tier(5), 3);
}

TEST_F(BoardTest, TutorialAdvancesWithEachMergeUntilStageThree) {
    StartNew();
    h->Frames(1);
    EXPECT_TRUE(h->Shown("TutorialBuyStage"));
    EXPECT_FALSE(h->Shown("TutorialMergeStage"));

    Board().BuyNewObject(0, false);
    Board().BuyNewObject(0, false);
    // No moves to empty spots during the tutorial.
    ASSERT_TRUE(h->Drag(0, 5));
    EXPECT_EQ(Tier(0), 0);
    EXPECT_EQ(Tier(5), -1);
    h->Wait(0.3);  // home again

    ASSERT_TRUE(h->Drag(0, 1));  // stage 1: still the buy overlay
    EXPECT_EQ(Rec().tutorialStage, 1);
    EXPECT_TRUE(h->Shown("TutorialBuyStage"));

    Board().BuyNewObject(0, false);  // spot 0
    Board().BuyNewObject(0, false);  // spot 2
    ASSERT_TRUE(h->Drag(0, 2));      // stage 2: merge overlay, the hand at once
    EXPECT_EQ(Rec().tutorialStage, 2);
    EXPECT_FALSE(h->Shown("TutorialBuyStage"));
    EXPECT_TRUE(h->Shown("TutorialMergeStage"));
    // The drag's own frame already let the hand act: from spot 1 to spot 2.
    EXPECT_TRUE(h->Shown("HelpingHandPicture"));
    HelpingHand& hand = *h->scene->FindComponent<HelpingHand>();
    EXPECT_EQ(hand.boardObject1, &View(1));
    EXPECT_EQ(hand.boardObject2, &View(2));
    EXPECT_TRUE(h->scene->IsGliding(h->Find("HelpingHandPicture")));
    h->Wait(2.0);
    Vec3 at = h->Find("HelpingHandPicture")->WorldPosition();
    Vec3 target = h->Find("Spot2HandSpot")->WorldPosition();
    EXPECT_NEAR(at.x, target.x, 1e-4);
    EXPECT_NEAR(at.y, target.y, 1e-4);

    ASSERT_TRUE(h->Drag(1, 2));  // stage 3: the tutorial is over
    EXPECT_EQ(Tier(2), 2);
    EXPECT_EQ(Rec().tutorialStage, 3);
    EXPECT_FALSE(h->Shown("TutorialBuyStage"));
    EXPECT_FALSE(h->Shown("TutorialMergeStage"));
    EXPECT_FALSE(h->Shown("HelpingHandPicture"));  // the merge hid it at once

    h->Wait(1.0);
    Board().BuyNewObject(2, false);  // spot 0
    ASSERT_TRUE(h->Drag(0, 2));
    EXPECT_EQ(Rec().tutorialStage, 3);  // never beyond 3
    h->Wait(1.0);
    ASSERT_TRUE(h->Drag(2, 7));         // and moves are free now
    EXPECT_EQ(Tier(7), 3);
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

struct Ticker : Component {
    int updates = 0;
    void Update(float) override { ++updates; }
};

class TutorialSwitchTest : public BoardTest {
protected:
    // Boots with a component listed among those the tutorial switches off.
    Ticker* BootWithListed(std::optional<Layout> layout) {
        HarnessOptions options;
        options.boot = false;
        if (layout) options.saveText = EncodeSaveText(layout->Record());
        h.reset();
        links = std::make_unique<LinkRecorder>();
        h = std::make_unique<Harness>(options);
        Ticker* ticker = h->scene->AddComponent<Ticker>(h->scene->CreateElement("Ticker"));
        h->scene->FindComponent<TutorialManager>()->scriptsToDisable.push_back(ticker);
        h->Boot();
        links->Attach(h->G());
        return ticker;
    }
};

TEST_F(TutorialSwitchTest, ListedComponentsStayOffUntilTheTutorialEnds) {
    Ticker* ticker = BootWithListed(std::nullopt);
    h->Frames(3);
    EXPECT_FALSE(ticker->enabled);
    EXPECT_EQ(ticker->updates, 0);

    Board().BuyNewObject(0, false);
    Board().BuyNewObject(0, false);
    ASSERT_TRUE(h->Drag(0, 1));
    Board().BuyNewObject(0, false);
    Board().BuyNewObject(0, false);
    ASSERT_TRUE(h->Drag(0, 2));
    EXPECT_EQ(Rec().tutorialStage, 2);
    EXPECT_EQ(ticker->updates, 0);
    h->Wait(1.0);
    ASSERT_TRUE(h->Drag(1, 2));
    EXPECT_EQ(Rec().tutorialStage, 3);
    EXPECT_TRUE(ticker->enabled);
    h->Frames(2);
    EXPECT_GE(ticker->updates, 2);
}

TEST_F(TutorialSwitchTest, FromStageTwoOnTheSceneIsLeftAsMade) {
    for (int stage : {2, 3}) {
        Layout layout;
        layout.stage = stage;
        Ticker* ticker = BootWithListed(layout);
        h->Frames(2);
        EXPECT_TRUE(ticker->enabled) << stage;
        EXPECT_EQ(ticker->updates, 2) << stage;
        EXPECT_FALSE(h->Shown("TutorialBuyStage")) << stage;
        EXPECT_FALSE(h->Shown("TutorialMergeStage")) << stage;
    }
}

}  // namespace
}  // namespace qb::test
