/*
 * Plays generated sound clips through SDL_mixer, or accepts the calls in silence when no audio
 * device opens. MakeSdlAudio makes that choice, so callers get a working object either way. The
 * mixer version converts its clips once, after the device is open, and then finds them by id;
 * music has a channel of its own, and effects share the rest.
 */
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>
#include <map>
#include <set>

#include "platform/sdl/sdl_window.h"
#include "platform/sdl/synth.h"

namespace qb {

namespace {

constexpr int MUSIC_CHANNEL = 0;  // reserved: effects never take it
// Integer arithmetic: 128 * 6 / 10 gives 76.
constexpr int MUSIC_VOLUME = MIX_MAX_VOLUME * 6 / 10;

// No device: every call is accepted and nothing is heard.
class SilentAudio : public Audio {
public:
    void PlayEffect(const std::string&) override {}
    void SetEffectsMuted(bool) override {}
    void PlayMusic(const std::string&) override {}
    void SetMusicMuted(bool) override {}
};

class MixerAudio : public Audio {
public:
    explicit MixerAudio(Log& log) : log_(log) {}

    // The order matters: channels are halted before the chunks they play are freed, and chunks are
    // freed before the mixer closes.
    ~MixerAudio() override {
        Mix_HaltChannel(-1);
        for (auto& [id, clip] : clips_) {
            if (clip.chunk) Mix_FreeChunk(clip.chunk);  // the samples are ours, freed below
        }
        clips_.clear();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Converts every clip to the device's own format once.
    void PrepareClips() {
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        if (Mix_QuerySpec(&frequency, &format, &channels) == 0) return;
        for (const std::string& id : synth::ClipIds()) {
            std::vector<int16_t> samples = synth::MakeClip(id);
            if (samples.empty()) continue;
            SDL_AudioCVT cvt;
            if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, synth::SAMPLE_RATE, format,
                                  static_cast<Uint8>(channels), frequency) < 0) {
                continue;
            }
            Clip clip;
            cvt.len = static_cast<int>(samples.size() * sizeof(int16_t));
            // SDL converts in place, and the result may be larger than the input. A clip of 1000
            // samples has len 2000, so the buffer gets 2000 * len_mult bytes.
            clip.bytes.resize(static_cast<size_t>(cvt.len) * static_cast<size_t>(cvt.len_mult));
            std::memcpy(clip.bytes.data(), samples.data(), static_cast<size_t>(cvt.len));
            cvt.buf = clip.bytes.data();
            if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) continue;
            clip.bytes.resize(static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len));
            // The chunk points into clip.bytes without copying it. Shrinking the vector and moving
            // it into the map both keep its storage, so the pointer stays valid; growing the
            // vector later would break it.
            clip.chunk = Mix_QuickLoad_RAW(clip.bytes.data(), static_cast<Uint32>(clip.bytes.size()));
            if (clip.chunk) clips_.emplace(id, std::move(clip));
        }
    }

    void PlayEffect(const std::string& id) override {
        if (effectsMuted_) return;
        Mix_Chunk* chunk = Find(id);
        // All channels busy (many coin ticks at once): this one is simply not heard.
        if (chunk) Mix_PlayChannel(-1, chunk, 0);
    }

    void SetEffectsMuted(bool muted) override {
        effectsMuted_ = muted;
        // Mix_AllocateChannels(-1) changes nothing and returns the current number of channels.
        if (muted) {
            // Stop what is still ringing, but never the music's channel.
            for (int c = 0; c < Mix_AllocateChannels(-1); ++c) {
                if (c != MUSIC_CHANNEL) Mix_HaltChannel(c);
            }
        }
    }

    void PlayMusic(const std::string& id) override {
        // Asking again for the tune that is playing lets it run on instead of starting it over.
        if (id == music_ && Mix_Playing(MUSIC_CHANNEL)) return;
        Mix_Chunk* chunk = Find(id);
        if (!chunk) return;
        music_ = id;
        // Set before playing, so that a muted tune starts unheard and SetMusicMuted(false) can
        // bring it in later.
        Mix_Volume(MUSIC_CHANNEL, musicMuted_ ? 0 : MUSIC_VOLUME);
        Mix_PlayChannel(MUSIC_CHANNEL, chunk, -1);
    }

    void SetMusicMuted(bool muted) override {
        musicMuted_ = muted;
        // The tune keeps its place while muted, as a muted player does.
        Mix_Volume(MUSIC_CHANNEL, muted ? 0 : MUSIC_VOLUME);
    }

private:
    // `bytes` owns the samples that `chunk` plays, so the two must live and go together.
    struct Clip {
        std::vector<Uint8> bytes;
        Mix_Chunk* chunk = nullptr;
    };

    Mix_Chunk* Find(const std::string& id) {
        auto it = clips_.find(id);
        if (it != clips_.end()) return it->second.chunk;
        // insert reports true only for a new name, so a missing sound is logged once, not at each
        // play.
        if (unknown_.insert(id).second) log_.Info("No sound named \"" + id + "\"");
        return nullptr;
    }

    Log& log_;
    std::map<std::string, Clip> clips_;
    std::set<std::string> unknown_;
    std::string music_;
    bool effectsMuted_ = false;
    bool musicMuted_ = false;
};

}  // namespace

std::unique_ptr<Audio> MakeSdlAudio(Log& log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.Info(std::string("No sound: ") + SDL_GetError());
        return std::make_unique<SilentAudio>();
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log.Info(std::string("No sound: ") + Mix_GetError());
        // SilentAudio has no clean-up of its own, so the subsystem opened above is closed here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudio>();
    }
    Mix_AllocateChannels(16);
    // Reserves channel 0, which Mix_PlayChannel(-1, ...) then passes over; 15 of the 16 channels
    // remain for effects.
    Mix_ReserveChannels(1);
    auto audio = std::make_unique<MixerAudio>(log);
    audio->PrepareClips();
    return audio;
}

}  // namespace qb
