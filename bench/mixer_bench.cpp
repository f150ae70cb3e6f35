// The game's mixer filling one device buffer (1024 frames, stereo) with the
// music and three effects ringing, beside SDL's own mixing of the same four
// clips into the same buffer (what SDL2_mixer's channels did, clamped at
// every add and without the limiter).

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "adapters/sdl/mixer.h"
#include "adapters/sdl/synth.h"

namespace {

constexpr int FRAMES = 1024;
const char* VOICES[] = {"box", "merge", "buy"};

void BM_VoiceMixerBuffer(benchmark::State& state) {
    qb::VoiceMixer mixer(qb::synth::SAMPLE_RATE, 2);
    for (const std::string& id : qb::synth::ClipIds()) mixer.AddClip(id, qb::synth::MakeClip(id));
    mixer.PlayMusic("music");
    std::vector<int16_t> out(FRAMES * 2);
    int buffers = 0;
    for (auto _ : state) {
        // The effects start again every few buffers, so three always ring.
        if (buffers++ % 8 == 0) {
            mixer.StopEffects();
            for (const char* id : VOICES) mixer.PlayEffect(id);
        }
        mixer.Mix(out.data(), FRAMES);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_SdlMixAudioBuffer(benchmark::State& state) {
    // The clips as SDL2_mixer held them: stereo 16-bit at the device's rate.
    auto stereo = [](const std::vector<int16_t>& mono) {
        std::vector<int16_t> s(mono.size() * 2);
        for (size_t i = 0; i < mono.size(); ++i) s[2 * i] = s[2 * i + 1] = mono[i];
        return s;
    };
    std::vector<std::vector<int16_t>> clips = {stereo(qb::synth::MakeClip("music"))};
    for (const char* id : VOICES) clips.push_back(stereo(qb::synth::MakeClip(id)));
    std::vector<size_t> at(clips.size(), 0);
    std::vector<int16_t> out(FRAMES * 2);
    const Uint32 bytes = FRAMES * 2 * sizeof(int16_t);
    int buffers = 0;
    for (auto _ : state) {
        if (buffers++ % 8 == 0) std::fill(at.begin() + 1, at.end(), 0);
        std::fill(out.begin(), out.end(), int16_t{0});
        for (size_t c = 0; c < clips.size(); ++c) {
            if (at[c] + FRAMES * 2 > clips[c].size()) at[c] = 0;
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(clips[c].data() + at[c]),
                               AUDIO_S16SYS, bytes, c == 0 ? SDL_MIX_MAXVOLUME * 6 / 10 : SDL_MIX_MAXVOLUME);
            at[c] += FRAMES * 2;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_VoiceMixerBuffer);
BENCHMARK(BM_SdlMixAudioBuffer);
