/*
 * Checks how animators, particle bursts and the camera behave, first on bare objects and then
 * inside a scene run on headless ports. A bare Animator is moved by hand: Play or SetTrigger
 * enters a state, Advance adds time, and the clip stored under the state's name decides the pose
 * and what follows its end. In a scene, Step does the advancing, after Boot and for active
 * elements.
 */
#include <gtest/gtest.h>

#include "engine/scene.h"
#include "adapters/headless/headless_ports.h"

namespace qb::test {
namespace {

TEST(AnimatorTest, PlayAndTriggerEnterStatesFromTheirStart) {
    Animator a;
    a.Play("Entry");
    a.Advance(0.3f);
    EXPECT_EQ(a.CurrentState(), "Entry");
    EXPECT_FLOAT_EQ(a.StateTime(), 0.3f);
    a.Play("Entry");
    EXPECT_FLOAT_EQ(a.StateTime(), 0.0f);
    a.SetTrigger("Shake");
    EXPECT_EQ(a.CurrentState(), "Shake");
    EXPECT_EQ(a.LastTrigger(), "Shake");
    // The second Play counts although "Entry" was already running, and a trigger counts as a play
    // of the state it enters.
    EXPECT_EQ(a.PlayCount("Entry"), 2);
    EXPECT_EQ(a.PlayCount("Shake"), 1);
    EXPECT_EQ(a.PlayCount("Never"), 0);
}

TEST(AnimatorTest, SpeedScalesTimeAndUnknownFloatsAreZero) {
    Animator a;
    EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 1.0f);
    EXPECT_FLOAT_EQ(a.GetFloat("Other"), 0.0f);
    a.Play("Spin");
    a.SetFloat("Speed", 2.0f);
    // 0.25 s at speed 2 adds 0.5 s of state time; at speed 0 the state stands still.
    a.Advance(0.25f);
    EXPECT_FLOAT_EQ(a.StateTime(), 0.5f);
    a.SetFloat("Speed", 0.0f);
    a.Advance(1.0f);
    EXPECT_FLOAT_EQ(a.StateTime(), 0.5f);
}

TEST(AnimatorTest, ClipsEndLoopOrChainAndGiveTheirPose) {
    Animator a;
    a.clips["Pop"] = Clip{0.5f, false, [](float t) { Pose p; p.scale = 1.0f + t; return p; }, "Idle"};
    a.clips["Hold"] = Clip{0.5f, false, nullptr, ""};
    a.clips["Bob"] = Clip{1.0f, true, [](float t) { Pose p; p.dy = t; return p; }, ""};

    a.Play("Pop");
    // The pose function gets seconds, not a share of the clip: 0.25 s gives scale 1.25, where half
    // of the clip would give 1.5.
    a.Advance(0.25f);
    EXPECT_FLOAT_EQ(a.CurrentPose().scale, 1.25f);
    // 0.55 s passes the clip's end at 0.5 s, so its follow-up state "Idle" is entered.
    a.Advance(0.3f);
    EXPECT_EQ(a.CurrentState(), "Idle");
    EXPECT_FLOAT_EQ(a.CurrentPose().scale, 1.0f) << "no clip: identity pose";

    a.Play("Hold");
    // With no follow-up state and no loop, the time stops at the clip's length, 0.5 s.
    a.Advance(2.0f);
    EXPECT_EQ(a.CurrentState(), "Hold");
    EXPECT_FLOAT_EQ(a.StateTime(), 0.5f);

    a.Play("Bob");
    // A loop wraps the time: after 2.25 s of a 1 s clip the pose is that of 0.25 s.
    a.Advance(2.25f);
    EXPECT_EQ(a.CurrentState(), "Bob");
    EXPECT_FLOAT_EQ(a.CurrentPose().dy, 0.25f);
}

TEST(AnimatorTest, DefaultStateIsEnteredOnTheFirstFrameOfTheScene) {
    HeadlessPorts ports;
    Scene scene(ports.View());
    Element* e = scene.CreateElement("Spot");
    Animator* a = scene.AddAnimator(e);
    EXPECT_EQ(scene.AddAnimator(e), a) << "one animator per element";
    a->defaultState = "Entry";
    Element* hidden = scene.CreateElement("Hidden");
    Animator* still = scene.AddAnimator(hidden);
    still->Play("Idle");
    hidden->SetActive(false);
    scene.Boot();
    scene.Step(0.1f);
    EXPECT_EQ(a->CurrentState(), "Entry");
    // Entering the default state is not counted as a play, and the same step already advances it
    // by 0.1 s.
    EXPECT_EQ(a->PlayCount("Entry"), 0);
    EXPECT_FLOAT_EQ(a->StateTime(), 0.1f);
    EXPECT_FLOAT_EQ(still->StateTime(), 0.0f) << "hidden animators wait";
}

TEST(ParticlesTest, BurstLivesForItsLifetimeAfterEachPlay) {
    HeadlessPorts ports;
    Scene scene(ports.View());
    ParticleBurst* p = scene.AddParticles(scene.CreateElement("Sparkle"));
    scene.Boot();
    EXPECT_FALSE(p->Alive());
    p->Play();
    EXPECT_TRUE(p->Alive());
    scene.Step(0.5f);
    EXPECT_TRUE(p->Alive());
    // The burst is still alive at 0.5 s and over by 0.7 s.
    scene.Step(0.2f);
    EXPECT_FALSE(p->Alive());
    EXPECT_EQ(p->PlayCount(), 1);
}

TEST(CameraTest, ScreenAndWorldPointsMatchTheReferenceLayout) {
    Camera cam;
    struct Case {
        Vec3 screen;
        Vec3 world;
    };
    // 100 pixels make one world unit, the world's origin is the middle of a 1080 by 1920 screen,
    // and y flips: (640, 760) gives ((640 - 540) / 100, (960 - 760) / 100) = (1, 2). The depth
    // passes through unchanged.
    const Case cases[] = {
        {{540, 960, 0}, {0, 0, 0}},
        {{0, 0, 0}, {-5.4f, 9.6f, 0}},
        {{1080, 1920, 0}, {5.4f, -9.6f, 0}},
        {{640, 760, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cam.ScreenToWorldPoint(c.screen), c.world);
        Vec2 back = cam.WorldToScreenPoint(c.world);
        // 9.6f is not exact in binary: a round trip may be off by a hair.
        EXPECT_NEAR(back.x, c.screen.x, 1e-3f);
        EXPECT_NEAR(back.y, c.screen.y, 1e-3f);
    }
}

}  // namespace
}  // namespace qb::test
