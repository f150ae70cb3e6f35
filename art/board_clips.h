#pragma once

// The board's animation clips and small scene-content helpers that make the
// clips of one controller show on another element.

#include <string>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/component.h"

namespace qb {

class BoxOnBoard;
class Element;

// Spot container: "Idle", "Entry" (pop in), "Merge" (the two pictures pulled
// together with a wobble, 0.5 s), "CoinsPop" (a small pulse).
void AddSpotContainerClips(Animator& animator);
// Normal and golden boxes: "Idle" (a slow wobble), "Entry" (drops in with a
// bounce), "OpenShake" (0.5 s of growing shake).
void AddBoxClips(Animator& animator);
// The earning label: "Idle" (invisible), "CoinsPop" (rises and fades).
void AddEarningLabelClips(Animator& animator);
// A slow bob up and down, looping: for things that hover (the present).
Clip FloatingClip(float amplitude = 0.15f, float period = 2.0f);
void AddFloatingClips(Animator& animator);  // "Floating" as the default state

// Plays the named states of `source` on `target` whenever `source` enters
// them, and copies its "Speed": a child element follows its parent's clips.
class AnimatorFollower : public Component {
public:
    Animator* source = nullptr;
    Animator* target = nullptr;
    std::vector<std::string> states;

    void Start() override;
    void Update(float dt) override;

private:
    std::vector<int> seen_;
};

// Shows the seconds a box has left on a text element while it counts down.
class BoxCountdownLabel : public Component {
public:
    BoxOnBoard* box = nullptr;
    Element* label = nullptr;

    void Update(float dt) override;
};

}  // namespace qb
