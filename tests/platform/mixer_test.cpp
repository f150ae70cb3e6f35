// The game's mixer: each effect's budget, the limiter over the sum, and the
// real device adapter captured through SDL's disk driver (what would have
// been heard, sample for sample).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "adapters/headless/headless_ports.h"
#include "adapters/sdl/mixer.h"
#include "adapters/sdl/sdl_window.h"
#include "adapters/sdl/synth.h"
#include "harness/process.h"

namespace qb {
namespace {

constexpr int RATE = synth::SAMPLE_RATE;

std::vector<int16_t> Mix(VoiceMixer& m, int frames, int channels = 2) {
    std::vector<int16_t> out(static_cast<size_t>(frames * channels));
    m.Mix(out.data(), frames);
    return out;
}

int Peak(const std::vector<int16_t>& s) {
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

size_t Clipped(const std::vector<int16_t>& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](int16_t v) { return v >= 32767 || v <= -32767; }));
}

// A full-scale tone: the loudest a clip can be.
std::vector<int16_t> LoudTone(double seconds, double freq) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * RATE));
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<int16_t>(32767.0 * std::sin(2 * 3.14159265358979 * freq * static_cast<double>(i) / RATE));
    }
    return out;
}

void AddTheGamesSounds(VoiceMixer& m) {
    for (const std::string& id : synth::ClipIds()) m.AddClip(id, synth::MakeClip(id));
}

TEST(VoiceMixer, EachEffectKeepsToItsBudgetWithinOneFrame) {
    struct Case {
        const char* id;
        int asked;
        int heard;
    };
    // Every copy asked for in the same frame: the budget lets a few through.
    for (Case c : {Case{"box", 10, 1}, Case{"coin", 12, 1}, Case{"merge", 4, 1}, Case{"click", 3, 1}}) {
        VoiceMixer m(RATE, 2);
        AddTheGamesSounds(m);
        int started = 0;
        for (int i = 0; i < c.asked; ++i) started += m.PlayEffect(c.id);
        EXPECT_EQ(started, c.heard) << c.id << ": copies in one moment start once";
        EXPECT_EQ(m.ActiveVoices(c.id), c.heard) << c.id;
    }
}

TEST(VoiceMixer, RepeatsWaitTheirGapAndRingingCopiesAreCapped) {
    VoiceMixer m(RATE, 2);
    AddTheGamesSounds(m);
    // Ten boxes a frame apart (60 a second): at most three ring together.
    int boxes = 0;
    for (int frame = 0; frame < 10; ++frame) {
        boxes += m.PlayEffect("box");
        EXPECT_LE(m.ActiveVoices("box"), EffectRuleFor("box").maxVoices);
        Mix(m, RATE / 60);
    }
    EXPECT_GE(boxes, 2) << "a flurry of boxes is still heard as several";
    EXPECT_LE(boxes, 4);

    // Twelve phones ticking every second for four seconds: about four coins
    // a second at most instead of twelve.
    VoiceMixer coins(RATE, 2);
    AddTheGamesSounds(coins);
    int heard = 0;
    for (int second = 0; second < 4; ++second) {
        for (int phone = 0; phone < 12; ++phone) {
            heard += coins.PlayEffect("coin");
            Mix(coins, RATE / 12);
        }
    }
    EXPECT_LE(heard, 4 * 4 + 1);
    EXPECT_GE(heard, 4);
    EXPECT_LT(EffectRuleFor("coin").gain, EffectRuleFor("buy").gain) << "the coin tick stays soft";
}

TEST(VoiceMixer, TheLimiterKeepsEveryMixUnderFullScaleAndLeavesAQuietOneAlone) {
    VoiceMixer m(RATE, 2);
    // Five different effects, each at full scale, at once, over loud music.
    const char* ids[] = {"buy", "box", "merge", "click", "other"};
    for (int i = 0; i < 5; ++i) m.AddClip(ids[i], LoudTone(0.3, 300.0 + 50.0 * i));
    m.AddClip("music", LoudTone(1.0, 220.0));
    m.SetMusicGain(1.0f);
    m.PlayMusic("music");
    for (const char* id : ids) ASSERT_TRUE(m.PlayEffect(id));
    std::vector<int16_t> loud = Mix(m, RATE / 2);
    EXPECT_EQ(Clipped(loud), 0u);
    EXPECT_LE(Peak(loud), static_cast<int>(LIMITER_CEILING * 32767.0f) + 1);
    EXPECT_GT(Peak(loud), 32767 / 2) << "limited, not silenced";

    // One soft sound after the limiter has let go: passed through unchanged
    // (but for the effects' level).
    VoiceMixer quiet(RATE, 1);
    std::vector<int16_t> soft = LoudTone(0.1, 440.0);
    for (int16_t& s : soft) s = static_cast<int16_t>(s / 8);
    quiet.AddClip("buy", soft);
    ASSERT_TRUE(quiet.PlayEffect("buy"));
    std::vector<int16_t> out = Mix(quiet, static_cast<int>(soft.size()), 1);
    float level = EffectRuleFor("buy").gain * 0.8f;
    int worst = 0;
    for (size_t i = 0; i < soft.size(); ++i) {
        worst = std::max(worst, std::abs(out[i] - static_cast<int>(std::lround(soft[i] * level * 32767.0 / 32768.0))));
    }
    EXPECT_LE(worst, 1);
}

