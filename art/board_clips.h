#pragma once

// The board's animation clips: scene content.

#include <string>
#include <vector>

#include "engine/animator.h"

namespace qb {


// Spot container: "Idle", "Entry" (pop in), "Merge" (the two pictures pulled
// together with a wobble, 0.5 s), "CoinsPop" (a small pulse).
void AddSpotContainerClips(Animator& animator);
// Normal and golden boxes: "Idle" (a slow wobble), "Entry" (drops in with a
// bounce), "OpenShake" (0.5 s of growing shake).
void AddBoxClips(Animator& animator);
// A phone's picture: "Idle" (still) and "Shimmer" (a slow breathing pulse
// with a slight sway, looping: the top tiers).
void AddPhonePictureClips(Animator& animator);
// The earning label: "Idle" (invisible), "CoinsPop" (rises and fades).
void AddEarningLabelClips(Animator& animator);
// A slow bob up and down, looping: for things that hover (the present).
Clip FloatingClip(float amplitude = 0.15f, float period = 2.0f);
void AddFloatingClips(Animator& animator);  // "Floating" as the default state

}  // namespace qb
