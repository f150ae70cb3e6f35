// In the real window (SDL's offscreen driver): the ad panel takes the pointer
// while it shows and its close button skips the ad; typing reaches a focused
// text entry. And the fingerprint that lets the window skip unchanged frames.

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "harness/offscreen_screen.h"
#include "harness/game_window.h"
#include "adapters/desktop/desktop_ads.h"
#include "adapters/headless/headless_ports.h"
#include "adapters/sdl/sdl_layout.h"
#include "adapters/sdl/sdl_renderer.h"
#include "adapters/sdl/sdl_window.h"

namespace qb {
namespace {

using test::OffscreenDriverAvailable;

// SDL reads these variables when a subsystem starts, so this has to run before RunGameWindow or
// SDL_InitSubSystem. The last argument 1 overwrites values already in the environment, and the
// settings stay for the rest of the process.
void UseOffscreenWindow() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// SDL copies the event into its queue, so the callers' local events may go out of scope at once.
void Push(SDL_Event ev) { SDL_PushEvent(&ev); }

// Queues a whole left click, press then release, at window pixels counted from the top left. 270,
// 480 is the middle of a 540 by 960 window, where the tests place the element they aim at.
void Click(int x, int y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.button.x = x;
        ev.button.y = y;
        Push(ev);
    }
}

// Queues only the press, with no release. The modifiers travel in the event itself; SDL's global
// modifier state is not touched, so SDL_GetModState would not show them.
void Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = sym;
    ev.key.keysym.mod = mod;
    Push(ev);
}

// Text arrives as its own event, apart from key presses, so a test that types letters needs no Key
// calls. The event starts zeroed and the copy stops one byte short of the buffer, which keeps the
// text terminated.
void Typed(const char* utf8) {
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    std::strncpy(ev.text.text, utf8, sizeof ev.text.text - 1);
    Push(ev);
}

// Ends the window loop before its frame bound is reached.
void Quit() {
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    Push(ev);
}

// Writes each callback down as one line in the order it came. The ad test hands the same listener
// to Load and Show, so a single list covers the ad's whole life.
class Listener : public AdListener {
public:
    void OnAdLoaded(const std::string& p) override { lines.push_back("loaded " + p); }
    void OnAdShowStart(const std::string& p) override { lines.push_back("start " + p); }
    void OnAdShowComplete(const std::string& p, AdShowCompletion s) override {
        // Every ending other than Completed counts as skipped.
        lines.push_back(std::string(s == AdShowCompletion::Completed ? "completed " : "skipped ") + p);
    }
    void OnAdShowFailure(const std::string& p, const std::string&) override { lines.push_back("failed " + p); }
    std::vector<std::string> lines;
};

TEST(WindowAds, PanelTakesThePointerAndItsCloseButtonSkipsTheAd) {
    if (!OffscreenDriverAvailable()) GTEST_SKIP() << "this SDL build has no offscreen video driver";
    UseOffscreenWindow();
    HeadlessPorts ports;
    DesktopAdService ads;
    Scene scene(ports.View());
    int gameClicks = 0;
    Element* middle = scene.CreateElement("Middle");
    middle->size = {4.0f, 4.0f};
    middle->button = Button{{[&] { ++gameClicks; }}, true};
    Listener listener;

    // The callback moves one phase at a time: events pushed in one pass are handled after it
    // returns, so their effect is looked at in a later pass.
    enum { LOADING, SHOWING, CLOSING, DONE } phase = LOADING;
    bool askedLoad = false;
    // Starts at -1, so a run that never gets as far as showing the ad fails the check for 0.
    int clicksWhileShown = -1;
    WindowOptions options;
    options.frames = 1200;  // a bound: loading takes half a second of real time
    options.beforeEvents = [&](long) {
        // Asks for the ad once, in the first pass; the LOADING phase then polls until it is ready.
        if (!askedLoad) {
            ads.Load("rewarded", &listener);
            askedLoad = true;
        }
        switch (phase) {
            case LOADING:
                if (ads.IsLoaded("rewarded")) {
                    ads.Show("rewarded", &listener);
                    // Pushed after Show in the same pass, so the panel is already up when the
                    // press is handled.
                    Click(270, 480);  // on the game's button, under the panel
                    phase = SHOWING;
                }
                break;
            case SHOWING:
                // Taken before the next click is queued, so it counts just the press made over the
                // game's button.
                clicksWhileShown = gameClicks;
                Click(455, 50);  // the panel's close button, top right
                phase = CLOSING;
                break;
            case CLOSING:
                // The phase may last several passes. Clicking before the panel is gone would test
                // the panel again and not the game.
                if (!ads.Showing()) {
                    // Quit waits for the next pass, which lets this click be handled first and
                    // bring gameClicks to 1.
                    Click(270, 480);  // the game takes presses again
                    phase = DONE;
                }
                break;
            case DONE:
                Quit();
                break;
        }
    };
    int code = RunGameWindow(scene, options, ports.log, &ads);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(clicksWhileShown, 0) << "no press reaches the game while the ad shows";
    EXPECT_EQ(gameClicks, 1);
    // The exact list also rules out a repeated callback, or a "completed" beside the "skipped".
    EXPECT_EQ(listener.lines, (std::vector<std::string>{"loaded rewarded", "start rewarded", "skipped rewarded"}));
}

