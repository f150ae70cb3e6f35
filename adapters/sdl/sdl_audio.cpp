#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "adapters/sdl/sdl_window.h"
#include "adapters/sdl/synth.h"
#include "engine/sound_pause.h"

namespace qb {

namespace {

constexpr int MUSIC_CHANNEL = 0;  // reserved: effects never take it
constexpr int MUSIC_VOLUME = MIX_MAX_VOLUME * 6 / 10;

// No device: every call is accepted and nothing is heard.
class SilentAudio : public Audio {
public:
    void PlayEffect(const std::string&) override {}
    void SetEffectsMuted(bool) override {}
    void PlayMusic(const std::string&) override {}
    void SetMusicMuted(bool) override {}
};

// The sounds are made on a worker thread (a fifth of a second of work that
// the window need not wait for); until one is ready, asking for it plays
// nothing, and the music asked for starts as soon as it is ready. A quit does
// not wait for the worker either: it shares only the state below with the
// adapter, and finds it closed when it is done.
class MixerAudio : public Audio {
public:
    explicit MixerAudio(Log& log) : log_(log), st_(std::make_shared<State>()) {}

    ~MixerAudio() override {
        {
            std::lock_guard<std::mutex> lock(st_->mutex);
            st_->closed = true;
            SetSoundPauser(nullptr);
            Mix_HaltChannel(-1);
            for (auto& [id, clip] : st_->clips) {
                if (clip.chunk) Mix_FreeChunk(clip.chunk);  // the samples are ours, freed with the state
            }
            st_->clips.clear();
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        if (worker_.joinable()) worker_.detach();
    }

    void PrepareClipsInBackground() {
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        if (Mix_QuerySpec(&frequency, &format, &channels) == 0) return;
        std::vector<std::string> ids = synth::ClipIds();
        worker_ = std::thread([st = st_, ids, frequency, format, channels] {
            // Made without the lock: the game thread plays what is ready meanwhile.
            std::map<std::string, Clip> made;
            for (const std::string& id : ids) {
                {
                    std::lock_guard<std::mutex> lock(st->mutex);
                    if (st->closed) return;
                }
                Clip clip;
                if (Convert(synth::MakeClip(id), frequency, format, channels, clip)) made.emplace(id, std::move(clip));
            }
            std::lock_guard<std::mutex> lock(st->mutex);
            if (st->closed) return;
            for (auto& [id, clip] : made) {
                // Chunks are only wrappers of our bytes; making them touches no mixer state.
                clip.chunk = Mix_QuickLoad_RAW(clip.bytes.data(), static_cast<Uint32>(clip.bytes.size()));
                if (clip.chunk) st->clips.emplace(id, std::move(clip));
            }
            st->ready = true;
            if (!st->music.empty()) st->StartMusic();
        });
    }

    void PlayEffect(const std::string& id) override {
        std::lock_guard<std::mutex> lock(st_->mutex);
        if (st_->effectsMuted) return;
        Mix_Chunk* chunk = Find(id);
        // All channels busy (many coin ticks at once): this one is simply not heard.
        if (chunk) Mix_PlayChannel(-1, chunk, 0);
    }

    void SetEffectsMuted(bool muted) override {
        std::lock_guard<std::mutex> lock(st_->mutex);
        st_->effectsMuted = muted;
        if (muted) {
            // Stop what is still ringing, but never the music's channel.
            for (int c = 0; c < Mix_AllocateChannels(-1); ++c) {
                if (c != MUSIC_CHANNEL) Mix_HaltChannel(c);
            }
        }
    }

    void PlayMusic(const std::string& id) override {
        std::lock_guard<std::mutex> lock(st_->mutex);
        if (id == st_->music && Mix_Playing(MUSIC_CHANNEL)) return;
        if (!st_->ready) {
            st_->music = id;  // started when the sounds are made
            return;
        }
        if (!Find(id)) return;
        st_->music = id;
        st_->StartMusic();
    }

    void SetMusicMuted(bool muted) override {
        std::lock_guard<std::mutex> lock(st_->mutex);
        st_->musicMuted = muted;
        // The tune keeps its place while muted, as a muted player does.
        Mix_Volume(MUSIC_CHANNEL, muted ? 0 : MUSIC_VOLUME);
    }

private:
    struct Clip {
        std::vector<Uint8> bytes;
        Mix_Chunk* chunk = nullptr;
    };

    struct State {
        std::mutex mutex;
        bool closed = false;
        bool ready = false;
        std::map<std::string, Clip> clips;
        std::string music;
        bool effectsMuted = false;
        bool musicMuted = false;

        // Under the lock.
        void StartMusic() {
            auto it = clips.find(music);
            if (it == clips.end() || !it->second.chunk) return;
            Mix_Volume(MUSIC_CHANNEL, musicMuted ? 0 : MUSIC_VOLUME);
            Mix_PlayChannel(MUSIC_CHANNEL, it->second.chunk, -1);
        }
    };

    // One clip in the device's own format.
    static bool Convert(const std::vector<int16_t>& samples, int frequency, Uint16 format, int channels, Clip& clip) {
        if (samples.empty()) return false;
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, synth::SAMPLE_RATE, format, static_cast<Uint8>(channels),
                              frequency) < 0) {
            return false;
        }
        cvt.len = static_cast<int>(samples.size() * sizeof(int16_t));
        clip.bytes.resize(static_cast<size_t>(cvt.len) * static_cast<size_t>(cvt.len_mult));
        std::memcpy(clip.bytes.data(), samples.data(), static_cast<size_t>(cvt.len));
        cvt.buf = clip.bytes.data();
        if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return false;
        clip.bytes.resize(static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len));
        return true;
    }

    // Under the lock.
    Mix_Chunk* Find(const std::string& id) {
        auto it = st_->clips.find(id);
        if (it != st_->clips.end()) return it->second.chunk;
        // Not made yet is not unknown.
        const auto& known = synth::ClipIds();
        bool named = std::find(known.begin(), known.end(), id) != known.end();
        if (!named && unknown_.insert(id).second) log_.Info("No sound named \"" + id + "\"");
        return nullptr;
    }

    Log& log_;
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
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log.Info(std::string("No sound: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudio>();
    }
    Mix_AllocateChannels(16);
    Mix_ReserveChannels(1);
    auto audio = std::make_unique<MixerAudio>(log);
    SetSoundPauser([](bool pause) { pause ? Mix_Pause(-1) : Mix_Resume(-1); });
    audio->PrepareClipsInBackground();
    return audio;
}

}  // namespace qb
