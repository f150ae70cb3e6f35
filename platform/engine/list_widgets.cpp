/*
 * Places list rows and scrolls them by dragging. VerticalStack positions the rows and records
 * their total height; ScrollView reads that height to limit how far a drag may move the content.
 */
#include "platform/engine/list_widgets.h"

#include <algorithm>

#include "platform/engine/camera.h"

namespace qb {

void VerticalStack::Update(float) { Layout(); }

void VerticalStack::Layout() {
    Element* self = GetElement();
    if (!self) return;
    // Positions are centres, so y starts at half the height. In an element 4 high, two rows of 1
    // with spacing 0.5 land at 1.5 and 0, and the content height is 2.5.
    float y = self->size.y / 2.0f;
    bool first = true;
    for (Element* child : self->Children()) {
        if (child->IsDestroyed() || !child->ActiveSelf()) continue;
        if (!first) y -= spacing;
        first = false;
        child->localPosition.y = y - child->size.y / 2.0f;
        y -= child->size.y;
    }
    contentHeight_ = self->size.y / 2.0f - y;
}

float VerticalStack::ContentHeight() const { return contentHeight_; }

void ScrollView::Awake() {
    if (GetElement()) GetElement()->dragHandler = this;
}

ScrollView::~ScrollView() {
    // Another handler may have taken the place since Awake; that one is left alone.
    if (GetElement() && GetElement()->dragHandler == this) GetElement()->dragHandler = nullptr;
}

void ScrollView::OnBeginDrag(Vec2 screenPoint) {
    lastY_ = screenPoint.y;
}

void ScrollView::OnDrag(Vec2 screenPoint) {
    if (!content) return;
    // Screen y grows downwards, world y upwards: dragging up shows lower rows.
    float dy = (lastY_ - screenPoint.y) / Camera::PIXELS_PER_UNIT;
    lastY_ = screenPoint.y;
    float y = content->localPosition.y + dy;
    float viewport = GetElement() ? GetElement()->size.y : 0.0f;
    float rows = stack ? stack->ContentHeight() : content->size.y;
    // The list's top rests at the viewport's top; it scrolls down to its last row.
    float top = topY;
    // Rows of 10 in a viewport of 6 give a range of 4; a list that fits gets 0 and stays put.
    float bottom = topY + std::max(0.0f, rows - viewport);
    content->localPosition.y = std::clamp(y, top, bottom);
}

void ScrollView::OnEndDrag(Vec2 screenPoint) { OnDrag(screenPoint); }

void ScrollView::ScrollToTop() {
    if (content) content->localPosition.y = topY;
}

}  // namespace qb
