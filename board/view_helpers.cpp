/*
 * Polls once a frame to keep one animator in step with another and a box's countdown text current.
 * Each SecondsUntilChange mirrors the Update of its class and returns 0 while that Update still
 * has a difference to carry over, so the two must be changed together.
 */
#include "board/view_helpers.h"

#include <algorithm>
#include <cmath>

#include "board/box_on_board.h"
#include "engine/element.h"
#include "engine/element_helpers.h"

namespace qb {

void AnimatorFollower::Start() {
    // The present counts become the baseline, so states entered before this point are not replayed
    // on the target.
    seen_.assign(states.size(), 0);
    if (source == nullptr) return;
    for (size_t i = 0; i < states.size(); ++i) seen_[i] = source->PlayCount(states[i]);
}

void AnimatorFollower::Update(float) {
    if (source == nullptr || target == nullptr) return;
    // A list resized after Start gets a new baseline here; otherwise seen_ would be indexed past
    // its end.
    if (seen_.size() != states.size()) Start();
    for (size_t i = 0; i < states.size(); ++i) {
        const int count = source->PlayCount(states[i]);
        // Counting entries also catches a state that restarts itself. Several entries between two
        // frames give one Play.
        if (count != seen_[i]) {
            seen_[i] = count;
            target->Play(states[i]);
        }
    }
    target->SetFloat("Speed", source->GetFloat("Speed"));
}

void BoxCountdownLabel::Update(float) {
    if (box == nullptr || label == nullptr) return;
    if (box->startedCountdown) {
        // Rounded up, so 2.1 shows as 3 and 0 appears only when no time is left.
        const int seconds = static_cast<int>(std::ceil(std::max(0.0f, box->timer)));
        SetText(label, std::to_string(seconds));
    } else {
        SetText(label, "");
    }
    if (back != nullptr && back->ActiveSelf() != box->startedCountdown) back->SetActive(box->startedCountdown);
}

float AnimatorFollower::SecondsUntilChange() const {
    if (source == nullptr || target == nullptr) return NOTHING_DUE;
    if (seen_.size() != states.size()) return 0.0f;
    for (size_t i = 0; i < states.size(); ++i) {
        if (source->PlayCount(states[i]) != seen_[i]) return 0.0f;
    }
    return target->GetFloat("Speed") == source->GetFloat("Speed") ? NOTHING_DUE : 0.0f;
}

// The label shows whole seconds: it changes when the countdown passes the
// next whole second below.
float BoxCountdownLabel::SecondsUntilChange() const {
    if (box == nullptr || label == nullptr) return NOTHING_DUE;
    const std::string shown = label->text ? label->text->value : std::string();
    if (!box->startedCountdown) return shown.empty() ? NOTHING_DUE : 0.0f;
    const float left = std::max(0.0f, box->timer);
    const float whole = std::ceil(left);
    if (shown != std::to_string(static_cast<int>(whole))) return 0.0f;
    // With 2.3 left the label reads 3 and next changes in 2.3 - 2 = 0.3 seconds.
    return whole > 0.0f ? left - (whole - 1.0f) : NOTHING_DUE;
}

}  // namespace qb
