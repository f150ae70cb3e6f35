#include "engine/animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qb {

namespace {
// Made once: the advance of every animator reads it every frame.
const std::string SPEED_PARAMETER = "Speed";
}  // namespace

void Animator::SetState(const std::string& state) {
    state_ = state;
    ++stateSerial_;
}

const Clip* Animator::CurrentClip() {
    if (clipSerial_ != stateSerial_ || clipCount_ != clips.size() || clipOwner_ != &clips) {
        auto it = clips.find(state_);
        clip_ = it == clips.end() ? nullptr : &it->second;
        clipSerial_ = stateSerial_;
        clipCount_ = clips.size();
        clipOwner_ = &clips;
    }
    return clip_;
}

void Animator::Play(const std::string& state) {
    begun_ = true;
    SetState(state);
    time_ = 0.0f;
    ++playCounts_[state];
}

void Animator::SetTrigger(const std::string& trigger) {
    lastTrigger_ = trigger;
    Play(trigger);
}

void Animator::SetFloat(const std::string& parameter, float value) {
    // "Speed" lives in speed_ alone: the boost sets it on every spot every
    // frame, and every advance reads it.
    if (parameter == SPEED_PARAMETER) {
        speed_ = value;
        return;
    }
    floats_[parameter] = value;
}

float Animator::GetFloat(const std::string& parameter) const {
    if (parameter == SPEED_PARAMETER) return speed_;
    auto it = floats_.find(parameter);
    if (it != floats_.end()) return it->second;
    return parameter == "Speed" ? 1.0f : 0.0f;
}

int Animator::PlayCount(const std::string& state) const {
    auto it = playCounts_.find(state);
    return it == playCounts_.end() ? 0 : it->second;
}

void Animator::Advance(float dt) {
    if (!begun_) {
        // Content sets defaultState after the animator is made; enter it on
        // the first frame unless something was played already.
        begun_ = true;
        SetState(defaultState);
    }
    float step = dt * speed_;
    if (!std::isfinite(step)) return;
    time_ += step;
    if (time_ < 0.0f) time_ = 0.0f;
    const Clip* found = CurrentClip();
    if (found == nullptr) return;
    const Clip& clip = *found;
    if (clip.duration <= 0.0f) {
        if (!clip.loop && !clip.next.empty() && clip.next != state_) Play(clip.next);
        return;
    }
    if (time_ < clip.duration) return;
    if (clip.loop) {
        // Wrapped so that long runs keep their precision.
        time_ = std::fmod(time_, clip.duration);
    } else if (!clip.next.empty()) {
        Play(clip.next);
    } else {
        time_ = clip.duration;
    }
}

float Animator::SecondsUntilChange() const {
    constexpr float NEVER = std::numeric_limits<float>::infinity();
    if (!begun_) return 0.0f;  // the default state is entered on the next frame
    auto it = clips.find(state_);
    if (it == clips.end()) return NEVER;  // no clip: no pose of its own
    const Clip& clip = it->second;
    const bool ends = !clip.loop && !clip.next.empty() && clip.next != state_;
    if (clip.duration <= 0.0f) return ends ? 0.0f : (clip.still || !clip.pose ? NEVER : 0.0f);
    if (!clip.still && clip.pose) {
        // A clip that ran out and holds its last pose rests.
        return !clip.loop && clip.next.empty() && time_ >= clip.duration ? NEVER : 0.0f;
    }
    if (!ends) return NEVER;
    if (!(speed_ > 0.0f) || !std::isfinite(speed_)) return NEVER;
    return std::max(0.0f, (clip.duration - time_) / speed_);
}

Pose Animator::CurrentPose() const {
    auto it = clips.find(state_);
    if (it == clips.end() || !it->second.pose) return Pose{};
    return it->second.pose(time_);
}

}  // namespace qb
