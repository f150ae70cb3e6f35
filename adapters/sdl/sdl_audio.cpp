#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "adapters/sdl/sdl_window.h"
#include "adapters/sdl/mixer.h"
#include "adapters/sdl/sound_cache.h"
#include "adapters/sdl/synth.h"
#include "adapters/desktop/disk_cache.h"
#include "engine/sound_pause.h"

namespace qb {

namespace {

constexpr float MUSIC_GAIN = 0.6f;
// Frames a device buffer: the device's thread wakes once a buffer (21 times a
// second at 44.1 kHz) and most of what it costs an idle game is waking, not
// mixing. 46 ms from a tap to its sound is still heard as at once.
constexpr int DEVICE_BUFFER_FRAMES = 2048;

// No device: every call is accepted and nothing is heard.
class SilentAudio : public Audio {
public:
    void PlayEffect(const std::string&) override {}
    void SetEffectsMuted(bool) override {}
    void PlayMusic(const std::string&) override {}
    void SetMusicMuted(bool) override {}
};

// Where the device's thread finds the mixer; none yet: silence.
struct DeviceTarget {
    VoiceMixer* mixer = nullptr;
};

// SDL opens the device and hands every buffer to the game's own mixer (see
// mixer.h), which adds the voices and limits the sum: a library's channels
// would each be clamped as they are added, so a limiter after them could
// only see what had clipped already (and a mixing library would bring its
// codecs and synthesizers, megabytes the game never uses).
//
// The sounds are made on a worker thread (a fifth of a second of work that
// the window need not wait for); until one is ready, asking for it plays
// nothing, and the music asked for starts as soon as it is ready. A quit does
// not wait for the worker either: it shares only the state below with the
// adapter, and finds it closed when it is done.
class MixerAudio : public MixedAudio {
public:
    // `device` was opened paused, filling through `target`.
    MixerAudio(Log& log, SDL_AudioDeviceID device, std::unique_ptr<DeviceTarget> target, int frequency, int channels)
        : log_(log), device_(device), target_(std::move(target)), st_(std::make_shared<State>(frequency, channels)) {
        st_->mixer.SetMusicGain(MUSIC_GAIN);
        {
            std::lock_guard<std::mutex> lock(PauseTarget().mutex);
            PauseTarget().mixer = &st_->mixer;
        }
        SDL_LockAudioDevice(device_);
        target_->mixer = &st_->mixer;
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
    }

    ~MixerAudio() override {
        {
            std::lock_guard<std::mutex> lock(st_->mutex);
            st_->closed = true;
            SetSoundPauser(nullptr);
            {
                std::lock_guard<std::mutex> pause(PauseTarget().mutex);
                PauseTarget().mixer = nullptr;
            }
            SDL_CloseAudioDevice(device_);  // waits for the buffer being filled: none is after it
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        if (worker_.joinable()) worker_.detach();
    }

    static void Pause(bool pause) {
        std::lock_guard<std::mutex> lock(PauseTarget().mutex);
        if (PauseTarget().mixer) PauseTarget().mixer->SetPaused(pause);
    }

    void PrepareClipsInBackground(int frequency) {
        std::vector<std::string> ids = synth::ClipIds();
        worker_ = std::thread([st = st_, ids, frequency] {
            const std::string build = SynthBuild();
            // Made without the lock: the game thread plays what is ready meanwhile.
            std::map<std::string, std::vector<int16_t>> made;
            for (const std::string& id : ids) {
                {
                    std::lock_guard<std::mutex> lock(st->mutex);
                    if (st->closed) return;
                }
                // A second start reads what the first one made.
                std::vector<int16_t> clip = CachedClip(id, frequency, build, [&id, frequency] {
                    std::vector<int16_t> resampled;
                    Resample(synth::MakeClip(id), frequency, resampled);
                    return resampled;
                });
                if (!clip.empty()) made.emplace(id, std::move(clip));
            }
            std::lock_guard<std::mutex> lock(st->mutex);
            if (st->closed) return;
            for (auto& [id, clip] : made) st->mixer.AddClip(id, std::move(clip));
            made.clear();
            st->ready = true;
            if (!st->music.empty()) st->mixer.PlayMusic(st->music);
            st->readyChanged.notify_all();
        });
    }

    bool WaitForSounds(double seconds) override {
        std::unique_lock<std::mutex> lock(st_->mutex);
        return st_->readyChanged.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return st_->ready; });
    }

    void PlayEffect(const std::string& id) override {
        std::lock_guard<std::mutex> lock(st_->mutex);
        if (st_->effectsMuted) return;
        // Over its budget (the tenth box of one frame): this one is simply not heard.
        if (!st_->mixer.PlayEffect(id)) Known(id);
    }

