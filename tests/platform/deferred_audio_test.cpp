// The window's sound starts after the first frame: what the game asked for
// before then reaches the device once it opens, and a sound module that
// cannot be loaded leaves the game silent with one warning.

#include <thread>

#include <gtest/gtest.h>

#include "adapters/desktop/deferred_audio.h"
#include "adapters/headless/headless_ports.h"

namespace qb {
namespace {

// Starts the sound the way the window loop does: asking each frame until done.
void StartLikeTheWindow(DeferredAudio& audio) {
    audio.BeginLoading();
    while (!audio.StartIfLoaded()) std::this_thread::yield();
}

TEST(DeferredAudio, WhatWasAskedBeforeTheStartReachesTheDeviceAndLaterCallsPassStraightOn) {
    RecordingLog log;
    RecordingAudio* device = nullptr;
    DeferredAudio audio(log, [&device](std::string&) -> DeferredAudio::Maker {
        return [&device](Log&, std::string&) {
            auto made = std::make_unique<RecordingAudio>();
            device = made.get();
            return made;
        };
    });
    audio.PlayEffect("tap");  // before the sound is up: not heard, as before the clips are made
    audio.SetMusicMuted(true);
    audio.PlayMusic("menu");
    audio.PlayMusic("theme");
    EXPECT_FALSE(audio.StartIfLoaded());  // nothing loads before it is asked to
    StartLikeTheWindow(audio);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(audio.Started());
    EXPECT_TRUE(device->effects.empty());
    EXPECT_TRUE(device->musicMuted);
    EXPECT_FALSE(device->effectsMuted);
    EXPECT_EQ(device->music, "theme");

    audio.PlayEffect("merge");
    audio.SetEffectsMuted(true);
    audio.SetMusicMuted(false);
    EXPECT_EQ(device->effects, std::vector<std::string>{"merge"});
    EXPECT_TRUE(device->effectsMuted);
    EXPECT_FALSE(device->musicMuted);
    audio.BeginLoading();  // once started, nothing loads again
    EXPECT_TRUE(audio.StartIfLoaded());
    EXPECT_TRUE(log.lines.empty());
}

TEST(DeferredAudio, AModuleThatCannotLoadLeavesTheGameSilentWithOneWarning) {
    RecordingLog log;
    DeferredAudio audio(log, [](std::string& why) -> DeferredAudio::Maker {
        why = "cannot load the audio module quobbel-audio.so: gone";
        return {};
    });
    audio.PlayMusic("theme");
    StartLikeTheWindow(audio);
    EXPECT_FALSE(audio.Started());
    audio.PlayEffect("tap");
    audio.BeginLoading();
    EXPECT_TRUE(audio.StartIfLoaded());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].warning);
    EXPECT_EQ(log.lines[0].text, "No sound: cannot load the audio module quobbel-audio.so: gone");
}

}  // namespace
}  // namespace qb