TEST(WindowTextEntry, ClickFocusesTypingEditsAndEnterEnds) {
    if (!OffscreenDriverAvailable()) GTEST_SKIP() << "this SDL build has no offscreen video driver";
    UseOffscreenWindow();
    HeadlessPorts ports;
    Scene scene(ports.View());
    Element* entry = scene.CreateElement("Name");
    entry->size = {6.0f, 1.5f};
    entry->text = Text{};
    entry->text->value = "Your name";
    entry->textEntry = TextEntry{};
    std::vector<std::string> changes;
    // Each change is logged with the entry's whole new text, not with the letters added.
    entry->textEntry->onChanged = [&](const std::string& v) { changes.push_back(v); };
    int backs = 0;
    // Counts frames, not presses: two back presses within one frame would add one. The test
    // therefore sends its two Escapes in different passes.
    struct BackCounter : Component {
        int* backs;
        explicit BackCounter(int* b) : backs(b) {}
        void Update(float) override {
            if (GetScene()->BackPressedThisFrame()) ++*backs;
        }
    };
    scene.AddComponent<BackCounter>(scene.CreateElement("Probe"), &backs);

    int pass = 0;
    // Each flag starts as the opposite of what is expected, so a pass that never ran cannot go
    // unnoticed.
    bool inputOnWhileFocused = false, inputOnBefore = true, inputOnAfter = true;
    WindowOptions options;
    options.frames = 200;
    options.beforeEvents = [&](long) {
        // Pass 1 lets the window come up untouched, and pass 5 leaves a frame between the last
        // Escape and Quit.
        switch (++pass) {
            case 2:
                inputOnBefore = SDL_IsTextInputActive();
                Click(270, 480);
                break;
            case 3:
                inputOnWhileFocused = SDL_IsTextInputActive();
                // Each text event makes one change: "Zo", then "Zoë". Backspace takes off the
                // whole two-byte letter, giving "Zo" again, and Escape adds no change.
                Typed("Zo");
                Typed("\xC3\xAB");  // ë
                Key(SDLK_BACKSPACE);
                Key(SDLK_ESCAPE);  // ends the typing; not the game's back key
                break;
            case 4:
                inputOnAfter = SDL_IsTextInputActive();
                Typed("x");  // nothing has the focus
                Key(SDLK_ESCAPE);
                break;
            case 6:
                Quit();
                break;
            default:
                break;
        }
    };
    EXPECT_EQ(RunGameWindow(scene, options, ports.log), 0);
    EXPECT_FALSE(inputOnBefore);
    EXPECT_TRUE(inputOnWhileFocused);
    EXPECT_FALSE(inputOnAfter);
    // The first entry is "Zo" and not "Your nameZo": the text shown at the start is not what
    // typing adds to. The late "x" is missing because the focus was gone.
    EXPECT_EQ(changes, (std::vector<std::string>{"Zo", "Zo\xC3\xAB", "Zo"}));
    EXPECT_FALSE(entry->textEntry->focused);
    EXPECT_EQ(backs, 1) << "only the Escape after the typing is the back key";
}

