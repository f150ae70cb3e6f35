#pragma once

namespace qb {

// True when a window can be opened: DISPLAY or WAYLAND_DISPLAY is set, or
// SDL_VIDEODRIVER names a driver explicitly. Asked before the window module
// is loaded, so it needs no SDL.
bool DisplayAvailable();

}  // namespace qb
