/*
 * Checks the one-shot delays (After) and repeating timers (Every) that a component owns. They
 * advance with the time passed to Scene::Step, so a test sets them up, steps a number of frames
 * and counts the calls. Hiding the element separates the two kinds: delays are lost, timers run
 * on. The callbacks capture locals by reference, so the test's counters must outlive the frames
 * that run them.
 */
#include <gtest/gtest.h>

#include "adapters/headless/headless_ports.h"
#include "recorder.h"

namespace qb::test {
namespace {

// A bare component to own delays and timers.
class Owner : public Component {};

// Gives a test a booted scene with one Owner on an active element. Nothing has been stepped yet,
// so the first frame a test runs has FrameCount 1.
class DelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        element = scene.CreateElement("Owner");
        owner = scene.AddComponent<Owner>(element);
        scene.Boot();
    }
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) scene.Step(dt);
    }
    // Must stay above the scene, which is built from its View and is destroyed before it.
    HeadlessPorts ports;
    Scene scene{ports.View()};
    Element* element = nullptr;
    Owner* owner = nullptr;
};

TEST_F(DelayTest, FiresOnceAfterItsGameTimeEvenWithFloatFrameSums) {
    // 0.5f minus five frames of 0.1f leaves 1.5e-8 in float: the delay is due.
    int calls = 0;
    owner->After(0.5f, [&] { ++calls; });
    Frames(4, 0.1f);
    EXPECT_EQ(calls, 0);
    Frames(1, 0.1f);
    EXPECT_EQ(calls, 1);
    Frames(20, 0.1f);
    EXPECT_EQ(calls, 1);
}

TEST_F(DelayTest, CountsOnlyFrameTime) {
    int calls = 0;
    owner->After(1.0f, [&] { ++calls; });
    ports.clock.Advance(3600.0);  // the wall clock does not matter
    // 0.25 is exact in binary, so the sum is 0.75 after three frames and exactly 1 after the
    // fourth.
    Frames(3, 0.25f);
    EXPECT_EQ(calls, 0);
    Frames(1, 0.25f);
    EXPECT_EQ(calls, 1);
}

TEST_F(DelayTest, CancelledDelaysDoNotRun) {
    int a = 0, b = 0;
    int ida = owner->After(0.1f, [&] { ++a; });
    owner->After(0.1f, [&] { ++b; });
    owner->CancelDelay(ida);
    Frames(1, 0.2f);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    owner->After(0.1f, [&] { ++b; });
    owner->CancelAllDelays();
    Frames(1, 0.2f);
    EXPECT_EQ(b, 1);
}

TEST_F(DelayTest, DelayAddedDuringTheDelayPassCountsFromTheNextFrame) {
    std::vector<long> firedAt;
    owner->After(0.1f, [&] {
        firedAt.push_back(scene.FrameCount());
        // Even a delay of zero waits for the next pass, so a callback that keeps adding delays
        // cannot hold up a frame.
        owner->After(0.0f, [&] { firedAt.push_back(scene.FrameCount()); });
    });
    Frames(3, 0.1f);
    EXPECT_EQ(firedAt, (std::vector<long>{1, 2}));
}

TEST_F(DelayTest, ACallbackMayCancelADelayLaterInTheSamePass) {
    int second = 0;
    int id2 = 0;
    // id2 is captured by reference because it gets its value on the next line. Both delays are due
    // in frame 1, so the cancel has to take effect within the running pass.
    owner->After(0.1f, [&] { owner->CancelDelay(id2); });
    id2 = owner->After(0.1f, [&] { ++second; });
    Frames(2, 0.1f);
    EXPECT_EQ(second, 0);
}

TEST_F(DelayTest, DelaysDieWhenTheElementIsHiddenButTimersKeepRunning) {
    int delayCalls = 0, timerCalls = 0;
    owner->After(0.5f, [&] { ++delayCalls; });
    owner->Every(0.2f, 1.0f, [&] { ++timerCalls; });
    element->SetActive(false);
    Frames(1, 0.3f);  // timer first call at 0.2
    element->SetActive(true);
    // These 1.2 s of visible time would be enough for a delay of 0.5 s that had merely been
    // paused, so zero calls show that hiding dropped it.
    Frames(4, 0.3f);  // t = 1.5: timer at 0.2 and 1.2
    EXPECT_EQ(delayCalls, 0);
    EXPECT_EQ(timerCalls, 2);
}

TEST_F(DelayTest, DelayAddedWhileHiddenIsDropped) {
    int calls = 0;
    element->SetActive(false);
    owner->After(0.1f, [&] { ++calls; });
    Frames(1, 0.2f);
    element->SetActive(true);
    Frames(2, 0.2f);
    EXPECT_EQ(calls, 0);
}

TEST_F(DelayTest, RepeatingTimerFirstAfterFirstThenEveryPeriodUntilCancelled) {
    std::vector<long> frames;
    int id = owner->Every(0.4f, 1.0f, [&] { frames.push_back(scene.FrameCount()); });
    Frames(25, 0.1f);  // t = 2.5: calls at 0.4, 1.4, 2.4
    EXPECT_EQ(frames, (std::vector<long>{4, 14, 24}));
    owner->CancelTimer(id);
    // Left running, the timer would have called again at 3.4 and 4.4.
    Frames(20, 0.1f);
    EXPECT_EQ(frames.size(), 3u);
}

TEST_F(DelayTest, LongFrameCallsATimerOnceNotInABurst) {
    int calls = 0;
    owner->Every(1.0f, 1.0f, [&] { ++calls; });
    // Ten periods fit into this frame, but one call is made. The next is due a full period after
    // it, at 11 s, so the step to 10.5 s stays silent.
    Frames(1, 10.0f);
    EXPECT_EQ(calls, 1);
    Frames(1, 0.5f);
    EXPECT_EQ(calls, 1);
    Frames(1, 0.5f);
    EXPECT_EQ(calls, 2);
}

TEST_F(DelayTest, DelaysAndTimersDieWithTheirOwner) {
    Element* row = scene.CreateElement("Row");
    auto* rowOwner = scene.AddComponent<Owner>(row);
    int calls = 0;
    rowOwner->After(0.5f, [&] { ++calls; });
    rowOwner->Every(0.5f, 0.5f, [&] { ++calls; });
    scene.Destroy(row);
    Frames(5, 0.3f);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace qb::test