TEST(WindowTextEntry, CtrlASelectsAllSoTypingReplacesAndBackspaceClears) {
    if (!OffscreenDriverAvailable()) GTEST_SKIP() << "this SDL build has no offscreen video driver";
    UseOffscreenWindow();
    HeadlessPorts ports;
    Scene scene(ports.View());
    Element* entry = scene.CreateElement("Name");
    entry->size = {6.0f, 1.5f};
    entry->text = Text{};
    entry->textEntry = TextEntry{};
    // "Anna" just fits this limit, while "Carolina" is cut to "Caro".
    entry->textEntry->maxLength = 4;
    std::vector<std::string> changes;
    entry->textEntry->onChanged = [&](const std::string& v) { changes.push_back(v); };

    int pass = 0;
    bool selectedAfterCtrlA = false, selectedAfterPlainA = true;
    WindowOptions options;
    options.frames = 200;
    options.beforeEvents = [&](long) {
        switch (++pass) {
            case 2:
                Click(270, 480);
                break;
            case 3:
                Typed("Anna");
                Key(SDLK_a);  // a plain a is text input, not a selection
                break;
            case 4:
                // Read one pass after the key was pushed, since the event is handled only once the
                // callback has returned.
                selectedAfterPlainA = entry->textEntry->allSelected;
                Key(SDLK_a, KMOD_LCTRL);
                break;
            case 5:
                selectedAfterCtrlA = entry->textEntry->allSelected;
                // All four events are handled in order within one pass. "Bob" replaces "Anna" in a
                // single change with no empty text in between, the right Ctrl key selects as the
                // left one did, Backspace reports "", and typing starts again from nothing.
                Typed("Bob");  // replaces the whole selected text
                Key(SDLK_a, KMOD_RCTRL);
                Key(SDLK_BACKSPACE);  // empties it
                Typed("Carolina");    // the limit holds
                break;
            case 6:
                Quit();
                break;
            default:
                break;
        }
    };
    EXPECT_EQ(RunGameWindow(scene, options, ports.log), 0);
    EXPECT_FALSE(selectedAfterPlainA);
    EXPECT_TRUE(selectedAfterCtrlA);
    EXPECT_EQ(changes, (std::vector<std::string>{"Anna", "Bob", "", "Caro"}));
    // Typing and deleting drop the selection; if it stayed, each further letter would replace the
    // text before it.
    EXPECT_FALSE(entry->textEntry->allSelected);
}

TEST(DrawSignature, ChangesWithWhatIsDrawnAndOnlyWithIt) {
    HeadlessPorts ports;
    Scene scene(ports.View());
    Element* card = scene.CreateElement("Card");
    card->image = Image{};
    card->image->sprite = "panel";
    Element* label = scene.CreateElement("Label", card);
    label->text = Text{};
    label->text->value = "10";
    Element* hidden = scene.CreateElement("Hidden");
    hidden->SetActive(false);
    hidden->image = Image{};

    // The reference for the checks below, so it is taken once the elements are all in place.
    const uint64_t base = DrawSignature(scene);
    EXPECT_EQ(DrawSignature(scene), base);
    scene.Step(1.0f / 60.0f);
    EXPECT_EQ(DrawSignature(scene), base) << "a frame in which nothing changed";
    // These two edits are not undone. They do not disturb the later checks, because the element is
    // inactive whenever the signature is compared with base.
    hidden->localPosition.x = 3.0f;
    hidden->image->sprite = "coin";
    EXPECT_EQ(DrawSignature(scene), base) << "what is not shown does not count";

    // A named edit and its reverse. The undo must restore the exact starting value, or this and
    // each later comparison with base would fail.
    struct Change {
        const char* what;
        std::function<void()> make, undo;
    };
    const std::vector<Change> changes = {
        {"move", [&] { card->localPosition.x = 0.5f; }, [&] { card->localPosition.x = 0.0f; }},
        {"turn", [&] { card->rotation = 10.0f; }, [&] { card->rotation = 0.0f; }},
        {"scale", [&] { card->scale = 1.5f; }, [&] { card->scale = 1.0f; }},
        {"opacity", [&] { card->opacity = 0.5f; }, [&] { card->opacity = 1.0f; }},
        {"sprite", [&] { card->image->sprite = "coin"; }, [&] { card->image->sprite = "panel"; }},
        {"tint", [&] { card->image->tint.g = 10; }, [&] { card->image->tint.g = 255; }},
        {"fill", [&] { card->image->filled = true; card->image->fillAmount = 0.5f; },
         [&] { card->image->filled = false; card->image->fillAmount = 1.0f; }},
        {"text", [&] { label->text->value = "11"; }, [&] { label->text->value = "10"; }},
        {"colour", [&] { label->text->color.r = 1; }, [&] { label->text->color.r = 255; }},
        {"shown", [&] { hidden->SetActive(true); }, [&] { hidden->SetActive(false); }},
        // The label under its card instead of over it.
        {"order", [&] { label->drawOrder = -1; }, [&] { label->drawOrder.reset(); }},
    };
    // Checking after the undo as well shows that the signature depends on the present state and
    // not on the edits that led to it.
    for (const Change& c : changes) {
        c.make();
        EXPECT_NE(DrawSignature(scene), base) << c.what;
        c.undo();
        EXPECT_EQ(DrawSignature(scene), base) << c.what << " undone";
    }

    // Poses and particles move with game time.
    Animator* anim = scene.AddAnimator(card);
    // The second pose value is the clip's time, so the card's pose differs after each step of 0.1
    // s.
    anim->clips["Idle"] = Clip{1.0f, true, [](float t) { return Pose{0.0f, t, 1.0f, 0.0f, 1.0f}; }, ""};
    scene.Step(0.1f);
    uint64_t posed = DrawSignature(scene);
    scene.Step(0.1f);
    EXPECT_NE(DrawSignature(scene), posed);
    // Without its clips the card stands still. A pose that went on changing would keep the
    // signature from returning to `still` once the burst is over.
    anim->clips.clear();
    scene.Step(0.1f);
    uint64_t still = DrawSignature(scene);
    ParticleBurst* burst = scene.AddParticles(card);
    burst->Play();
    EXPECT_NE(DrawSignature(scene), still);
    scene.Step(0.1f);
    // Two signatures taken 0.1 s apart while the burst runs must differ, or the window would skip
    // frames in which only particles move.
    uint64_t early = DrawSignature(scene);
    scene.Step(0.1f);
    EXPECT_NE(DrawSignature(scene), early);
    // Long enough for the burst to end.
    scene.Step(5.0f);
    EXPECT_EQ(DrawSignature(scene), still) << "a burst that ended draws nothing";

    // A text entry's typing and its caret.
    label->textEntry = TextEntry{};
    // Taken after the entry is added and before it has the focus, so the next difference comes
    // from the focus alone.
    uint64_t entry = DrawSignature(scene);
    scene.FocusTextEntry(label);
    uint64_t focused = DrawSignature(scene);
    EXPECT_NE(focused, entry);
    scene.TypeIntoFocused("a");
    EXPECT_NE(DrawSignature(scene), focused);
}

}  // namespace
}  // namespace qb

