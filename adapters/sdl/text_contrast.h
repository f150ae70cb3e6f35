#pragma once

// How well each text reads against what is drawn behind it, measured from
// the frame's own pixels: the part of the frame under a text is read just
// before the text is drawn and again just after; the pixels the text changed
// most are its strokes, and the contrast ratio (as the web's accessibility
// guidelines define it, 1 to 21) is taken between the text's colour (at the
// opacity it is drawn with, over that pixel) and each pixel that was behind
// a stroke. Off (and free) unless a probe listens.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qb {

class Element;

struct TextContrast {
    std::string element;  // the element's name
    std::string text;
    double ratio = 21.0;  // of the stroke pixels, the one at the 20th percentile
    uint32_t textColour = 0, backColour = 0;  // 0xRRGGBB: the text's, and the median of what was behind it
    float opacity = 1.0f;
    int strokePixels = 0;  // 0: nothing of it showed (clipped away, say)
};

using TextContrastProbe = std::function<void(const TextContrast&)>;
// Tests: every text drawn from now on is measured and handed to `probe`
// (null: off again).
void SetTextContrastProbe(TextContrastProbe probe);

// The contrast ratio between two colours (0xRRGGBB).
double ContrastRatio(uint32_t a, uint32_t b);

// The measure of one text of colour `rgb` drawn at `opacity`, from the pixels
// (0xAARRGGBB) of its rectangle before and after it was drawn.
TextContrast MeasureTextContrast(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                                 uint32_t rgb, float opacity);

// Wraps the drawing of one text: reads the pixels under `rect` when it is
// made and again when it goes, then reports (only while a probe listens).
class TextContrastScope {
public:
    TextContrastScope(SDL_Renderer* renderer, const Element& e, SDL_Rect rect, float opacity);
    ~TextContrastScope();
    TextContrastScope(const TextContrastScope&) = delete;
    TextContrastScope& operator=(const TextContrastScope&) = delete;

private:
    SDL_Renderer* renderer_ = nullptr;  // null: not measuring
    const Element* element_ = nullptr;
    SDL_Rect rect_{};
    float opacity_ = 1.0f;
    std::vector<uint32_t> before_;
};

}  // namespace qb
