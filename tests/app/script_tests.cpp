// The script language and the headless driver, on a small scene of their own
// (so every command is checked whatever the game scene holds), and the dumps
// on the real game scene.

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/play/headless_driver.h"
#include "state/game_context.h"
#include "app/play/script.h"
#include "harness/harness.h"
#include "state/data_manager.h"

namespace qb {
namespace {

// Records what the scene does to it.
class Recorder : public Component {
public:
    // Time is summed from the dt handed to each frame, so tests can hold it against the frame
    // count and the clock. The back key has no callback here: it is polled, so a press is counted
    // only if the scene still reports it while this update runs.
    void Update(float dt) override {
        ++frames;
        gameTime += dt;
        if (GetScene()->BackPressedThisFrame()) ++backs;
    }
    void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
    void OnApplicationQuit() override { ++quits; }

    long frames = 0;
    double gameTime = 0;
    int backs = 0;
    std::vector<bool> pauses;
    int quits = 0;
};

// Keeps drag callbacks in arrival order with their points, so the first and last entries show
// where a gesture began and ended. The tests compare these points with WorldToScreenPoint results,
// that is, in screen coordinates.
class RecordingDrag : public DragHandler {
public:
    void OnBeginDrag(Vec2 p) override { events.push_back({'b', p}); }
    void OnDrag(Vec2 p) override { events.push_back({'d', p}); }
    void OnEndDrag(Vec2 p) override { events.push_back({'e', p}); }
    struct Event {
        char kind;
        Vec2 point;
    };
    std::vector<Event> events;
};

// A board of three spots laid out like the game's: spot / container /
// (shadow, object view), plus a delete target and a few buttons.
class MiniScene : public ::testing::Test {
protected:
    // Order matters: the clock gets a fixed time before the scene is built on the ports, the tree
    // and its components exist before Boot, and the driver is made last, on a booted scene. The
    // stamps expected in the clock test depend on the noon start set here.
    void SetUp() override {
        ports.clock.Set(*DateTime::FromCivil(2026, 3, 5, 12, 0, 0));
        scene = std::make_unique<Scene>(ports.View());
        Element* canvas = scene->CreateElement("Canvas");
        recorder = scene->AddComponent<Recorder>(canvas);
        Element* layout = scene->CreateElement("BoardLayout", canvas);
        for (int i = 0; i < 3; ++i) {
            Element* spot = scene->CreateElement("Spot" + std::to_string(i), layout);
            // Spots sit 3 units apart at height 2: x is -3, 0 and 3 for i = 0, 1 and 2. The
            // distinct positions let a test tell from the release point which spot a drag ended
            // on.
            spot->localPosition = Vec3{-3.0f + 3.0f * static_cast<float>(i), 2.0f, 0.0f};
            Element* container = scene->CreateElement("Container", spot);
            scene->CreateElement("Shadow", container);
            Element* view = scene->CreateElement("Object", container);
            view->size = Vec2{1.2f, 1.2f};
            // Only spot 0 reports to the recorder, so drag tests must start from it to see any
            // events. The element gets the address of a fixture member, not an object of its own.
            if (i == 0) view->dragHandler = &drag;
        }
        Element* del = scene->CreateElement("DeleteButton", canvas);
        del->localPosition = Vec3{0.0f, -7.0f, 0.0f};

        Element* buy = scene->CreateElement("BuyButton", canvas);
        buy->button = Button{};
        buy->button->onClick.push_back([this] { ++buyClicks; });
        buy->text = Text{};
        // The quotes inside the text are deliberate: the element dump has to escape them.
        buy->text->value = "Buy \"1\"";
        Element* hidden = scene->CreateElement("HiddenButton", canvas);
        hidden->button = Button{};
        hidden->button->onClick.push_back([this] { ++hiddenClicks; });
        hidden->SetActive(false);
        // Added under an already inactive parent and never switched off itself, so a dump that
        // lists it as hidden must take the parent's state into account.
        scene->CreateElement("Label", hidden);
        scene->Boot();
        recorder->pauses.clear();  // the cold start's resume report
        driver = std::make_unique<HeadlessDriver>(*scene, ports);
    }

    // Runs a script; the error text (empty when it ran through).
    std::string Run(const std::string& script) {
        std::istringstream in(script);
        ScriptContext ctx{*driver, out};
        std::string error;
        bool ok = runner.Run(in, ctx, error);
        // The two ways of reporting failure must agree: true goes with an empty error, false with
        // a message. Callers can therefore check the returned text alone.
        EXPECT_EQ(ok, error.empty());
        return error;
    }