namespace qb {
namespace {

// What a partial redraw leaves in the window is, pixel for pixel, what a
// whole redraw of the same scene draws.
std::vector<uint32_t> ReadWindow(SDL_Renderer* r) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    // One 32-bit value per pixel, which makes a row w * 4 bytes long, the pitch passed below.
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4);
    return px;
}

TEST(PartialRedraw, LeavesTheSamePixelsAsAWholeRedraw) {
    if (!OffscreenDriverAvailable()) GTEST_SKIP() << "this SDL build has no offscreen video driver";
    UseOffscreenWindow();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    // Without SDL_ttf the test still runs: the renderer is told so, and TTF_Quit is left out at
    // the end.
    bool ttf = TTF_Init() == 0;
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 540, 960, 0);
    ASSERT_NE(window, nullptr);
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(r, nullptr);
    {
        // The inner block ends the scene and its renderer while the SDL renderer, the window and
        // SDL_ttf are still there.
        HeadlessPorts ports;
        Scene scene(ports.View());
        SceneRenderer renderer(r, ports.log, ttf);
        renderer.UsePictures(paint::GamePictures());
        Element* back = scene.CreateElement("Back");
        back->size = {10.8f, 19.2f};
        back->image = Image{};
        back->image->sprite = "background";
        std::vector<Element*> cards;
        for (int i = 0; i < 6; ++i) {
            Element* card = scene.CreateElement("Card" + std::to_string(i));
            // Two rows of three: i % 3 gives x = -3, 0 or 3, and i / 3 gives y = 3 or -1. Card 4
            // sits at (0, -1).
            card->localPosition = {-3.0f + 3.0f * (i % 3), 3.0f - 4.0f * (i / 3), 0.0f};
            card->size = {2.4f, 2.4f};
            card->image = Image{};
            card->image->sprite = i % 2 ? "panel" : "coin";
            Element* label = scene.CreateElement("Label" + std::to_string(i), card);
            label->size = {2.4f, 0.8f};
            label->text = Text{};
            label->text->value = "+" + std::to_string(10 * i);
            cards.push_back(card);
        }
        ParticleBurst* burst = scene.AddParticles(cards[4]);

        // The changes pile up and are never undone, so their order matters: the burst has to be
        // started before the step that moves its particles. The index in a failure message is the
        // place in this list.
        const std::vector<std::function<void()>> changes = {
            [&] { cards[0]->localPosition.x += 0.4f; },
            [&] { cards[1]->rotation = 30.0f; },
            [&] { cards[2]->Children()[0]->text->value = "+1,000,000"; },
            [&] { cards[3]->opacity = 0.4f; },
            [&] { burst->Play(); },
            [&] { scene.Step(0.2f); },
            [&] { cards[5]->SetActive(false); },
            [&] { cards[0]->image->tint = Color{255, 0, 0, 255}; },
            [&] { cards[1]->drawOrder = 3; },  // over everything now
            [&] {},                              // nothing at all
        };
        // Gives the first DrawChanged a complete frame to build on.
        renderer.Draw(scene);
        renderer.Show();
        for (size_t i = 0; i < changes.size(); ++i) {
            changes[i]();
            // The partial frame is read before the whole redraw overwrites it. That redraw also
            // gives the next change a complete frame to start from, so an error in one change does
            // not spread to the next.
            renderer.DrawChanged(scene);
            renderer.Show();
            std::vector<uint32_t> partial = ReadWindow(r);
            renderer.Draw(scene);
            renderer.Show();
            std::vector<uint32_t> whole = ReadWindow(r);
            size_t differ = 0;
            for (size_t k = 0; k < whole.size(); ++k) differ += partial[k] != whole[k];
            EXPECT_EQ(differ, 0u) << "change " << i;
        }
    }
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(window);
    if (ttf) TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace qb

