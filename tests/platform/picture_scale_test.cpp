// Pictures for dense and large windows: painted with more pixels, the same
// picture, and the scale the renderer picks for a window's letterbox.
#include <gtest/gtest.h>

#include <cstdlib>

#include "art/paint/pictures.h"
#include "adapters/sdl/sdl_layout.h"

namespace qb {
namespace {

TEST(PictureScale, FollowsTheLetterbox) {
    struct Case {
        float letterbox;
        int scale;
    } cases[] = {
        {0.5f, 1},   // the first window, 540 x 960
        {1.0f, 1},   // a full-size layout, or the first window on a 2x screen
        {1.04f, 1},  // a hair over: not worth four times the memory
        {1.125f, 2},  // full screen at 3840 x 2160: 2160 / 1920
        {2.0f, 2},
        {2.5f, 3},
        {9.0f, 4},   // capped
        {0.0f, 1},
        {-1.0f, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(PictureScaleFor(c.letterbox), c.scale) << c.letterbox;
}

// Mean of a block of pixels, per channel, weighted by alpha.
int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

TEST(PictureScale, ADensePictureIsTheSamePictureWithMorePixels) {
    for (const char* id : {"coin", "button", "panel", "phone_7", "key_cursor", "focus_ring"}) {
        const paint::Picture plain = paint::PaintPicture(id);
        const paint::Picture dense = paint::PaintPicture(id, 2);
        ASSERT_EQ(dense.width, plain.width * 2) << id;
        ASSERT_EQ(dense.height, plain.height * 2) << id;
        EXPECT_EQ(dense.slice, plain.slice * 2) << id;
        EXPECT_EQ(dense.scale, 2) << id;
        // Shrunk back 2:1, it matches the plain one but for edge pixels.
        int far = 0;
        for (int y = 0; y < plain.height; ++y) {
            for (int x = 0; x < plain.width; ++x) {
                int alpha = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        alpha += Channel(dense.argb[static_cast<size_t>(2 * y + dy) * dense.width + 2 * x + dx], 24);
                const int expected = Channel(plain.argb[static_cast<size_t>(y) * plain.width + x], 24);
                if (std::abs(alpha / 4 - expected) > 64) ++far;
            }
        }
        EXPECT_LT(far, plain.width * plain.height / 50) << id;
    }
}

}  // namespace
}  // namespace qb
