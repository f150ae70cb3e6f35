/*
 * These tests pin down when a scene calls the lifecycle steps of its components and in which
 * order. Recorder components write every step they receive into a journal shared by the fixture,
 * and the cases compare it whole or filtered by tag with StepsOf. Boot, Step, SetActive,
 * SetParent, Destroy, Pause and Quit are the triggers; many cases clear the journal after Boot so
 * that only the steps under study remain. Other cases cover frame timing, the back key, teardown
 * and the lifetime token.
 */
#include <gtest/gtest.h>

#include "adapters/headless/headless_ports.h"
#include "recorder.h"

namespace qb::test {
namespace {

using Steps = std::vector<std::string>;

// Members are destroyed in reverse order, so the journal goes before the scene. This relies on
// scene teardown calling no lifecycle steps, because a Recorder would write them to the journal.
class LifecycleTest : public ::testing::Test {
protected:
    HeadlessPorts ports;
    Scene scene{ports.View()};
    Journal journal;
};

// Each phase finishes for all components before the next begins, in the order the components were
// added: "c" sits on the same element as "a" but follows "b". B is hidden by its panel, so it gets
// Awake and nothing else.
TEST_F(LifecycleTest, BootRunsAllAwakesThenEnablesThenStartsThenOneResume) {
    Element* a = scene.CreateElement("A");
    Element* panel = scene.CreateElement("Panel");
    Element* b = scene.CreateElement("B", panel);
    scene.AddComponent<Recorder>(a, "a", &journal);
    scene.AddComponent<Recorder>(b, "b", &journal);
    scene.AddComponent<Recorder>(a, "c", &journal);
    panel->SetActive(false);
    EXPECT_TRUE(journal.empty()) << "nothing runs before Boot";

    scene.Boot();
    Journal expected{"a.Awake", "b.Awake", "c.Awake",  "a.OnEnable", "c.OnEnable",
                     "a.Start", "c.Start", "a.Resume", "c.Resume"};
    EXPECT_EQ(journal, expected);
}

// Showing the panel calls OnEnable at once, inside SetActive, while Start waits for the next Step
// and runs just before the first Update there.
TEST_F(LifecycleTest, HiddenPanelStartsWhenFirstShownAtTheNextFrame) {
    Element* panel = scene.CreateElement("Panel");
    Element* inner = scene.CreateElement("Inner", panel);
    auto* r = scene.AddComponent<Recorder>(inner, "p", &journal);
    r->logUpdates = true;
    panel->SetActive(false);
    scene.Boot();
    scene.Step(0.1f);
    scene.Step(0.1f);
    EXPECT_EQ(StepsOf(journal, "p"), Steps{"Awake"});
    // Two frames have passed by now, so being hidden is what holds Start back, not a lack of
    // frames.
    EXPECT_FALSE(r->HasStarted());

    panel->SetActive(true);
    EXPECT_EQ(StepsOf(journal, "p"), (Steps{"Awake", "OnEnable"}));
    scene.Step(0.1f);
    EXPECT_EQ(StepsOf(journal, "p"), (Steps{"Awake", "OnEnable", "Start", "Update"}));

    panel->SetActive(false);
    // A frame spent hidden leaves no Update in the journal; the last one expected below comes from
    // the frame after the panel is shown again.
    scene.Step(0.1f);
    panel->SetActive(true);
    scene.Step(0.1f);
    EXPECT_EQ(StepsOf(journal, "p"), (Steps{"Awake", "OnEnable", "Start", "Update", "OnDisable",
                                            "OnEnable", "Update"}))
        << "Start runs once; no Update while hidden";
}

TEST_F(LifecycleTest, OnlyChangesOfActiveInHierarchyNotify) {
    Element* outer = scene.CreateElement("Outer");
    Element* inner = scene.CreateElement("Inner", outer);
    scene.AddComponent<Recorder>(inner, "i", &journal);
    scene.Boot();
    journal.clear();

    inner->SetActive(false);
    outer->SetActive(false);  // inner already hidden: no second OnDisable
    inner->SetActive(true);   // still hidden by outer
    EXPECT_EQ(journal, Journal{"i.OnDisable"});
    EXPECT_FALSE(inner->ActiveInHierarchy());
    EXPECT_TRUE(inner->ActiveSelf());
    // Inner's own flag was already set back to true, so showing the outer element is what makes it
    // visible, and it gets exactly one OnEnable.
    outer->SetActive(true);
    EXPECT_EQ(journal, (Journal{"i.OnDisable", "i.OnEnable"}));
    outer->SetActive(true);  // no change, no call
    EXPECT_EQ(journal.size(), 2u);
}

// Moving a row changes its visibility in the hierarchy without touching its own flag. The notice
// comes inside SetParent, with no Step needed.
TEST_F(LifecycleTest, ReparentingUnderAHiddenElementDisables) {
    Element* hidden = scene.CreateElement("Hidden");
    hidden->SetActive(false);
    Element* row = scene.CreateElement("Row");
    scene.AddComponent<Recorder>(row, "r", &journal);
    scene.Boot();
    journal.clear();
    row->SetParent(hidden);
    EXPECT_EQ(journal, Journal{"r.OnDisable"});
    row->SetParent(nullptr);
    EXPECT_EQ(journal, (Journal{"r.OnDisable", "r.OnEnable"}));
}

TEST_F(LifecycleTest, UpdatesRunInCreationOrderEveryFrame) {
    Element* e = scene.CreateElement("E");
    auto* first = scene.AddComponent<Recorder>(e, "1", &journal);
    auto* second = scene.AddComponent<Recorder>(scene.CreateElement("F"), "2", &journal);
    first->logUpdates = second->logUpdates = true;
    scene.Boot();
    journal.clear();
    scene.Step(0.25f);
    scene.Step(0.5f);
    EXPECT_EQ(journal, (Journal{"1.Update", "2.Update", "1.Update", "2.Update"}));
    // DeltaTime holds the latest step only, while the total is 0.25 + 0.5 = 0.75. Boot does not
    // count as a frame.
    EXPECT_FLOAT_EQ(scene.DeltaTime(), 0.5f);
    EXPECT_DOUBLE_EQ(scene.TimeSinceStart(), 0.75);
    EXPECT_EQ(scene.FrameCount(), 2);
}

TEST_F(LifecycleTest, ComponentsAddedAfterBootAwakeAtOnceAndStartBeforeTheirFirstUpdate) {
    scene.Boot();
    Element* row = scene.CreateElement("Row");
    auto* r = scene.AddComponent<Recorder>(row, "late", &journal);
    // Setting this after AddComponent loses nothing: Awake and OnEnable run inside that call, but
    // Update waits for a Step.
    r->logUpdates = true;
    EXPECT_EQ(StepsOf(journal, "late"), (Steps{"Awake", "OnEnable"}));
    scene.Step(0.1f);
    EXPECT_EQ(StepsOf(journal, "late"), (Steps{"Awake", "OnEnable", "Start", "Update"}));
}

// Adds a row from inside its own Update; the row must wait for the next frame.
class Spawner : public Component {
public:
    explicit Spawner(Journal* j) : journal(j) {}
    void Update(float) override {
        // Without this guard every frame would add another recorder with the tag "s", and the
        // expected steps would no longer match.
        if (spawned) return;
        spawned = true;
        Element* row = GetScene()->CreateElement("Spawned");
        auto* r = GetScene()->AddComponent<Recorder>(row, "s", journal);
        r->logUpdates = true;
    }
    Journal* journal;
    bool spawned = false;
};

// The new row gets Awake and OnEnable in the middle of the update pass, but that pass must not go
// on to update it. Start and Update both come in the second Step.
TEST_F(LifecycleTest, ComponentAddedDuringUpdatesWaitsForTheNextFrame) {
    scene.AddComponent<Spawner>(scene.CreateElement("Spawner"), &journal);
    scene.Boot();
    scene.Step(0.1f);
    EXPECT_EQ(StepsOf(journal, "s"), (Steps{"Awake", "OnEnable"}));
    scene.Step(0.1f);
    EXPECT_EQ(StepsOf(journal, "s"), (Steps{"Awake", "OnEnable", "Start", "Update"}));
}

// The hidden component gets no Quit either, and the second Quit call adds no line.
TEST_F(LifecycleTest, PauseResumeReachOnlyShownComponentsAndQuitRunsOnce) {
    Element* shown = scene.CreateElement("Shown");
    Element* hidden = scene.CreateElement("Hidden");
    scene.AddComponent<Recorder>(shown, "s", &journal);
    scene.AddComponent<Recorder>(hidden, "h", &journal);
    hidden->SetActive(false);
    scene.Boot();
    journal.clear();

    scene.Pause();
    scene.Resume();
    scene.Quit();
    scene.Quit();
    EXPECT_TRUE(scene.HasQuit());
    EXPECT_EQ(journal, (Journal{"s.Pause", "s.Resume", "s.Quit"}));
}

// PressBack only queues the key. The next Step makes it visible for that frame, and the Step after
// it clears it.
TEST_F(LifecycleTest, BackKeyIsPressedForExactlyTheNextFrame) {
    scene.Boot();
    scene.PressBack();
    EXPECT_FALSE(scene.BackPressedThisFrame());
    scene.Step(0.1f);
    EXPECT_TRUE(scene.BackPressedThisFrame());
    scene.Step(0.1f);
    EXPECT_FALSE(scene.BackPressedThisFrame());
}

// A single-instance component clears its pointer in the destructor; tearing a
// scene down must run that without touching freed scene parts.
class WithDelayInDestructor : public Component {
public:
    // Start runs during Boot and the test steps just 0.1 s, so this 5 s delay is still pending
    // when the scene is torn down and the destructor has something to cancel.
    void Start() override { After(5.0f, [] {}); }
    ~WithDelayInDestructor() override { CancelAllDelays(); }
};

TEST(SceneTeardown, DestroysComponentsWithoutLifecycleSteps) {
    HeadlessPorts ports;
    Journal journal;
    {
        // The inner block ends the scene's life before the journal is checked, while the ports and
        // the journal declared outside it live on.
        Scene scene(ports.View());
        Element* e = scene.CreateElement("E");
        scene.AddComponent<Recorder>(e, "r", &journal);
        scene.AddComponent<WithDelayInDestructor>(e);
        scene.Boot();
        scene.Step(0.1f);
        // From here only teardown could write, so an empty journal means that neither OnDisable
        // nor Quit was sent.
        journal.clear();
    }
    EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

TEST_F(LifecycleTest, ALifetimeTokenExpiresWithItsComponent) {
    Element* e = scene.CreateElement("Asker");
    auto* asker = scene.AddComponent<Recorder>(e, "asker", &journal);
    scene.Boot();
    // A weak pointer lets the holder see whether the component still exists without keeping it
    // alive.
    std::weak_ptr<const void> alive = asker->Lifetime();
    EXPECT_FALSE(alive.expired());
    scene.Destroy(e);
    // Destroy only marks the element; the component is freed during this Step, so asker must not
    // be used afterwards.
    scene.Step(0.016f);
    EXPECT_TRUE(alive.expired());
}

}  // namespace
}  // namespace qb::test
