#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace qb {

class Element;

// The look an animation clip gives its element at a moment: added to the
// element's placement when it is drawn (never to its logical position).
struct Pose {
    float dx = 0.0f, dy = 0.0f;  // world units
    float scale = 1.0f;
    float rotation = 0.0f;       // degrees
    float opacity = 1.0f;
};

// A named animation state. The clips are scene content (see art/).
struct Clip {
    float duration = 0.0f;  // seconds at speed 1
    bool loop = false;
    std::function<Pose(float t)> pose;  // t in seconds since the state began
    std::string next;                   // state entered when a non-looping clip ends ("" = stay)
    bool still = false;                 // the pose never changes with time (a resting state)
};

// Named states, triggers and number parameters, as an animation controller.
// Triggers move to the state of the same name. The number parameter "Speed"
// scales how fast the current clip runs.
class Animator {
public:
    std::map<std::string, Clip> clips;
    std::string defaultState = "Idle";

    // Plays `state` from its start (layer 0, time 0).
    void Play(const std::string& state);
    void SetTrigger(const std::string& trigger);
    void SetFloat(const std::string& parameter, float value);
    float GetFloat(const std::string& parameter) const;

    const std::string& CurrentState() const { return state_; }
    float StateTime() const { return time_; }
    int PlayCount(const std::string& state) const;  // times the state was entered
    const std::string& LastTrigger() const { return lastTrigger_; }

    void Advance(float dt);  // run by the scene each frame
    // Seconds (at the current speed) before the drawn pose changes by
    // itself: 0 while a clip moves, the time to the next state while a
    // still clip waits for its end, infinity at rest.
    float SecondsUntilChange() const;
    Pose CurrentPose() const;

private:
    void SetState(const std::string& state);
    const Clip* CurrentClip();

    std::string state_ = "Idle";
    float time_ = 0.0f;
    // "Speed", kept apart from the map: every advance reads it.
    float speed_ = 1.0f;
    // The clip of the current state as last looked up, valid while neither
    // the state nor the number of clips changed.
    const Clip* clip_ = nullptr;
    uint64_t stateSerial_ = 1;
    uint64_t clipSerial_ = 0;
    size_t clipCount_ = 0;
    const void* clipOwner_ = nullptr;  // a copied animator looks its clip up afresh
    std::map<std::string, float> floats_;
    std::map<std::string, int> playCounts_;
    std::string lastTrigger_;
    bool begun_ = false;  // the default state is entered on the first frame
};

}  // namespace qb