    void SetEffectsMuted(bool muted) override {
        std::lock_guard<std::mutex> lock(st_->mutex);
        st_->effectsMuted = muted;
        if (muted) st_->mixer.StopEffects();  // what still rings; the music plays on
    }

    void PlayMusic(const std::string& id) override {
        std::lock_guard<std::mutex> lock(st_->mutex);
        if (!st_->ready) {
            st_->music = id;  // started when the sounds are made
            return;
        }
        if (!st_->mixer.HasClip(id)) {
            Known(id);
            return;
        }
        st_->music = id;
        st_->mixer.PlayMusic(id);
    }

    void SetMusicMuted(bool muted) override {
        std::lock_guard<std::mutex> lock(st_->mutex);
        st_->mixer.SetMusicMuted(muted);
    }

private:
    struct State {
        State(int frequency, int channels) : mixer(frequency, channels) {}
        std::mutex mutex;
        std::condition_variable readyChanged;
        bool closed = false;
        bool ready = false;
        VoiceMixer mixer;
        std::string music;
        bool effectsMuted = false;
    };

    // The window's pause reaches the one open device through a plain function.
    struct PauseSlot {
        std::mutex mutex;
        VoiceMixer* mixer = nullptr;
    };
    static PauseSlot& PauseTarget() {
        static PauseSlot slot;
        return slot;
    }

    // What the cached clips depend on: this build of the synthesizer and
    // the SDL that converts them to the device's rate.
    static std::string SynthBuild() {
        SDL_version linked{};
        SDL_GetVersion(&linked);
        const auto maker = static_cast<std::vector<int16_t> (*)(const std::string&)>(&synth::MakeClip);
        return BuildOf(reinterpret_cast<const void*>(maker)) + "|SDL " + std::to_string(linked.major) + "." +
               std::to_string(linked.minor) + "." + std::to_string(linked.patch);
    }

public:
    // On the device's thread.
    static void Fill(void* target, Uint8* stream, int len) {
        VoiceMixer* mixer = static_cast<DeviceTarget*>(target)->mixer;
        if (mixer == nullptr) {
            std::memset(stream, 0, static_cast<size_t>(len));
            return;
        }
        int frames = len / static_cast<int>(sizeof(int16_t)) / mixer->Channels();
        mixer->Mix(reinterpret_cast<int16_t*>(stream), frames);
    }

private:

    // One clip at the device's rate (still mono 16-bit: the mixer spreads it).
    static bool Resample(const std::vector<int16_t>& samples, int frequency, std::vector<int16_t>& out) {
        if (samples.empty()) return false;
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, synth::SAMPLE_RATE, AUDIO_S16SYS, 1, frequency) < 0) {
            return false;
        }
        cvt.len = static_cast<int>(samples.size() * sizeof(int16_t));
        std::vector<Uint8> bytes(static_cast<size_t>(cvt.len) * static_cast<size_t>(cvt.len_mult));
        std::memcpy(bytes.data(), samples.data(), static_cast<size_t>(cvt.len));
        cvt.buf = bytes.data();
        if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return false;
        size_t length = static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len);
        out.resize(length / sizeof(int16_t));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(int16_t));
        return true;
    }

    // Under the lock: an id the game does not have is reported once; one
    // not made yet, or over its budget, is not unknown.
    void Known(const std::string& id) {
        const auto& known = synth::ClipIds();
        bool named = std::find(known.begin(), known.end(), id) != known.end();
        if (!named && unknown_.insert(id).second) log_.Info("No sound named \"" + id + "\"");
    }

    Log& log_;
    SDL_AudioDeviceID device_;
    std::unique_ptr<DeviceTarget> target_;
    std::shared_ptr<State> st_;
    std::thread worker_;
    std::set<std::string> unknown_;
};

}  // namespace

std::unique_ptr<Audio> MakeSdlAudio(Log& log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.Info(std::string("No sound: ") + SDL_GetError());
        return std::make_unique<SilentAudio>();
    }
    // The mixer writes 16-bit samples: SDL converts to whatever the device
    // takes, and the mixer follows the device's rate and channels.
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = DEVICE_BUFFER_FRAMES;
    want.callback = &MixerAudio::Fill;
    auto target = std::make_unique<DeviceTarget>();
    want.userdata = target.get();
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device == 0 || have.format != AUDIO_S16SYS || have.channels < 1 || have.freq < 1) {
        log.Info(std::string("No sound: ") + (device == 0 ? SDL_GetError() : "the device takes no 16-bit samples"));
        if (device != 0) SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudio>();
    }
    const int frequency = have.freq;
    auto audio = std::make_unique<MixerAudio>(log, device, std::move(target), frequency, have.channels);
    SetSoundPauser(&MixerAudio::Pause);
    audio->PrepareClipsInBackground(frequency);
    return audio;
}

}  // namespace qb
