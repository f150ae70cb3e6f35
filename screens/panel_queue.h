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

    // `open` opens its panel; it runs on the first frame on which no panel
    // is shown, in the order they were queued, one a frame.
    void Enqueue(std::function<void()> open);
    void Update(float dt) override;

    size_t Waiting() const { return waiting_.size(); }

private:
    std::deque<std::function<void()>> waiting_;
};

}  // namespace qb
