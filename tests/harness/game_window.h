#pragma once

// The window as the game opens it, for the tests that run it directly: the
// game's own pictures unless the options name others.

#include "adapters/sdl/sdl_window.h"
#include "art/paint/pictures.h"

namespace qb {

inline int RunGameWindow(Scene& scene, WindowOptions options, Log& log, DesktopAdService* ads = nullptr) {
    if (!options.pictures) options.pictures = paint::GamePictures();
    return RunWindow(scene, options, log, ads);
}

}  // namespace qb
