#pragma once

// The scene builder's small pieces: an element placed under its parent, with
// a picture, a text or a button. Every part of the builder makes its elements
// with these, so a picture or a text is set up the same way everywhere.

#include <functional>
#include <string>

#include "platform/engine/element.h"
#include "platform/engine/scene.h"

namespace qb {

// An element at `pos` (local to `parent`) with the given size, nothing drawn.
Element* MakeElement(Scene& scene, const std::string& name, Element* parent, Vec3 pos,
                     Vec2 size);

// Gives the element a picture; an empty sprite draws nothing but still makes
// one, for views that get their picture later.
void SetPicture(Element* e, const std::string& sprite, Color tint = {});

void SetLabel(Element* e, const std::string& value, float fontSize,
              TextAlign align = TextAlign::Center, bool bold = false, Color color = {});

Element* MakeImage(Scene& scene, const std::string& name, Element* parent,
                   const std::string& sprite, Vec3 pos, Vec2 size, Color tint = {});

Element* MakeText(Scene& scene, const std::string& name, Element* parent,
                  const std::string& value, Vec3 pos, Vec2 size, float fontSize,
                  TextAlign align = TextAlign::Center, bool bold = false, Color color = {});

// A picture with a button; without `onClick` the button starts with no handler.
Element* MakeButton(Scene& scene, const std::string& name, Element* parent,
                    const std::string& sprite, Vec3 pos, Vec2 size,
                    std::function<void()> onClick = nullptr);

}  // namespace qb
