#pragma once

// Animation clips of the screens: the info message's rise and fade.

#include "engine/animator.h"

namespace qb {

// How long one message stays on screen, fade-in and fade-out included.
constexpr float SHOW_INFO_SECONDS = 2.4f;

// "ShowInfo": fades the message in while it rises a little, holds it, fades
// it out, then returns to "Idle", where the panel is fully transparent.
Clip ShowInfoClip();
Clip InfoIdleClip();

// A looping nudge towards a button: up and down, pressing a little, as a
// finger tapping it (the tutorial's pointer).
Clip TapHintClip();

// Gives the info panel's animator its states, "Idle" first.
void AddInfoPanelClips(Animator& animator);

}  // namespace qb
