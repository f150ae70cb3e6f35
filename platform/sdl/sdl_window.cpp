/*
 * Opens the game window and runs the scene in it until the scene quits, the player or a signal
 * ends it, or a frame limit is reached. In each pass RunWindow hands SDL's events to InputRouter,
 * steps the scene by the time elapsed, draws it and waits out the rest of the frame. InputRouter
 * turns mouse and touch into numbered pointers in reference-layout pixels and pauses the scene
 * while the window is hidden. SdlSession owns the SDL handles and outlives the renderer built on
 * them.
 */
#include "platform/sdl/sdl_window.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/quit_signal.h"
#include "platform/sdl/sdl_layout.h"
#include "platform/sdl/sdl_renderer.h"

namespace qb {

namespace {

constexpr int WINDOW_WIDTH = 540;
constexpr int WINDOW_HEIGHT = 960;
constexpr float MAX_FRAME_SECONDS = 0.1f;  // a stall never becomes one huge step
constexpr int DEFAULT_FRAME_RATE = 60;
constexpr long SCREENSHOT_FRAMES = 30;     // frames before a screenshot when none are given

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Everything SDL that the window opened, closed in reverse on every way out.
struct SdlSession {
    bool video = false;
    bool ttf = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;

    // The renderer belongs to the window, so it goes first. Each part is checked, since RunWindow
    // may return with only some of them made.
    ~SdlSession() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (ttf) TTF_Quit();
        // Only what was opened here: the audio adapter may still be playing.
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
};

bool WriteScreenshot(SDL_Renderer* renderer, const std::string& path, Log& log) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
        log.Warn(std::string("Screenshot failed: ") + SDL_GetError());
        return false;
    }
    // Bytes per row as cairo wants them; the same stride goes to SDL below, so both agree on where
    // each row starts.
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * static_cast<size_t>(h));
    // ARGB8888 is cairo's own word layout: one 32-bit 0xAARRGGBB per pixel.
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), stride) != 0) {
        log.Warn(std::string("Screenshot failed: ") + SDL_GetError());
        return false;
    }
    // The surface borrows `pixels` rather than copying it, so the vector must outlive the surface.
    // RGB24 ignores the top byte of each pixel, so the alpha read from the screen has no effect on
    // the picture.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_RGB24, w, h, stride);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        log.Warn("Screenshot failed: cannot write " + path + ": " + cairo_status_to_string(status));
        return false;
    }
    log.Info("Screenshot written to " + path);
    return true;
}

// Turns SDL's events into the scene's pointer, back-key and lifecycle calls.
class InputRouter {
public:
    InputRouter(Scene& scene, SDL_Window* window, SceneRenderer& renderer)
        : scene_(scene), window_(window), renderer_(renderer) {}

    bool paused = false;
    bool quitRequested = false;