#include "app/scene/game_scene.h"
#include "income/double_reward_panel.h"
#include "rules/constants.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {
namespace {

// The game's own x2 offer in the window: the ad is watched to its end on
// the countdown panel and the boost is paid.
TEST(WindowAds, AdWatchedToTheEndPaysTheBoost) {
    if (!OffscreenDriverAvailable()) GTEST_SKIP() << "this SDL build has no offscreen video driver";
    UseOffscreenWindow();
    HeadlessPorts ports;
    // A fixed start time keeps the run independent of the day it is made on.
    ports.clock.Set(*DateTime::FromCivil(2026, 3, 5, 12, 0, 0));
    DesktopAdService ads;
    Ports view = ports.View();
    // Replaced before the scene is built, so the game asks the same ad service that the window is
    // given below.
    view.ads = &ads;
    auto scene = BuildGameScene(view);

    float before = -1.0f, after = -1.0f;
    bool opened = false, asked = false, seenShowing = false;
    WindowOptions options;
    options.frames = 60 * 20;  // a bound: the ad runs five seconds of real time
    options.beforeEvents = [&](long frames) {
        // Each later pass does at most one step and returns, so the window handles a click before
        // the next step depends on it.
        if (frames < 2) return;
        if (!opened) {
            // Keeps the result of the click, so a click that fails is tried again in the next
            // pass.
            opened = scene->Click("BoostButton");
            return;
        }
        if (!asked) {
            if (!ads.IsLoaded(DoubleRewardPanel::placementID)) return;
            // Read right before the click that starts the ad, so the difference holds the payment
            // and the boost time that ran meanwhile.
            before = Game(*scene).dataManager->GetDoubleDuration();
            asked = scene->Click("DoubleRewardAdButton");
            return;
        }
        // Showing() is false both before the ad opens and after it ends. Remembering that it was
        // once true tells the two apart.
        seenShowing = seenShowing || ads.Showing();
        // The test for a negative value keeps the first reading; a pass that still comes before
        // the window closes must not replace it.
        if (seenShowing && !ads.Showing() && after < 0.0f) {
            after = Game(*scene).dataManager->GetDoubleDuration();
            Quit();
        }
    };
    int code = RunGameWindow(*scene, options, ports.log, &ads);
    // The checks below use just the two durations and the flags copied out, so the scene can go
    // first.
    scene.reset();
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(opened && asked && seenShowing);
    // Paid once, less the few frames of boost time that ran meanwhile.
    EXPECT_GT(after - before, Constants::DOUBLE_REWARD_SECONDS - 1.0f);
    // A second payment would break this upper bound.
    EXPECT_LE(after - before, Constants::DOUBLE_REWARD_SECONDS);
}

}  // namespace
}  // namespace qb
