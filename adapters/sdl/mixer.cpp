#include "adapters/sdl/mixer.h"

#include <algorithm>
#include <cmath>

namespace qb {

namespace {

// The limiter lets go over this long after a loud moment (to about 63%).
constexpr float RELEASE_SECONDS = 0.08f;
// The effects sit a little under the music's full level, so that an effect
// or two over the tune do not yet need the limiter.
constexpr float EFFECTS_GAIN = 0.8f;

// std::lround (halves away from zero) without the library call: in double
// the float plus or minus a half is exact, so truncating it rounds the same.
int16_t RoundToSample(float x) {
    const double d = x;
    return static_cast<int16_t>(static_cast<long>(d >= 0.0 ? d + 0.5 : d - 0.5));
}

}  // namespace

EffectRule EffectRuleFor(const std::string& id) {
    // The coin plays on every earning tick of every phone: one soft copy at a
    // time, at most four times a second, so a full board is a light sparkle
    // and not a constant patter.
    if (id == "coin") return EffectRule{1, 0.25f, 0.45f};
    // Boxes open together (a first start, a golden drop): a few copies, a
    // little apart, read as a flurry.
    if (id == "box") return EffectRule{3, 0.07f, 0.8f};
    if (id == "merge") return EffectRule{2, 0.08f, 0.9f};
    if (id == "buy") return EffectRule{2, 0.06f, 0.9f};
    if (id == "click") return EffectRule{2, 0.04f, 0.8f};
    return EffectRule{};
}

VoiceMixer::VoiceMixer(int frequency, int channels)
    : frequency_(std::max(1, frequency)),
      channels_(std::max(1, channels)),
      release_(1.0f - std::exp(-1.0f / (RELEASE_SECONDS * static_cast<float>(std::max(1, frequency))))) {}

void VoiceMixer::AddClip(const std::string& id, std::vector<int16_t> clip) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A clip replaced while it rings would leave its voices pointing at freed samples.
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == id; }),
                  voices_.end());
    clips_[id] = std::move(clip);
}

bool VoiceMixer::HasClip(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clips_.count(id) != 0;
}

bool VoiceMixer::PlayEffect(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto clip = clips_.find(id);
    if (clip == clips_.end() || clip->second.empty()) return false;
    EffectRule rule = EffectRuleFor(id);
    int ringing = 0;
    for (const Voice& v : voices_) ringing += v.id == id;
    if (ringing >= rule.maxVoices) return false;
    auto last = lastStart_.find(id);
    long long gap = static_cast<long long>(rule.minGapSeconds * static_cast<float>(frequency_));
    if (last != lastStart_.end() && now_ - last->second < gap) return false;
    lastStart_[id] = now_;
    voices_.push_back(Voice{&clip->second, id, 0, rule.gain * EFFECTS_GAIN});
    return true;
}

void VoiceMixer::StopEffects() {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.clear();
}

void VoiceMixer::PlayMusic(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (id == musicId_) return;
    musicId_ = id;
    musicPosition_ = 0;
}

void VoiceMixer::SetMusicMuted(bool muted) {
    std::lock_guard<std::mutex> lock(mutex_);
    musicMuted_ = muted;
}

void VoiceMixer::SetMusicGain(float gain) {
    std::lock_guard<std::mutex> lock(mutex_);
    musicGain_ = std::max(0.0f, gain);
}

void VoiceMixer::SetPaused(bool paused) {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = paused;
}

int VoiceMixer::ActiveVoices(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Voice& v : voices_) n += v.id == id;
    return n;
}

void VoiceMixer::Mix(int16_t* out, int frames) {
    if (frames <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t n = static_cast<size_t>(frames);
    if (paused_) {
        std::fill(out, out + n * static_cast<size_t>(channels_), int16_t{0});
        return;
    }
    sum_.assign(n, 0.0f);
    // The sounds are mono: one sum serves every channel.
    auto music = clips_.find(musicId_);
    if (music != clips_.end() && !music->second.empty()) {
        const std::vector<int16_t>& clip = music->second;
        float gain = musicMuted_ ? 0.0f : musicGain_;
        for (size_t i = 0; i < n; ++i) {
            sum_[i] += gain * SampleValue(clip[musicPosition_]);
            if (++musicPosition_ >= clip.size()) musicPosition_ = 0;
        }
    }
    for (Voice& v : voices_) {
        size_t count = std::min(n, v.clip->size() - v.position);
        const int16_t* src = v.clip->data() + v.position;
        for (size_t i = 0; i < count; ++i) sum_[i] += v.gain * SampleValue(src[i]);
        v.position += count;
    }
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) { return v.position >= v.clip->size(); }),
                  voices_.end());
    const size_t stride = static_cast<size_t>(channels_);
    size_t i = 0;
    // Once the limiter has let go as far as a float moves (1, or just under
    // it after a loud moment), a sum under the ceiling leaves its gain where
    // it is: those samples need only the gain and the rounding, until one
    // passes the ceiling (most buffers: the music alone never comes near).
    const float gain = limiterGain_;
    if (gain + (1.0f - gain) * release_ == gain) {
        for (; i < n && std::fabs(sum_[i]) <= LIMITER_CEILING; ++i) {
            const int16_t sample = RoundToSample(sum_[i] * gain * 32767.0f);
            for (size_t c = 0; c < stride; ++c) out[i * stride + c] = sample;
        }
    }
    // Instant attack, so not one sample passes the ceiling; a smooth release,
    // so the level comes back without a pump.
    for (; i < n; ++i) {
        float peak = std::fabs(sum_[i]);
        float needed = peak > LIMITER_CEILING ? LIMITER_CEILING / peak : 1.0f;
        if (needed < limiterGain_) {
            limiterGain_ = needed;
        } else {
            limiterGain_ += (1.0f - limiterGain_) * release_;
            limiterGain_ = std::min(limiterGain_, needed);
        }
        float s = std::clamp(sum_[i] * limiterGain_, -LIMITER_CEILING, LIMITER_CEILING);
        const int16_t sample = RoundToSample(s * 32767.0f);
        for (size_t c = 0; c < stride; ++c) out[i * stride + c] = sample;
    }
    now_ += frames;
}

}  // namespace qb
