#pragma once

// What the page draws for a frame: the scene's shown elements in draw order
// as flat records of STRIDE floats, in canvas device pixels, with texts
// already fitted to their rectangles by the game's own FitTextLine (widths
// measured by the page's canvas through a callback).
//
// Records (field 0 is the kind):
//   IMAGE: 1, sprite, left, top, width, height, rotation (degrees clockwise),
//          alpha, r, g, b, fill (0..1, left part), corner scale (device
//          pixels per picture-unit of slice)
//   TEXT:  2, text offset, text length (bytes in `texts`), centre x, centre
//          y, rect width, font px, alpha, r, g, b, align (0 left, 1 centre,
//          2 right), bold, rotation, wrap width (0: one line)
//   RECT:  3, left, top, width, height, r, g, b, alpha
// Sprites are numbered in the order first met; spriteNames holds their ids.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "adapters/sdl/sdl_layout.h"
#include "engine/scene.h"

namespace qb::web {

class DrawList {
public:
    static constexpr size_t STRIDE = 16;
    enum Kind { IMAGE = 1, TEXT = 2, RECT = 3 };

    // The scene, then `overlay` (a panel over it, may be null), fitted in `box`.
    void Build(Scene& scene, Scene* overlay, const Letterbox& box);

    std::vector<float> ops;
    std::vector<char> texts;  // UTF-8, each text followed by a NUL
    std::vector<std::string> spriteNames;

    // FNV-1a over the records and texts: two frames with the same
    // fingerprint draw the same picture.
    uint64_t Fingerprint() const;

    // The width of a line of text at a size, from the page (cached).
    float Measure(const std::string& utf8, float px, bool bold);

private:
    void Add(Scene& scene, const Letterbox& box);
    void Image(const Element& e, const Placement& place, const Letterbox& box);
    void Text(const Element& e, const Placement& place, const Letterbox& box);
    void Particles(const Element& e, const Placement& place, const Letterbox& box);
    float* Record(Kind kind);
    float SpriteIndex(const std::string& id);
    float AddText(const std::string& value);

    std::map<std::string, int> sprites_;
    std::map<std::tuple<std::string, int, bool>, float> widths_;
    // Fitted lines by (text, px, bold, rect width): fitting measures many times.
    std::map<std::tuple<std::string, int, bool, int, bool, float>, std::pair<std::string, float>> fitted_;
};

}  // namespace qb::web
