/*
 * Remembers the latest pause state under one mutex, so either side may call first.
 */
#include "engine/sound_pause.h"

#include <mutex>

namespace qb {

namespace {
std::mutex pauseMutex;
bool paused = false;
SoundPauser current = nullptr;
}  // namespace

void PauseSound(bool pause) {
    std::lock_guard<std::mutex> lock(pauseMutex);
    paused = pause;
    // Runs with the lock held, so a pauser must not call back in.
    if (current != nullptr) current(pause);
}

void SetSoundPauser(SoundPauser pauser) {
    std::lock_guard<std::mutex> lock(pauseMutex);
    current = pauser;
    if (current != nullptr && paused) current(true);
}

}  // namespace qb
