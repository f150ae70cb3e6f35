// The decision table of a drop, case by case, on the real board.
#include <ostream>

#include "app/scene/names.h"
#include "board_fixture.h"
#include "state/game_context.h"

namespace qb::test {
namespace {

// One row: what lies on the source and the target, the state of the target's view, and what both
// spots must hold afterwards.
struct DropCase {
    const char* name;
    int oldTier;
    bool oldSpecial;
    int newTier;  // -1: no object on the target
    bool newSpecial;
    int newBox;     // normal box on the target
    int newGolden;  // golden box on the target
    int stage;
    bool targetDragged;
    // Set on the target's view while a merged object is still being revealed there.
    bool targetMerging;
    // Drops the object on its own spot; the columns for the target's contents are then not laid
    // out.
    bool samePos;
    // Expected
    DropKind result;
    int afterOld;
    int afterNew;
    bool afterOldSpecial;
    bool afterNewSpecial;
};

// Test names carry the row's name instead of the row's bytes.
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

constexpr int TOP = 29;
constexpr DropKind R = DropKind::Refused;
constexpr DropKind Mv = DropKind::Move;
constexpr DropKind Sw = DropKind::Swap;
constexpr DropKind Mg = DropKind::Merge;

// A move and a swap carry the special flag with the object: 3 ordinary onto 5 special leaves 5
// special on the old spot and 3 ordinary on the new one. A merge turns 2 and 2 into 3 and keeps
// the flag only if both had it. In TopTiersSwap the tiers are equal, so only the flag shows that
// the objects changed places.
const DropCase CASES[] = {
    // name                     old  oS    new  nS     box gold st  drag   merg   same   res    aOld aNew aOS    aNS
    {"EmptyDuringTutorial",      2, false, -1, false, -1, -1,  2, false, false, false, R,  2,  -1, false, false},
    {"MoveToEmpty",              2, true,  -1, false, -1, -1,  3, false, false, false, Mv,  -1,   2, false, true},
    {"TargetHeldByOtherFinger",  2, false,  2, false, -1, -1,  3, true,  false, false, R,  2,   2, false, false},
    {"OwnSpot",                  2, false,  2, false, -1, -1,  3, false, false, true, R,  2,   2, false, false},
    {"TargetStillRevealing",     2, false,  2, false, -1, -1,  3, false, true,  false, R,  2,   2, false, false},
    {"NormalBoxOnTarget",        2, false, -1, false,  1, -1,  3, false, false, false, R,  2,  -1, false, false},
    {"GoldenBoxOnTarget",        2, false, -1, false, -1,  4,  3, false, false, false, R,  2,  -1, false, false},
    {"BoxRefusedInTutorialToo",  2, false, -1, false,  1, -1,  1, false, false, false, R,  2,  -1, false, false},
    {"SameTiersMerge",           2, false,  2, false, -1, -1,  3, false, false, false, Mg, -1,   3, false, false},
    {"SpecialOnOrdinaryMerge",   2, true,   2, false, -1, -1,  3, false, false, false, Mg, -1,   3, false, false},
    {"OrdinaryOnSpecialMerge",   2, false,  2, true,  -1, -1,  3, false, false, false, Mg, -1,   3, false, false},
    {"TwoSpecialsMergeSpecial",  2, true,   2, true,  -1, -1,  3, false, false, false, Mg, -1,   3, false, true},
    {"MergeDuringTutorial",      2, false,  2, false, -1, -1,  1, false, false, false, Mg, -1,   3, false, false},
    {"DifferentTiersSwap",       3, false,  5, true,  -1, -1,  3, false, false, false, Sw,   5,   3, true,  false},
    {"SwapDuringTutorial",       3, false,  5, false, -1, -1,  0, false, false, false, Sw,   5,   3, false, false},
    {"TopTiersSwap",           TOP, true, TOP, false, -1, -1,  3, false, false, false, Sw, TOP, TOP, false, true},
};

// BoardTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DropTable : public BoardTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTable, Decides) {
    const DropCase& c = GetParam();
    const int oldPos = 4;
    const int newPos = c.samePos ? oldPos : 7;
    Layout layout;
    layout.stage = c.stage;
    layout.highestTier = TOP;  // no new highest tier, so the chance decides specials
    layout.Tier(oldPos, c.oldTier, c.oldSpecial);
    if (!c.samePos) {
        if (c.newTier != -1) layout.Tier(newPos, c.newTier, c.newSpecial);
        if (c.newBox != -1) layout.Box(newPos, c.newBox);
        if (c.newGolden != -1) layout.Golden(newPos, c.newGolden);
    }
    Start(layout);
    FixedRandom never;  // a roll of 100: no special from the 1 percent chance
    never.nextFloat = 100.0f;
    // The scene now points to a local object, which must stay alive until the harness's own source
    // is put back at the end.
    h->scene->GetPorts().random = &never;
    h->Frames(1);
    // Both flags are set after the frame and right before the call, so no update runs in between
    // that could change them.
    View(newPos).isBeingDragged = c.targetDragged;
    View(newPos).isBeingMerged = c.targetMerging;
    const int merged = Dm().GetTodayMerged();

