#pragma once

#include "platform/engine/math.h"

namespace qb {

// Screen points are in reference-layout pixels: 1080 x 1920, origin top left,
// y downwards. World units: origin at the screen centre, y upwards,
// PIXELS_PER_UNIT pixels per unit.
class Camera {
public:
    static constexpr float REFERENCE_WIDTH = 1080.0f;
    static constexpr float REFERENCE_HEIGHT = 1920.0f;
    static constexpr float PIXELS_PER_UNIT = 100.0f;

    Vec3 ScreenToWorldPoint(Vec3 screen) const;  // z is kept
    Vec2 WorldToScreenPoint(Vec3 world) const;
};

}  // namespace qb
