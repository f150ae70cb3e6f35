#include "adapters/sdl/sdl_window.h"

#include "adapters/sdl/font_fallback.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/quit_signal.h"
#include "engine/sound_pause.h"
#include "adapters/sdl/sdl_ad_panel.h"
#include "adapters/sdl/sdl_layout.h"
#include "adapters/sdl/sdl_renderer.h"

namespace qb {

namespace {

constexpr int WINDOW_WIDTH = 540;
constexpr int WINDOW_HEIGHT = 960;
// Frames beyond those a wait was meant for that are still stepped after a
// stall; more are dropped (a stall never becomes a burst of steps).
constexpr long MAX_LATE_FRAMES = 5;
constexpr int DEFAULT_FRAME_RATE = 60;
constexpr long SCREENSHOT_FRAMES = 30;     // frames before a screenshot when none are given
// The longest sleep with nothing due: the loop still looks at the quit
// signal and the window now and then.
constexpr long MAX_QUIET_SECONDS = 1;

// One line per drawn frame (when it was drawn, the frames stepped so far and
// what the drawing cost), for checking how smooth the window runs. Written
// when QUOBBEL_FRAME_LOG (or the window option) names a file.
class FrameLog {
public:
    FrameLog(const std::string& path, Log& log) {
        if (path.empty()) return;
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) {
            log.Warn("Cannot write the frame log " + path);
            return;
        }
        std::fputs("seconds frame draw_ms\n", file_);
    }
    ~FrameLog() {
        if (file_) std::fclose(file_);
    }
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;
    void Drawn(double at, long frame, double drawSeconds) {
        if (file_) std::fprintf(file_, "%.4f %ld %.3f\n", at, frame, drawSeconds * 1000.0);
    }

private:
    std::FILE* file_ = nullptr;
};

std::string FrameLogPath(const WindowOptions& options) {
    if (!options.frameLogPath.empty()) return options.frameLogPath;
    const char* env = std::getenv("QUOBBEL_FRAME_LOG");
    return env ? std::string(env) : std::string();
}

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

    ~SdlSession() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (ttf) {
            CloseFallbackFonts();
            TTF_Quit();
        }
        // Only what was opened here: the audio adapter may still be playing.
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
};

