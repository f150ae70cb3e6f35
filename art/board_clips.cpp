/*
 * Fills an Animator with named clips, each a duration and a function from the clip's time in
 * seconds to a Pose. The functions keep no state: the same time gives the same pose, so a clip can
 * be sampled at any moment. Every Add function also sets defaultState to a clip it has just added.
 * Clips are stored by name, so a second Add function on the same animator replaces the "Idle" of
 * the first.
 */
#include "art/board_clips.h"

#include <algorithm>
#include <cmath>

#include "engine/element.h"

namespace qb {

namespace {

constexpr float PI = 3.14159265f;

float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

// Overshoots a little before settling, as a thing landing with some give.
float EaseOutBack(float t) {
    t = Clamp01(t);
    // c1 sets the overshoot: the curve starts at 0, peaks near 1.1 at t = 0.58 and ends at exactly
    // 1.
    const float c1 = 1.70158f;
    const float c3 = c1 + 1.0f;
    const float u = t - 1.0f;
    return 1.0f + c3 * u * u * u + c1 * u * u;
}

Clip StillClip() {
    Clip clip;
    clip.duration = 0.0f;
    clip.still = true;
    clip.pose = [](float) { return Pose{}; };
    return clip;
}

}  // namespace

void AddSpotContainerClips(Animator& animator) {
    animator.clips["Idle"] = StillClip();

    Clip entry;
    entry.duration = 0.35f;
    entry.next = "Idle";
    entry.pose = [](float t) {
        Pose p;
        // Grows from 0.2 to about 1.08 at 0.2 s, then settles at 1.
        p.scale = 0.2f + 0.8f * EaseOutBack(t / 0.35f);
        return p;
    };
    animator.clips["Entry"] = entry;

    Clip merge;
    merge.duration = 0.5f;
    merge.next = "Idle";
    merge.pose = [](float t) {
        const float k = Clamp01(t / 0.5f);
        Pose p;
        // Scaling the container pulls the side-by-side pictures together.
        p.scale = 1.0f - 0.35f * std::sin(k * PI * 0.5f);
        // Three full swings, with (1 - k) shrinking them from 8 to nothing at the end.
        p.rotation = 8.0f * std::sin(k * PI * 6.0f) * (1.0f - k);
        return p;
    };
    animator.clips["Merge"] = merge;

    Clip pop;
    pop.duration = 0.25f;
    pop.next = "Idle";
    pop.pose = [](float t) {
        Pose p;
        // Half a sine wave: 1 at both ends, 1.06 in the middle.
        p.scale = 1.0f + 0.06f * std::sin(Clamp01(t / 0.25f) * PI);
        return p;
    };
    animator.clips["CoinsPop"] = pop;
    animator.defaultState = "Idle";
}

void AddBoxClips(Animator& animator) {
    Clip idle;
    idle.duration = 1.6f;
    idle.loop = true;
    idle.pose = [](float t) {
        Pose p;
        // One whole wave per duration, so the loop closes without a jump.
        p.rotation = 3.0f * std::sin(t / 1.6f * 2.0f * PI);
        return p;
    };
    animator.clips["Idle"] = idle;

    Clip entry;
    entry.duration = 0.45f;
    entry.next = "Idle";
    entry.pose = [](float t) {
        const float k = Clamp01(t / 0.45f);
        Pose p;
        // Starts 2 away, passes the resting place by about 0.2 and comes back to 0.
        p.dy = 2.0f * (1.0f - EaseOutBack(k));
        // Fully visible after a third of the clip, 0.15 s.
        p.opacity = Clamp01(k * 3.0f);
        return p;
    };
    animator.clips["Entry"] = entry;

    Clip shake;
    shake.duration = 0.5f;
    shake.pose = [](float t) {
        const float k = Clamp01(t / 0.5f);
        Pose p;
        // Nine swings a second, taken from t in seconds and not from k; k only widens them, up to
        // 14.
        p.rotation = 14.0f * k * std::sin(t * 2.0f * PI * 9.0f);
        p.scale = 1.0f + 0.15f * k;
        return p;
    };
    animator.clips["OpenShake"] = shake;
    animator.defaultState = "Idle";
}

void AddEarningLabelClips(Animator& animator) {
    Clip hidden;
    hidden.duration = 0.0f;
    hidden.still = true;
    hidden.pose = [](float) {
        Pose p;
        p.opacity = 0.0f;
        return p;
    };
    animator.clips["Idle"] = hidden;

    Clip pop;
    pop.duration = 1.0f;  // stays on its last (faded) pose until the next tick
    pop.pose = [](float t) {
        const float k = Clamp01(t);
        Pose p;
        p.dy = 0.6f * k;
        // The pulse is over after 0.2 s; the clamp then holds the scale at 1 while the label goes
        // on rising.
        p.scale = 1.0f + 0.25f * std::sin(Clamp01(t / 0.2f) * PI);
        // Opaque for the first half, then down in a straight line: 0.5 at 0.75 s, 0 at 1 s.
        p.opacity = k < 0.5f ? 1.0f : 1.0f - (k - 0.5f) * 2.0f;
        return p;
    };
    animator.clips["CoinsPop"] = pop;
    animator.defaultState = "Idle";
}

Clip FloatingClip(float amplitude, float period) {
    Clip clip;
    // A period of 0 or less becomes 2 seconds, as the pose divides by it.
    clip.duration = period > 0.0f ? period : 2.0f;
    clip.loop = true;
    const float d = clip.duration;
    // Captured by value, because the pose outlives this call.
    clip.pose = [amplitude, d](float t) {
        Pose p;
        p.dy = amplitude * std::sin(t / d * 2.0f * PI);
        p.rotation = 2.0f * std::sin(t / d * 4.0f * PI);
        return p;
    };
    return clip;
}

void AddPhonePictureClips(Animator& animator) {
    Clip idle;
    idle.loop = true;
    idle.duration = 1.0f;
    idle.still = true;
    idle.pose = [](float) { return Pose{}; };
    animator.clips["Idle"] = idle;
    Clip shimmer;
    shimmer.loop = true;
    shimmer.duration = 2.4f;
    shimmer.pose = [](float t) {
        Pose p;
        const float phase = t / 2.4f * 2.0f * PI;
        p.scale = 1.0f + 0.045f * std::sin(phase);
        // Half a wave per loop: it leans to one side only, 3 at 1.2 s, and is back at 0 when the
        // loop restarts.
        p.rotation = 3.0f * std::sin(phase * 0.5f);
        return p;
    };
    animator.clips["Shimmer"] = shimmer;
    animator.defaultState = "Idle";
}

void AddFloatingClips(Animator& animator) {
    animator.clips["Floating"] = FloatingClip();
    animator.defaultState = "Floating";
}

}  // namespace qb
