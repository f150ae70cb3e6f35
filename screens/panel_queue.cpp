#include "screens/panel_queue.h"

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

}  // namespace qb
