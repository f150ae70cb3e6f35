#pragma once

// The game's pictures, painted in code. Each picture id gets a fixed-size
// image that the window turns into a texture the first time it is drawn and
// stretches to the element's rectangle.

#include <cstdint>
#include <string>
#include <vector>

namespace qb::paint {

struct Picture {
    int width = 0;
    int height = 0;
    // Row-major pixels, 0xAARRGGBB with straight (not premultiplied) alpha.
    std::vector<uint32_t> argb;
    // Border in picture pixels that keeps its size when the picture is
    // stretched (rounded corners of panels and buttons); 0 stretches it whole.
    int slice = 0;
};

// Paints the picture for `id`. Known ids: "background", "phone_<n>" (the device
// of catalogue tier n, counted from 0, with its own outline), "box",
// "golden_box", "round_default", "round_gold", "glare", "button", "panel",
// "coin", "gem", "hand", "delete", "badge", "switch_on", "switch_off", the "icon_..." pictures of the
// feature buttons, bars and plain shapes for tinting. Any other id gets a rounded
// rectangle in a colour of its own (the same colour for the same id).
Picture PaintPicture(const std::string& id);

// The ids worth painting before the first frame.
std::vector<std::string> CommonPictureIds();

}  // namespace qb::paint