    HeadlessPorts ports;
    // Members are destroyed in reverse order, so the driver goes before the scene it refers to,
    // and the scene before the ports it was built on. Keep these three in this order.
    std::unique_ptr<Scene> scene;
    std::unique_ptr<HeadlessDriver> driver;
    Recorder* recorder = nullptr;
    RecordingDrag drag;
    int buyClicks = 0;
    int hiddenClicks = 0;
    // Shared by every Run call in one test, as is the output stream, so text from several runs
    // piles up and the quit request can be read afterwards.
    ScriptRunner runner;
    std::ostringstream out;
};

TEST(ScriptSplit, QuotesGroupWordsAndHashStartsAComment) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ScriptRunner::Split("  wait   1.5  "), (V{"wait", "1.5"}));
    EXPECT_EQ(ScriptRunner::Split("clock set \"05/03/2026 12:00:00\""),
              (V{"clock", "set", "05/03/2026 12:00:00"}));
    // An empty pair of quotes still yields a word, so an empty argument differs from a missing
    // one.
    EXPECT_EQ(ScriptRunner::Split("click \"\""), (V{"click", ""}));
    EXPECT_EQ(ScriptRunner::Split("frames 3 # three more"), (V{"frames", "3"}));
    EXPECT_EQ(ScriptRunner::Split("name \"a # b\""), (V{"name", "a # b"}));
    EXPECT_EQ(ScriptRunner::Split("# only a comment"), V{});
    // The carriage return counts as blank space, so scripts with Windows line endings split the
    // same way.
    EXPECT_EQ(ScriptRunner::Split("\twait\t2\r"), (V{"wait", "2"}));
}

TEST_F(MiniScene, WaitAndFramesCountFixedFramesAndMoveTheClock) {
    DateTime start = ports.clock.Now();
    EXPECT_EQ(Run("# a comment\n\nwait 1\n   \nframes 30   # half a second\nwait 0\n"), "");
    // wait 1 gives 60 frames at 60 per second, frames 30 adds 30 and wait 0 adds none: 90 frames,
    // or 1.5 seconds. Blank and comment lines cost nothing.
    EXPECT_EQ(recorder->frames, 90);
    EXPECT_NEAR(ports.clock.Now().SecondsSince(start), 1.5, 1e-3);
    EXPECT_NEAR(recorder->gameTime, 1.5, 1e-3);
}

TEST_F(MiniScene, ClockCommandsMoveOnlyTheTrustedClock) {
    EXPECT_EQ(Run("clock +3600\n"), "");
    EXPECT_EQ(ports.clock.Now().ToStamp(), "05/03/2026 13:00:00");
    EXPECT_EQ(Run("clock set \"31/12/2026 23:59:58\"\nframes 120\n"), "");
    // 120 frames are 2 seconds, which carries 23:59:58 over midnight into the new year.
    EXPECT_EQ(ports.clock.Now().ToStamp(), "01/01/2027 00:00:00");
    // The recorder saw both runs, so a total of exactly 120 shows that neither clock command ran a
    // frame.
    EXPECT_EQ(recorder->frames, 120);
}

