// The board's part of the scene, as the driver, the shop and the renderer
// rely on it.
#include "app/scene/names.h"
#include "board_fixture.h"

#include "art/board_clips.h"

namespace qb::test {
namespace {

// Index i has to mean the same spot everywhere: the layout's child order, the spot names, the
// board's parallel lists and each view's own objectPos. The loop checks them against one another
// by pointer, so a reordered child or list entry fails here.
TEST_F(BoardTest, SpotsAreLaidOutAsTheViewsExpect) {
    StartNew();
    Element* layout = h->Find(names::BOARD_LAYOUT);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->ChildCount(), 12);
    ASSERT_EQ(Board().parkingSpots.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        const std::string id = names::Spot(i);
        Element* spot = layout->Child(i);
        EXPECT_EQ(spot->name, id);
        EXPECT_EQ(Board().parkingSpots[i], spot);
        Element* container = spot->Child(0);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->name, id + "Container");
        ASSERT_NE(container->animator, nullptr);
        for (const char* state : {"Entry", "Merge", "CoinsPop"})
            EXPECT_EQ(container->animator->clips.count(state), 1u) << state;
        // An assert, because the fixed child indices 0 to 4 are dereferenced from here on and a
        // shorter list has to end the test first.
        ASSERT_EQ(container->ChildCount(), 5);
        EXPECT_EQ(container->Child(0)->name, id + "Ghost");
        EXPECT_EQ(container->Child(1)->name, id + "Object");
        EXPECT_EQ(container->Child(2)->name, id + "Extras");
        EXPECT_EQ(container->Child(3)->name, id + "Box");
        EXPECT_EQ(container->Child(4)->name, id + "GoldenBox");
        EXPECT_EQ(Board().objectsOnBoard[i], container->Child(1)->GetComponent<ObjectOnBoard>());
        EXPECT_EQ(Board().boxObjects[i], container->Child(3)->GetComponent<BoxOnBoard>());
        EXPECT_EQ(Board().goldenBoxObjects[i], container->Child(4)->GetComponent<BoxOnBoard>());
        EXPECT_EQ(Board().animators[i], container->animator);
        EXPECT_EQ(View(i).objectPos, i);
        EXPECT_EQ(container->Child(1)->dragHandler, &View(i));
        // The resting draw order; a merge reveal raises it to 4 for a while and then puts it back
        // to 2.
        EXPECT_EQ(*container->Child(1)->drawOrder, 2);
        EXPECT_EQ(container->Child(3)->image->sprite, "box");
        EXPECT_EQ(container->Child(4)->image->sprite, "golden_box");
        for (const char* state : {"Entry", "OpenShake"})
            EXPECT_EQ(container->Child(3)->animator->clips.count(state), 1u) << state;
        // This is the element's own size, before the world scale that the drawn radius takes into
        // account.
        EXPECT_GE(container->Child(1)->size.x, 2.0f);  // big enough to grab
        // Comparing only with earlier spots takes each pair once: spot 2 against 0 and 1, 66 pairs
        // in all.
        for (int j = 0; j < i; ++j) {
            // Farther apart than twice the drop reach: one spot within reach at most.
            EXPECT_GT(DistanceXY(SpotPos(i), SpotPos(j)), 1.2f) << i << " " << j;
        }
    }
    Element* deleteTarget = h->Find(names::DELETE_BUTTON);
    ASSERT_NE(deleteTarget, nullptr);
    EXPECT_EQ(deleteTarget->image->sprite, "delete");
    EXPECT_EQ(Board().deleteBtn, deleteTarget);
    // Measured from centre to centre, so the drawn sizes play no part.
    for (int i = 0; i < 12; ++i) {
        EXPECT_GT(DistanceXY(deleteTarget->WorldPosition(), SpotPos(i)), 0.9f) << i;
    }
    EXPECT_EQ(h->Find("HelpingHandPicture")->image->sprite, "hand");
}

// Needs no scene: the clips go into bare animators, and each pose is sampled at a time on the same
// scale as the clip's duration, so 0.4 in a Merge of 0.5 is near its end.
TEST(BoardClips, PosesMoveAsTheirNamesSay) {
    Animator spot;
    AddSpotContainerClips(spot);
    EXPECT_EQ(spot.clips["Merge"].duration, 0.5f);
    EXPECT_LT(spot.clips["Merge"].pose(0.4f).scale, 1.0f);  // the pictures are pulled together
    EXPECT_LT(spot.clips["Entry"].pose(0.0f).scale, 0.5f);  // pops in from small
    EXPECT_NEAR(spot.clips["Entry"].pose(0.35f).scale, 1.0f, 1e-4);
    Animator box;
    AddBoxClips(box);
    EXPECT_EQ(box.clips["OpenShake"].duration, 0.5f);
    EXPECT_GT(box.clips["Entry"].pose(0.0f).dy, 1.0f);  // drops in from above
    Animator label;
    AddEarningLabelClips(label);
    // Invisible while idle, so the label shows only once CoinsPop plays.
    EXPECT_EQ(label.clips["Idle"].pose(0.0f).opacity, 0.0f);
    EXPECT_EQ(label.clips["CoinsPop"].pose(0.1f).opacity, 1.0f);
    EXPECT_GT(label.clips["CoinsPop"].pose(0.9f).dy, 0.4f);
    Clip floating = FloatingClip();
    EXPECT_TRUE(floating.loop);
    // Both ends of the loop have to agree, or the picture would jump at every wrap.
    EXPECT_NEAR(floating.pose(0.0f).dy, floating.pose(floating.duration).dy, 1e-4);
}

}  // namespace
}  // namespace qb::test
