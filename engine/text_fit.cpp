#include "engine/text_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qb {
namespace {

const std::string ELLIPSIS = "\xE2\x80\xA6";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offsets where each character starts, plus the end.
std::vector<size_t> CharacterStarts(const std::string& s) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(s[i]))) starts.push_back(i);
    }
    starts.push_back(s.size());
    return starts;
}

std::string CutWithEllipsis(const std::string& value, size_t endByte) {
    std::string head = value.substr(0, endByte);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    return head + ELLIPSIS;
}

}  // namespace

size_t Utf8Length(const std::string& utf8) {
    size_t n = 0;
    for (char c : utf8) n += IsContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return n;
}

float EstimateTextWidth(const std::string& utf8, float fontPx, bool bold) {
    // Digits and capitals run wider than the lower-case average.
    float em = 0.0f;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (IsContinuation(c)) continue;
        if (c == ' ' || c == '.' || c == ',' || c == ':' || c == '!' || c == 'i' || c == 'l') em += 0.3f;
        else if (c >= 'A' && c <= 'Z') em += (c == 'M' || c == 'W') ? 0.85f : 0.68f;
        else if (c >= '0' && c <= '9') em += 0.58f;
        else em += 0.56f;
    }
    return em * fontPx * (bold ? 1.06f : 1.0f);
}

FittedLine FitTextLine(const std::string& value, float fontPx, float maxWidth, float minFontScale,
                       const MeasureText& measure, bool keepEnd) {
    FittedLine out{value, fontPx, false};
    if (value.empty() || !(fontPx > 0.0f) || !(maxWidth > 0.0f)) return out;
    float width = measure(value, fontPx);
    if (width <= maxWidth) return out;

    const float minPx = std::max(1.0f, fontPx * std::clamp(minFontScale, 0.0f, 1.0f));
    // Widths grow about linearly with the size; whole pixels, since fonts
    // are opened at whole sizes, then down a pixel at a time for hinting.
    float px = std::max(minPx, std::floor(fontPx * maxWidth / width));
    while (px > minPx && measure(value, px) > maxWidth) px = std::max(minPx, px - 1.0f);
    out.fontPx = px;
    if (measure(value, px) <= maxWidth) return out;

    // Still too wide at the smallest size: the longest head that fits with "…".
    out.cut = true;
    std::vector<size_t> starts = CharacterStarts(value);
    if (keepEnd) {
        // The longest tail that fits after "…".
        auto tail = [&](size_t k) {  // the text from character k on
            std::string rest = value.substr(starts[k]);
            while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
            return ELLIPSIS + rest;
        };
        size_t lo = 1, hi = starts.size() - 1;  // characters dropped: hi (all) always "fits"
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (measure(tail(mid), px) <= maxWidth) hi = mid;
            else lo = mid + 1;
        }
        out.value = tail(lo);
        return out;
    }
    size_t lo = 0, hi = starts.size() - 1;  // characters kept: lo fits (0 always "fits")
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (measure(CutWithEllipsis(value, starts[mid]), px) <= maxWidth) lo = mid;
        else hi = mid - 1;
    }
    out.value = CutWithEllipsis(value, starts[lo]);
    return out;
}

}  // namespace qb
