#include "art/reward_clips.h"

#include <algorithm>
#include <cmath>

namespace qb {

namespace {
constexpr float TWO_PI = 6.28318530718f;
constexpr float POP_SECONDS = 0.35f;
constexpr float BOB_HEIGHT = 0.18f;  // world units
constexpr float SWAY_DEGREES = 6.0f;

Pose Bob(float t) {
    Pose pose;
    // Wraps at whole bobs, so loops and the change from "Floating" join at phase 0. At 0.5 s the
    // present is at 0.18 up and turned by -6 degrees.
    const float phase = TWO_PI * std::fmod(t, PRESENT_FLOAT_SECONDS) / PRESENT_FLOAT_SECONDS;
    pose.dy = BOB_HEIGHT * std::sin(phase);
    pose.rotation = -SWAY_DEGREES * std::sin(phase);
    return pose;
}

}  // namespace

Clip PresentFloatingClip() {
    Clip clip;
    clip.duration = PRESENT_FLOAT_SECONDS;
    clip.loop = false;
    clip.next = "Bobbing";
    clip.pose = [](float t) {
        Pose pose = Bob(t);
        // An overshooting pop the moment it shows up.
        const float in = std::clamp(t / POP_SECONDS, 0.0f, 1.0f);
        pose.scale = in < 1.0f ? in * (1.0f + 0.35f * std::sin(in * 3.14159265f)) : 1.0f;
        // Fully opaque halfway through the pop, at 0.175 s.
        pose.opacity = std::min(1.0f, in * 2.0f);
        return pose;
    };
    return clip;
}

void AddPresentClips(Animator& animator) {
    Clip idle;
    idle.duration = 0.0f;
    idle.loop = true;
    idle.still = true;
    idle.pose = [](float) { return Pose{}; };
    animator.clips["Idle"] = idle;
    animator.clips["Floating"] = PresentFloatingClip();
    Clip bobbing;
    bobbing.duration = PRESENT_FLOAT_SECONDS;
    bobbing.loop = true;
    bobbing.pose = Bob;
    animator.clips["Bobbing"] = bobbing;
    animator.defaultState = "Idle";
}

}  // namespace qb
