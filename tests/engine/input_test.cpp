/*
 * These tests drive a headless scene with screen-space pointer and wheel input and check which
 * element receives it. Scene points become screen points through a camera, go into HitTest,
 * PointerDown, PointerMove, PointerUp or Scroll, and come out as lines in a journal that click
 * callbacks and drag probes share. A case builds its elements first, sends the press before its
 * moves and release, then compares the journal, so both the set of calls and their order count.
 * The last case counts clicks with local integers instead, on a scene built from empty ports.
 */
#include <gtest/gtest.h>

#include <vector>

#include "adapters/headless/headless_ports.h"
#include "recorder.h"

namespace qb::test {
namespace {

// Turns each drag callback into one journal line such as "Left.drag 440,960", so a single
// comparison covers the handler, the step, the position and the order between several probes.
class DragProbe : public Component, public DragHandler {
public:
    // The probe keeps only the pointer, so the journal has to outlive every callback that can
    // reach the probe.
    explicit DragProbe(Journal* j, std::string tag) : journal(j), tag(std::move(tag)) {}
    void OnBeginDrag(Vec2 p) override { Note("begin", p); }
    void OnDrag(Vec2 p) override { Note("drag", p); }
    void OnEndDrag(Vec2 p) override { Note("end", p); }
    void Note(const std::string& what, Vec2 p) {
        // The casts drop the fraction, which keeps the expected strings short; a position is
        // therefore checked to the whole pixel only.
        journal->push_back(tag + "." + what + " " + std::to_string(static_cast<int>(p.x)) + "," +
                           std::to_string(static_cast<int>(p.y)));
    }
    Journal* journal;
    std::string tag;
};

// Screen point of a world point, for readable test set-ups.
Vec2 Screen(float wx, float wy) { return Camera().WorldToScreenPoint({wx, wy, 0.0f}); }

class InputTest : public ::testing::Test {
protected:
    // The size stays at its default of one unit by one, so a button at x 3 covers 2.5 to 3.5
    // unless the test resizes it.
    Element* MakeButton(const std::string& name, Vec3 at, Element* parent = nullptr) {
        Element* e = scene.CreateElement(name, parent);
        e->localPosition = at;
        e->button = Button{};
        // The name is captured by value because the callback runs long after this call's reference
        // parameter has gone.
        e->button->onClick.push_back([this, name] { journal.push_back("click " + name); });
        return e;
    }
    // The element gets neither image nor button: having a drag handler is enough for a press to
    // land on it.
    Element* MakeDraggable(const std::string& name, Vec3 at, Element* parent = nullptr) {
        Element* e = scene.CreateElement(name, parent);
        e->localPosition = at;
        e->dragHandler = scene.AddComponent<DragProbe>(e, &journal, name);
        return e;
    }
    // The scene is built from a view of the ports, so they must be declared before it.
    HeadlessPorts ports;
    Scene scene{ports.View()};
    Journal journal;
};

// All three elements overlap at x 0.4: Back covers -2 to 2, Front 0 to 1 and Decoration -5 to 5.
// Each step changes one property and asks again at that same point, so a different answer can only
// come from that property.
TEST_F(InputTest, HitTestFindsTheTopMostElementThatTakesThePointer) {
    Element* back = MakeButton("Back", {0, 0, 0});
    back->size = {4, 4};
    Element* front = MakeButton("Front", {0.5f, 0, 0});
    Element* decoration = scene.CreateElement("Decoration");  // a picture that lets presses through
    decoration->image = Image{};
    decoration->size = {10, 10};
    decoration->drawOrder = 50;

    EXPECT_EQ(scene.HitTest(Screen(0.4f, 0)), front) << "later in tree order wins a tie";
    EXPECT_EQ(scene.HitTest(Screen(-1.5f, 0)), back);
    // Decoration does cover x 3 and has the highest draw order, yet the result is null, because
    // its image does not block the pointer.
    EXPECT_EQ(scene.HitTest(Screen(3.0f, 0)), nullptr);

    back->drawOrder = 10;
    EXPECT_EQ(scene.HitTest(Screen(0.4f, 0)), back) << "higher draw order wins";

    decoration->image->blocksPointer = true;
    EXPECT_EQ(scene.HitTest(Screen(0.4f, 0)), decoration);
    decoration->SetActive(false);
    back->button->interactable = false;
    // Decoration would win by order 50 and Back by order 10; with both ruled out, Front is left at
    // order 0.
    EXPECT_EQ(scene.HitTest(Screen(0.4f, 0)), front) << "hidden and disabled ones are skipped";
}

// The group's scale of 2 acts on both offset and size: the centre is at 1 * 2 = 2 and the half
// width is 0.5 * 2 = 1, so the right edge lies at 3, between the two probed points.
TEST_F(InputTest, HitRectangleFollowsTheAccumulatedScale) {
    Element* group = scene.CreateElement("Group");
    group->scale = 2.0f;
    Element* b = MakeButton("B", {1.0f, 0, 0}, group);  // world x 2, half width 1
    EXPECT_EQ(scene.HitTest(Screen(2.9f, 0)), b);
    EXPECT_EQ(scene.HitTest(Screen(3.1f, 0)), nullptr);
}

TEST_F(InputTest, ShortPressClicksAndMovingOffTheButtonDoesNot) {
    MakeButton("Buy", {0, 0, 0});
    MakeButton("Other", {3, 0, 0});
    scene.PointerDown(0, Screen(0, 0));
    scene.PointerMove(0, Screen(0.05f, 0));  // 5 px: still a tap
    scene.PointerUp(0, Screen(0.05f, 0));
    EXPECT_EQ(journal, Journal{"click Buy"});

    // The journal is not cleared, so the unchanged single entry shows that neither the pressed
    // button nor the one under the release was clicked.
    scene.PointerDown(0, Screen(0, 0));
    scene.PointerUp(0, Screen(3, 0));
    EXPECT_EQ(journal, Journal{"click Buy"}) << "released over another button";
}

TEST_F(InputTest, PressOnAPictureInsideAButtonClicksTheButton) {
    Element* buy = MakeButton("Buy", {0, 0, 0});
    buy->size = {3, 1};
    Element* icon = scene.CreateElement("Icon", buy);
    icon->image = Image{};
    icon->image->blocksPointer = true;
    scene.PointerDown(0, Screen(0, 0));
    // The icon reaches only to x 0.5 and the button to 1.5. Press and release hit different
    // elements, so the click depends on both resolving to the same button up the tree.
    scene.PointerUp(0, Screen(1.2f, 0));  // off the icon, still on the button
    EXPECT_EQ(journal, Journal{"click Buy"});
}

// The press lands on Face, which has no handler, and the drag goes to its parent Object. Begin
// reports the press point 540, not the 549 where the threshold was passed, and that same move also
// delivers the first drag. The release sends only the end, at its own position.
TEST_F(InputTest, DragGoesToTheNearestHandlerUpTheTreeAfterTheThreshold) {
    Element* object = MakeDraggable("Object", {0, 0, 0});
    Element* face = scene.CreateElement("Face", object);
    face->image = Image{};
    face->image->blocksPointer = true;
    face->drawOrder = 5;

    Vec2 start = Screen(0, 0);
    scene.PointerDown(0, start);
    scene.PointerMove(0, {start.x + 8.0f, start.y});  // exactly the threshold: not yet
    EXPECT_TRUE(journal.empty());
    scene.PointerMove(0, {start.x + 9.0f, start.y});
    scene.PointerMove(0, {start.x + 50.0f, start.y});
    scene.PointerUp(0, {start.x + 60.0f, start.y});
    EXPECT_EQ(journal, (Journal{"Object.begin 540,960", "Object.drag 549,960",
                                "Object.drag 590,960", "Object.end 600,960"}));
}

// The release returns to the exact press point, so distance at release cannot be what prevents the
// click; having begun a drag does.
TEST_F(InputTest, DraggingAButtonWithAHandlerDoesNotClickIt) {
    Element* b = MakeButton("Spot", {0, 0, 0});
    b->dragHandler = scene.AddComponent<DragProbe>(b, &journal, "Spot");
    b->size = {3, 3};
    scene.PointerDown(0, Screen(0, 0));
    scene.PointerMove(0, Screen(0.5f, 0));
    scene.PointerUp(0, Screen(0, 0));
    EXPECT_EQ(journal, (Journal{"Spot.begin 540,960", "Spot.drag 590,960", "Spot.end 540,960"}));
}

// Each pointer id keeps its own press point and target. Releasing pointer 2 in the middle must
// leave pointer 1's drag running, which the last two lines confirm.
TEST_F(InputTest, TwoPointersDragTwoObjectsIndependently) {
    MakeDraggable("Left", {-2, 0, 0});
    MakeDraggable("Right", {2, 0, 0});
    scene.PointerDown(1, Screen(-2, 0));
    scene.PointerDown(2, Screen(2, 0));
    scene.PointerMove(1, Screen(-1, 0));
    scene.PointerMove(2, Screen(1, 0));
    scene.PointerUp(2, Screen(1, 0));
    scene.PointerMove(1, Screen(0, 0));
    scene.PointerUp(1, Screen(0, 0));
    EXPECT_EQ(journal, (Journal{"Left.begin 340,960", "Left.drag 440,960", "Right.begin 740,960",
                                "Right.drag 640,960", "Right.end 640,960", "Left.drag 540,960",
                                "Left.end 540,960"}));
}

TEST_F(InputTest, DragOfADestroyedRowEndsSilently) {
    Element* row = MakeDraggable("Row", {0, 0, 0});
    scene.Boot();
    scene.PointerDown(0, Screen(0, 0));
    scene.PointerMove(0, Screen(1, 0));
    // The pointer is still down and dragging here. The following Step frees the row and its probe,
    // so later events for this pointer must not call the handler.
    scene.Destroy(row);
    scene.Step(0.1f);
    // Drops the lines from the drag so far; only calls made after the row is gone count.
    journal.clear();
    scene.PointerMove(0, Screen(2, 0));
    scene.PointerUp(0, Screen(2, 0));
    EXPECT_TRUE(journal.empty());
}

// Both buttons write the same line, so the journal alone cannot tell which was clicked. Disabling
// the shown one and getting false is what proves that the hidden one, though created first, is not
// a candidate.
TEST_F(InputTest, ClickByNameTakesTheFirstShownInteractableButton) {
    Element* hiddenPanel = scene.CreateElement("HiddenPanel");
    MakeButton("Close", {0, 0, 0}, hiddenPanel);
    hiddenPanel->SetActive(false);
    Element* shown = MakeButton("Close", {1, 0, 0});
    EXPECT_TRUE(scene.Click("Close"));
    EXPECT_EQ(journal, Journal{"click Close"});
    shown->button->interactable = false;
    EXPECT_FALSE(scene.Click("Close"));
    EXPECT_FALSE(scene.Click("Missing"));
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(InputTest, AClickHandlerMayReplaceTheHandlerList) {
    Element* b = scene.CreateElement("B");
    b->button = Button{};
    b->button->onClick.push_back([&] {
        journal.push_back("first");
        // Clearing the list destroys the stored callbacks while one of them is running. The second
        // must still run, so a click has to work from its own copy of the list.
        b->button->onClick.clear();
    });
    b->button->onClick.push_back([&] { journal.push_back("second"); });
    EXPECT_TRUE(scene.Click("B"));
    EXPECT_EQ(journal, (Journal{"first", "second"}));
}

// Records the wheel amounts in order, which shows that the sign and fractions such as 0.25 arrive
// unchanged.
struct ScrollProbe : ScrollHandler {
    std::vector<float> notches;
    void OnScroll(Vec2, float n) override { notches.push_back(n); }
};

TEST_F(InputTest, WheelScrollsReachTheNearestScrollHandlerUpTheTree) {
    ScrollProbe list;
    Element* viewport = scene.CreateElement("Viewport");
    viewport->size = {4, 4};
    viewport->scrollHandler = &list;
    Element* row = MakeButton("Row", {0, 1, 0}, viewport);  // what the pointer is over
    (void)row;
    // The point lies on Row, which spans y 0.5 to 1.5 and has no scroll handler, so the search
    // climbs to Viewport. True means that a handler took the scroll.
    EXPECT_TRUE(scene.Scroll(Screen(0, 1), -1.0f));
    EXPECT_TRUE(scene.Scroll(Screen(0, 1), 0.25f));
    EXPECT_EQ(list.notches, (std::vector<float>{-1.0f, 0.25f}));
    // Over nothing, over something with no scroll handler above it, or no turn at all.
    MakeButton("Elsewhere", {3, 3, 0});
    EXPECT_FALSE(scene.Scroll(Screen(3, 3), 1.0f));
    EXPECT_FALSE(scene.Scroll(Screen(-4, -4), 1.0f));
    // This point does have a handler above it, so it is the zero amount alone that gives false and
    // leaves the recorded count at 2.
    EXPECT_FALSE(scene.Scroll(Screen(0, 1), 0.0f));
    EXPECT_EQ(list.notches.size(), 2u);
    // A zoomed camera still finds the row under the point.
    scene.MainCamera().pixelsPerUnit = 200.0f;
    // The point comes from the scene's own camera because Screen() builds a default one, which
    // would still place it at 100 pixels per unit.
    EXPECT_TRUE(scene.Scroll(scene.MainCamera().WorldToScreenPoint({0, 1, 0}), 1.0f));
    EXPECT_EQ(list.notches.size(), 3u);
    EXPECT_TRUE(scene.Click("Row"));
}

}  // namespace
}  // namespace qb::test

namespace qb {
namespace {

// Three elements overlap at the centre: Below at order 0, and Panel and its child Inner at order
// 10. With input refused on Panel, Inner must drop out as well as Panel's own blocking image; were
// only Inner skipped, Panel would catch the tap and Below would get no click.
TEST(GroupInputFlag, APanelThatTakesNoInputPassesTapsAndRefusesClicks) {
    Scene scene(Ports{});
    Element* below = scene.CreateElement("Below");
    below->size = {4, 4};
    below->button = Button{};
    int belowClicks = 0;
    below->button->onClick.push_back([&] { ++belowClicks; });
    Element* panel = scene.CreateElement("Panel");
    panel->size = {4, 4};
    panel->drawOrder = 10;
    panel->image = Image{};
    panel->image->blocksPointer = true;
    Element* inner = scene.CreateElement("Inner", panel);
    inner->size = {2, 2};
    inner->button = Button{};
    int innerClicks = 0;
    inner->button->onClick.push_back([&] { ++innerClicks; });
    scene.Boot();
    const Vec2 centre = scene.MainCamera().WorldToScreenPoint({0, 0, 0});

    EXPECT_EQ(scene.HitTest(centre), inner);
    panel->acceptsInput = false;
    EXPECT_EQ(scene.HitTest(centre), below);
    EXPECT_FALSE(scene.Click("Inner"));
    scene.PointerDown(0, centre);
    scene.PointerUp(0, centre);
    EXPECT_EQ(innerClicks, 0);
    EXPECT_EQ(belowClicks, 1);
    panel->acceptsInput = true;
    // Restoring the flag on the panel is enough, since Inner's own settings were not altered.
    EXPECT_TRUE(scene.Click("Inner"));
    EXPECT_EQ(innerClicks, 1);
}

}  // namespace
}  // namespace qb
