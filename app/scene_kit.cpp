/*
 * Creates scene elements and gives them a picture, a text or a button. MakeImage and MakeText
 * place an element through MakeElement and then dress it, and MakeButton adds a button on top of
 * MakeImage.
 */
#include "app/scene_kit.h"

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
    // Starts from a fresh Image, so a second call replaces the whole picture, not just the sprite
    // and tint.
    Image image;
    image.sprite = sprite;
    image.tint = tint;
    e->image = image;
}

void SetLabel(Element* e, const std::string& value, float fontSize, TextAlign align, bool bold,
              Color color) {
    // The whole text is replaced too; whatever is not set here goes back to Text's defaults.
    Text text;
    text.value = value;
    text.fontSize = fontSize;
    text.align = align;
    text.bold = bold;
    text.color = color;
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
    // Only a real handler is added, because calling an empty std::function throws.
    if (onClick) button.onClick.push_back(std::move(onClick));
    e->button = button;
    return e;
}

}  // namespace qb
