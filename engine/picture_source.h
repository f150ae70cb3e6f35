#pragma once

// Where a renderer's pictures come from. The window adapter draws whatever
// ids the scene names; the game's own painter (art/paint) is handed to it
// through the window's options, so the adapter knows no picture of the game.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qb {

struct PaintedPicture {
    int width = 0;
    int height = 0;
    // Row-major pixels, 0xAARRGGBB with straight (not premultiplied) alpha.
    std::vector<uint32_t> argb;
    // Border in picture pixels that keeps its size when the picture is
    // stretched (rounded corners of panels and buttons); 0 stretches it whole.
    int slice = 0;
    // Pixels per picture unit: a picture painted for a dense screen has
    // `scale` times the pixels (and the slice) of the plain one.
    int scale = 1;
};

struct PictureSource {
    // Paints the picture of `id` with `scale` (1..8) pixels per unit; called
    // from worker threads too, so it must be safe to call at once.
    std::function<PaintedPicture(const std::string& id, int scale)> paint;
    // The ids worth painting before the first frame.
    std::vector<std::string> commonIds;
    // What `paint` makes is kept where it is read back cheaply (on disk):
    // pictures painted ahead need not wait in memory for their first use.
    bool stored = false;

    explicit operator bool() const { return static_cast<bool>(paint); }
    // A blank picture when there is no painter.
    PaintedPicture Paint(const std::string& id, int scale) const {
        if (paint) return paint(id, scale);
        PaintedPicture blank;
        blank.width = blank.height = 1;
        blank.argb = {0xFFFFFFFFu};
        return blank;
    }
};

}  // namespace qb
