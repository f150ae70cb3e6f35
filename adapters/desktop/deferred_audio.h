#pragma once

// The window's sound, started after the first frame: the audio module
// (SDL's sound device and the game's mixer) is loaded on a worker thread once the
// window shows, and the device is opened on the game thread when it is
// there. Until then nothing is heard, as before the sounds are made; the
// music asked for and both mute switches are kept and passed on at the start.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/ports.h"

namespace qb {

class DeferredAudio : public Audio {
public:
    // What starts the sound on the game thread: null with `why` when there is none.
    using Maker = std::function<std::unique_ptr<Audio>(Log& log, std::string& why)>;
    // Finds the module on the worker thread; null with `why` when it cannot.
    using Loader = std::function<Maker(std::string& why)>;

    // `load` (default: the audio module) runs on the worker.
    explicit DeferredAudio(Log& log, Loader load = {});
    ~DeferredAudio() override;
    DeferredAudio(const DeferredAudio&) = delete;
    DeferredAudio& operator=(const DeferredAudio&) = delete;

    void PlayEffect(const std::string& clip) override;
    void SetEffectsMuted(bool muted) override;
    void PlayMusic(const std::string& clip) override;
    void SetMusicMuted(bool muted) override;

    // Starts the worker (once; later calls do nothing).
    void BeginLoading();
    // On the game thread, each frame: opens the sound once the worker is
    // done. True once started (or given up: then silent for the run).
    bool StartIfLoaded();
    // Opens the sound made by `real` now, passing on what was asked so far.
    void Start(std::unique_ptr<Audio> real);
    bool Started() const { return real_ != nullptr; }

private:
    Log& log_;
    Loader load_;
    std::thread worker_;
    std::atomic<bool> loaded_{false};
    bool settled_ = false;
    Maker maker_;          // written by the worker before `loaded_`
    std::string failure_;  // likewise
    std::unique_ptr<Audio> real_;
    std::string music_;
    bool effectsMuted_ = false, effectsMutedSet_ = false;
    bool musicMuted_ = false, musicMutedSet_ = false;
};

}  // namespace qb
