#include "screens/panel_queue.h"

#include <algorithm>

#include "screens/screen_manager.h"

namespace qb {

void PanelQueue::Enqueue(std::function<void()> open) {
    if (!open) return;
    waiting_.push_back(std::move(open));
    // What queued it (a merge) may itself be about to announce something.
    clearSeconds_ = 0.0f;
}

void PanelQueue::Update(float dt) {
    if (screenManager != nullptr && !screenManager->ShownPanels().empty()) {
        clearSeconds_ = 0.0f;
        return;
    }
    clearSeconds_ += dt;
    if (waiting_.empty() || clearSeconds_ < SETTLE_SECONDS) return;
    std::function<void()> open = std::move(waiting_.front());
    waiting_.pop_front();
    clearSeconds_ = 0.0f;
    open();
}

// A waiting panel opens once the screen has been clear long enough; while
// a panel is shown, only its closing (which others report) starts that.
float PanelQueue::SecondsUntilChange() const {
    if (waiting_.empty()) return NOTHING_DUE;
    if (screenManager != nullptr && !screenManager->ShownPanels().empty()) return NOTHING_DUE;
    return std::max(0.0f, SETTLE_SECONDS - clearSeconds_);
}

}  // namespace qb
