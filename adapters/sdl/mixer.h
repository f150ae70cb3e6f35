#pragma once

// The game's own mix of its sounds, ahead of the device: every effect has a
// budget (how many copies ring at once, how soon it may start again, how
// loud it is), and the sum goes through a peak limiter, so that a burst of
// sounds in one frame (ten boxes opening, every phone's coin tick) is heard
// as one lively sound instead of a wall of clipped noise. Free of SDL: the
// audio adapter hands it the device's buffers.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ports.h"

namespace qb {

struct EffectRule {
    int maxVoices = 2;          // copies of this effect ringing at once
    float minGapSeconds = 0.05f;  // a new copy starts no sooner after the last one
    float gain = 1.0f;
};

// The budget of each of the game's effects (unknown ids get the default).
EffectRule EffectRuleFor(const std::string& id);

// Full scale is 1.0; the limiter keeps every sample at or below this.
constexpr float LIMITER_CEILING = 0.89f;  // about -1 dB: no sample reaches the 16-bit limit

// The audio adapter of a real device: the sounds are made on a worker, and
// a caller that must hear the first one (a capture) can wait for them.
class MixedAudio : public Audio {
public:
    // False when they were not ready within `seconds`.
    virtual bool WaitForSounds(double seconds) = 0;
};

class VoiceMixer {
public:
    // `frequency` frames a second, `channels` interleaved samples a frame.
    VoiceMixer(int frequency, int channels);

    // A mono clip at the mixer's frequency.
    // Kept as 16-bit samples (half the memory of floats; the music alone is
    // megabytes) and made floats as they are mixed.
    void AddClip(const std::string& id, std::vector<int16_t> mono);
    bool HasClip(const std::string& id) const;

    // Starts one copy of an effect; false when its budget (or a missing clip)
    // keeps it silent.
    bool PlayEffect(const std::string& id);
    void StopEffects();
    // Loops `id` on the music voice; the one already looping keeps its place.
    void PlayMusic(const std::string& id);
    // Muted music keeps running, silently, as a muted player does.
    void SetMusicMuted(bool muted);
    void SetMusicGain(float gain);
    // Paused: silence, and nothing moves on.
    void SetPaused(bool paused);

    int ActiveVoices(const std::string& id) const;
    int Channels() const { return channels_; }

    // Fills `frames` frames of 16-bit samples, interleaved.
    void Mix(int16_t* out, int frames);

private:
    struct Voice {
        const std::vector<int16_t>* clip;
        std::string id;
        size_t position = 0;
        float gain = 1.0f;
    };
    int frequency_;
    int channels_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<int16_t>> clips_;
    static float SampleValue(int16_t s) { return static_cast<float>(s) / 32768.0f; }
    std::vector<Voice> voices_;
    std::map<std::string, long long> lastStart_;  // in frames mixed
    long long now_ = 0;
    std::string musicId_;
    size_t musicPosition_ = 0;
    bool musicMuted_ = false;
    float musicGain_ = 0.6f;
    bool paused_ = false;
    float limiterGain_ = 1.0f;
    float release_;  // per frame, towards no reduction
    std::vector<float> sum_;
};

}  // namespace qb
