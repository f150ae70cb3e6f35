#pragma once

// Null-safe edits of an element's text, picture and shown state, for
// components whose references the scene builder may have left unwired.

#include <string>

#include "engine/element.h"

namespace qb {

// Gives the element a text first when it has none.
inline void SetText(Element* e, const std::string& value) {
    if (!e) return;
    if (!e->text) e->text = Text{};
    e->text->value = value;
}

inline std::string TextOf(const Element* e) {
    return e && e->text ? e->text->value : std::string();
}

// Gives the element a picture first when it has none.
inline void SetSprite(Element* e, const std::string& sprite) {
    if (!e) return;
    if (!e->image) e->image = Image{};
    e->image->sprite = sprite;
}

inline void SetShown(Element* e, bool shown) {
    if (e) e->SetActive(shown);
}

}  // namespace qb
