/*
 * Judges by environment variables alone, where an empty value counts as unset; no display is
 * contacted.
 */
#include "adapters/desktop/display_available.h"

#include <cstdlib>

namespace qb {

bool DisplayAvailable() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

}  // namespace qb
