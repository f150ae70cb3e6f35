#pragma once

// The numbering of template rows, a hook on hiding, and the two layout pieces
// the lists need (a vertical stack and a drag scroll). The null-safe text,
// picture and shown-state edits come with element_helpers.h.

#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/element.h"
#include "platform/engine/element_helpers.h"

namespace qb {

// Rows made from one template name their elements with a '#' that stands
// for the row's number ("ShopRow#Price" becomes "ShopRow4Price").
inline void NumberElementNames(Element* root, int number) {
    if (!root) return;
    std::string& name = root->name;
    if (auto at = name.find('#'); at != std::string::npos) {
        name.replace(at, 1, std::to_string(number));
    }
    for (Element* child : root->Children()) NumberElementNames(child, number);
}

// Runs `onHidden` each time its element stops being shown, however that
// happened (a close button, the back key, another screen's navigation).
class HiddenHook : public Component {
public:
    std::function<void()> onHidden;
    void OnDisable() override {
        if (onHidden) onHidden();
    }
};

// Lays its element's children out top to bottom, like a list: the first
// child's top edge at the element's top, each next one below the previous.
// Runs every frame while shown, so rows added or destroyed find their place.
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

    // The content's local y with its first row at the viewport's top.
    float topY = 0.0f;
    // Reference pixels one wheel notch moves the list.
    static constexpr float WHEEL_STEP_PX = 150.0f;

    // Moves the content by `dy` of its own units (up positive), kept in range.
    void ScrollBy(float dy);
    // Puts a content that was placed out of range back at the nearest end.
    void ClampContent();
    float TopY() const { return topY; }
    float BottomY() const;  // the content's local y with its last row at the viewport's bottom

private:
    float PixelsPerUnit() const;  // reference pixels per unit of the content's position
    float lastY_ = 0.0f;
};

}  // namespace qb
