#pragma once

// The window as the game opens it, for the tests that run it directly: the
// game's own pictures and PNG writer unless the options name others.

#include "adapters/sdl/sdl_window.h"
#include "art/paint/pictures.h"
#include "art/paint/png_file.h"

namespace qb {

inline int RunGameWindow(Scene& scene, WindowOptions options, Log& log, DesktopAdService* ads = nullptr) {
    if (!options.pictures) options.pictures = paint::GamePictures();
    if (!options.writePng) options.writePng = paint::WritePng;
    return RunWindow(scene, options, log, ads);
}

}  // namespace qb
