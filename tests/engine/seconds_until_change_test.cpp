// What the scene promises about the coming frames: how long nothing that is
// drawn will change. The window sleeps on that promise, so each source of a
// change must shorten it, and the promise must hold frame by frame.

#include <gtest/gtest.h>

#include <cmath>

#include "adapters/headless/headless_ports.h"
#include "engine/scene.h"

namespace qb::test {
namespace {

constexpr float FRAME = 1.0f / 60.0f;

// No per-frame step of its own: never asked, never called.
class Plain : public Component {};

// Counts its steps and answers what it is told to.
class Counting : public Component {
public:
    float answer = Component::NOTHING_DUE;
    int steps = 0;
    void Update(float) override { ++steps; }
    float SecondsUntilChange() const override { return answer; }
};

// Steps every frame and gives no answer of its own.
class Unconverted : public Component {
public:
    void Update(float) override {}
};

class UntilChange : public ::testing::Test {
protected:
    void Boot() {
        scene.Boot();
        scene.Step(FRAME);  // start-up steps and the base steps run once
    }
    HeadlessPorts ports;
    Scene scene{ports.View()};
};

Clip Moving(float duration, bool loop, const char* next = "") {
    Clip c;
    c.duration = duration;
    c.loop = loop;
    c.next = next;
    c.pose = [](float t) {
        Pose p;
        p.dx = t;
        return p;
    };
    return c;
}

Clip Still(float duration, const char* next = "") {
    Clip c = Moving(duration, duration > 0.0f && std::string(next).empty(), next);
    c.loop = false;
    c.still = true;
    return c;
}

}  // namespace

TEST_F(UntilChange, TheLeastOfTheComponentsAndNothingFromPlainOnes) {
    scene.AddComponent<Plain>(scene.CreateElement("Plain"));
    Counting* a = scene.AddComponent<Counting>(scene.CreateElement("A"));
    Counting* b = scene.AddComponent<Counting>(scene.CreateElement("B"));
    Boot();
    EXPECT_EQ(scene.SecondsUntilChange(), Component::NOTHING_DUE);
    a->answer = 3.0f;
    b->answer = 1.5f;
    EXPECT_FLOAT_EQ(scene.SecondsUntilChange(), 1.5f);
    b->GetElement()->SetActive(false);  // a hidden component steps not
    EXPECT_FLOAT_EQ(scene.SecondsUntilChange(), 3.0f);
    a->enabled = false;
    EXPECT_EQ(scene.SecondsUntilChange(), Component::NOTHING_DUE);
    // Counted steps: the ones shown and switched on are still called.
    const int before = a->steps;
    a->enabled = true;
    scene.Step(FRAME);
    EXPECT_EQ(a->steps, before + 1);
}

TEST_F(UntilChange, AComponentThatGivesNoAnswerKeepsEveryFrame) {
    scene.AddComponent<Unconverted>(scene.CreateElement("U"));
    Boot();
    EXPECT_EQ(scene.SecondsUntilChange(), 0.0f);
}

TEST_F(UntilChange, ANewComponentIsDueForItsStartUpStep) {
    Boot();
    EXPECT_EQ(scene.SecondsUntilChange(), Component::NOTHING_DUE);
    scene.AddComponent<Counting>(scene.CreateElement("Late"));
    EXPECT_EQ(scene.SecondsUntilChange(), 0.0f);
    scene.Step(FRAME);
    EXPECT_EQ(scene.SecondsUntilChange(), Component::NOTHING_DUE);
}

TEST_F(UntilChange, DelaysGlidesParticlesAndTheBackKeyShortenIt) {
    Element* e = scene.CreateElement("E");
    Counting* owner = scene.AddComponent<Counting>(e);
    Boot();
    owner->After(2.0f, [] {});
    EXPECT_NEAR(scene.SecondsUntilChange(), 2.0f, 1e-4f);
    scene.Step(FRAME);
    EXPECT_NEAR(scene.SecondsUntilChange(), 2.0f - FRAME, 1e-4f);
    owner->CancelAllDelays();
    // A delay fires in the frame after the quiet ones, not in them.
    int fired = 0;
    owner->After(0.75f, [&] { ++fired; });
    const long quiet = Scene::QuietFrames(scene.SecondsUntilChange(), FRAME, 1000);
    EXPECT_EQ(quiet, 44);
    for (long i = 0; i < quiet; ++i) scene.Step(FRAME);
    EXPECT_EQ(fired, 0);
    scene.Step(FRAME);
    EXPECT_EQ(fired, 1);

    scene.Glide(e, {1.0f, 0.0f, 0.0f}, 0.5f);
    EXPECT_EQ(scene.SecondsUntilChange(), 0.0f);
    for (int i = 0; i < 40; ++i) scene.Step(FRAME);
    EXPECT_EQ(scene.SecondsUntilChange(), Component::NOTHING_DUE);

    ParticleBurst* burst = scene.AddParticles(e);
    burst->Play();
    EXPECT_EQ(scene.SecondsUntilChange(), 0.0f);
    for (int i = 0; i < 60; ++i) scene.Step(FRAME);
    EXPECT_EQ(scene.SecondsUntilChange(), Component::NOTHING_DUE);

    scene.PressBack();
    EXPECT_EQ(scene.SecondsUntilChange(), 0.0f);
}

TEST(AnimatorUntilChange, MovingStillEndingAndRestingClips) {
    struct Case {
        const char* what;
        Clip clip;
        float advanced;
        float expect;  // -1: infinity
    };
    const Case cases[] = {
        {"a looping clip moves", Moving(1.0f, true), 0.3f, 0.0f},
        {"a one-shot clip moves until its end", Moving(1.0f, false), 0.3f, 0.0f},
        {"then rests on its last pose", Moving(1.0f, false), 1.5f, -1.0f},
        {"a still clip rests", Still(0.0f), 0.3f, -1.0f},
        {"a still clip waits for its next state", Still(2.0f, "Other"), 0.5f, 1.5f},
    };
    for (const Case& c : cases) {
        Animator a;
        a.clips["Idle"] = c.clip;
        a.clips["Other"] = Still(0.0f);
        EXPECT_EQ(a.SecondsUntilChange(), 0.0f) << c.what << ": the default state is entered next frame";
        a.Advance(c.advanced);
        const float got = a.SecondsUntilChange();
        if (c.expect < 0.0f) {
            EXPECT_TRUE(std::isinf(got)) << c.what << ": " << got;
        } else {
            EXPECT_NEAR(got, c.expect, 1e-5f) << c.what;
        }
    }
    // At twice the speed a still clip's end comes in half the time.
    Animator fast;
    fast.clips["Idle"] = Still(2.0f, "Other");
    fast.clips["Other"] = Still(0.0f);
    fast.SetFloat("Speed", 2.0f);
    fast.Advance(0.5f);
    EXPECT_NEAR(fast.SecondsUntilChange(), 0.5f, 1e-5f);
}

}  // namespace qb::test
