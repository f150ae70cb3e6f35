#pragma once

#include "engine/math.h"

namespace qb {

// Screen points are in reference-layout pixels: 1080 x 1920, origin top left,
// y downwards. World units: origin at the screen centre, y upwards,
// `pixelsPerUnit` pixels per unit (PIXELS_PER_UNIT unless a scene zooms).
class Camera {
public:
    static constexpr float REFERENCE_WIDTH = 1080.0f;
    static constexpr float REFERENCE_HEIGHT = 1920.0f;
    static constexpr float PIXELS_PER_UNIT = 100.0f;

    // The world's zoom: how many reference pixels one world unit covers. A
    // scene that draws its layout in units of PIXELS_PER_UNIT pixels and
    // zooms in scales its root element by PIXELS_PER_UNIT / pixelsPerUnit.
    float pixelsPerUnit = PIXELS_PER_UNIT;
    // Reference pixels drawn per pixel of a layout at PIXELS_PER_UNIT.
    float Zoom() const { return pixelsPerUnit / PIXELS_PER_UNIT; }

    Vec3 ScreenToWorldPoint(Vec3 screen) const;  // z is kept
    Vec2 WorldToScreenPoint(Vec3 world) const;
};

}  // namespace qb
