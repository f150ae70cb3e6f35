#pragma once

// The game's pictures, painted in code. Each picture id gets a fixed-size
// image that the window turns into a texture the first time it is drawn and
// stretches to the element's rectangle.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/picture_source.h"

namespace qb::paint {

using Picture = PaintedPicture;

// Paints the picture for `id`. Known ids: "background", "phone_<n>" (the device
// of catalogue tier n, counted from 0, with its own outline), "box",
// "golden_box", "round_default", "round_gold", "glare", "button", "panel",
// "coin", "gem", "hand", "delete", "badge", "switch_on", "switch_off", the "icon_..." pictures of the
// feature buttons, bars and plain shapes for tinting. Any other id gets a rounded
// rectangle in a colour of its own (the same colour for the same id).
Picture PaintPicture(const std::string& id);
// The same picture painted with `scale` (1..8) pixels per picture unit: as
// crisp on a dense or large screen as the plain one is on the first window.
Picture PaintPicture(const std::string& id, int scale);

// The ids worth painting before the first frame.
std::vector<std::string> CommonPictureIds();

// The game's pictures as a window's picture source.
PictureSource GamePictures();

}  // namespace qb::paint
