/*
 * Measures how well drawn text stands out from what lies behind it, by comparing the same pixels
 * before and after the drawing. A TextContrastScope reads them when built and again when
 * destroyed, so the text must be drawn within its lifetime, with renderer and element still alive
 * at its end. MeasureTextContrast turns the two reads into a result, which goes to the shared
 * probe; with no probe set, no pixels are read.
 */
#include "adapters/sdl/text_contrast.h"

#include <algorithm>
#include <cmath>

#include "engine/element.h"

namespace qb {

namespace {

TextContrastProbe& Probe() {
    static TextContrastProbe probe;
    return probe;
}

// Undoes the sRGB curve; channels 0 to 10 fall on its straight part (10 / 255 = 0.039).
double Linear(int channel) {
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(uint32_t rgb) {
    return 0.2126 * Linear((rgb >> 16) & 255) + 0.7152 * Linear((rgb >> 8) & 255) + 0.0722 * Linear(rgb & 255);
}

int Difference(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
    return d;
}

// The median is taken per channel, so the result may be a colour no pixel has: pure red, green and
// blue give black.
uint32_t MedianColour(std::vector<uint32_t> colours) {
    if (colours.empty()) return 0;
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        std::vector<int> channel;
        channel.reserve(colours.size());
        for (uint32_t c : colours) channel.push_back(static_cast<int>((c >> shift) & 255));
        std::nth_element(channel.begin(), channel.begin() + static_cast<long>(channel.size() / 2), channel.end());
        out |= static_cast<uint32_t>(channel[channel.size() / 2]) << shift;
    }
    return out;
}

bool ReadPixels(SDL_Renderer* renderer, const SDL_Rect& rect, std::vector<uint32_t>& out) {
    out.assign(static_cast<size_t>(rect.w) * static_cast<size_t>(rect.h), 0);
    return SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_ARGB8888, out.data(), rect.w * 4) == 0;
}

}  // namespace

void SetTextContrastProbe(TextContrastProbe probe) { Probe() = std::move(probe); }

double ContrastRatio(uint32_t a, uint32_t b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TextContrast MeasureTextContrast(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                                 uint32_t rgb, float opacity) {
    TextContrast m;
    m.textColour = rgb & 0xFFFFFF;
    m.opacity = opacity;
    size_t n = std::min(before.size(), after.size());
    int most = 0;
    for (size_t i = 0; i < n; ++i) most = std::max(most, Difference(before[i], after[i]));
    // Past this point the most changed pixel itself passes the half test below, so `ratios` is not
    // empty when indexed.
    if (most < 3) return m;  // nothing of it showed
    // The strokes: the pixels the text changed at least half as much as its
    // most changed one (the edges' faint blend is left out).
    std::vector<double> ratios;
    std::vector<uint32_t> backs;
    for (size_t i = 0; i < n; ++i) {
        if (Difference(before[i], after[i]) * 2 < most) continue;
        uint32_t back = before[i] & 0xFFFFFF;
        uint32_t front = 0;
        for (int shift : {0, 8, 16}) {
            // Blended from the text's own colour, not read from `after`, so soft edges don't lower
            // the ratio: white at opacity 0.5 over black gives 127.5, rounded to 128.
            double c = ((rgb >> shift) & 255) * opacity + ((back >> shift) & 255) * (1.0 - opacity);
            front |= static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 255.0))) << shift;
        }
        ratios.push_back(ContrastRatio(front, back));
        backs.push_back(back);
    }
    m.strokePixels = static_cast<int>(ratios.size());
    std::sort(ratios.begin(), ratios.end());
    // A low value, but not the very lowest: of 50 sorted ratios this takes index 10, passing over
    // the ten smallest; with fewer than five it is the smallest.
    m.ratio = ratios[ratios.size() / 5];
    m.backColour = MedianColour(backs);
    return m;
}

TextContrastScope::TextContrastScope(SDL_Renderer* renderer, const Element& e, SDL_Rect rect, float opacity) {
    if (!Probe()) return;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return;
    SDL_Rect whole{0, 0, w, h}, part{};
    if (!SDL_IntersectRect(&rect, &whole, &part)) return;
    SDL_Rect clip{};
    SDL_RenderGetClipRect(renderer, &clip);
    if (SDL_RenderIsClipEnabled(renderer) && !SDL_IntersectRect(&part, &clip, &part)) return;
    if (!ReadPixels(renderer, part, before_)) return;
    // Set only once `before_` is filled: the destructor takes a null renderer_ to mean there is
    // nothing to compare.
    renderer_ = renderer;
    element_ = &e;
    rect_ = part;
    opacity_ = opacity;
}

TextContrastScope::~TextContrastScope() {
    // The probe may have been cleared since the constructor ran, and calling an empty
    // std::function throws.
    if (!renderer_ || !Probe()) return;
    std::vector<uint32_t> after;
    if (!ReadPixels(renderer_, rect_, after)) return;
    const Text& text = *element_->text;
    uint32_t rgb = (static_cast<uint32_t>(text.color.r) << 16) | (static_cast<uint32_t>(text.color.g) << 8) | text.color.b;
    TextContrast m = MeasureTextContrast(before_, after, rgb, opacity_);
    m.element = element_->name;
    m.text = element_->textEntry && !element_->textEntry->value.empty() ? element_->textEntry->value : text.value;
    Probe()(m);
}

}  // namespace qb
