// The game window: a real frame loop on SDL's offscreen driver, drawing the
// game scene into a screenshot, and SDL events turned into pointer, back-key
// and lifecycle calls. Also the letterbox fit and the drawn placement.

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "harness/game_window.h"
#include "app/scene/game_scene.h"
#include "adapters/headless/headless_ports.h"
#include "adapters/sdl/sdl_layout.h"
#include "adapters/sdl/sdl_window.h"
#include "harness/offscreen_screen.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

using test::OffscreenDriverAvailable;

void UseOffscreenWindow() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

#define SKIP_WITHOUT_OFFSCREEN()                                                                 \
    do {                                                                                         \
        if (!OffscreenDriverAvailable()) {                                                       \
            GTEST_SKIP() << "this SDL build has no offscreen video driver; the window cannot run " \
                            "without a display here";                                            \
        }                                                                                        \
    } while (0)

TEST(SdlWindow, GameSceneRendersAScreenshotThatIsNotBlank) {
    SKIP_WITHOUT_OFFSCREEN();
    UseOffscreenWindow();
    fs::path shot = fs::temp_directory_path() / ("qb-window-" + std::to_string(getpid()) + ".png");
    fs::remove(shot);

    HeadlessPorts ports;
    ports.clock.Set(*DateTime::FromCivil(2026, 3, 5, 12, 0, 0));
    auto scene = BuildGameScene(ports.View());
    WindowOptions options;
    options.frames = 30;
    options.screenshotPath = shot.string();
    int code = RunGameWindow(*scene, options, ports.log);
    bool quit = scene->HasQuit();
    long frames = scene->FrameCount();
    scene.reset();

    ASSERT_EQ(code, 0);
    EXPECT_TRUE(quit) << "the quit step runs after the last frame";
    EXPECT_EQ(frames, 30);
    ASSERT_TRUE(fs::exists(shot));

    cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    int w = cairo_image_surface_get_width(png);
    int h = cairo_image_surface_get_height(png);
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    const unsigned char* data = cairo_image_surface_get_data(png);
    int stride = cairo_image_surface_get_stride(png);
    std::set<uint32_t> colours;
    for (int y = 0; y < h; y += 4) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; x += 4) colours.insert(row[x] & 0xFFFFFF);
    }
    cairo_surface_destroy(png);
    EXPECT_GT(colours.size(), 1u) << "the screenshot is one flat colour";
    fs::remove(shot);
}

TEST(SdlWindow, NoVideoDeviceIsAWarningAndExitCodeTwo) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    HeadlessPorts ports;
    Scene scene(ports.View());
    int code = RunGameWindow(scene, WindowOptions{}, ports.log);
    EXPECT_EQ(code, 2);
    ASSERT_EQ(ports.log.lines.size(), 1u);
    EXPECT_TRUE(ports.log.lines[0].warning);
    EXPECT_FALSE(scene.Booted()) << "nothing of the game ran";
    unsetenv("SDL_VIDEODRIVER");
}

// Records what the scene hands its components.
class Probe : public Component {
public:
    void Update(float) override {
        if (GetScene()->BackPressedThisFrame()) ++backs;
    }
    void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
    void OnApplicationQuit() override { ++quits; }
    int backs = 0;
    int quits = 0;
    std::vector<bool> pauses;
};

SDL_Event MouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.button.which = which;
    ev.button.x = x;
    ev.button.y = y;
    return ev;
}

SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event ev{};
    ev.type = type;
    ev.tfinger.touchId = 1;
    ev.tfinger.fingerId = id;
    ev.tfinger.x = x;
    ev.tfinger.y = y;
    return ev;
}

SDL_Event WindowEvent(Uint8 what) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = what;
    return ev;
}

void Push(SDL_Event ev) { SDL_PushEvent(&ev); }

