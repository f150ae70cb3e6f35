#include "art/screen_clips.h"

#include <algorithm>
#include <cmath>

namespace qb {

namespace {
constexpr float FADE_IN = 0.15f;
constexpr float FADE_OUT = 0.35f;
constexpr float RISE = 0.3f;  // world units
}  // namespace

Clip TapHintClip() {
    Clip clip;
    clip.duration = 1.0f;
    clip.loop = true;
    clip.pose = [](float t) {
        Pose pose;
        // Down onto the button in the first half, back up in the second.
        float k = 0.5f - 0.5f * std::cos(t * 2.0f * 3.14159265f);
        pose.dy = 0.25f * k;
        pose.dx = 0.12f * k;
        pose.scale = 1.0f - 0.08f * (1.0f - k);
        return pose;
    };
    return clip;
}

Clip ShowInfoClip() {
    Clip clip;
    clip.duration = SHOW_INFO_SECONDS;
    clip.loop = false;
    clip.next = "Idle";
    clip.pose = [](float t) {
        Pose pose;
        float in = std::clamp(t / FADE_IN, 0.0f, 1.0f);
        float out = std::clamp((SHOW_INFO_SECONDS - t) / FADE_OUT, 0.0f, 1.0f);
        pose.opacity = std::min(in, out);
        // Eases up into place, so a replaced message visibly starts over.
        float k = 1.0f - in;
        pose.dy = -RISE * k * k;
        pose.scale = 0.9f + 0.1f * in;
        return pose;
    };
    return clip;
}

Clip InfoIdleClip() {
    Clip clip;
    clip.duration = 0.0f;
    clip.loop = true;
    clip.still = true;
    clip.pose = [](float) {
        Pose pose;
        pose.opacity = 0.0f;
        return pose;
    };
    return clip;
}

void AddInfoPanelClips(Animator& animator) {
    animator.clips["Idle"] = InfoIdleClip();
    animator.clips["ShowInfo"] = ShowInfoClip();
    animator.defaultState = "Idle";
}

}  // namespace qb
