#pragma once

// Small components of the board's views: one animator following another,
// and the countdown text of a box.

#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/component.h"

namespace qb {

class BoxOnBoard;
class Element;

// Plays the named states of `source` on `target` whenever `source` enters
// them, and copies its "Speed": a child element follows its parent's clips.
class AnimatorFollower : public Component {
public:
    Animator* source = nullptr;
    Animator* target = nullptr;
    std::vector<std::string> states;

    void Start() override;
    void Update(float dt) override;
    float SecondsUntilChange() const override;

private:
    std::vector<int> seen_;
};

// Shows the seconds a box has left on a text element while it counts down.
class BoxCountdownLabel : public Component {
public:
    BoxOnBoard* box = nullptr;
    Element* label = nullptr;
    // A dark plate behind the seconds, so that they read on any box's
    // colours; shown only while they count.
    Element* back = nullptr;

    void Update(float dt) override;
    float SecondsUntilChange() const override;
};

}  // namespace qb
