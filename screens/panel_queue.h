#pragma once

// Announcements that come up on their own (the daily bonus) wait their turn:
// one opened over a panel that offers something would close it with its own
// button, and the offer would be gone unseen.

#include <cstddef>
#include <deque>
#include <functional>

#include "engine/component.h"

namespace qb {

class ScreenManager;

class PanelQueue : public Component {
public:
    ScreenManager* screenManager = nullptr;

    // `open` opens its panel once no panel has been shown for
    // SETTLE_SECONDS, counted from the call at the earliest, in the order
    // they were queued, one at a time.
    void Enqueue(std::function<void()> open);
    void Update(float dt) override;
    float SecondsUntilChange() const override;

    size_t Waiting() const { return waiting_.size(); }

    // Longer than a merge waits before it announces a new phone, so a queued
    // panel never opens just before that announcement and is closed with it.
    static constexpr float SETTLE_SECONDS = 1.0f;

private:
    std::deque<std::function<void()>> waiting_;
    float clearSeconds_ = 0.0f;
};

}  // namespace qb
