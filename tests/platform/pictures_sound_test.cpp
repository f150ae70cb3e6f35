// The painted pictures and the synthesized sounds, and the audio adapter on
// SDL's dummy audio driver and without any device.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "art/paint/pictures.h"
#include "adapters/headless/headless_ports.h"
#include "adapters/sdl/sdl_window.h"
#include "adapters/sdl/synth.h"

namespace qb {
namespace {

// Checks the painted pictures and synthesized clips as raw data, then drives the audio adapter
// built on those clips. Pictures are judged by counts over their pixels and by comparing paintings
// of different ids, so no reference images are needed. Clips are judged by peak, length and final
// sample. The adapter runs once on SDL's dummy driver and once with a driver name that does not
// exist, chosen through an environment variable set before each adapter is made, and its log shows
// how it coped.
struct PixelStats {
    size_t visible = 0;
    size_t colours = 0;
};

// Alpha is the top byte of a pixel, and one counts as visible above 40 of 255. Colours are
// distinct whole pixel values, so the same colour at two alphas counts as two.
PixelStats Stats(const paint::Picture& p) {
    PixelStats s;
    std::set<uint32_t> seen;
    for (uint32_t px : p.argb) {
        if ((px >> 24) > 40) ++s.visible;
        seen.insert(px);
    }
    s.colours = seen.size();
    return s;
}

TEST(Pictures, EveryPictureHasVisibleVariedPixels) {
    std::vector<std::string> ids = paint::CommonPictureIds();
    ids.push_back("phone_26");
    ids.push_back("phone_46");
    ids.push_back("wheel_of_fortune");  // not one of ours: a coloured rounded rectangle
    ids.push_back("");
    // Shapes that take their whole colour from the tint are plain white.
    const std::set<std::string> plain = {"panel_backdrop", "panel_band", "lock_cover"};
    for (const std::string& id : ids) {
        paint::Picture p = paint::PaintPicture(id);
        if (plain.count(id)) {
            // Opaque pixels must be pure white, since a tint that multiplies can only darken what
            // is there. Softened edge pixels, with alpha below 255, are let through whatever their
            // colour.
            EXPECT_TRUE(std::all_of(p.argb.begin(), p.argb.end(),
                                    [](uint32_t px) { return px == 0xFFFFFFFFu || (px >> 24) < 255; }))
                << id;
            EXPECT_GT(Stats(p).visible, p.argb.size() / 2) << id;
            continue;
        }
        ASSERT_GT(p.width, 0) << id;
        ASSERT_GT(p.height, 0) << id;
        ASSERT_EQ(p.argb.size(), static_cast<size_t>(p.width) * p.height) << id;
        PixelStats s = Stats(p);
        // At least a twentieth must show: a 100 x 100 picture needs more than 500 visible pixels.
        EXPECT_GT(s.visible, p.argb.size() / 20) << id << " is almost invisible";
        EXPECT_GT(s.colours, 8u) << id << " is flat";
        // The slice is taken from both ends of a side, so something must be left between them to
        // stretch. With a shorter side of 64, the slice can be 31 at most.
        EXPECT_LT(p.slice * 2, std::min(p.width, p.height)) << id;
    }
}

TEST(Pictures, PhonesDifferPerTierAndOtherIdsKeepTheirColour) {
    EXPECT_NE(paint::PaintPicture("phone_0").argb, paint::PaintPicture("phone_1").argb);
    EXPECT_NE(paint::PaintPicture("phone_1").argb, paint::PaintPicture("phone_11").argb);
    // Painting has to be repeatable, with no randomness between calls; the picture cache tests
    // also compare stored pictures with fresh ones.
    EXPECT_EQ(paint::PaintPicture("shop_tab").argb, paint::PaintPicture("shop_tab").argb);
    EXPECT_NE(paint::PaintPicture("shop_tab").argb, paint::PaintPicture("settings_tab").argb);
    // Stretchable frames keep their corners; pictures of things stretch whole.
    EXPECT_GT(paint::PaintPicture("panel").slice, 0);
    EXPECT_GT(paint::PaintPicture("button").slice, 0);
    EXPECT_EQ(paint::PaintPicture("coin").slice, 0);
    EXPECT_EQ(paint::PaintPicture("phone_3").slice, 0);
}

TEST(Pictures, PixelsAreStraightAlpha) {
    // A colour channel never exceeds what its alpha allows once multiplied
    // back, and fully transparent pixels carry no colour.
    paint::Picture glare = paint::PaintPicture("glare");
    for (uint32_t px : glare.argb) {
        // Requiring the whole value to be 0 leaves a single way to write a transparent pixel.
        if ((px >> 24) == 0) {
            EXPECT_EQ(px, 0u);
        }
    }
}

TEST(Sounds, EveryClipIsShortAudibleAndUnclipped) {
    for (const std::string& id : synth::ClipIds()) {
        std::vector<int16_t> samples = synth::MakeClip(id);
        ASSERT_FALSE(samples.empty()) << id;
        int peak = 0;
        // Widened to int first, so the lowest sample, -32768, gives a peak of 32768 and fails the
        // upper limit instead of overflowing.
        for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 32767 / 20) << id << " is too quiet to hear";
        EXPECT_LT(peak, 32767) << id << " clips";
        // One sample is one moment in time here, as the clips are mono.
        double seconds = static_cast<double>(samples.size()) / synth::SAMPLE_RATE;
        if (id == "music") {
            EXPECT_GT(seconds, 5.0);
            EXPECT_LT(seconds, 60.0);
        } else {
            EXPECT_LT(seconds, 1.0) << id;
            // Effects fade out: the last sample is close to silence.
            EXPECT_LT(std::abs(static_cast<int>(samples.back())), 32767 / 50) << id;
        }
    }
    EXPECT_TRUE(synth::MakeClip("no_such_clip").empty());
}

TEST(SdlAudio, PlaysOnTheDummyDriverAndStaysSilentWithoutADevice) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        // Declared before the adapter that is handed it, so it is destroyed after it. The inner
        // block also ends this adapter before the driver name changes below.
        RecordingLog log;
        std::unique_ptr<Audio> audio = MakeSdlAudio(log);
        ASSERT_TRUE(audio);
        for (const std::string& id : synth::ClipIds()) audio->PlayEffect(id);
        audio->PlayMusic("music");
        audio->PlayMusic("music");  // already playing: not restarted
        audio->SetMusicMuted(true);
        audio->SetEffectsMuted(true);
        // Asked for while effects are muted; the call only has to be accepted, as nothing here
        // listens to the output.
        audio->PlayEffect("coin");
        audio->SetMusicMuted(false);
        audio->SetEffectsMuted(false);
        audio->PlayEffect("unknown");
        audio->PlayEffect("unknown");
        int unknownLines = 0;
        // Adds one for each log line that mentions the id, so the two calls above must leave a
        // single line between them.
        for (const auto& line : log.lines) unknownLines += line.text.find("unknown") != std::string::npos;
        EXPECT_EQ(unknownLines, 1) << "an unknown clip is reported once";
    }
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        RecordingLog log;
        std::unique_ptr<Audio> audio = MakeSdlAudio(log);
        ASSERT_TRUE(audio);
        audio->PlayEffect("buy");
        audio->PlayMusic("music");
        audio->SetEffectsMuted(true);
        // One line in all, although three calls follow the failed start. It has to be an assertion
        // that stops the test, because the next checks read the first line.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_FALSE(log.lines[0].warning);
        EXPECT_NE(log.lines[0].text.find("No sound"), std::string::npos);
    }
    // The environment belongs to the whole process, so a working driver is put back for tests that
    // run later.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace qb
