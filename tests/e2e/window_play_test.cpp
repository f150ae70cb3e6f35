// The real game in a real window (the offscreen driver, the software
// renderer, no sound device), played through SDL events in the window's own
// queue, as a player's mouse and keyboard make them. Every flow takes
// screenshots of what it reaches and compares them with the stored pictures
// in tests/fixtures/screens/ (QUOBBEL_UPDATE_SCREENS=1 takes them again), so
// an accidental change of a picture or a layout fails here.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness/game_window.h"
#include "board/board_manager.h"
#include "harness/harness.h"
#include "harness/process.h"
#include "adapters/sdl/sdl_layout.h"
#include "adapters/sdl/sdl_window.h"
#include "screen_compare.h"
#include "screens/screen_manager.h"
#include "record/serializer.h"
#include "harness/offscreen_screen.h"

namespace qb::test {
namespace {

void Push(SDL_Event ev) { SDL_PushEvent(&ev); }

// The window's letterbox as it is now.
Letterbox WindowBox() {
    int w = 540, hgt = 960;
    for (Uint32 id = 1; id < 16; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) {
            SDL_GetWindowSize(window, &w, &hgt);
            break;
        }
    }
    return Letterbox::Fit(static_cast<float>(w), static_cast<float>(hgt));
}

Vec2 WindowPointOf(Scene& scene, Vec3 world) {
    return WindowBox().ToWindow(scene.MainCamera().WorldToScreenPoint(world));
}

void Mouse(Uint32 type, Vec2 at) {
    SDL_Event ev{};
    ev.type = type;
    if (type == SDL_MOUSEMOTION) {
        ev.motion.x = static_cast<int>(at.x);
        ev.motion.y = static_cast<int>(at.y);
        ev.motion.state = SDL_BUTTON_LMASK;
    } else {
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.button.clicks = 1;
        ev.button.x = static_cast<int>(at.x);
        ev.button.y = static_cast<int>(at.y);
    }
    Push(ev);
}

void Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event ev{};
        ev.type = type;
        ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.sym = sym;
        ev.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        ev.key.keysym.mod = mod;
        Push(ev);
    }
}

// One flow in the window: steps run in order, each after its wait in frames;
// a step may ask for a screenshot of the frame drawn after it.
class WindowFlow : public ::testing::Test {
protected:
    struct Step {
        long waitFrames;
        std::function<void()> act;
        std::string shot;  // a reference name, or ""
    };

    void SetUp() override {
        if (!OffscreenDriverAvailable()) GTEST_SKIP() << "this SDL build has no offscreen video driver";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Per process: flows run side by side, and other checkouts may too.
        outDir = std::filesystem::path(::testing::TempDir()) / ("quobbel_e2e_" + std::to_string(getpid()));
        std::filesystem::create_directories(outDir);
    }

    void Begin(HarnessOptions options) {
        options.boot = false;  // the window boots the scene
        h = std::make_unique<Harness>(options);
    }

    void Then(long waitFrames, std::function<void()> act, std::string shot = "") {
        steps.push_back({waitFrames, std::move(act), std::move(shot)});
    }
    void Shot(const std::string& name, long waitFrames = 1) { Then(waitFrames, nullptr, name); }

