// quobbel-window.so: the game window, its renderer and pictures.

#include "adapters/sdl/picture_cache.h"
#include "adapters/sdl/sdl_window.h"
#include "art/paint/pictures.h"
#include "engine/module_entries.h"

QUOBBEL_MODULE_VERSION;

namespace {

// The window as the game opens it: with the game's own pictures, kept on
// disk per build of this module, so a second start paints none of them.
int RunGameWindow(qb::Scene& scene, const qb::WindowOptions& options, qb::Log& log, qb::DesktopAdService* ads) {
    qb::WindowOptions withPictures = options;
    if (!withPictures.pictures) {
        const auto painter = static_cast<qb::PaintedPicture (*)(const std::string&, int)>(&qb::paint::PaintPicture);
        withPictures.pictures =
            qb::CachedPictures(qb::paint::GamePictures(), qb::BuildOf(reinterpret_cast<const void*>(painter)));
    }
    return qb::RunWindow(scene, withPictures, log, ads);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const qb::WindowModule* quobbel_window_module() {
    static const qb::WindowModule table{.runWindow = &RunGameWindow};
    return &table;
}