    // The lists and views are checked below without running a frame, so ChangePosition must have
    // updated both by the time it returns.
    EXPECT_EQ(Board().ChangePosition(oldPos, newPos).kind, c.result);
    if (!c.samePos) {
        EXPECT_EQ(Tier(oldPos), c.afterOld);
        EXPECT_EQ(Special(oldPos), c.afterOldSpecial);
    }
    EXPECT_EQ(Tier(newPos), c.afterNew);
    EXPECT_EQ(Special(newPos), c.afterNewSpecial);
    // The views show what the lists hold.
    EXPECT_EQ(View(oldPos).tier, c.samePos || c.afterOld != -1 ? c.afterOld : -1);
    EXPECT_EQ(View(newPos).tier, c.afterNew);
    EXPECT_EQ(View(newPos).isSpecial, c.afterNewSpecial);
    // Only merge rows raise the tier, such as 2 to 3. A swap of two top tiers leaves 29, not 30,
    // and must not count as a merge.
    const bool isMerge = c.afterNew == c.oldTier + 1;
    EXPECT_EQ(Dm().GetTodayMerged(), merged + (isMerge ? 1 : 0));
    // Boxes are never replaced.
    EXPECT_EQ(BoxTier(newPos), c.samePos ? -1 : c.newBox);
    EXPECT_EQ(GoldenTier(newPos), c.samePos ? -1 : c.newGolden);
    // The scene outlives this function, so the harness's source returns before the local one is
    // gone.
    h->scene->GetPorts().random = &h->ports.random;
}

INSTANTIATE_TEST_SUITE_P(Rows, DropTable, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, SwapSnapsTheDroppedObjectInAndFliesTheOtherBack) {
    Layout layout;
    layout.Tier(0, 3).Tier(1, 5);
    Start(layout);
    h->Frames(1);
    const int merged = Dm().GetTodayMerged();
    const int got3 = Dm().GetTimesReceivedTier(3);
    const int got5 = Dm().GetTimesReceivedTier(5);
    ASSERT_TRUE(h->Drag(0, 1));
    EXPECT_EQ(Tier(0), 5);
    EXPECT_EQ(Tier(1), 3);
    // A swap moves what is already owned, so neither the merge count nor the received counts may
    // grow.
    EXPECT_EQ(Dm().GetTodayMerged(), merged);
    EXPECT_EQ(Dm().GetTimesReceivedTier(3), got3);
    EXPECT_EQ(Dm().GetTimesReceivedTier(5), got5);
    // The displaced view starts at the target spot and flies home.
    EXPECT_TRUE(h->scene->IsGliding(h->Find("Spot0Object")));
    // A quarter of a second is longer than the flight home, so both views must be at rest
    // afterwards.
    h->Wait(0.25);
    EXPECT_FALSE(h->scene->IsGliding(h->Find("Spot0Object")));
    EXPECT_FALSE(h->scene->IsGliding(h->Find("Spot1Object")));
    for (int spot : {0, 1}) {
        Vec3 at = h->Find(names::SpotObject(spot))->WorldPosition();
        // The position is the end of a floating-point glide, so a small tolerance replaces exact
        // equality.
        EXPECT_NEAR(at.x, Board().HomePosition(spot).x, 1e-5);
        EXPECT_NEAR(at.y, Board().HomePosition(spot).y, 1e-5);
    }
}

TEST_F(BoardTest, ReachingANewHighestTierNeverMakesASpecial) {
    Layout layout;
    layout.highestTier = 5;
    // Two pairs of tier 5: the first merge reaches tier 6 as a new highest, the second repeats it
    // and meets the ordinary chance.
    layout.Tier(2, 5).Tier(3, 5).Tier(6, 5).Tier(7, 5);
    Start(layout);
    FixedRandom lucky;
    lucky.nextFloat = 0.0f;  // every roll would make a special
    h->scene->GetPorts().random = &lucky;
    h->Frames(1);

    EXPECT_EQ(Board().ChangePosition(2, 3).kind, DropKind::Merge);  // tier 6 for the first time: level 7
    EXPECT_EQ(Rec().highestTier, 6);
    EXPECT_FALSE(Special(3));
    // The roll is skipped altogether, not made and discarded, so a lucky draw cannot slip through.
    EXPECT_EQ(lucky.floatDraws, 0);
    ASSERT_FALSE(h->ports.analytics.events.empty());
    // The reported level is the tier plus one, since tiers count from 0.
    EXPECT_EQ(std::get<int32_t>(h->ports.analytics.events.back().parameters.at("level_index")), 7);

    // The first merge's announcement is still to come at this point, so clearing the journal does
    // not lose it.
    links->calls.clear();
    EXPECT_EQ(Board().ChangePosition(6, 7).kind, DropKind::Merge);  // a second tier 6: the chance decides
    EXPECT_EQ(Rec().highestTier, 6);
    EXPECT_EQ(lucky.floatDraws, 1);
    EXPECT_TRUE(Special(7));
    // The count stays at one: the repeated tier sends no further event.
    EXPECT_EQ(h->ports.analytics.events.size(), 1u);
    // Announcements follow the merges with a delay; half a second lets both arrive.
    h->Wait(0.5);
    EXPECT_EQ(links->Count("newSpecial 6"), 1);
    EXPECT_EQ(links->Count("newObject 6"), 1);  // the first merge's announcement, once
    EXPECT_TRUE(View(7).isSpecial);
    EXPECT_EQ(h->Find("Spot7Round")->image->sprite, "round_gold");
    EXPECT_TRUE(h->Shown("Spot7Glare"));
    h->scene->GetPorts().random = &h->ports.random;
}

TEST_F(BoardTest, SpecialChanceNeedsARollBelowOneAndTheTutorialOver) {
    struct Case {
        int stage;
        float roll;
        bool special;
    } cases[] = {{3, 0.99f, true}, {3, 1.0f, false}, {1, 0.0f, false}, {2, 0.0f, true}};
    for (const Case& c : cases) {
        Layout layout;
        layout.stage = c.stage;
        // Merging 4 and 4 gives 5, well below 10, so the rule about a new highest tier does not
        // interfere.
        layout.highestTier = 10;
        layout.Tier(0, 4).Tier(1, 4);
        Start(layout);
        FixedRandom roll;
        roll.nextFloat = c.roll;
        h->scene->GetPorts().random = &roll;
        h->Frames(1);
        Board().ChangePosition(0, 1);
        // Drawn whatever the stage; from stage 2 the merge that ends the
        // tutorial already counts as after it.
        EXPECT_EQ(roll.floatDraws, 1) << c.stage << " " << c.roll;
        EXPECT_EQ(Special(1), c.special) << c.stage << " " << c.roll;
        // This source lives for one pass of the loop, so the harness's own is restored before the
        // next Start takes the old game down.
        h->scene->GetPorts().random = &h->ports.random;
    }
}

TEST_F(BoardTest, ARequestFromAnEmptySpotIsRefused) {
    Layout layout;
    layout.Tier(1, 2);
    Start(layout);
    h->Frames(1);
    // An empty source is refused whether the target is empty, as here, or holds an object, as in
    // the next call.
    EXPECT_EQ(Board().ChangePosition(0, 5).kind, DropKind::Refused);
    EXPECT_EQ(Board().ChangePosition(0, 1).kind, DropKind::Refused);
    EXPECT_EQ(Board().ChangePosition(-1, 1).kind, DropKind::Refused);
    // Spots run from 0 to 11, so 12 is the first index past the end.
    EXPECT_EQ(Board().ChangePosition(1, 12).kind, DropKind::Refused);
    // After four refusals the only object is untouched and nothing has appeared on spot 5.
    EXPECT_EQ(Tier(1), 2);
    EXPECT_EQ(Tier(5), -1);
}

}  // namespace
}  // namespace qb::test
