// The object view's earning tick and dragging, the hint hand, the scripts.
#include "app/scene/names.h"
#include "board_fixture.h"
#include "state/game_context.h"

#include <cmath>
#include <sstream>

#include "app/play/script.h"
#include "app/scene/scene_kit.h"
#include "engine/particles.h"
#include "rules/utils.h"

namespace qb::test {
namespace {

// Frames until the coins change; -1 when they do not within `limit`.
long FramesUntilCoinsChange(Harness& h, long limit) {
    const double start = h.Dm().data.coins;
    for (long i = 1; i <= limit; ++i) {
        h.Frames(1);
        if (h.Dm().data.coins != start) return i;
    }
    return -1;
}

// The expected values are exact, so the order of rounding matters. Tier 1 takes 2.1f * 15 in
// float, about 31.499998, and only then multiplies by 1.5 in double, giving 47.249997 rather than
// 47.25. A special object multiplies by a further 5: 22.5 becomes 112.5 at tier 0.
TEST(TickAmount, FloatPowersThenDoubleFactors) {
    struct Case {
        int tier;
        bool special;
        double amount;
    } cases[] = {
        {0, false, 22.5},
        {0, true, 112.5},
        {1, false, 47.24999713897705},  // 2.1f is 2.0999999046325684
        {1, true, 236.24998569488525},
        {2, false, static_cast<double>(powf(2.1f, 2.0f) * 15.0f) * 1.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ObjectOnBoard::TickAmount(c.tier, c.special), c.amount) << c.tier << c.special;
    }
}

// The argument is the combined boost: 1 for none, 2 and 5 for one boost, 10 for both together. The
// animation speed grows more slowly than the boost, and x2 alone leaves it at 1.
TEST(TickSpeed, FollowsTheBoost) {
    EXPECT_EQ(ObjectOnBoard::SpeedFor(1), 1.0f);
    EXPECT_EQ(ObjectOnBoard::SpeedFor(2), 1.0f);
    EXPECT_EQ(ObjectOnBoard::SpeedFor(5), 2.0f);
    EXPECT_EQ(ObjectOnBoard::SpeedFor(10), 3.0f);
}

TEST_F(BoardTest, TierZeroPaysEveryThreeSecondsAndShowsIt) {
    Layout layout;
    layout.Tier(4, 0);
    Start(layout);
    // The limit of 200 frames is longer than one 180-frame interval, so a first tick falls inside
    // it wherever the count began. Asking for at least 1 also rejects the -1 of a timeout.
    ASSERT_GE(FramesUntilCoinsChange(*h, 200), 1);  // the first tick comes at a random moment
    const Animator& anim = SpotAnim(4);
    // These baselines are read after the first tick, so the checks below measure exactly one
    // further payment.
    const int pops = anim.PlayCount("CoinsPop");
    const int bursts = View(4).coinParticles->PlayCount();
    const double before = Rec().coins;
    const long frames = FramesUntilCoinsChange(*h, 400);
    // 3 seconds at 60 frames a second: the tick comes once the count passes 3.
    EXPECT_GE(frames, 180);
    // The one spare frame allows for rounding when sixtieths of a second are summed in float.
    EXPECT_LE(frames, 181);
    EXPECT_DOUBLE_EQ(Rec().coins - before, 22.5);
    // The label shows a rounded amount, 22.5 as +23, while the balance receives the unrounded one.
    EXPECT_EQ(h->TextOf("Spot4Earning"), "+23");
    EXPECT_EQ(anim.PlayCount("CoinsPop"), pops + 1);
    EXPECT_EQ(anim.GetFloat("Speed"), 1.0f);
    EXPECT_EQ(View(4).coinParticles->PlayCount(), bursts + 1);
    // A lower bound is enough here: the first tick and the measured one each play the sound.
    EXPECT_GE(links->Count("coinSound"), 2);
    // The label follows its container's pop.
    EXPECT_EQ(h->Find("Spot4Earning")->animator->CurrentState(), "CoinsPop");
}

// A boost shortens the interval and leaves the amount alone. The 180 frames are divided by 2, 5 or
// 10, giving 90, 36 and 18, and each case allows one frame more for rounding.
TEST_F(BoardTest, BoostsMakeTicksComeSooner) {
    struct Case {
        bool x2;
        bool x5;
        long minFrames, maxFrames;
        float speed;
    } cases[] = {{true, false, 90, 91, 1.0f}, {false, true, 36, 37, 2.0f}, {true, true, 18, 19, 3.0f}};
    for (const Case& c : cases) {
        Layout layout;
        layout.Tier(0, 0);
        Start(layout);
        // At 180 seconds the boosts far outlast the two waits, which take at most 400 frames
        // together, so the interval cannot change during the measurement.
        if (c.x2) Dm().AddDoubleDuration(180.0f);
        if (c.x5) Dm().AddQuintupleDuration(180.0f);
        // The wait up to the first payment only lines the count up with a tick; its length is
        // random and is not checked.
        ASSERT_GE(FramesUntilCoinsChange(*h, 200), 1);
        const double before = Rec().coins;
        const long frames = FramesUntilCoinsChange(*h, 200);
        EXPECT_GE(frames, c.minFrames) << c.x2 << c.x5;
        EXPECT_LE(frames, c.maxFrames) << c.x2 << c.x5;
        EXPECT_DOUBLE_EQ(Rec().coins - before, 22.5);  // same amount, more often
        EXPECT_EQ(SpotAnim(0).GetFloat("Speed"), c.speed);
    }
}

TEST_F(BoardTest, SpecialObjectPaysFiveTimes) {
    Layout layout;
    layout.Tier(2, 0, true);
    Start(layout);
    ASSERT_GE(FramesUntilCoinsChange(*h, 200), 1);
    const double before = Rec().coins;
    ASSERT_GE(FramesUntilCoinsChange(*h, 200), 1);
    // Five times the tier 0 amount: 22.5 * 5 = 112.5, which the label rounds to +113.
    EXPECT_DOUBLE_EQ(Rec().coins - before, 112.5);
    EXPECT_EQ(h->TextOf("Spot2Earning"), "+113");
}

// Both tier 0 objects must stop earning when they merge. If either went on, its tick would change
// the coins before the 210 frames are over and fail the lower bound.
TEST_F(BoardTest, MergeResultFirstPaysAFullIntervalAfterItIsShown) {
    Layout layout;
    layout.highestTier = 0;  // a new highest tier: no special roll
    layout.Tier(0, 0).Tier(1, 0);
    Start(layout);
    h->Frames(1);
    // The move is made on the board directly, without a pointer, so no drag or glide time enters
    // the frame count.
    ASSERT_EQ(Board().ChangePosition(0, 1).kind, DropKind::Merge);
    const double before = Rec().coins;
    // Hidden for 0.5 s (no count), then 3 s from zero.
    const long frames = FramesUntilCoinsChange(*h, 400);
    EXPECT_GE(frames, 30 + 180);
    // Two spare frames, one for each of the two timed stretches, the hidden time and the interval.
    EXPECT_LE(frames, 30 + 182);
    // The payment is that of the tier 1 result, not of the two tier 0 objects that went into it.
    EXPECT_DOUBLE_EQ(Rec().coins - before, 47.24999713897705);
}

TEST_F(BoardTest, DraggedObjectFollowsThePointerFromWhereItWasGrabbed) {
    Layout layout;
    layout.Tier(4, 1);
    Start(layout);
    h->Frames(1);
    Scene& scene = *h->scene;
    const Vec3 home = Board().HomePosition(4);
    const Camera& cam = scene.MainCamera();
    // Grabbed 0.5 right of its centre, moved by (0.625, -0.625): between
    // spots 5 and 8, out of reach of both.
    const Vec3 grab{home.x + 0.5f, home.y, 0.0f};
    const Vec3 to{grab.x + 0.625f, grab.y - 0.625f, 0.0f};
    // The 7 is just a pointer id; the same id must go through down, move and up for them to form
    // one drag.
    scene.PointerDown(7, cam.WorldToScreenPoint(grab));
    scene.PointerMove(7, cam.WorldToScreenPoint(to));
    EXPECT_TRUE(View(4).isBeingDragged);
    EXPECT_EQ(*h->Find("Spot4Object")->drawOrder, DrawOrder::DRAGGED);
    const Vec3 at = h->Find("Spot4Object")->WorldPosition();
    // The object moves by the pointer's own movement and keeps the grab offset. Were its centre to
    // jump to the pointer, x would be home.x + 1.125 instead of home.x + 0.625.
    EXPECT_NEAR(at.x, home.x + 0.625f, 1e-4);
    EXPECT_NEAR(at.y, home.y - 0.625f, 1e-4);
    EXPECT_TRUE(h->Shown("Spot4Ghost"));  // the ghost and badge stay on the spot
    EXPECT_TRUE(h->Shown("Spot4Tier"));
    scene.PointerUp(7, cam.WorldToScreenPoint(to));  // over nothing: home it goes
    EXPECT_FALSE(View(4).isBeingDragged);
    // The draw order goes back at release, while the object is still gliding home, not when it
    // arrives.
    EXPECT_EQ(*h->Find("Spot4Object")->drawOrder, 2);
    EXPECT_TRUE(scene.IsGliding(h->Find("Spot4Object")));
    // A quarter of a second is enough for the glide to finish.
    h->Wait(0.25);
    const Vec3 back = h->Find("Spot4Object")->WorldPosition();
    EXPECT_NEAR(back.x, home.x, 1e-5);
    EXPECT_NEAR(back.y, home.y, 1e-5);
    EXPECT_EQ(Tier(4), 1);
}

// The limit itself is outside the reach: a release 0.59 from the spot moves the object there, one
// at exactly 0.6 sends it home.
TEST_F(BoardTest, DropReachIsBelowSixTenths) {
    for (float dx : {0.59f, 0.6f}) {
        Layout layout;
        layout.Tier(4, 1);  // spot 1, straight above spot 4, is free
        Start(layout);
        h->Frames(1);
        const Vec3 target = SpotPos(1);
        // With target.x at zero, target.x + dx is dx itself. At any other column the sum could
        // round to just under 0.6 and turn the boundary case round.
        ASSERT_EQ(target.x, 0.0f);  // the middle column: the offset is exact
        DragWorld(Board().HomePosition(4), {target.x + dx, target.y, 0.0f});
        if (dx < 0.6f) {
            EXPECT_EQ(Tier(1), 1) << dx;
            EXPECT_EQ(Tier(4), -1) << dx;
        } else {
            EXPECT_EQ(Tier(1), -1) << dx;
            EXPECT_EQ(Tier(4), 1) << dx;
            EXPECT_TRUE(h->scene->IsGliding(h->Find("Spot4Object")));
        }
    }
}

TEST_F(BoardTest, DeleteRadiusIsBelowThreeTenths) {
    // The outer two values have a fixed outcome, deleted at 0.29 and kept at 0.31. At 0.3 the
    // outcome depends on which side of the limit the pixel rounding puts the release, hence the
    // expectation built from d.
    for (float dy : {0.29f, 0.3f, 0.31f}) {
        Layout layout;
        layout.Tier(4, 1);
        Start(layout);
        h->Frames(1);
        const Vec3 target = h->Find(names::DELETE_BUTTON)->WorldPosition();
        const Vec3 drop{target.x, target.y + dy, 0.0f};
        // What the release point becomes after the trip through screen pixels.
        const Camera& cam = h->scene->MainCamera();
        const Vec2 px = cam.WorldToScreenPoint(drop);
        const float d = DistanceXY(cam.ScreenToWorldPoint({px.x, px.y, 0.0f}), target);
        // The trip rounds in float: the release lands within a hair of the
        // offset, and the rule is judged on where it lands.
        ASSERT_NEAR(d, dy, 1e-5f);
        DragWorld(Board().HomePosition(4), drop);
        EXPECT_EQ(Tier(4), d < 0.3f ? -1 : 1) << dy;
    }
}

// Lowest means by spot, not by tier: the tier 1 pair on spots 4 and 9 is chosen over the tier 0
// pair on 6 and 7, because spot 4 comes first.
TEST_F(BoardTest, HandPointsAtTheLowestPairAfterTwentySeconds) {
    Layout layout;
    layout.Tier(4, 1).Tier(9, 1).Tier(6, 0).Tier(7, 0);
    Start(layout);
    h->Frames(1);
    // The two waits bracket the delay: nothing is shown at 19.9 seconds, and the hand is there by
    // 20.1.
    h->Wait(19.9);
    EXPECT_FALSE(h->Shown("HelpingHandPicture"));
    h->Wait(0.2);
    EXPECT_TRUE(h->Shown("HelpingHandPicture"));
    HelpingHand& hand = *h->scene->FindComponent<HelpingHand>();
    EXPECT_EQ(hand.boardObject1, &View(4));
    EXPECT_EQ(hand.boardObject2, &View(9));
    // By now the picture has travelled to the second object of the pair and stands at its hand
    // spot.
    h->Wait(2.0);
    const Vec3 at = h->Find("HelpingHandPicture")->WorldPosition();
    const Vec3 target = h->Find("Spot9HandSpot")->WorldPosition();
    EXPECT_NEAR(at.x, target.x, 1e-4);
    EXPECT_NEAR(at.y, target.y, 1e-4);

    // Dragging one onto the other hides it at once, for 20 seconds.
    h->Wait(0.4);
    // The pair merged here is not the one being pointed at, so a merge anywhere on the board hides
    // the hand and restarts its delay.
    ASSERT_TRUE(h->Drag(6, 7));
    EXPECT_EQ(Tier(7), 1);
    EXPECT_FALSE(h->Shown("HelpingHandPicture"));
    h->Wait(19.8);
    EXPECT_FALSE(h->Shown("HelpingHandPicture"));
    h->Wait(0.3);
    EXPECT_TRUE(h->Shown("HelpingHandPicture"));
}

TEST_F(BoardTest, HandNeverSuggestsSpecials) {
    // Variant 0 has two specials of one tier and a plain pair, which must be chosen although its
    // spots come later. Variant 1 has a special and a plain object of the same tier and nothing
    // else, so no pair is left to suggest.
    for (int variant = 0; variant < 2; ++variant) {
        Layout layout;
        layout.Tier(4, 1, true).Tier(9, 1, variant == 0);
        if (variant == 0) layout.Tier(6, 0).Tier(7, 0);
        Start(layout);
        h->Frames(1);
        h->Wait(20.1);
        HelpingHand& hand = *h->scene->FindComponent<HelpingHand>();
        if (variant == 0) {
            EXPECT_EQ(hand.boardObject1, &View(6));
            EXPECT_EQ(hand.boardObject2, &View(7));
        } else {
            EXPECT_EQ(hand.boardObject1, nullptr);
            EXPECT_FALSE(h->Shown("HelpingHandPicture"));
        }
    }
}

TEST_F(BoardTest, BrokenPairHidesTheHandAndSearchesAgain) {
    Layout layout;
    layout.Tier(0, 2).Tier(1, 2);
    Start(layout);
    h->Frames(1);
    h->Wait(20.1);
    ASSERT_TRUE(h->Shown("HelpingHandPicture"));
    Board().DeleteObject(1);  // no merge: the hand goes on until its next turn
    EXPECT_TRUE(h->Shown("HelpingHandPicture"));
    // Long enough for the turn in progress to end. The next search finds a single object, so the
    // hand disappears.
    h->Wait(2.5);
    EXPECT_FALSE(h->Shown("HelpingHandPicture"));
}

TEST_F(BoardTest, ScriptBuysAndDumpsTheBoard) {
    Layout layout;
    // Boxes take up spots 0 and 1 and an object spot 2, so the two purchases land on spots 3 and
    // 4, in script order.
    layout.Box(0, 2).Golden(1, 3).Tier(2, 4, true);
    Start(layout);
    ScriptRunner runner;
    std::ostringstream out;
    ScriptContext ctx{*h->driver, out};
    std::istringstream script("buy 1\nbuy 0 gems\ndump board\n");
    std::string error;
    ASSERT_TRUE(runner.Run(script, ctx, error)) << error;
    std::istringstream lines(out.str());
    std::vector<std::string> dump;
    for (std::string line; std::getline(lines, line);) dump.push_back(line);
    // One line for each of the 12 spots; the purchases print nothing, or the count would be
    // higher.
    ASSERT_EQ(dump.size(), 12u);
    // A spot with a box still reads as tier -1: the box's tier is kept in its own column.
    EXPECT_EQ(dump[0], "spot 0: tier -1 special 0 box 2 golden -1 shown 0");
    EXPECT_EQ(dump[1], "spot 1: tier -1 special 0 box -1 golden 3 shown 0");
    EXPECT_EQ(dump[2], "spot 2: tier 4 special 1 box -1 golden -1 shown 1");
    EXPECT_EQ(dump[3], "spot 3: tier 1 special 0 box -1 golden -1 shown 1");
    EXPECT_EQ(dump[4], "spot 4: tier 0 special 0 box -1 golden -1 shown 1");
    EXPECT_EQ(dump[11], "spot 11: tier -1 special 0 box -1 golden -1 shown 0");

    // In turn: no tier, a tier that is no number, one past the last tier, a negative one, an
    // unknown currency, and extra words after a complete command.
    for (const char* bad : {"buy\n", "buy x\n", "buy 30\n", "buy -1\n", "buy 1 coins\n", "buy 1 gems more\n",
                            "dump board now\n"}) {
        std::istringstream s(bad);
        std::string err;
        EXPECT_FALSE(runner.Run(s, ctx, err)) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
    // Spot 5 is the next free one, so it is where a purchase made by a rejected line would have
    // appeared.
    EXPECT_EQ(Tier(5), -1);  // nothing bought by the bad lines
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// The last tiers shimmer so that they feel like rewards; the others rest, and
// a merge into a top tier starts the shimmer.
TEST_F(BoardTest, TopTiersShimmerAndTheOthersRest) {
    Layout layout;
    layout.highestTier = 20;
    // Spot 1 lies exactly on the threshold and spots 3 and 4 one tier below it, so both sides of
    // the limit are covered and the merge of 3 into 4 crosses it.
    layout.Tier(0, 2).Tier(1, ObjectOnBoard::SHIMMER_FROM_TIER).Tier(2, 25).Tier(3, ObjectOnBoard::SHIMMER_FROM_TIER - 1)
        .Tier(4, ObjectOnBoard::SHIMMER_FROM_TIER - 1);
    Start(layout);
    h->Frames(1);
    EXPECT_EQ(View(0).pictureAnim->CurrentState(), "Idle");
    EXPECT_EQ(View(1).pictureAnim->CurrentState(), "Shimmer");
    EXPECT_EQ(View(2).pictureAnim->CurrentState(), "Shimmer");
    EXPECT_EQ(View(4).pictureAnim->CurrentState(), "Idle");
    ASSERT_TRUE(h->Drag(3, 4));
    // A merge result stays hidden for half a second; the wait lets it appear before its animation
    // is read.
    h->Wait(1.0);
    ASSERT_EQ(Tier(4), ObjectOnBoard::SHIMMER_FROM_TIER);
    EXPECT_EQ(View(4).pictureAnim->CurrentState(), "Shimmer");
}

}  // namespace
}  // namespace qb::test