    void Handle(const SDL_Event& ev) {
        switch (ev.type) {
            case SDL_QUIT:
                quitRequested = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Mouse events that SDL makes up from touches are dropped: the finger events
                // already report that press, and it would reach the scene twice. The real mouse is
                // pointer 0, fingers count from 1.
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                mouseDown_ = true;
                scene_.PointerDown(0, ToReference(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
                break;
            case SDL_MOUSEMOTION:
                // The scene hears of moves only during a press; hovering is not passed on.
                if (ev.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
                scene_.PointerMove(0, ToReference(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
                mouseDown_ = false;
                scene_.PointerUp(0, ToReference(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                HandleFinger(ev.tfinger, ev.type);
                break;
            case SDL_KEYDOWN:
                // A key held down repeats its event; without this check one long press would go
                // back several times.
                if (!ev.key.repeat && (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK)) {
                    scene_.PressBack();
                }
                break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        SetPaused(true);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        SetPaused(false);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                SetPaused(true);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                SetPaused(false);
                break;
            default:
                break;
        }
    }

    // A pause lets go of every pointer: the release would never come.
    void ReleaseAll() {
        if (mouseDown_) {
            mouseDown_ = false;
            scene_.PointerUp(0, lastMouse_);
        }
        // fingerLast_ has an entry for each id in fingers_, since the two are filled and erased
        // together; the release is reported where the finger was last seen.
        for (auto& [finger, id] : fingers_) scene_.PointerUp(id, fingerLast_[id]);
        fingers_.clear();
        fingerLast_.clear();
    }

private:
    // Minimizing can bring more than one of the events above. The check against `paused` makes one
    // change of them, so Pause and Resume reach the scene in turn. Pointers are released before
    // Pause, so no press is left open in a paused scene.
    void SetPaused(bool pause) {
        if (pause == paused) return;
        paused = pause;
        // Sound stops with the game while it is in the background.
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        // Mix_QuerySpec returns 0 while no mixer is open, as when the game runs without sound; the
        // channels are then left alone.
        bool audioOpen = Mix_QuerySpec(&frequency, &format, &channels) != 0;
        if (pause) {
            ReleaseAll();
            scene_.Pause();
            if (audioOpen) Mix_Pause(-1);
        } else {
            if (audioOpen) Mix_Resume(-1);
            scene_.Resume();
        }
    }

    Vec2 ToReference(float windowX, float windowY) {
        // Events come in window points; drawing is in output pixels (they
        // differ on high-density screens).
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        Letterbox box = renderer_.CurrentLetterbox();
        int ow = 0, oh = 0;
        float kx = 1.0f, ky = 1.0f;
        if (ww > 0 && wh > 0 && SDL_GetRendererOutputSize(SDL_GetRenderer(window_), &ow, &oh) == 0) {
            // In a window 540 points wide with 1080 output pixels, kx is 2, so x = 270 becomes
            // pixel 540 before the letterbox turns it into a layout position. If a size cannot be
            // had, the factors stay 1.
            kx = static_cast<float>(ow) / static_cast<float>(ww);
            ky = static_cast<float>(oh) / static_cast<float>(wh);
        }
        lastMouse_ = box.ToReference(windowX * kx, windowY * ky);
        return lastMouse_;
    }

    void HandleFinger(const SDL_TouchFingerEvent& f, Uint32 type) {
        // Finger positions come as fractions of the window, so they are first scaled to window
        // points: 0.5 in a window 540 wide is 270.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        Vec2 point = ToReference(f.x * static_cast<float>(ww), f.y * static_cast<float>(wh));
        if (type == SDL_FINGERDOWN) {
            // Small pointer ids from 1 up, reused once a finger lifts.
            int id = 1;
            // The lowest free id is taken: with 1 and 3 in use, the next finger gets 2.
            std::vector<int> used;
            for (auto& [finger, taken] : fingers_) used.push_back(taken);
            while (std::find(used.begin(), used.end(), id) != used.end()) ++id;
            fingers_[f.fingerId] = id;
            fingerLast_[id] = point;
            scene_.PointerDown(id, point);
            return;
        }
        auto it = fingers_.find(f.fingerId);
        // A finger without an entry was let go by ReleaseAll while still on the glass; it is
        // ignored until it is pressed anew.
        if (it == fingers_.end()) return;
        int id = it->second;
        fingerLast_[id] = point;
        if (type == SDL_FINGERMOTION) {
            scene_.PointerMove(id, point);
        } else {
            scene_.PointerUp(id, point);
            fingers_.erase(it);
            fingerLast_.erase(id);
        }
    }

    Scene& scene_;
    SDL_Window* window_;
    SceneRenderer& renderer_;
    bool mouseDown_ = false;
    Vec2 lastMouse_{};
    std::map<SDL_FingerID, int> fingers_;
    std::map<int, Vec2> fingerLast_;
};

}  // namespace

bool DisplayAvailable() { return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("SDL_VIDEODRIVER"); }

// Returns 0 after a normal run, 1 when a screenshot could not be written and 2 when the window or
// its renderer could not be made. A missing font library is only logged, and the game goes on
// without texts.
int RunWindow(Scene& scene, const WindowOptions& options, Log& log) {
    // Declared before anything is opened, so that each early return below closes what exists by
    // then.
    SdlSession sdl;
    // Before the renderer exists: these choose how it is made.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    // Mouse and touch stay separate: neither is to be reported a second time as the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");

    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log.Warn(std::string("Cannot open the game window: ") + SDL_GetError());
        return 2;
    }
    sdl.video = true;
    sdl.ttf = TTF_Init() == 0;
    if (!sdl.ttf) log.Warn(std::string("Texts are not drawn: ") + TTF_GetError());

    sdl.window = SDL_CreateWindow("Quobbel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH,
                                  WINDOW_HEIGHT, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!sdl.window) {
        log.Warn(std::string("Cannot open the game window: ") + SDL_GetError());
        return 2;
    }
    SDL_SetWindowMinimumSize(sdl.window, 180, 320);
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    // When no driver of SDL's own choosing works, drawing falls back to the software renderer.
    if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl.renderer) {
        log.Warn(std::string("Cannot draw in the game window: ") + SDL_GetError());
        return 2;
    }

    int exitCode = 0;
    {
        // Lives in an inner block so that it is destroyed before SdlSession closes the SDL
        // renderer it draws with.
        SceneRenderer renderer(sdl.renderer, log, sdl.ttf);
        renderer.PaintCommonPictures();
        InputRouter input(scene, sdl.window, renderer);

        long frameLimit = options.frames;
        bool wantShot = !options.screenshotPath.empty();
        if (wantShot && frameLimit < 0) frameLimit = SCREENSHOT_FRAMES;

        // Making the renderer can hide and show the window again; those are
        // not the player leaving and coming back.
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_WINDOWEVENT);

        scene.Boot();

        using Clock = std::chrono::steady_clock;
        // Read after Boot, so that loading time does not count towards the first step.
        auto last = Clock::now();
        long frames = 0;
        bool shotTaken = false;
        while (!scene.HasQuit()) {
            // A negative limit means no limit. A limit of 0 ends the loop before the first step,
            // and the screenshot is then taken after the loop.
            if (frameLimit >= 0 && frames >= frameLimit) break;
            auto frameStart = Clock::now();

            if (options.beforeEvents) options.beforeEvents(frames);
            SDL_Event ev;
            while (SDL_PollEvent(&ev)) input.Handle(ev);
            if (input.quitRequested || QuitSignalled()) break;
            if (input.paused) {
                // In the background nothing runs: the time away is paid as
                // offline income on resume, not as frames.
                if (SDL_WaitEventTimeout(&ev, 100)) input.Handle(ev);
                // Without this the whole pause would be in the first dt after coming back. The
                // wait above lasts at most 100 ms, so a quit signal is still noticed soon.
                last = Clock::now();
                continue;
            }

            auto now = Clock::now();
            float dt = std::chrono::duration<float>(now - last).count();
            last = now;
            // A stall of 2.5 seconds is stepped as 0.1; the rest of that time is dropped, not
            // caught up.
            dt = std::clamp(dt, 0.0f, MAX_FRAME_SECONDS);
            // HTTP answers and finished helper processes reach the game here.
            PollPorts(scene.GetPorts());
            scene.Step(dt);
            // The step itself may end the game; a scene that has quit is not drawn again.
            if (scene.HasQuit()) break;

            renderer.Draw(scene);
            ++frames;
            // Read before presenting: after it the back buffer is undefined.
            if (wantShot && frames == frameLimit) {
                if (!WriteScreenshot(sdl.renderer, options.screenshotPath, log)) exitCode = 1;
                shotTaken = true;
            }
            SDL_RenderPresent(sdl.renderer);

            int rate = scene.targetFrameRate > 0 ? scene.targetFrameRate : DEFAULT_FRAME_RATE;
            // At 60 frames a second the budget is about 16.7 ms. A pass that took 5 ms leaves
            // 11.7, cut to a wait of 11 whole milliseconds, so the rounding never makes a frame
            // late.
            auto budget = std::chrono::duration<double>(1.0 / rate);
            auto spent = Clock::now() - frameStart;
            if (spent < budget) {
                auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(budget - spent).count();
                if (wait > 0) SDL_Delay(static_cast<Uint32>(wait));
            }
        }
        if (wantShot && !shotTaken && !input.quitRequested && !scene.HasQuit()) {
            // Zero frames asked for: a picture of the scene as booted.
            renderer.Draw(scene);
            if (!WriteScreenshot(sdl.renderer, options.screenshotPath, log)) exitCode = 1;
        }
        // Open presses are ended first, while the scene can still take them. Quit is then called
        // unless the scene has already quit by itself.
        input.ReleaseAll();
        if (!scene.HasQuit()) scene.Quit();
    }
    return exitCode;
}

}  // namespace qb