TEST_F(MiniScene, BackPauseResumeAndQuitReachTheComponents) {
    // The unknown word after quit raises no error, because the run ends successfully at quit and
    // later lines are not carried out.
    EXPECT_EQ(Run("back\npause\nresume\nquit\nframes 10\nnonsense\n"), "");
    EXPECT_EQ(recorder->backs, 1);
    EXPECT_EQ(recorder->pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(recorder->quits, 1);
    EXPECT_TRUE(runner.QuitRequested());
    EXPECT_EQ(recorder->frames, 1);  // the back key's frame; nothing after quit
}

TEST_F(MiniScene, DragPressesOnTheObjectAndReleasesOverTheTarget) {
    EXPECT_EQ(Run("drag 0 2\n"), "");
    // At least a begin, one move and an end. This has to be an ASSERT, since front() and back() on
    // an empty vector are undefined.
    ASSERT_GE(drag.events.size(), 3u);
    EXPECT_EQ(drag.events.front().kind, 'b');
    EXPECT_EQ(drag.events.back().kind, 'e');
    Vec2 end = scene->MainCamera().WorldToScreenPoint(scene->Find("Spot2")->WorldPosition());
    EXPECT_NEAR(drag.events.back().point.x, end.x, 0.5f);
    EXPECT_NEAR(drag.events.back().point.y, end.y, 0.5f);
    // The whole gesture, from press to release, fits in a single frame.
    EXPECT_EQ(recorder->frames, 1);

    // Drops the first gesture so that the checks below can only see the second.
    drag.events.clear();
    EXPECT_EQ(Run("drag 0 delete\n"), "");
    ASSERT_FALSE(drag.events.empty());
    Vec2 bin = scene->MainCamera().WorldToScreenPoint(scene->Find("DeleteButton")->WorldPosition());
    // Height alone is enough to tell the targets apart: the delete button is at y = -7, the spots
    // at y = 2.
    EXPECT_NEAR(drag.events.back().point.y, bin.y, 0.5f);
}

TEST_F(MiniScene, ClickPressesTheNamedButtonAndHiddenButtonsIgnoreIt) {
    // Clicking a hidden button is not a script error; the click just has no effect. An unknown
    // name or an element without a button does stop the run, as the bad-line cases show.
    EXPECT_EQ(Run("click BuyButton\nclick HiddenButton\n"), "");
    EXPECT_EQ(buyClicks, 1);
    EXPECT_EQ(hiddenClicks, 0);
}

TEST_F(MiniScene, DumpElementsListsTheTreeWithShownStateAndText) {
    EXPECT_EQ(Run("dump elements\n"), "");
    std::string dump = out.str();
    // rfind with position 0 can only match at the start, so this is a prefix test. Each level of
    // depth indents by two spaces, and a tab separates the fields.
    EXPECT_EQ(dump.rfind("Canvas\tshown\n  BoardLayout\tshown\n    Spot0\tshown\n      Container\tshown\n", 0), 0u)
        << dump;
    // The leading newline pins the indentation, and so the depth, which a plain search for the
    // name would not.
    EXPECT_NE(dump.find("\n  BuyButton\tshown\tbutton\t\"Buy \\\"1\\\"\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n  HiddenButton\thidden\tbutton\n    Label\thidden\n"), std::string::npos) << dump;
}

TEST_F(MiniScene, BadLinesStopTheRunWithTheirLineNumber) {
    struct Case {
        std::string script;
        std::string error;
    };
    const Case cases[] = {
        {"frames 1\n\n# note\nfly 3\nframes 5\n", "line 4: unknown command \"fly\""},
        {"dump things\n", "line 1: unknown command \"dump things\""},
        {"wait\n", "line 1: wait: expects SECONDS, a number of seconds >= 0"},
        {"wait -1\n", "line 1: wait: expects SECONDS, a number of seconds >= 0"},
        {"wait soon\n", "line 1: wait: expects SECONDS, a number of seconds >= 0"},
        {"frames 2.5\n", "line 1: frames: expects N, a whole number of frames >= 0"},
        {"drag 0\n", "line 1: drag: expects FROM TO (spot numbers, or TO = delete)"},
        {"drag 0 3\n", "line 1: drag: no spot \"3\" (spots are 0..2)"},
        {"drag -1 1\n", "line 1: drag: no spot \"-1\" (spots are 0..2)"},
        {"click Nowhere\n", "line 1: click: no element named \"Nowhere\""},
        {"click Canvas\n", "line 1: click: \"Canvas\" has no button"},
        {"pause now\n", "line 1: pause: takes no arguments"},
        {"clock 60\n", "line 1: clock: expects +SECONDS (for example clock +3600) or set \"dd/MM/yyyy HH:mm:ss\""},
        {"clock set \"31/02/2026 10:00:00\"\n",
         "line 1: clock set: \"31/02/2026 10:00:00\" is not a time of the form dd/MM/yyyy HH:mm:ss"},
        {"frames 1\nclick \"Buy\n", "line 2: a double quote is not closed"},
        {"dump state\n", "line 1: dump state: the scene has no game state"},
    };
    for (const Case& c : cases) {
        // A new runner per case keeps one failure from affecting the next. The driver, scene and
        // recorder stay shared, so frames add up over the whole table.
        ScriptRunner fresh;
        std::istringstream in(c.script);
        ScriptContext ctx{*driver, out};
        std::string error;
        EXPECT_FALSE(fresh.Run(in, ctx, error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
    // Only the frames before the bad lines ran (one in the first case, one in
    // the unclosed quote case); nothing after a bad line.
    EXPECT_EQ(recorder->frames, 2);
}

TEST(ScriptOnGame, DumpStatePrintsTheRecordAsOneJsonLine) {
    test::Harness h;
    ScriptRunner runner;
    std::ostringstream out;
    ScriptContext ctx{*h.driver, out};
    std::istringstream in("frames 2\ndump state\n");
    std::string error;
    ASSERT_TRUE(runner.Run(in, ctx, error)) << error;
    std::string text = out.str();
    ASSERT_FALSE(text.empty());
    // The first newline is also the last character, which proves there is exactly one line. The
    // subtraction relies on the non-empty check above.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    auto json = nlohmann::ordered_json::parse(text);
    ASSERT_NE((&h.Dm()), nullptr);
    // An exact comparison, so the dump must write coins without losing precision.
    EXPECT_EQ(json["coins"].get<double>(), h.Dm().data.coins);
    // Counts the top-level keys, so adding or removing one in the state dump means updating this
    // number.
    EXPECT_EQ(json.size(), 29u);
}

TEST(ScriptOnGame, DumpElementsStartsAtTheCanvas) {
    test::Harness h;
    ScriptRunner runner;
    std::ostringstream out;
    ScriptContext ctx{*h.driver, out};
    std::istringstream in("dump elements\n");
    std::string error;
    ASSERT_TRUE(runner.Run(in, ctx, error)) << error;
    // Only the opening is pinned, with Background as the canvas's first child; the rest of the
    // game scene can change without breaking this test.
    EXPECT_EQ(out.str().rfind("Canvas\tshown\n  Background\tshown\n", 0), 0u);
}

}  // namespace
}  // namespace qb
