/*
 * Places the rows of a list and scrolls them. Drags and wheel turns are converted from screen
 * pixels to the content's units and go through ScrollBy, which holds the content between TopY and
 * BottomY. BottomY depends on the stack's height, so it runs the stack's layout before reading it.
 */
#include "engine/list_widgets.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/scene.h"

namespace qb {

void VerticalStack::Update(float) { Layout(); }

// In an element 10 high with spacing 1, rows of 2 and 3 get their centres at y 4 and 0.5, and the
// content height is 2 + 1 + 3 = 6.
void VerticalStack::Layout() {
    Element* self = GetElement();
    if (!self) return;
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
    if (!GetElement()) return;
    GetElement()->dragHandler = this;
    GetElement()->scrollHandler = this;
}

ScrollView::~ScrollView() {
    if (!GetElement()) return;
    // Cleared only while still pointing here, so a handler set later by someone else is kept.
    if (GetElement()->dragHandler == this) GetElement()->dragHandler = nullptr;
    if (GetElement()->scrollHandler == this) GetElement()->scrollHandler = nullptr;
}

float ScrollView::PixelsPerUnit() const {
    Scene* scene = GetScene();
    const float ppu = scene ? scene->MainCamera().pixelsPerUnit : Camera::PIXELS_PER_UNIT;
    const Element* parent = content ? content->Parent() : nullptr;
    // The content's position is scaled by its parent: at 100 pixels per unit and scale 2, a drag
    // of 50 pixels moves it 0.25.
    return ppu * (parent ? parent->WorldScale() : 1.0f);
}

float ScrollView::BottomY() const {
    float viewport = GetElement() ? GetElement()->size.y : 0.0f;
    if (stack) stack->Layout();  // rows made this frame are not laid out yet
    float rows = stack ? stack->ContentHeight() : (content ? content->size.y : 0.0f);
    // Rows of 14 in a viewport of 10 can move 4 up; rows that fit leave no range, and the clamp's
    // upper bound never falls below topY.
    return topY + std::max(0.0f, rows - viewport);
}

void ScrollView::ScrollBy(float dy) {
    if (!content) return;
    content->localPosition.y = std::clamp(content->localPosition.y + dy, TopY(), BottomY());
}

void ScrollView::ClampContent() { ScrollBy(0.0f); }

void ScrollView::OnBeginDrag(Vec2 screenPoint) {
    lastY_ = screenPoint.y;
}

void ScrollView::OnDrag(Vec2 screenPoint) {
    // Screen y grows downwards, world y upwards: dragging up shows lower rows.
    float dy = (lastY_ - screenPoint.y) / PixelsPerUnit();
    // Updated even when the clamp stops the content, so turning back at an end moves the list at
    // once.
    lastY_ = screenPoint.y;
    ScrollBy(dy);
}

void ScrollView::OnEndDrag(Vec2 screenPoint) { OnDrag(screenPoint); }

void ScrollView::OnScroll(Vec2, float notches) {
    // A turn away from the user brings the rows above into view.
    ScrollBy(-notches * WHEEL_STEP_PX / PixelsPerUnit());
}

void ScrollView::ScrollToTop() {
    if (content) content->localPosition.y = topY;
}

// Rows move only when rows come, go, show, hide or change size.
float VerticalStack::SecondsUntilChange() const {
    const Element* self = GetElement();
    if (!self) return NOTHING_DUE;
    float y = self->size.y / 2.0f;
    bool first = true;
    for (const Element* child : self->Children()) {
        if (child->IsDestroyed() || !child->ActiveSelf()) continue;
        if (!first) y -= spacing;
        first = false;
        // The exact comparison works because it repeats Layout's arithmetic step for step; a
        // change to one must be made in the other.
        if (child->localPosition.y != y - child->size.y / 2.0f) return 0.0f;
        y -= child->size.y;
    }
    return NOTHING_DUE;
}

}  // namespace qb
