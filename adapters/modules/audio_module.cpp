// quobbel-audio.so: the sound device and the game's mixer, loaded once the window shows.

#include "engine/module_entries.h"
#include "adapters/sdl/sdl_window.h"

QUOBBEL_MODULE_VERSION;

extern "C" __attribute__((visibility("default"))) const qb::AudioModule* quobbel_audio_module() {
    static const qb::AudioModule table{.makeAudio = &qb::MakeSdlAudio};
    return &table;
}
