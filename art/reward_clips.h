#pragma once

// Animation clips of the rewards: the floating present's bob.

#include "engine/animator.h"

namespace qb {

// One bob of the present, up and back, seconds.
constexpr float PRESENT_FLOAT_SECONDS = 2.0f;

// "Floating": the present pops in and makes its first bob; it then goes on
// bobbing with a slight sway ("Bobbing") until it is hidden.
Clip PresentFloatingClip();

// Gives the present's animator its states: "Idle" (at rest), "Floating" and "Bobbing".
void AddPresentClips(Animator& animator);

}  // namespace qb