    void Tap(const std::string& name) {
        Element* e = h->Find(name);
        ASSERT_NE(e, nullptr) << name;
        Vec2 at = WindowPointOf(*h->scene, e->WorldPosition());
        Mouse(SDL_MOUSEBUTTONDOWN, at);
        Mouse(SDL_MOUSEBUTTONUP, at);
    }
    // A press on one spot, a few moves and a release on the other.
    void DragSpot(int from, int to) {
        Vec2 a = WindowPointOf(*h->scene, h->Find("Spot" + std::to_string(from))->WorldPosition());
        Vec2 b = WindowPointOf(*h->scene, h->Find("Spot" + std::to_string(to))->WorldPosition());
        Mouse(SDL_MOUSEBUTTONDOWN, a);
        for (int i = 1; i <= 6; ++i) {
            float t = static_cast<float>(i) / 6.0f;
            Mouse(SDL_MOUSEMOTION, {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
        Mouse(SDL_MOUSEBUTTONUP, b);
    }
    int TierAt(int spot) { return h->G().boardManager->TierAt(spot); }

    // Runs the flow; every screenshot is compared with its reference.
    void Run(bool compare = true) {
        long due = 1;
        for (const Step& s : steps) due += s.waitFrames;
        WindowOptions window;
        window.frames = due + 2;
        window.fixedFrameSeconds = 1.0f / 60.0f;  // the same frames on every run
        long nextAt = 1;
        std::string pendingShot;
        window.beforeEvents = [&](long stepped) {
            if (steps.empty() || stepped < nextAt) return;
            Step s = steps.front();
            steps.pop_front();
            if (s.act) s.act();
            pendingShot = s.shot;
            if (!steps.empty()) nextAt = stepped + steps.front().waitFrames;
        };
        window.screenshotFor = [&](long) -> std::string {
            if (pendingShot.empty()) return "";
            std::string path = (outDir / (pendingShot + ".png")).string();
            shots.push_back(pendingShot);
            pendingShot.clear();
            return path;
        };
        ASSERT_EQ(RunGameWindow(*h->scene, window, h->ports.log), 0);
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps never ran";
        for (const std::string& name : shots) {
            if (!compare) break;
            std::string problem = CheckAgainstReference(name, (outDir / (name + ".png")).string());
            EXPECT_EQ(problem, "") << name;
        }
    }

    std::unique_ptr<Harness> h;
    std::deque<Step> steps;
    std::vector<std::string> shots;
    std::filesystem::path outDir;
};

TEST_F(WindowFlow, NewPlayerBuysMergesAndTheTutorialMovesOn) {
    Begin({});
    Shot("e2e_new_game", 20);
    Then(1, [&] { Tap("MainBuyButton"); });
    Then(30, [&] { Tap("MainBuyButton"); });
    Then(40, [&] {
        EXPECT_EQ(TierAt(0), 0);
        EXPECT_EQ(TierAt(1), 0);
        EXPECT_EQ(h->Dm().GetTutorialStage(), 0);
    }, "e2e_two_bought");
    Then(1, [&] { DragSpot(0, 1); });
    Then(60, [&] {
        EXPECT_EQ(TierAt(0), -1);
        EXPECT_EQ(TierAt(1), 1);
        EXPECT_EQ(h->Dm().GetTutorialStage(), 1);
    }, "e2e_first_merge");
    Run();
}

TEST_F(WindowFlow, ABoxLandsAndOpens) {
    Data d = Data::New();
    d.tutorialStage = 3;
    d.highestTier = 4;
    (*d.tiersOwned)[4] = 2;
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    Begin(options);
    int boxSpot = -1;
    Then(20, [&] { h->G().boardManager->autoDropBoxTimer = 0.01f; });  // the next drop is due
    Then(60, [&] {
        for (int i = 0; i < 12; ++i) {
            if (h->G().boardManager->BoxAt(i) != -1) boxSpot = i;
        }
        ASSERT_NE(boxSpot, -1);
    }, "e2e_box_landed");
    Then(1, [&] { Tap("Spot" + std::to_string(boxSpot) + "Box"); });
    Then(60, [&] {
        EXPECT_EQ(h->G().boardManager->BoxAt(boxSpot), -1);
        EXPECT_NE(TierAt(boxSpot), -1);
    }, "e2e_box_opened");
    Run();
}

TEST_F(WindowFlow, EachScreenOpensAndCloses) {
    Data d = Data::New();
    d.tutorialStage = 3;
    d.highestTier = 10;  // every feature open
    d.coins = 2.5e6;
    d.gems = 340;
    for (int i = 0; i < 5; ++i) (*d.tiersOwned)[static_cast<size_t>(i)] = i + 3;
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    Begin(options);
    struct Screen {
        const char* button;
        const char* panel;
        const char* close;
        const char* shot;
    };
    static const Screen SCREENS[] = {
        {"ShopButton", "ShopPanel", "ShopCloseButton", "e2e_shop"},
        {"SettingsButton", "SettingsPanel", "SettingsCloseButton", "e2e_settings"},
        {"SpinButton", "SpinPanel", "SpinCloseButton", "e2e_spin"},
        {"DailyRewardButton", "DailyRewardPanel", "DailyRewardCloseButton", "e2e_dailyreward"},
        {"TasksButton", "TasksPanel", "TasksCloseButton", "e2e_tasks"},
        {"LeaderboardButton", "LeaderboardPanel", "LeaderboardCloseButton", "e2e_leaderboard"},
    };
    Then(20, nullptr);
    for (const Screen& s : SCREENS) {
        Then(1, [&, s] { Tap(s.button); });
        Then(45, [&, s] { EXPECT_TRUE(h->Shown(s.panel)) << s.panel; }, s.shot);
        Then(1, [&, s] { Tap(s.close); });
        Then(30, [&, s] {
            EXPECT_FALSE(h->Shown(s.panel)) << s.panel;
            EXPECT_EQ(h->G().screenManager->ShownPanels(), std::vector<std::string>{}) << s.panel;
        });
    }
    Run();
}

// Made wide and tall: the layout keeps its shape between bars, its pictures
// are painted again for the larger size, and taps still land where drawn.
TEST_F(WindowFlow, AResizedWindowIsLetterboxedAndStillPlays) {
    Begin({});
    SDL_Window* window = nullptr;
    Then(10, [&] {
        for (Uint32 id = 1; id < 16 && !window; ++id) window = SDL_GetWindowFromID(id);
        ASSERT_NE(window, nullptr);
        SDL_SetWindowSize(window, 2000, 2200);  // letterbox 2200 / 1920: pictures at twice the pixels
    });
    Then(10, [&] { Tap("ShopButton"); });
    Then(30, [&] { EXPECT_TRUE(h->Shown("ShopPanel")); }, "e2e_resized_shop");
    Then(1, [&] {
        int w = 0, hgt = 0;
        SDL_GetWindowSize(window, &w, &hgt);
        EXPECT_EQ(w, 2000);
        EXPECT_EQ(hgt, 2200);
    });
    Run(false);
    Picture shot;
    std::string error;
    ASSERT_TRUE(ReadPng((outDir / "e2e_resized_shop.png").string(), shot, error)) << error;
    ASSERT_EQ(shot.width, 2000);
    ASSERT_EQ(shot.height, 2200);
    // Bars left and right of the 1238-pixel-wide layout; the layout between them.
    const int barWidth = (2000 - 1238) / 2;
    const uint32_t bar = shot.argb[static_cast<size_t>(1100) * 2000 + barWidth / 2];
    EXPECT_EQ(bar & 0xFFFFFFu, 0x101018u);
    EXPECT_EQ(shot.argb[static_cast<size_t>(1100) * 2000 + 2000 - barWidth / 2] & 0xFFFFFFu, 0x101018u);
    EXPECT_NE(shot.argb[static_cast<size_t>(1100) * 2000 + 1000] & 0xFFFFFFu, 0x101018u);
}

TEST_F(WindowFlow, F11TogglesFullScreenAndTheWindowKeepsItsMinimumSize) {
    Begin({});
    SDL_Window* window = nullptr;
    auto fullScreen = [&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };
    Then(10, [&] {
        for (Uint32 id = 1; id < 16 && !window; ++id) window = SDL_GetWindowFromID(id);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(fullScreen());
        Key(SDLK_F11);
    });
    Then(5, [&] {
        EXPECT_TRUE(fullScreen());
        Key(SDLK_F11);
    });
    Then(5, [&] {
        EXPECT_FALSE(fullScreen());
        SDL_SetWindowSize(window, 60, 40);
    });
    Then(5, [&] {
        int w = 0, hgt = 0;
        SDL_GetWindowSize(window, &w, &hgt);
        EXPECT_GE(w, 180);
        EXPECT_GE(hgt, 320);
    });
    Run(false);
}

TEST_F(WindowFlow, TheWheelScrollsTheShop) {
    Begin({});
    float before = 0.0f;
    Then(20, [&] { Tap("ShopButton"); });
    Then(30, [&] {
        ASSERT_TRUE(h->Shown("ShopPanel"));
        before = h->Find("ShopContent")->localPosition.y;
        // The pointer over the list, then two notches towards the user.
        Vec2 at = WindowPointOf(*h->scene, h->Find("ShopContent")->WorldPosition());
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.x = static_cast<int>(at.x);
        move.motion.y = static_cast<int>(at.y);
        Push(move);
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -2;
        wheel.wheel.preciseY = -2.0f;
        wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        wheel.wheel.mouseX = static_cast<int>(at.x);
        wheel.wheel.mouseY = static_cast<int>(at.y);
        Push(wheel);
    });
    Then(30, [&] {
        // A new game opens at the top of the list: the turn brings later rows up.
        EXPECT_GT(h->Find("ShopContent")->localPosition.y, before);
    });
    Run();
}

TEST_F(WindowFlow, KeyboardPlayMergesTwoPhones) {
    Data d = Data::New();
    d.tutorialStage = 3;
    d.highestTier = 4;
    (*d.tiersOwned)[0] = 2;
    (*d.tiersOwned)[4] = 2;
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    Begin(options);
    Then(20, [&] { Key(SDLK_RIGHT); });  // shows the cursor on the first spot
    Then(2, [&] { Key(SDLK_RETURN); });
    Then(2, [&] { Key(SDLK_RIGHT); });
    Then(2, [&] { Key(SDLK_DOWN); });
    Shot("e2e_keyboard_held", 20);
    Then(1, [&] { Key(SDLK_RETURN); });
    Then(60, [&] {
        EXPECT_EQ(TierAt(0), -1);
        EXPECT_EQ(TierAt(4), 3);
    }, "e2e_keyboard_merged");
    // Tab walks the main screen's buttons; Shift+Tab goes back.
    Then(1, [&] { Key(SDLK_TAB); });
    Then(1, [&] { Key(SDLK_TAB); });
    Then(1, [&] { Key(SDLK_TAB, KMOD_LSHIFT); });
    Shot("e2e_keyboard_focus", 10);
    Run();
}

// The game boots its scene while the window's code loads, and its first
// frame's pictures and texts are then made ahead while the window opens:
// that frame is the one the window draws by itself, pixel for pixel.
TEST_F(WindowFlow, AFirstFrameMadeAheadIsTheOneDrawnInPlace) {
    std::string shot[2];
    for (int ahead = 0; ahead < 2; ++ahead) {
        Begin({});
        if (ahead == 1) h->scene->Boot();
        WindowOptions window;
        window.frames = 1;
        window.fixedFrameSeconds = 1.0f / 60.0f;
        const std::string path = (outDir / ("first_frame_" + std::to_string(ahead) + ".png")).string();
        window.screenshotPath = path;
        ASSERT_EQ(RunGameWindow(*h->scene, window, h->ports.log), 0);
        shot[ahead] = ReadFile(path);
        ASSERT_FALSE(shot[ahead].empty());
    }
    EXPECT_TRUE(shot[0] == shot[1]) << "the first frame differs when made ahead";
}

}  // namespace
}  // namespace qb::test
