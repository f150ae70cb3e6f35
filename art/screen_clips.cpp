#include "art/screen_clips.h"

#include <algorithm>

namespace qb {

namespace {
constexpr float FADE_IN = 0.15f;
constexpr float FADE_OUT = 0.35f;
constexpr float RISE = 0.3f;  // world units
}  // namespace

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