TEST(SdlWindow, EventsBecomePointerBackKeyAndLifecycleCalls) {
    SKIP_WITHOUT_OFFSCREEN();
    UseOffscreenWindow();
    HeadlessPorts ports;
    Scene scene(ports.View());
    // A 2 x 2 unit button in the middle of the layout, and one near the top
    // left corner (reference point 100, 100).
    int centreClicks = 0, cornerClicks = 0;
    Element* centre = scene.CreateElement("Centre");
    centre->size = {2.0f, 2.0f};
    centre->button = Button{{[&] { ++centreClicks; }}, true};
    Element* corner = scene.CreateElement("Corner");
    corner->localPosition = scene.MainCamera().ScreenToWorldPoint({100.0f, 100.0f, 0.0f});
    corner->size = {1.0f, 1.0f};
    corner->button = Button{{[&] { ++cornerClicks; }}, true};
    Probe* probe = scene.AddComponent<Probe>(scene.CreateElement("Probe"));

    int pass = 0;
    WindowOptions options;
    options.beforeEvents = [&](long) {
        switch (++pass) {
            case 2:  // a click in the middle of the 540 x 960 window
                Push(MouseButton(SDL_MOUSEBUTTONDOWN, 270, 480));
                Push(MouseButton(SDL_MOUSEBUTTONUP, 270, 480));
                break;
            case 3:  // window (50, 50) is reference (100, 100)
                Push(MouseButton(SDL_MOUSEBUTTONDOWN, 50, 50));
                Push(MouseButton(SDL_MOUSEBUTTONUP, 50, 50));
                break;
            case 4:  // the mouse events SDL makes up from touches are not clicks
                Push(MouseButton(SDL_MOUSEBUTTONDOWN, 270, 480, SDL_TOUCH_MOUSEID));
                Push(MouseButton(SDL_MOUSEBUTTONUP, 270, 480, SDL_TOUCH_MOUSEID));
                break;
            case 5:  // a tap with a finger, alongside a held mouse press elsewhere
                Push(MouseButton(SDL_MOUSEBUTTONDOWN, 500, 900));
                Push(Finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f));
                Push(Finger(SDL_FINGERUP, 77, 0.5f, 0.5f));
                Push(MouseButton(SDL_MOUSEBUTTONUP, 500, 900));
                break;
            case 6: {
                SDL_Event key{};
                key.type = SDL_KEYDOWN;
                key.key.keysym.sym = SDLK_ESCAPE;
                Push(key);
                break;
            }
            case 8:
                Push(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
                Push(WindowEvent(SDL_WINDOWEVENT_HIDDEN));  // no second pause
                break;
            case 9:
                Push(WindowEvent(SDL_WINDOWEVENT_RESTORED));
                Push(WindowEvent(SDL_WINDOWEVENT_SHOWN));  // no second resume
                break;
            case 12: {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                Push(quit);
                break;
            }
            default:
                break;
        }
    };
    options.frames = 200;  // a bound, should the quit event be lost
    int code = RunGameWindow(scene, options, ports.log);

    EXPECT_EQ(code, 0);
    EXPECT_EQ(centreClicks, 2) << "the mouse click and the finger tap";
    EXPECT_EQ(cornerClicks, 1);
    EXPECT_EQ(probe->backs, 1);
    // The cold start's resume report, then one pause and one resume.
    EXPECT_EQ(probe->pauses, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(probe->quits, 1);
    EXPECT_TRUE(scene.HasQuit());
    EXPECT_LT(scene.FrameCount(), 200);
}

TEST(Letterbox, FitsThePortraitLayoutWithBars) {
    struct Case {
        float w, h;
        float scale, offsetX, offsetY;
    };
    const std::vector<Case> cases = {
        {540, 960, 0.5f, 0, 0},        // the window's own size
        {1080, 1920, 1.0f, 0, 0},
        {1000, 960, 0.5f, 230, 0},     // wide: bars left and right
        {540, 1200, 0.5f, 0, 120},     // tall: bars above and below
        {1920, 1080, 0.5625f, 656.25f, 0},
    };
    for (const Case& c : cases) {
        Letterbox box = Letterbox::Fit(c.w, c.h);
        EXPECT_FLOAT_EQ(box.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(box.offsetX, c.offsetX) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(box.offsetY, c.offsetY) << c.w << "x" << c.h;
        // Window points and reference points convert both ways.
        Vec2 ref = box.ToReference(c.w / 2, c.h / 2);
        EXPECT_NEAR(ref.x, 540.0f, 1e-3f);
        EXPECT_NEAR(ref.y, 960.0f, 1e-3f);
        Vec2 back = box.ToWindow(box.ToReference(c.offsetX + 10, c.offsetY + 20));
        EXPECT_NEAR(back.x, c.offsetX + 10, 1e-3f);
        EXPECT_NEAR(back.y, c.offsetY + 20, 1e-3f);
    }
    // A window with no area maps points unchanged instead of dividing by zero.
    Letterbox none = Letterbox::Fit(0, 0);
    EXPECT_FLOAT_EQ(none.ToReference(3, 4).x, 3);
}

TEST(Placement, AddsScalesAndAnimationPosesOfAncestors) {
    HeadlessPorts ports;
    Scene scene(ports.View());
    Element* parent = scene.CreateElement("Parent");
    parent->localPosition = {1.0f, 2.0f, 0.0f};
    parent->scale = 2.0f;
    Element* child = scene.CreateElement("Child", parent);
    child->localPosition = {1.0f, 0.0f, 0.0f};  // world (3, 2) before any pose
    child->size = {1.0f, 0.5f};
    child->opacity = 0.5f;

    Placement plain = PlaceElement(*child, scene.MainCamera());
    EXPECT_FLOAT_EQ(plain.centre.x, 540.0f + 300.0f);
    EXPECT_FLOAT_EQ(plain.centre.y, 960.0f - 200.0f);
    EXPECT_FLOAT_EQ(plain.width, 200.0f);
    EXPECT_FLOAT_EQ(plain.height, 100.0f);
    EXPECT_FLOAT_EQ(plain.opacity, 0.5f);

    // The parent's clip: moved up by 1 unit, scaled 1.5 about the parent.
    Animator* anim = scene.AddAnimator(parent);
    anim->clips["Pop"] = Clip{1.0f, true, [](float) { return Pose{0.0f, 1.0f, 1.5f, 0.0f, 0.5f}; }, ""};
    anim->Play("Pop");
    Placement posed = PlaceElement(*child, scene.MainCamera());
    // Offset from the pivot (2, 0) becomes (3, 0), then +1 up: world (4, 3).
    EXPECT_FLOAT_EQ(posed.centre.x, 540.0f + 400.0f);
    EXPECT_FLOAT_EQ(posed.centre.y, 960.0f - 300.0f);
    EXPECT_FLOAT_EQ(posed.width, 300.0f);
    EXPECT_FLOAT_EQ(posed.opacity, 0.25f);
    EXPECT_FLOAT_EQ(posed.scale, 3.0f);

    // A quarter turn (counter-clockwise in the world) about the parent.
    anim->clips["Turn"] = Clip{1.0f, true, [](float) { return Pose{0.0f, 0.0f, 1.0f, 90.0f, 1.0f}; }, ""};
    anim->Play("Turn");
    Placement turned = PlaceElement(*child, scene.MainCamera());
    EXPECT_NEAR(turned.centre.x, 540.0f + 100.0f, 1e-3f);   // world (1, 4)
    EXPECT_NEAR(turned.centre.y, 960.0f - 400.0f, 1e-3f);
    EXPECT_FLOAT_EQ(turned.rotation, -90.0f);  // screen angles run clockwise
}

TEST(Placement, AZoomedCameraOverAScaledRootDrawsTheLayoutUnchanged) {
    // The game's layout: a root scaled by 1/2 under a camera of 200 pixels a
    // unit draws exactly as the same layout unscaled at 100.
    HeadlessPorts ports;
    Scene plain(ports.View());
    Scene zoomed(ports.View());
    zoomed.MainCamera().pixelsPerUnit = 200.0f;
    auto build = [](Scene& scene, float scale) {
        Element* root = scene.CreateElement("Root");
        root->scale = scale;
        Element* e = scene.CreateElement("Label", root);
        e->localPosition = {1.5f, -2.0f, 0.0f};
        e->size = {2.0f, 0.5f};
        Animator* anim = scene.AddAnimator(e);
        anim->clips["Bob"] = Clip{1.0f, true, [](float) { return Pose{0.5f, 0.25f, 1.0f, 0.0f, 1.0f}; }, ""};
        anim->Play("Bob");
        return e;
    };
    Placement a = PlaceElement(*build(plain, 1.0f), plain.MainCamera());
    Placement b = PlaceElement(*build(zoomed, 0.5f), zoomed.MainCamera());
    EXPECT_FLOAT_EQ(b.centre.x, a.centre.x);  // the pose moves in layout units too
    EXPECT_FLOAT_EQ(b.centre.y, a.centre.y);
    EXPECT_FLOAT_EQ(b.width, a.width);
    EXPECT_FLOAT_EQ(b.height, a.height);
    EXPECT_FLOAT_EQ(b.scale, a.scale);  // fonts keep their size
}

}  // namespace
}  // namespace qb
