// Navigation in the real window: every screen opens by its button, tapped
// where it is drawn, and closes by its close button and by Escape.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "harness/game_window.h"
#include "adapters/sdl/sdl_layout.h"
#include "state/game_context.h"
#include "adapters/sdl/sdl_window.h"
#include "screens_fixture.h"
#include "harness/offscreen_screen.h"

namespace qb::test {
namespace {

void Push(SDL_Event ev) { SDL_PushEvent(&ev); }

// A left-button press and release at the window point where `e` is drawn.
void TapAt(Scene& scene, const Element& e) {
    int w = 540, hgt = 960;  // the window's size as it opens
    for (Uint32 id = 1; id < 16; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) {
            SDL_GetWindowSize(window, &w, &hgt);
            break;
        }
    }
    Letterbox box = Letterbox::Fit(static_cast<float>(w), static_cast<float>(hgt));
    Vec2 at = box.ToWindow(scene.MainCamera().WorldToScreenPoint(e.WorldPosition()));
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.button.x = static_cast<int>(at.x);
        ev.button.y = static_cast<int>(at.y);
        Push(ev);
    }
}

void PressEscape() {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    Push(key);
}

TEST(Window, EveryScreenOpensByItsButtonAndClosesByItsCloseButtonAndEscape) {
    if (!OffscreenDriverAvailable()) GTEST_SKIP() << "this SDL build has no offscreen video driver";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    HarnessOptions options = AtHighestTier(10);  // level 11: every feature open
    options.boot = false;                        // the window boots the scene
    Harness h(options);
    Scene& scene = *h.scene;

    struct Case {
        const char* open;   // the main screen's button, or a screen identifier
        bool byButton;
        const char* panel;
        const char* close;
    };
    const Case cases[] = {
        {"ShopButton", true, "ShopPanel", "ShopCloseButton"},
        {"SettingsButton", true, "SettingsPanel", "SettingsCloseButton"},
        {"SpinButton", true, "SpinPanel", "SpinCloseButton"},
        {"DailyRewardButton", true, "DailyRewardPanel", "DailyRewardCloseButton"},
        {"TasksButton", true, "TasksPanel", "TasksCloseButton"},
        {"LeaderboardButton", true, "LeaderboardPanel", "LeaderboardCloseButton"},
        {"BoostButton", true, "DoubleRewardPanel", "DoubleRewardCloseButton"},
        // Opened by the game itself, closed by the player.
        {"rewardscreen", false, "RewardScreenPanel", "RewardScreenCloseButton"},
        {"spinreward", false, "SpinRewardPanel", "SpinRewardCloseButton"},
        {"presentreward", false, "PresentRewardPanel", "PresentRewardCloseButton"},
        {"newobject", false, "NewObjectPanel", "NewObjectCloseButton"},
        {"newspecial", false, "NewSpecialPanel", "NewSpecialCloseButton"},
        {"newfeature", false, "NewFeaturePanel", "NewFeatureCloseButton"},
    };

    // One step per pass of the window's loop: the check of what the last
    // pass's events did, then the next events.
    std::vector<std::string> failures;
    std::deque<std::function<void()>> steps;
    auto expectShown = [&](const Case& c, bool shown, const std::string& after) {
        std::vector<std::string> now = h.G().screenManager->ShownPanels();
        bool ok = shown ? now.size() == 1 && h.Shown(c.panel) : now.empty();
        if (!ok) failures.push_back(std::string(c.panel) + (shown ? " not shown" : " not closed") +
                                    " after " + after);
    };
    auto open = [&](const Case& c) {
        if (c.byButton) {
            TapAt(scene, *h.Find(c.open));
        } else {
            h.G().screenManager->GoToScreen(c.open);
        }
    };
    for (const Case& c : cases) {
        steps.push_back([&, c] { open(c); });
        steps.push_back([&, c] {
            expectShown(c, true, std::string("opening by ") + c.open);
            if (Element* close = h.Find(c.close)) TapAt(scene, *close);
        });
        steps.push_back([&, c] {
            expectShown(c, false, std::string("tapping ") + c.close);
            open(c);
        });
        steps.push_back([&, c] {
            expectShown(c, true, std::string("opening again by ") + c.open);
            PressEscape();
        });
        steps.push_back([&, c] { expectShown(c, false, "Escape"); });
    }
    size_t stepsTotal = steps.size();
    size_t stepsRun = 0;

    WindowOptions window;
    window.frames = 600;  // a bound, should the quit event be lost
    window.beforeEvents = [&](long framesDrawn) {
        if (framesDrawn < 2) return;  // booted and drawn once
        if (steps.empty()) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            Push(quit);
            return;
        }
        steps.front()();
        steps.pop_front();
        ++stepsRun;
    };
    int code = RunGameWindow(scene, window, h.ports.log);

    EXPECT_EQ(code, 0);
    EXPECT_EQ(stepsRun, stepsTotal);
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(h.G().screenManager->currentScreen, "main");
}

}  // namespace
}  // namespace qb::test
