#pragma once

#include <functional>
#include <string>

namespace qb {

// Width in pixels of a line of UTF-8 text at a font size in pixels.
using MeasureText = std::function<float(const std::string& utf8, float fontPx)>;

struct FittedLine {
    std::string value;     // the text to draw; ends with "…" when cut
    float fontPx = 0.0f;   // the size to draw it at
    bool cut = false;
};

// One line inside `maxWidth`: the text as it is when it fits, else smaller
// (down to `minFontScale` of its size), else at the smallest size and cut at a
// whole character with "…". A box too narrow for even "…" gets "…" alone.
// `keepEnd` cuts the head instead ("…" first): a text being typed keeps its
// last characters and the caret in view.
FittedLine FitTextLine(const std::string& value, float fontPx, float maxWidth, float minFontScale,
                       const MeasureText& measure, bool keepEnd = false);

// A rough width for tests without a font: average glyphs of a sans face.
float EstimateTextWidth(const std::string& utf8, float fontPx, bool bold);

// Number of characters (UTF-8 sequences) in the text.
size_t Utf8Length(const std::string& utf8);

}  // namespace qb
