// Element turn (drawn with the poses, read back as one turn), the group flag
// that keeps a panel from taking input, and the text entry with its focus.

#include <gtest/gtest.h>

#include <cmath>

#include "adapters/headless/headless_ports.h"
#include "adapters/sdl/sdl_layout.h"
#include "recorder.h"

namespace qb::test {
namespace {

// Drives a Scene over headless ports and checks what comes back: turns, who receives a press, and
// edited text. Tests name places in world units; a default Camera turns them into the screen
// points that taps need, 100 pixels to a unit with y downwards. Each fixture builds a new scene
// per test and hands its elements callbacks that append to a list, so the order and number of
// reactions are checked as well as the final state. A tap is a press and a release at the same
// point, and in the text tests it must come before typing, because typed text goes to the focused
// entry.
Vec2 Screen(float wx, float wy) { return Camera().WorldToScreenPoint({wx, wy, 0.0f}); }

void Tap(Scene& scene, Vec2 at) {
    scene.PointerDown(0, at);
    scene.PointerUp(0, at);
}

TEST(ElementTurn, ReadsBackAsOneTurn) {
    HeadlessPorts ports;
    Scene scene(ports.View());
    Element* wheel = scene.CreateElement("Wheel");
    struct Case {
        float set, read;
    };
    // Whole turns drop out: 725 - 720 = 5, and -90 + 360 = 270. The tiny negative is there because
    // -1e-6 + 360 rounds to exactly 360 in a float, which would break the "below 360" bound.
    // 3600045 is 10000 turns plus 45, still exact in a float. NaN and infinity must read as 0.
    const Case cases[] = {
        {0.0f, 0.0f},      {45.0f, 45.0f},     {360.0f, 0.0f},   {725.0f, 5.0f},
        {-90.0f, 270.0f},  {-720.0f, 0.0f},    {-1e-6f, 0.0f},   {359.5f, 359.5f},
        {3600045.0f, 45.0f}, {NAN, 0.0f},      {INFINITY, 0.0f},
    };
    for (const Case& c : cases) {
        wheel->rotation = c.set;
        float got = wheel->NormalizedRotation();
        EXPECT_GE(got, 0.0f) << c.set;
        EXPECT_LT(got, 360.0f) << c.set;
        EXPECT_NEAR(got, c.read, 1e-3f) << c.set;
    }
}

TEST(ElementTurn, DrawnTurnIsTheElementsPlusThePosesAndCarriesChildren) {
    HeadlessPorts ports;
    Scene scene(ports.View());
    Element* wheel = scene.CreateElement("Wheel");
    wheel->localPosition = {1.0f, 0.0f, 0.0f};
    Element* segment = scene.CreateElement("Segment", wheel);
    segment->localPosition = {2.0f, 0.0f, 0.0f};  // world (3, 0)

    wheel->rotation = 90.0f;  // counter-clockwise: the segment goes to world (1, 2)
    // The segment's offset (2, 0) from the wheel turns to (0, 2), giving world (1, 2). On screen
    // that is 100 right of and 200 above the centre (540, 960). The placed rotation is negative
    // because screen y points down.
    Placement seg = PlaceElement(*segment, scene.MainCamera());
    EXPECT_NEAR(seg.centre.x, 540.0f + 100.0f, 1e-3f);
    EXPECT_NEAR(seg.centre.y, 960.0f - 200.0f, 1e-3f);
    EXPECT_FLOAT_EQ(seg.rotation, -90.0f);
    EXPECT_FLOAT_EQ(PlaceElement(*wheel, scene.MainCamera()).rotation, -90.0f);
    // The logical position does not turn: layout and hits keep it.
    EXPECT_FLOAT_EQ(segment->WorldPosition().x, 3.0f);

    // A clip's turn adds to the element's own.
    Animator* anim = scene.AddAnimator(wheel);
    // The fourth pose value, 30, is the turn. The wheel is then drawn at 90 + 30 = 120, and the
    // segment adds its own 15 for 135, both negated on screen.
    anim->clips["Wobble"] = Clip{1.0f, true, [](float) { return Pose{0.0f, 0.0f, 1.0f, 30.0f, 1.0f}; }, ""};
    anim->Play("Wobble");
    segment->rotation = 15.0f;
    EXPECT_FLOAT_EQ(PlaceElement(*wheel, scene.MainCamera()).rotation, -120.0f);
    EXPECT_FLOAT_EQ(PlaceElement(*segment, scene.MainCamera()).rotation, -135.0f);
    EXPECT_FLOAT_EQ(wheel->NormalizedRotation(), 90.0f) << "the pose is drawn, not stored";
}

class GroupInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel = scene.CreateElement("Panel");
        panel->size = {6, 6};
        panel->image = Image{};
        // Without this the panel's image would not be what stops a press from reaching the button
        // behind it.
        panel->image->blocksPointer = true;
        inner = scene.CreateElement("Inner", panel);
        inner->button = Button{{[this] { journal.push_back("inner"); }}, true};
        below = scene.CreateElement("Below");
        // Drawn behind the panel yet larger than it, so a press at the origin reaches this button
        // only when the panel's group is passed over.
        below->drawOrder = -1;
        below->size = {8, 8};
        below->button = Button{{[this] { journal.push_back("below"); }}, true};
    }
    // Must stay declared before scene: members are initialised in declaration order, and scene is
    // built from ports.
    HeadlessPorts ports;
    Scene scene{ports.View()};
    Journal journal;
    Element* panel = nullptr;
    Element* inner = nullptr;
    Element* below = nullptr;
};

