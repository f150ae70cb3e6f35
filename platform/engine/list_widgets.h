#pragma once

// Generic list widgets: a vertical stack that lays rows out top to bottom and
// a drag scroll that moves a list within its viewport. The shop and the task
// list use them alike.

#include "platform/engine/component.h"
#include "platform/engine/element.h"

namespace qb {

// Lays its element's children out top to bottom, like a list: the first
// child's top edge at the element's top, each next one below the previous.
// Hidden children take no room. Runs every frame while shown, so rows added
// or destroyed find their place.
class VerticalStack : public Component {
public:
    float spacing = 0.0f;  // world units between rows
    void Update(float dt) override;
    void Layout();
    float ContentHeight() const;  // of the rows laid out last
private:
    float contentHeight_ = 0.0f;
};

// Drags the content of a list up and down within its viewport (the element
// the component sits on).
class ScrollView : public Component, public DragHandler {
public:
    Element* content = nullptr;
    VerticalStack* stack = nullptr;  // the content's rows, for the scroll range

    void Awake() override;
    ~ScrollView() override;
    void OnBeginDrag(Vec2 screenPoint) override;
    void OnDrag(Vec2 screenPoint) override;
    void OnEndDrag(Vec2 screenPoint) override;

    // Back to the first row at the viewport's top.
    void ScrollToTop();

    // The content's local y with its first row at the viewport's top.
    float topY = 0.0f;

private:
    float lastY_ = 0.0f;
};

}  // namespace qb
