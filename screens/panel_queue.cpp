#include "screens/panel_queue.h"

#include "screens/screen_manager.h"

namespace qb {

void PanelQueue::Enqueue(std::function<void()> open) {
    if (open) waiting_.push_back(std::move(open));
}

void PanelQueue::Update(float) {
    if (waiting_.empty()) return;
    if (screenManager != nullptr && !screenManager->ShownPanels().empty()) return;
    std::function<void()> open = std::move(waiting_.front());
    waiting_.pop_front();
    open();
}

}  // namespace qb
