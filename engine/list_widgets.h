#pragma once

// Generic list widgets: a vertical stack that lays rows out top to bottom and
// a drag scroll that moves a list within its viewport. The shop and the task
// list use them alike.

#include "engine/component.h"
#include "engine/element.h"

namespace qb {

// Lays its element's children out top to bottom, like a list: the first
// child's top edge at the element's top, each next one below the previous.
// Hidden children take no room. Runs every frame while shown, so rows added
// or destroyed find their place.
class VerticalStack : public Component {
public:
    float spacing = 0.0f;  // world units between rows
    void Update(float dt) override;
    float SecondsUntilChange() const override;
    void Layout();
    float ContentHeight() const;  // of the rows laid out last
private:
    float contentHeight_ = 0.0f;
};

// Drags the content of a list up and down within its viewport (the element
// the component sits on), and scrolls it with the wheel. The content never
// moves beyond its rows: its first row's top stays at or below the
// viewport's top, and its last row's bottom at or above the viewport's
// bottom when the rows are taller than the viewport.
class ScrollView : public Component, public DragHandler, public ScrollHandler {
public:
    Element* content = nullptr;
    VerticalStack* stack = nullptr;  // the content's rows, for the scroll range

    void Awake() override;
    ~ScrollView() override;
    void OnBeginDrag(Vec2 screenPoint) override;
    void OnDrag(Vec2 screenPoint) override;
    void OnEndDrag(Vec2 screenPoint) override;
    void OnScroll(Vec2 screenPoint, float notches) override;

    // Back to the first row at the viewport's top.
    void ScrollToTop();
    // Moves the content by `dy` of its own units (up positive), kept in range.
    void ScrollBy(float dy);
    // Puts a content that was placed out of range back at the nearest end.
    void ClampContent();
    float TopY() const { return topY; }
    float BottomY() const;  // the content's local y with its last row at the viewport's bottom

    // The content's local y with its first row at the viewport's top.
    float topY = 0.0f;
    // Reference pixels one wheel notch moves the list.
    static constexpr float WHEEL_STEP_PX = 150.0f;

private:
    float PixelsPerUnit() const;  // reference pixels per unit of the content's position
    float lastY_ = 0.0f;
};

}  // namespace qb