TEST_F(GroupInputTest, SwitchedOffGroupLetsPressesThroughAndRefusesClicksByName) {
    // One entry comes from the tap and one from the click by name; the button behind gets neither.
    Tap(scene, Screen(0, 0));
    EXPECT_TRUE(scene.Click("Inner"));
    EXPECT_EQ(journal, (Journal{"inner", "inner"}));

    // Set on the parent only, yet it must also cover the child button.
    panel->acceptsInput = false;
    journal.clear();
    EXPECT_EQ(scene.HitTest(Screen(0, 0)), below) << "the whole panel is passed over";
    Tap(scene, Screen(0, 0));
    // The refused click leaves no entry, so the journal holds just the tap that fell through.
    EXPECT_FALSE(scene.Click("Inner"));
    EXPECT_EQ(journal, (Journal{"below"}));
    EXPECT_TRUE(inner->ActiveInHierarchy()) << "still shown";
    bool listed = false;
    for (const Element* e : scene.DrawList()) listed = listed || e == inner;
    EXPECT_TRUE(listed) << "still drawn";

    panel->acceptsInput = true;
    EXPECT_EQ(scene.HitTest(Screen(0, 0)), inner);
}

TEST_F(GroupInputTest, GroupSwitchedOffDuringAPressGivesNoClick) {
    scene.PointerDown(0, Screen(0, 0));
    panel->acceptsInput = false;
    // The press began on the inner button, but the flag is off by the release. The button behind,
    // now exposed, must not click either, since the press did not start on it.
    scene.PointerUp(0, Screen(0, 0));
    EXPECT_TRUE(journal.empty());
}

class TextEntryTest : public ::testing::Test {
protected:
    Element* MakeEntry(const std::string& name, Vec3 at) {
        Element* e = scene.CreateElement(name);
        e->localPosition = at;
        e->size = {4, 1};
        e->textEntry = TextEntry{};
        // The name is captured by value because the callback outlives this call. Each report
        // carries the whole new text, not just the typed part.
        e->textEntry->onChanged = [this, name](const std::string& v) { changes.push_back(name + "=" + v); };
        return e;
    }
    HeadlessPorts ports;
    Scene scene{ports.View()};
    std::vector<std::string> changes;
};

TEST_F(TextEntryTest, TapFocusesTypingAppendsBackspaceTakesOneCodePoint) {
    Element* name = MakeEntry("Name", {0, 0, 0});
    EXPECT_EQ(scene.FocusedTextEntry(), nullptr);
    scene.TypeIntoFocused("x");
    EXPECT_TRUE(changes.empty()) << "nothing has the focus";

    Tap(scene, Screen(0, 0));
    ASSERT_EQ(scene.FocusedTextEntry(), name);
    EXPECT_TRUE(name->textEntry->focused);
    scene.TypeIntoFocused("Zoë");
    scene.TypeIntoFocused("€");
    scene.DeleteBackInFocused();  // the three bytes of the euro sign
    scene.DeleteBackInFocused();  // the two of ë
    EXPECT_EQ(name->textEntry->value, "Zo");
    EXPECT_EQ(changes, (std::vector<std::string>{"Name=Zoë", "Name=Zoë€", "Name=Zoë", "Name=Zo"}));

    changes.clear();
    // The explicit length passes exactly one byte, a lead byte without its continuation. Invalid
    // input is dropped whole, with no report.
    scene.TypeIntoFocused(std::string("\xC3", 1));  // half a character
    scene.TypeIntoFocused("\xED\xA0\x80");          // a surrogate
    EXPECT_EQ(name->textEntry->value, "Zo");
    EXPECT_TRUE(changes.empty());
    scene.DeleteBackInFocused();
    scene.DeleteBackInFocused();
    scene.DeleteBackInFocused();  // empty: no change to report
    EXPECT_EQ(changes, (std::vector<std::string>{"Name=Z", "Name="}));
}