// The limiter as a plain loop over every sample, rounding with the library:
// the mixer must send out exactly these samples, however it gets there.
std::vector<int16_t> LimitedAsAPlainLoop(const std::vector<int16_t>& clip, float gain, int rate) {
    const float release = 1.0f - std::exp(-1.0f / (0.08f * static_cast<float>(rate)));
    float limiter = 1.0f;
    std::vector<int16_t> out;
    for (int16_t v : clip) {
        const float sum = 0.0f + gain * (static_cast<float>(v) / 32768.0f);
        const float peak = std::fabs(sum);
        const float needed = peak > LIMITER_CEILING ? LIMITER_CEILING / peak : 1.0f;
        if (needed < limiter) {
            limiter = needed;
        } else {
            limiter += (1.0f - limiter) * release;
            limiter = std::min(limiter, needed);
        }
        const float s = std::clamp(sum * limiter, -LIMITER_CEILING, LIMITER_CEILING);
        out.push_back(static_cast<int16_t>(std::lround(s * 32767.0f)));
    }
    return out;
}

TEST(VoiceMixer, EverySampleIsTheLimitersOwnBeforeDuringAndLongAfterALoudMoment) {
    // Quiet, then loud enough to be limited, then seconds of a softer sound while
    // the limiter lets go (to 1 or to the float just under it), in the
    // device's buffers; the halves of the rounding included.
    std::vector<int16_t> clip = LoudTone(0.2, 500.0);
    for (int16_t& s : clip) s = static_cast<int16_t>(s / 4);
    const std::vector<int16_t> loud = LoudTone(0.3, 300.0);
    clip.insert(clip.end(), loud.begin(), loud.end());
    for (int i = 0; i < 4 * RATE; ++i) clip.push_back(static_cast<int16_t>((i * 7919) % 20001 - 10000));
    for (int rate : {RATE, 48000}) {
        for (int channels : {1, 2}) {
            VoiceMixer m(rate, channels);
            // The music at full level: its loud part passes the ceiling.
            m.AddClip("music", clip);
            m.SetMusicGain(1.0f);
            m.PlayMusic("music");
            const std::vector<int16_t> expected = LimitedAsAPlainLoop(clip, 1.0f, rate);
            ASSERT_LT(Peak(expected), Peak(clip) * 9 / 10) << "the limiter took part";
            size_t at = 0, differing = 0;
            while (at < clip.size()) {
                const int frames = static_cast<int>(std::min<size_t>(1024, clip.size() - at));
                const std::vector<int16_t> out = Mix(m, frames, channels);
                for (int f = 0; f < frames; ++f) {
                    for (int c = 0; c < channels; ++c) {
                        differing += out[static_cast<size_t>(f * channels + c)] != expected[at + static_cast<size_t>(f)];
                    }
                }
                at += static_cast<size_t>(frames);
            }
            EXPECT_EQ(differing, 0u) << rate << " Hz, " << channels << " channels";
        }
    }
}

TEST(VoiceMixer, PauseHoldsEverythingAndMutedMusicKeepsItsPlace) {
    VoiceMixer m(RATE, 2);
    std::vector<int16_t> ramp(RATE);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i % 20000);
    m.AddClip("music", ramp);
    m.PlayMusic("music");
    m.SetPaused(true);
    EXPECT_EQ(Peak(Mix(m, 1000)), 0);
    m.SetPaused(false);
    m.SetMusicMuted(true);
    EXPECT_EQ(Peak(Mix(m, 1000)), 0);
    m.SetMusicMuted(false);
    m.PlayMusic("music");  // already looping: not restarted
    std::vector<int16_t> after = Mix(m, 1);
    // 1000 frames muted went by, the paused ones did not.
    EXPECT_NEAR(after[0], std::lround(1000 * 0.6 * 32767.0 / 32768.0), 2);
    EXPECT_EQ(after[0], after[1]) << "the mono sounds are the same on both sides";
}

// The real adapter on SDL's disk driver: a burst as on a busy first start
// (ten boxes opening in one frame, every phone's coin tick, a merge, a buy,
// a tap, the music), captured as it would have been played.
TEST(SdlAudio, ABurstOfSoundsIsCapturedWithoutOneClippedSample) {
    test::TempDir dir;
    std::string file = (dir.path / "capture.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        RecordingLog log;
        std::unique_ptr<Audio> audio = MakeSdlAudio(log);
        auto* mixed = dynamic_cast<MixedAudio*>(audio.get());
        if (mixed == nullptr) {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            GTEST_SKIP() << "no disk audio driver";
        }
        ASSERT_TRUE(mixed->WaitForSounds(10.0));
        audio->PlayMusic("music");
        for (int i = 0; i < 10; ++i) audio->PlayEffect("box");
        for (int i = 0; i < 12; ++i) audio->PlayEffect("coin");
        audio->PlayEffect("merge");
        audio->PlayEffect("buy");
        audio->PlayEffect("click");
        // The device plays in real time: a third of a second holds the burst's loudest part.
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string bytes = test::ReadFile(file);
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    ASSERT_GT(samples.size(), static_cast<size_t>(RATE / 10)) << "the device wrote what it played";
    EXPECT_EQ(Clipped(samples), 0u);
    EXPECT_GT(Peak(samples), 32767 / 10) << "the burst is heard";
}

}  // namespace
}  // namespace qb
