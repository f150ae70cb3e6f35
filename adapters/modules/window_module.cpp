// quobbel-window.so: the game window, its renderer and pictures.

#include "engine/module_entries.h"
#include "adapters/sdl/sdl_window.h"

QUOBBEL_MODULE_VERSION;

extern "C" __attribute__((visibility("default"))) const qb::WindowModule* quobbel_window_module() {
    static const qb::WindowModule table{.runWindow = &qb::RunWindow};
    return &table;
}
