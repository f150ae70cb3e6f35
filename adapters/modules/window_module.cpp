// quobbel-window.so: the game window, its renderer and pictures.

#include "adapters/sdl/sdl_window.h"
#include "art/paint/pictures.h"
#include "engine/module_entries.h"

QUOBBEL_MODULE_VERSION;

namespace {

// The window as the game opens it: with the game's own pictures.
int RunGameWindow(qb::Scene& scene, const qb::WindowOptions& options, qb::Log& log, qb::DesktopAdService* ads) {
    qb::WindowOptions withPictures = options;
    if (!withPictures.pictures) withPictures.pictures = qb::paint::GamePictures();
    return qb::RunWindow(scene, withPictures, log, ads);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const qb::WindowModule* quobbel_window_module() {
    static const qb::WindowModule table{.runWindow = &RunGameWindow};
    return &table;
}
