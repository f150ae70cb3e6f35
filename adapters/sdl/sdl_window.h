#pragma once

// The game window: 540 x 960 portrait, resizable, titled "Quobbel", drawing the
// scene's 1080 x 1920 reference layout letterboxed. Mouse and touch become
// pointer events, the wheel scrolls, the game's keys go to Scene::KeyDown
// (Escape is the back key), F11 toggles full screen; minimising or hiding is
// a pause, restoring a resume, closing a quit.

#include <functional>
#include <memory>
#include <string>

#include "adapters/desktop/display_available.h"
#include "engine/picture_source.h"
#include "engine/scene.h"
#include "engine/ports.h"

namespace qb {

struct WindowOptions {
    long frames = -1;             // stop after this many frames stepped (-1: until closed)
    std::string screenshotPath;   // when set: write a PNG of the last frame, then quit
                                  // (after 30 frames when `frames` is -1)
    // Called before each pass of the loop reads its events (also while paused),
    // with the number of frames stepped so far. Tests queue events from here.
    std::function<void(long framesDrawn)> beforeEvents;
    // Tests: every frame steps exactly this much game time and the loop does
    // not wait between frames, so that a run shows the same frames each time
    // (0: the real time between frames).
    float fixedFrameSeconds = 0.0f;
    // Tests: asked after each frame is stepped; a path makes that frame drawn
    // whole and written there as a PNG.
    std::function<std::string(long framesStepped)> screenshotFor;
    // Something outside the scene that is polled from beforeEvents and not
    // done yet (sound loading): while true the loop wakes every frame.
    std::function<bool()> busy;
    // A file for one line per drawn frame (else QUOBBEL_FRAME_LOG, if set).
    std::string frameLogPath;
    // Where the pictures the scene names come from (the game's painter);
    // without one they are drawn blank.
    PictureSource pictures;
    // How a screenshot becomes a PNG file: pixels as 0x--RRGGBB words, rows
    // `stride` bytes apart; false with `why`. Without it no screenshot is
    // written (a warning, and the run's exit code 1).
    std::function<bool(const std::string& path, const unsigned char* xrgb, int width, int height, int stride,
                       std::string& why)>
        writePng;
};

// Audio through SDL's device and the game's own mixer; silent (but never
// failing) when no device opens.
std::unique_ptr<Audio> MakeSdlAudio(Log& log);


class DesktopAdService;

// Connects to the display and opens its input method now, for a RunWindow
// that follows in this process. Called before the process starts a second
// thread: opening the input method reads the locale's compose table a
// character at a time, and once a process has more than one thread every
// such read takes the stream's lock (several times the cost). RunWindow then
// uses this connection, or reports why it failed where it would have failed
// itself. Without this call RunWindow connects on its own.
void OpenVideoEarly();

// Opens the window, boots the scene, runs it until closed (or `frames`), runs
// the quit step, and returns the process exit code. The scene must be built
// and not booted. The scene steps every frame at its frame rate (several at
// once after a sleep); the window is drawn again only when what it shows
// changed, and sleeps while the scene reports nothing due. `ads` (optional) is polled
// every frame and its countdown panel drawn over the game while it shows.
int RunWindow(Scene& scene, const WindowOptions& options, Log& log, DesktopAdService* ads = nullptr);

}  // namespace qb
