#include <cstdlib>

#include "adapters/sdl/sdl_window.h"

namespace qb {

// Asked before the window module is loaded: no SDL needed to tell.
bool DisplayAvailable() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

}  // namespace qb