bool WriteScreenshot(SDL_Renderer* renderer, const WindowOptions& options, const std::string& path, Log& log) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
        log.Warn(std::string("Screenshot failed: ") + SDL_GetError());
        return false;
    }
    const int stride = w * 4;
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * static_cast<size_t>(h));
    // ARGB8888: one 32-bit 0xAARRGGBB word per pixel, as the PNG writer takes them.
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), stride) != 0) {
        log.Warn(std::string("Screenshot failed: ") + SDL_GetError());
        return false;
    }
    std::string why = "no PNG writer was given";
    if (!options.writePng || !options.writePng(path, pixels.data(), w, h, stride, why)) {
        log.Warn("Screenshot failed: cannot write " + path + ": " + why);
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
    bool acted = false;         // the player pressed, moved, typed or keyed since last asked
    bool windowChanged = false;  // shown again, resized, uncovered: draw anew
    // Where pointer input goes: the game, or a panel over it (the ad).
    Scene* pointerScene = nullptr;
    std::function<void()> backOverPanel;  // the back key while a panel is over the game

    void Handle(const SDL_Event& ev) {
        Scene& target = pointerScene ? *pointerScene : scene_;
        switch (ev.type) {
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
            case SDL_MOUSEWHEEL:
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION:
            case SDL_KEYDOWN:
            case SDL_TEXTINPUT:
                acted = true;
                break;
            case SDL_WINDOWEVENT:
                windowChanged = true;
                break;
            default:
                break;
        }
        switch (ev.type) {
            case SDL_QUIT:
                quitRequested = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                mouseDown_ = true;
                target.PointerDown(0, ToReference(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
                break;
            case SDL_MOUSEMOTION: {
                if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
                // Kept while hovering too: the wheel scrolls what is under the pointer.
                Vec2 at = ToReference(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
                if (mouseDown_) target.PointerMove(0, at);
                break;
            }
            case SDL_MOUSEWHEEL: {
                if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
                float dy = ev.wheel.preciseY;
                if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
#if SDL_VERSION_ATLEAST(2, 26, 0)
                ToReference(static_cast<float>(ev.wheel.mouseX), static_cast<float>(ev.wheel.mouseY));
#endif
                target.Scroll(lastMouse_, dy);
                break;
            }
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
                mouseDown_ = false;
                target.PointerUp(0, ToReference(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                HandleFinger(target, ev.tfinger, ev.type);
                break;
            case SDL_KEYDOWN:
                if (pointerScene && pointerScene != &scene_) {
                    bool back = ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK;
                    if (back && !ev.key.repeat && backOverPanel) backOverPanel();
                    break;
                }
                if (scene_.FocusedTextEntry()) {
                    HandleEntryKey(ev.key);
                    break;
                }
                if (ev.key.keysym.sym == SDLK_F11 && !ev.key.repeat) {
                    ToggleFullScreen();
                    break;
                }
                if (ev.key.keysym.sym == SDLK_AC_BACK) {
                    if (!ev.key.repeat) scene_.PressBack();
                    break;
                }
                if (std::optional<Key> key = GameKey(ev.key)) {
                    // Held arrows repeat; the back key and the presses do not.
                    bool repeats = *key == Key::Left || *key == Key::Right || *key == Key::Up || *key == Key::Down ||
                                   *key == Key::Tab || *key == Key::ShiftTab;
                    if (!ev.key.repeat || repeats) scene_.KeyDown(*key);
                }
                break;
            case SDL_TEXTINPUT:
                scene_.TypeIntoFocused(ev.text.text);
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
        for (auto& [finger, id] : fingers_) scene_.PointerUp(id, fingerLast_[id]);
        fingers_.clear();
        fingerLast_.clear();
    }

    // The system's text input (and its on-screen keyboard or input method)
    // is on exactly while an entry has the focus.
    void SyncTextInput() {
        bool want = scene_.FocusedTextEntry() != nullptr;
        if (want == textInputOn_) return;
        textInputOn_ = want;
        if (want) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }

private:
    // Keys while typing: they edit the text and never reach the game as the
    // back key; Enter and Escape end the typing.
    void HandleEntryKey(const SDL_KeyboardEvent& key) {
        switch (key.keysym.sym) {
            case SDLK_BACKSPACE:
                scene_.DeleteBackInFocused();
                break;
            case SDLK_a:
                // Ctrl+A (Cmd+A on a Mac keyboard); a plain "a" comes as text input.
                if ((key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0 && (key.keysym.mod & KMOD_ALT) == 0) {
                    scene_.SelectAllInFocused();
                }
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
            case SDLK_ESCAPE:
            case SDLK_AC_BACK:
                if (!key.repeat) scene_.FocusTextEntry(nullptr);
                break;
            default:
                break;
        }
    }

    void SetPaused(bool pause) {
        if (pause == paused) return;
        paused = pause;
        // Sound stops with the game while it is in the background.
        if (pause) {
            ReleaseAll();
            scene_.Pause();
            PauseSound(true);
        } else {
            PauseSound(false);
            scene_.Resume();
        }
    }

    static std::optional<Key> GameKey(const SDL_KeyboardEvent& k) {
        switch (k.keysym.sym) {
            case SDLK_LEFT: return Key::Left;
            case SDLK_RIGHT: return Key::Right;
            case SDLK_UP: return Key::Up;
            case SDLK_DOWN: return Key::Down;
            case SDLK_RETURN:
            case SDLK_KP_ENTER: return Key::Enter;
            case SDLK_DELETE:
            case SDLK_BACKSPACE: return Key::Delete;
            case SDLK_TAB: return (k.keysym.mod & KMOD_SHIFT) ? Key::ShiftTab : Key::Tab;
            case SDLK_SPACE: return Key::Space;
            case SDLK_ESCAPE: return Key::Escape;
            default: return std::nullopt;
        }
    }

    // F11: the whole screen (at the desktop's own resolution) and back; the
    // game stays letterboxed in either.
    void ToggleFullScreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        windowChanged = true;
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
            kx = static_cast<float>(ow) / static_cast<float>(ww);
            ky = static_cast<float>(oh) / static_cast<float>(wh);
        }
        lastMouse_ = box.ToReference(windowX * kx, windowY * ky);
        return lastMouse_;
    }

    void HandleFinger(Scene& target, const SDL_TouchFingerEvent& f, Uint32 type) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        Vec2 point = ToReference(f.x * static_cast<float>(ww), f.y * static_cast<float>(wh));
        if (type == SDL_FINGERDOWN) {
            // Small pointer ids from 1 up, reused once a finger lifts.
            int id = 1;
            std::vector<int> used;
            for (auto& [finger, taken] : fingers_) used.push_back(taken);
            while (std::find(used.begin(), used.end(), id) != used.end()) ++id;
            fingers_[f.fingerId] = id;
            fingerLast_[id] = point;
            target.PointerDown(id, point);
            return;
        }
        auto it = fingers_.find(f.fingerId);
        if (it == fingers_.end()) return;
        int id = it->second;
        fingerLast_[id] = point;
        if (type == SDL_FINGERMOTION) {
            target.PointerMove(id, point);
        } else {
            target.PointerUp(id, point);
            fingers_.erase(it);
            fingerLast_.erase(id);
        }
    }

    Scene& scene_;
    SDL_Window* window_;
    SceneRenderer& renderer_;
    bool mouseDown_ = false;
    bool textInputOn_ = true;  // SDL starts with it on
    Vec2 lastMouse_{};
    std::map<SDL_FingerID, int> fingers_;
    std::map<int, Vec2> fingerLast_;
};

// Before the video starts and the renderer exists: these choose how they
// are made.
void SetWindowHints() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The game draws little and seldom: the software renderer on the plain
    // window framebuffer shows it without loading a GL driver (tens of
    // megabytes and a slower start). SDL_RENDER_DRIVER and
    // SDL_FRAMEBUFFER_ACCELERATION in the environment still win.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// Whether the renderer asks for the picture of `image` placed at `place`
// (the tests it makes first): one it skips (hidden, empty, faded out) is not
// read ahead for the first frame.
bool AsksForPicture(const Image& image, const Placement& place) {
    if (image.sprite.empty() || place.opacity <= 0.0f) return false;
    if (image.filled && std::clamp(image.fillAmount, 0.0f, 1.0f) <= 0.0f) return false;
    return place.opacity * (image.tint.a / 255.0f) > 0.0f;
}

// The outcome of OpenVideoEarly, until RunWindow takes it.
struct EarlyVideo {
    bool opened = false;
    bool up = false;
    std::string error;
    // The font library and the fonts' files, started once the video is up.
    std::future<PreparedTexts> fonts;
};
EarlyVideo earlyVideo;

}  // namespace

void OpenVideoEarly() {
    if (earlyVideo.opened) return;
    SetWindowHints();
    earlyVideo.opened = true;
    earlyVideo.up = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    if (!earlyVideo.up) {
        earlyVideo.error = SDL_GetError();
        return;
    }
    // Threads may start now: fontconfig reads its configuration while the
    // game reads its data folder and builds its scene.
    earlyVideo.fonts = std::async(std::launch::async, StartTexts);
}

int RunWindow(Scene& scene, const WindowOptions& options, Log& log, DesktopAdService* ads) {
    SdlSession sdl;
    EarlyVideo early = std::exchange(earlyVideo, EarlyVideo{});
    if (!early.opened) SetWindowHints();

    // While SDL connects to the display (unless it did so early) and the
    // window and its renderer are made, the pictures get painted and the
    // texts made: when the scene is booted already, those of its first frame
    // first, the texts at the size the window opens at (fontconfig reads its
    // whole configuration, and every font size runs the font's hinting
    // program).
    std::vector<std::string> firstPictures;
    std::vector<TextRequest> firstTexts;
    if (scene.Booted()) {
        const Letterbox box = Letterbox::Fit(static_cast<float>(WINDOW_WIDTH), static_cast<float>(WINDOW_HEIGHT));
        for (const Element* e : scene.DrawList()) {
            const Placement place = PlaceElement(*e, scene.MainCamera());
            if (e->image && AsksForPicture(*e->image, place)) firstPictures.push_back(e->image->sprite);
            if (e->text) {
                if (auto request = TextRequestFor(*e, place, box)) firstTexts.push_back(std::move(*request));
            }
        }
    }
    PicturePainter painter(options.pictures, std::move(firstPictures), options.pictures.commonIds);
    std::future<PreparedTexts> texts =
        early.fonts.valid()
            ? std::async(std::launch::async,
                         [started = std::move(early.fonts), requests = std::move(firstTexts)]() mutable {
                             return PrepareTexts(std::move(requests), started.get());
                         })
            : std::async(std::launch::async, [requests = std::move(firstTexts)]() mutable {
                  return PrepareTexts(std::move(requests));
              });
    const bool videoUp = early.opened ? early.up : SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    const std::string videoError = early.opened ? early.error : videoUp ? std::string() : SDL_GetError();
    sdl.video = videoUp;
    // The window and its renderer are made while the texts are; what went
    // wrong is told in the order the steps come.
    std::string windowError, rendererError;
    if (videoUp) {
        sdl.window = SDL_CreateWindow("Quobbel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH,
                                      WINDOW_HEIGHT, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!sdl.window) {
            windowError = SDL_GetError();
        } else {
            SDL_SetWindowMinimumSize(sdl.window, 180, 320);
            sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
            if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
            if (!sdl.renderer) rendererError = SDL_GetError();
        }
    }
    PreparedTexts prepared = texts.get();
    sdl.ttf = prepared.ttf;
    if (!videoUp) {
        log.Warn("Cannot open the game window: " + videoError);
        return 2;
    }
    if (!sdl.ttf) log.Warn("Texts are not drawn: " + prepared.ttfError);
    if (!sdl.window) {
        log.Warn("Cannot open the game window: " + windowError);
        return 2;
    }
    if (!sdl.renderer) {
        log.Warn("Cannot draw in the game window: " + rendererError);
        return 2;
    }

    int exitCode = 0;
    {
        SceneRenderer renderer(sdl.renderer, log, sdl.ttf, prepared.files);
        renderer.Adopt(std::move(prepared));
        renderer.UsePictures(options.pictures);
        renderer.UsePainter(&painter);
        InputRouter input(scene, sdl.window, renderer);
        std::unique_ptr<AdPanel> adPanel = ads ? std::make_unique<AdPanel>(*ads) : nullptr;
        if (ads) input.backOverPanel = [ads] { ads->Close(); };
        // For measuring what the skipped frames save.
        const bool drawEveryFrame = EnvSet("QUOBBEL_DRAW_EVERY_FRAME");

        long frameLimit = options.frames;
        bool wantShot = !options.screenshotPath.empty();
        if (wantShot && frameLimit < 0) frameLimit = SCREENSHOT_FRAMES;

        // Making the renderer can hide and show the window again; those are
        // not the player leaving and coming back.
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_WINDOWEVENT);

        using Clock = std::chrono::steady_clock;
        const auto started = Clock::now();
        auto sinceStart = [&started](Clock::time_point t) { return std::chrono::duration<double>(t - started).count(); };
        // A game booted while its window module loaded is not booted again.
        if (!scene.Booted()) {
            if (ads) ads->Poll(0.0);
            scene.Boot();
        }
        input.SyncTextInput();

        // The game steps on a grid of frames of its frame length. Between the
        // frames in which something may change the loop sleeps until input
        // arrives or the first frame at or after the scene's next change;
        // the frames slept through are then stepped one by one with the same
        // frame time, so the game's timing is that of a frame every 60th of a
        // second whether or not it was drawn.
        const bool sleeps = options.fixedFrameSeconds <= 0.0f && !drawEveryFrame;
        auto nextFrame = Clock::now();  // the next frame on the grid
        long plannedFrames = 1;         // frames the last wait was meant to cover
        long frames = 0;
        bool shotTaken = false;
        bool mustDraw = true;
        bool morePictures = true;
        long drawn = 0;
        long wakes = 0;
        uint64_t drawnSignature = 0;
        FrameLog frameLog(FrameLogPath(options), log);
        while (!scene.HasQuit()) {
            if (frameLimit >= 0 && frames >= frameLimit) break;

            if (options.beforeEvents) options.beforeEvents(frames);
            bool adUp = adPanel && adPanel->Sync();
            input.pointerScene = adUp ? &adPanel->PanelScene() : &scene;
            SDL_Event ev;
            bool handled = false;
            while (SDL_PollEvent(&ev)) {
                input.Handle(ev);
                handled = true;
            }
            if (input.quitRequested || QuitSignalled()) break;
            if (input.paused) {
                // In the background nothing runs: the time away is paid as
                // offline income on resume, not as frames.
                if (SDL_WaitEventTimeout(&ev, 100)) input.Handle(ev);
                nextFrame = Clock::now();
                plannedFrames = 1;
                mustDraw = true;
                continue;
            }
            ++wakes;

            const int rate = scene.targetFrameRate > 0 ? scene.targetFrameRate : DEFAULT_FRAME_RATE;
            const double frameSeconds = 1.0 / rate;
            const auto budget =
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds));
            auto now = Clock::now();
            if (input.windowChanged) mustDraw = true;
            const bool acted = input.acted || handled;
            input.acted = input.windowChanged = false;
            // The grid frames that are due. A stall (the process stopped, a
            // slow machine) never turns into a burst of catching up: beyond a
            // few frames more than the wait was meant for, the time is dropped.
            long due = 1;
            if (sleeps) {
                due = now < nextFrame ? 0 : 1 + static_cast<long>((now - nextFrame) / budget);
                const long most = plannedFrames + MAX_LATE_FRAMES;
                if (due > most) {
                    nextFrame = now - (most - 1) * budget;
                    due = most;
                }
                // Input is answered in a frame at once: the next frame of the
                // grid comes early, never more than that one.
                if (due == 0 && acted && nextFrame <= now + budget) due = 1;
            }
            const float dt = options.fixedFrameSeconds > 0.0f ? options.fixedFrameSeconds
                                                              : static_cast<float>(frameSeconds);
            // Ad reports first: what they change is stepped in this frame.
            if (ads) ads->Poll(sinceStart(now));
            // HTTP answers and finished helper processes reach the game here.
            if (due > 0) PollPorts(scene.GetPorts());
            bool shotFrame = false;
            std::string shotPath;
            long stepped = 0;
            for (; stepped < due && !scene.HasQuit(); ++stepped) {
                scene.Step(dt);
                nextFrame += budget;
                ++frames;
                if (wantShot && frames == frameLimit) {
                    shotFrame = true;
                    shotPath = options.screenshotPath;
                }
                if (options.screenshotFor) {
                    std::string asked = options.screenshotFor(frames);
                    if (!asked.empty()) {
                        shotFrame = true;
                        shotPath = asked;
                    }
                }
                // A picture or the last frame asked for ends the batch; the
                // frames left are stepped on the next pass.
                if (shotFrame || (frameLimit >= 0 && frames >= frameLimit)) {
                    ++stepped;
                    break;
                }
            }
            if (scene.HasQuit()) break;
            if (!sleeps) nextFrame = now + budget;
            input.SyncTextInput();

            // Drawn only when the picture changed: most frames of an idle
            // game look exactly like the one before.
            adUp = adPanel && adPanel->Sync();
            // A picture is taken of a whole frame, never of a partial redraw.
            if (shotFrame) mustDraw = true;
            bool draw = mustDraw || drawEveryFrame || shotFrame;
            uint64_t signature = drawnSignature;
            // The look taken for the fingerprint is the one drawn.
            std::optional<SceneLook> look;
            if (draw || stepped > 0 || acted) {
                int outW = 0, outH = 0;
                SDL_GetRendererOutputSize(sdl.renderer, &outW, &outH);
                look = LookAt(scene);
                signature = look->signature * 31u + static_cast<uint64_t>(outW) * 65599u +
                            static_cast<uint64_t>(outH);
                if (adUp) signature = signature * 1000003u ^ DrawSignature(adPanel->PanelScene());
                draw = draw || signature != drawnSignature;
            }
            if (draw) {
                const auto drawStart = Clock::now();
                const SceneLook* taken = look ? &*look : nullptr;
                if (adUp) {
                    renderer.Draw(scene, true, taken);
                    renderer.Draw(adPanel->PanelScene(), false);
                } else if (mustDraw || drawEveryFrame) {
                    renderer.Draw(scene, true, taken);
                } else {
                    renderer.DrawChanged(scene, taken);  // only the parts that changed
                }
                renderer.Show();
                // Read before presenting: after it the back buffer is undefined.
                if (shotFrame) {
                    if (!WriteScreenshot(sdl.renderer, options, shotPath, log)) exitCode = 1;
                    if (shotPath == options.screenshotPath) shotTaken = true;
                }
                renderer.Present(sdl.window);
                drawnSignature = signature;
                mustDraw = false;
                ++drawn;
                frameLog.Drawn(sinceStart(drawStart), frames, std::chrono::duration<double>(Clock::now() - drawStart).count());
                if (drawn == 1) {
                    painter.FirstFrameShown();
                    log.Info("First frame shown " +
                             std::to_string(std::lround(sinceStart(Clock::now()) * 1000.0)) +
                             " ms after the window opened");
                }
            } else if (morePictures) {
                morePictures = renderer.PaintOneCommonPicture();
            }

            // Until the next frame that may change something (or input), the
            // process sleeps.
            if (!sleeps) {
                if (options.fixedFrameSeconds <= 0.0f) {
                    auto after = Clock::now();
                    if (nextFrame > after) {
                        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextFrame - after).count();
                        if (wait > 0) SDL_Delay(static_cast<Uint32>(wait));
                    }
                }
                continue;
            }
            float until = std::min(scene.SecondsUntilChange(), SecondsUntilPortsDue(scene.GetPorts()));
            if (ads) until = std::min(until, static_cast<float>(ads->SecondsUntilDue(sinceStart(Clock::now()))));
            if (adUp || morePictures || (options.busy && options.busy())) until = 0.0f;
            const long quiet = Scene::QuietFrames(until, frameSeconds, MAX_QUIET_SECONDS * rate - 1);
            plannedFrames = quiet + 1;
            const auto wakeAt = nextFrame + quiet * budget;
            auto after = Clock::now();
            if (wakeAt > after) {
                // Rounded up: a wait that ends early would only find nothing due.
                auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - after).count();
                if (wait > 0 && SDL_WaitEventTimeout(&ev, static_cast<int>(wait))) input.Handle(ev);
            }
        }
        if (wantShot && !shotTaken && !input.quitRequested && !scene.HasQuit()) {
            // Zero frames asked for: a picture of the scene as booted.
            renderer.Draw(scene);
            renderer.Show();
            if (!WriteScreenshot(sdl.renderer, options, options.screenshotPath, log)) exitCode = 1;
        }
        double ran = sinceStart(Clock::now());
        if (ran > 0.0 && frames > 0) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "Window: %ld frames stepped, %ld drawn, %ld wake-ups in %.1f s (%.1f, %.1f and %.1f a second)",
                          frames, drawn, wakes, ran, frames / ran, drawn / ran, wakes / ran);
            log.Info(line);
        }
        input.ReleaseAll();
        if (!scene.HasQuit()) scene.Quit();
    }
    return exitCode;
}

}  // namespace qb
