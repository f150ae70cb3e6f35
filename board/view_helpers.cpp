#include "board/view_helpers.h"

#include <algorithm>
#include <cmath>

#include "board/box_on_board.h"
#include "engine/element.h"
#include "engine/element_helpers.h"

namespace qb {

void AnimatorFollower::Start() {
    seen_.assign(states.size(), 0);
    if (source == nullptr) return;
    for (size_t i = 0; i < states.size(); ++i) seen_[i] = source->PlayCount(states[i]);
}

void AnimatorFollower::Update(float) {
    if (source == nullptr || target == nullptr) return;
    if (seen_.size() != states.size()) Start();
    for (size_t i = 0; i < states.size(); ++i) {
        const int count = source->PlayCount(states[i]);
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
        const int seconds = static_cast<int>(std::ceil(std::max(0.0f, box->timer)));
        SetText(label, std::to_string(seconds));
    } else {
        SetText(label, "");
    }
    if (back != nullptr && back->ActiveSelf() != box->startedCountdown) back->SetActive(box->startedCountdown);
}

}  // namespace qb
