#pragma once

// Plays a scene without a window: frames at a fixed frame time that also move
// the manual trusted clock, and the player's gestures as pointer events. The
// script runner and the test harness both drive the game through it.

#include <functional>
#include <string>

#include "engine/scene.h"
#include "adapters/headless/headless_ports.h"

namespace qb {

class HeadlessDriver {
public:
    HeadlessDriver(Scene& scene, HeadlessPorts& ports, float frameTime = 1.0f / 60.0f);

    float frameTime;

    void Frame();                 // one frame; the clock advances by the frame time
    void Step(float dt);          // one frame of `dt` seconds, the clock likewise
    void Frames(long count);
    // Plays `count` frames as the window's sleeping loop does: the ports are
    // polled and `look` is called (where the window draws) only after frames
    // in which the scene reported something due; the frames between are
    // stepped back to back, each with the same frame time. Returns the
    // number of wake-ups.
    long SleepingFrames(long count, const std::function<void()>& look = {});
    void Wait(double seconds);    // frames until at least `seconds` of game time passed
    // A pointer drag from spot `from`'s object to spot `to`'s position (press,
    // moves, release), then one frame. False when a spot index is invalid.
    bool DragSpot(int from, int to);
    bool DragSpotToDelete(int from);
    // Drag between two world points (press, moves, release).
    void DragWorld(Vec3 fromWorld, Vec3 toWorld);
    bool Click(const std::string& elementName);  // the button of that element
    void Back();
    // A key press, then one frame (the back key counts in that frame).
    bool Key(qb::Key key);
    void Pause();
    void Resume();
    void Quit();

    Scene& scene;
    HeadlessPorts& ports;

private:
    void StepScene(float dt);
    long plannedFrames_ = 1;  // of the sleeping loop: frames until its next wake-up
    // The clock keeps whole milliseconds; the part of the frame times not yet
    // passed on, so the clock follows game time instead of gaining on it.
    double clockCarryMs_ = 0.0;
};

}  // namespace qb
