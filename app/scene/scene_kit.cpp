/*
 * Builds elements in layers: MakeElement creates and places one, SetPicture and SetLabel attach a
 * picture or a text, and MakeImage, MakeText and MakeButton combine these steps. MakePanel stacks
 * them into a backdrop, a framed card, a title and a close button. The scene creates each element,
 * and the callers get plain pointers to wire up further.
 */
#include "app/scene/scene_kit.h"

#include "screens/screen_manager.h"

#include <utility>

namespace qb {

Element* MakeElement(Scene& scene, const std::string& name, Element* parent, Vec3 pos,
                     Vec2 size) {
    Element* e = scene.CreateElement(name, parent);
    e->localPosition = pos;
    e->size = size;
    return e;
}

void SetPicture(Element* e, const std::string& sprite, Color tint) {
    Image image;
    image.sprite = sprite;
    image.tint = tint;
    e->image = image;
}

// Set the element's size first: the line mode is worked out from it. A height of 1.1 at font size
// 56 gives 110 < 123.2, so the label keeps to one line; a height of 2.0 would let it wrap.
void SetLabel(Element* e, const std::string& value, float fontSize, TextAlign align, bool bold,
              Color color) {
    Text text;
    text.value = value;
    text.fontSize = fontSize;
    text.align = align;
    text.bold = bold;
    text.color = color;
    // A box with room for two lines or more holds running text that may
    // wrap; every other label keeps to one line (builders lay out in units
    // of 100 layout pixels).
    text.singleLine = e->size.y * 100.0f < fontSize * 2.2f;
    e->text = text;
}

Element* MakeImage(Scene& scene, const std::string& name, Element* parent,
                   const std::string& sprite, Vec3 pos, Vec2 size, Color tint) {
    Element* e = MakeElement(scene, name, parent, pos, size);
    SetPicture(e, sprite, tint);
    return e;
}

Element* MakeText(Scene& scene, const std::string& name, Element* parent,
                  const std::string& value, Vec3 pos, Vec2 size, float fontSize,
                  TextAlign align, bool bold, Color color) {
    Element* e = MakeElement(scene, name, parent, pos, size);
    SetLabel(e, value, fontSize, align, bold, color);
    return e;
}

Element* MakeButton(Scene& scene, const std::string& name, Element* parent,
                    const std::string& sprite, Vec3 pos, Vec2 size,
                    std::function<void()> onClick) {
    Element* e = MakeImage(scene, name, parent, sprite, pos, size);
    Button button;
    // An empty std::function throws when called, so a missing handler is left out of the list.
    if (onClick) button.onClick.push_back(std::move(onClick));
    e->button = button;
    return e;
}

PanelParts MakePanel(Scene& scene, Element* canvas, ScreenManager* nav, const std::string& name,
                     const std::string& title, int order, Vec2 frameSize,
                     std::function<void()> onClose) {
    PanelParts p;
    p.panel = MakeImage(scene, name + "Panel", canvas, "panel_backdrop", {0, 0, 0},
                        {LAYOUT_WIDTH, LAYOUT_HEIGHT}, Palette::SHADE);
    p.panel->image->blocksPointer = true;
    p.panel->drawOrder = order;
    p.frame = MakeImage(scene, name + "Frame", p.panel, "panel", {0, 0, 0}, frameSize);
    p.frame->image->blocksPointer = true;
    // Positions in the card count from its centre. With the default 9.6 x 12.0 frame, top is 6.0,
    // the title sits at y 5.1 and the close button at (4.1, 5.3).
    const float top = frameSize.y / 2.0f;
    p.title = MakeText(scene, name + "Title", p.frame, title, {0, top - 0.9f, 0},
                       {frameSize.x - 2.4f, 1.2f}, 72.0f, TextAlign::Center, true);
    // The null test runs at the press, so without navigation the default close does nothing. The
    // pointer is captured, so `nav` must outlive the button.
    if (!onClose) onClose = [nav] { if (nav) nav->GoToScreen("main"); };
    p.close = MakeButton(scene, name + "CloseButton", p.frame, "button",
                         {frameSize.x / 2.0f - 0.7f, top - 0.7f, 0}, {1.1f, 1.1f}, std::move(onClose));
    MakeText(scene, name + "CloseLabel", p.close, "X", {0, 0, 0}, {1.1f, 1.1f}, 56.0f,
             TextAlign::Center, true);
    return p;
}

}  // namespace qb