TEST_F(TextEntryTest, FocusMovesWithTapsAndLeavesOnAPressElsewhereOrWhenHidden) {
    Element* first = MakeEntry("First", {0, 2, 0});
    Element* second = MakeEntry("Second", {0, -2, 0});
    Tap(scene, Screen(0, 2));
    EXPECT_EQ(scene.FocusedTextEntry(), first);
    Tap(scene, Screen(0, -2));
    EXPECT_EQ(scene.FocusedTextEntry(), second);
    EXPECT_FALSE(first->textEntry->focused);
    Tap(scene, Screen(8, 8));  // empty space
    EXPECT_EQ(scene.FocusedTextEntry(), nullptr);
    EXPECT_FALSE(second->textEntry->focused);

    Tap(scene, Screen(0, 2));
    // Hiding the entry takes the focus away at once, with no step in between.
    first->SetActive(false);
    EXPECT_EQ(scene.FocusedTextEntry(), nullptr);
    scene.TypeIntoFocused("a");
    EXPECT_EQ(first->textEntry->value, "");

    first->SetActive(true);
    Tap(scene, Screen(0, 2));
    // From here only the scene is asked, since the pointer may no longer lead to a live element.
    scene.Destroy(first);
    scene.Step(0.0f);
    EXPECT_EQ(scene.FocusedTextEntry(), nullptr) << "no focus left on a destroyed entry";
}

TEST_F(TextEntryTest, SelectAllMakesTypingReplaceAndDeleteEmptyUntilTheFocusMoves) {
    Element* name = MakeEntry("Name", {0, 2, 0});
    Element* other = MakeEntry("Other", {0, -2, 0});
    // The limit counts code points, not bytes: "Zoë" is four bytes but fits.
    name->textEntry->maxLength = 3;
    scene.SelectAllInFocused();  // nothing has the focus: nothing happens
    Tap(scene, Screen(0, 2));
    scene.SelectAllInFocused();  // an empty text: nothing to select
    EXPECT_FALSE(name->textEntry->allSelected);
    scene.TypeIntoFocused("Zoë");
    scene.SelectAllInFocused();
    EXPECT_TRUE(name->textEntry->allSelected);
    scene.TypeIntoFocused("Annabel");  // replaces, cut to the limit
    EXPECT_FALSE(name->textEntry->allSelected);
    scene.TypeIntoFocused("x");  // appended again, but the limit is reached
    scene.SelectAllInFocused();
    // With everything selected, one delete empties the text in a single change, so "Name="
    // directly follows "Name=Ann". The "x" refused at the limit reported nothing.
    scene.DeleteBackInFocused();
    EXPECT_EQ(name->textEntry->value, "");
    EXPECT_EQ(changes, (std::vector<std::string>{"Name=Zoë", "Name=Ann", "Name="}));

    // A selection ends with the focus, and with a change made by name.
    changes.clear();
    scene.TypeIntoFocused("Al");
    scene.SelectAllInFocused();
    Tap(scene, Screen(0, -2));
    EXPECT_FALSE(name->textEntry->allSelected);
    Tap(scene, Screen(0, 2));
    // Had the selection survived the trip to the other entry, this would leave "i" instead of
    // "Ali".
    scene.TypeIntoFocused("i");
    EXPECT_EQ(name->textEntry->value, "Ali");
    scene.SelectAllInFocused();
    // Replaces the text but keeps the focus, so the next typed letter is appended: "Bo" + "b".
    EXPECT_TRUE(scene.TypeText("Name", "Bo"));
    EXPECT_FALSE(name->textEntry->allSelected);
    scene.TypeIntoFocused("b");
    EXPECT_EQ(name->textEntry->value, "Bob");
    EXPECT_EQ(other->textEntry->value, "");
}

TEST_F(TextEntryTest, TypeTextReplacesByNameAndRefusesWhatCannotBeTyped) {
    Element* name = MakeEntry("Name", {0, 0, 0});
    name->textEntry->maxLength = 5;
    EXPECT_TRUE(scene.TypeText("Name", "Anna"));
    EXPECT_TRUE(scene.TypeText("Name", "Anna"));  // the same text: no change
    // Five code points, "Bérén", take seven bytes; a cut at five bytes would leave only "Bér".
    EXPECT_TRUE(scene.TypeText("Name", "Bérénice"));
    EXPECT_EQ(name->textEntry->value, "Bérén") << "cut at the limit, on a code point";
    EXPECT_EQ(changes, (std::vector<std::string>{"Name=Anna", "Name=Bérén"}));

    changes.clear();
    EXPECT_FALSE(scene.TypeText("Nobody", "x"));
    // The byte 0xFF cannot occur in UTF-8, and the valid "a" before it is not kept either.
    EXPECT_FALSE(scene.TypeText("Name", std::string("a\xFF", 2)));
    name->acceptsInput = false;
    EXPECT_FALSE(scene.TypeText("Name", "x"));
    // Switched back on so that the next refusal can come only from the entry being hidden.
    name->acceptsInput = true;
    name->SetActive(false);
    EXPECT_FALSE(scene.TypeText("Name", "x"));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(name->textEntry->value, "Bérén");
}

}  // namespace
}  // namespace qb::test
