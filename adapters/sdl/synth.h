#pragma once

// The game's sounds, made in code: short effects and a soft looping tune, as
// 16-bit mono samples.

#include <cstdint>
#include <string>
#include <vector>

namespace qb::synth {

constexpr int SAMPLE_RATE = 44100;

// Clip ids: "buy", "box", "merge", "coin", "click" and the looping "music".
// An unknown id gives no samples.
std::vector<int16_t> MakeClip(const std::string& id);

const std::vector<std::string>& ClipIds();

}  // namespace qb::synth
