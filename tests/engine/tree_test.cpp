/*
 * These tests check the element tree: how position, scale, draw order and opacity pass from parent
 * to child, how elements are found, moved and listed for drawing, and how glides and destruction
 * play out over frames. Tree queries answer at once and need no Boot, whereas glides and removals
 * advance with Step. Destroy takes effect in two stages, a mark now and the removal in the next
 * Step, and several cases look at the state between the two.
 */
#include <gtest/gtest.h>

#include "adapters/headless/headless_ports.h"
#include "recorder.h"

namespace qb::test {
namespace {

class TreeTest : public ::testing::Test {
protected:
    // Declared first because the scene is built from its view; the cycle test also reads its log
    // to see that a refusal was reported.
    HeadlessPorts ports;
    Scene scene{ports.View()};
    Journal journal;
};

TEST_F(TreeTest, WorldPositionAddsLocalsScaledByTheParents) {
    Element* a = scene.CreateElement("A");
    a->localPosition = {1.0f, 2.0f, 0.5f};
    a->scale = 2.0f;
    Element* b = scene.CreateElement("B", a);
    b->localPosition = {0.5f, -1.0f, 0.25f};
    // Scale acts on x and y only: x is 1 + 2 * 0.5 = 2 and y is 2 + 2 * -1 = 0, while z is simply
    // 0.5 + 0.25 = 0.75.
    EXPECT_EQ(b->WorldPosition(), (Vec3{2.0f, 0.0f, 0.75f}));
    EXPECT_FLOAT_EQ(b->WorldScale(), 2.0f);

    b->SetWorldPosition({-1.0f, 4.0f, 0.0f});
    EXPECT_EQ(b->WorldPosition(), (Vec3{-1.0f, 4.0f, 0.0f}));
    // Setting a world position solves the same sum backwards: (-1 - 1) / 2 = -1, (4 - 2) / 2 = 1,
    // and 0 - 0.5 = -0.5 for the unscaled z.
    EXPECT_EQ(b->localPosition, (Vec3{-1.0f, 1.0f, -0.5f}));
}

TEST_F(TreeTest, HierarchyQueries) {
    Element* a = scene.CreateElement("A");
    Element* b = scene.CreateElement("B", a);
    Element* c = scene.CreateElement("C", a);
    Element* deep = scene.CreateElement("Deep", b);
    EXPECT_EQ(a->Child(1), c);
    EXPECT_EQ(a->Child(2), nullptr);
    EXPECT_EQ(a->Child(-1), nullptr);
    EXPECT_EQ(c->SiblingIndex(), 1);
    // Deep is a grandchild of A, so the search by name goes below the direct children; an index
    // outside the range of children, even a negative one, gives null.
    EXPECT_EQ(a->FindChild("Deep"), deep);
    EXPECT_EQ(scene.Find("Deep"), deep);
    EXPECT_EQ(scene.Find("Nope"), nullptr);

    // This makes the chain A, C, B, Deep. Putting C under Deep would then close a loop, so the
    // call leaves the tree as it was and writes a log line.
    b->SetParent(c);
    EXPECT_EQ(a->ChildCount(), 1);
    EXPECT_EQ(b->Parent(), c);
    c->SetParent(deep);  // a cycle: refused
    EXPECT_EQ(c->Parent(), a);
    EXPECT_TRUE(ports.log.Contains("SetParent"));
}

// The two values are inherited differently: an element's own draw order replaces its parent's, so
// Top has 9 rather than 14, while opacities multiply, 0.5 * 0.5 = 0.25.
TEST_F(TreeTest, DrawOrderAndOpacityAreInherited) {
    Element* panel = scene.CreateElement("Panel");
    panel->drawOrder = 5;
    panel->opacity = 0.5f;
    Element* icon = scene.CreateElement("Icon", panel);
    icon->opacity = 0.5f;
    Element* top = scene.CreateElement("Top", panel);
    top->drawOrder = 9;
    EXPECT_EQ(icon->EffectiveDrawOrder(), 5);
    EXPECT_EQ(top->EffectiveDrawOrder(), 9);
    EXPECT_EQ(scene.Root()->EffectiveDrawOrder(), 0);
    EXPECT_FLOAT_EQ(icon->EffectiveOpacity(), 0.25f);
}

TEST_F(TreeTest, DrawListSortsShownElementsByOrderThenTreeOrder) {
    Element* a = scene.CreateElement("A");         // 0
    Element* high = scene.CreateElement("High");   // 3
    high->drawOrder = 3;
    Element* under = scene.CreateElement("Under", high);  // inherits 3
    Element* b = scene.CreateElement("B");         // 0
    Element* hidden = scene.CreateElement("Hidden");
    scene.CreateElement("InsideHidden", hidden);
    hidden->SetActive(false);
    Element* low = scene.CreateElement("Low");
    low->drawOrder = -1;

    // Low comes first because its own -1 replaces the root's 0. The root is itself in the list,
    // ahead of A and B at the same order, and Under follows High as its child. Hiding an element
    // drops its children too.
    std::vector<const Element*> expected{low, scene.Root(), a, b, high, under};
    EXPECT_EQ(scene.DrawList(), expected);
}

TEST_F(TreeTest, GlideEasesOutAndLandsExactlyOnTarget) {
    Element* e = scene.CreateElement("E");
    e->localPosition = {0.0f, 0.0f, 0.0f};
    scene.Boot();
    Vec3 target{3.3f, -1.7f, 0.0f};
    scene.Glide(e, target, 1.0f);
    EXPECT_TRUE(scene.IsGliding(e));
    scene.Step(0.5f);
    // Ease out: past the halfway point at half time.
    EXPECT_GT(e->WorldPosition().x, 3.3f * 0.5f);
    EXPECT_LT(e->WorldPosition().x, 3.3f);
    for (int i = 0; i < 30; ++i) scene.Step(1.0f / 60.0f);  // float sum a hair off 0.5
    EXPECT_EQ(e->WorldPosition(), target);
    EXPECT_FALSE(scene.IsGliding(e));
}

// An element has one glide at a time. The second starts from where the first had got to and aims
// at that same x, so ending at mid rather than 10 shows that the first was dropped.
TEST_F(TreeTest, GlideReplacementStopAndSnap) {
    Element* e = scene.CreateElement("E");
    scene.Boot();
    scene.Glide(e, {10.0f, 0.0f, 0.0f}, 1.0f);
    scene.Step(0.5f);
    float mid = e->WorldPosition().x;
    scene.Glide(e, {mid, 5.0f, 0.0f}, 1.0f);  // replaces: x stays put from here
    scene.Step(1.0f);
    EXPECT_EQ(e->WorldPosition(), (Vec3{mid, 5.0f, 0.0f}));

    scene.Glide(e, {0.0f, 0.0f, 0.0f}, 1.0f);
    // Stopping leaves the element where it stands; it neither jumps to the target nor returns to
    // the start.
    scene.StopGlide(e);
    scene.Step(1.0f);
    EXPECT_EQ(e->WorldPosition(), (Vec3{mid, 5.0f, 0.0f}));

    // A duration of zero places the element within the call, with no Step, and leaves no glide
    // running.
    scene.Glide(e, {7.0f, 7.0f, 0.0f}, 0.0f);
    EXPECT_EQ(e->WorldPosition(), (Vec3{7.0f, 7.0f, 0.0f}));
    EXPECT_FALSE(scene.IsGliding(e));
}

TEST_F(TreeTest, GlideOfAChildUnderAScaledParentReachesTheWorldTarget) {
    Element* parent = scene.CreateElement("P");
    parent->localPosition = {1.0f, 1.0f, 0.0f};
    parent->scale = 0.5f;
    Element* child = scene.CreateElement("C", parent);
    scene.Boot();
    // The target is a world position. Under this parent it equals a local (-2 - 1) / 0.5 = -6 and
    // (3 - 1) / 0.5 = 4.
    scene.Glide(child, {-2.0f, 3.0f, 0.0f}, 0.2f);
    scene.Step(0.1f);
    scene.Step(0.1f);
    EXPECT_EQ(child->WorldPosition(), (Vec3{-2.0f, 3.0f, 0.0f}));
}

TEST_F(TreeTest, DestroyedRowStaysForTheFrameThenGoesWithoutFurtherUpdates) {
    Element* list = scene.CreateElement("List");
    Element* row = scene.CreateElement("Row", list);
    Element* label = scene.CreateElement("Label", row);
    auto* r = scene.AddComponent<Recorder>(label, "row", &journal);
    r->logUpdates = true;
    // The label carries an animator besides its component, so removing the row has to deal with
    // both.
    scene.AddAnimator(label);
    Element* keep = scene.CreateElement("Keep", list);
    scene.Boot();
    scene.Step(0.1f);
    journal.clear();

    // Destroying the row marks everything below it as well, which is why the label already reports
    // it.
    scene.Destroy(row);
    EXPECT_TRUE(label->IsDestroyed());
    EXPECT_EQ(scene.Find("Label"), label) << "still there until the frame ends";
    scene.Glide(row, {1.0f, 1.0f, 0.0f}, 1.0f);  // refused for a destroyed row
    EXPECT_FALSE(scene.IsGliding(row));
    scene.Step(0.1f);
    // The marked row still gets this frame's Update, then OnDisable as it is removed. The later
    // Step and Quit must no longer reach it.
    EXPECT_EQ(journal, (Journal{"row.Update", "row.OnDisable"}));
    EXPECT_EQ(scene.Find("Row"), nullptr);
    EXPECT_EQ(scene.Find("Label"), nullptr);
    ASSERT_EQ(list->ChildCount(), 1);
    EXPECT_EQ(list->Child(0), keep);
    journal.clear();
    scene.Step(0.1f);
    scene.Quit();
    EXPECT_TRUE(journal.empty());
}

TEST_F(TreeTest, DestroyingAGlidingRowDropsItsGlide) {
    Element* row = scene.CreateElement("Row");
    scene.Boot();
    scene.Glide(row, {5.0f, 0.0f, 0.0f}, 1.0f);
    // Nearly the whole second of the glide is still to run, so if it were kept, later steps would
    // go on moving a freed element.
    scene.Destroy(row);
    scene.Step(0.1f);
    EXPECT_FALSE(scene.IsGliding(row));  // the address is only compared, never read
    scene.Step(1.0f);                     // must not touch the freed element
}

TEST_F(TreeTest, InstantiateBuildsARowFromATemplate) {
    scene.Boot();
    Element* list = scene.CreateElement("List");
    ElementTemplate tmpl = [this](Scene& s, Element* parent) {
        Element* row = s.CreateElement("ShopRow", parent);
        s.AddComponent<Recorder>(row, "shop", &journal);
        return row;
    };
    // The scene is already booted, so the row's Awake and OnEnable have run by the time this
    // returns.
    Element* row = scene.Instantiate(tmpl, list);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Parent(), list);
    EXPECT_EQ(StepsOf(journal, "shop"), (std::vector<std::string>{"Awake", "OnEnable"}));
    // An empty template has nothing to call and yields null instead of throwing.
    EXPECT_EQ(scene.Instantiate(ElementTemplate{}, list), nullptr);
}

}  // namespace
}  // namespace qb::test
