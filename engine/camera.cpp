/*
 * Maps reference pixels to world units and back, flipping y.
 */
#include "engine/camera.h"

namespace qb {

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    // At 100 pixels per unit, pixel (640, 860) becomes world (1, 1).
    return {(screen.x - REFERENCE_WIDTH / 2.0f) / pixelsPerUnit,
            (REFERENCE_HEIGHT / 2.0f - screen.y) / pixelsPerUnit, screen.z};
}

Vec2 Camera::WorldToScreenPoint(Vec3 world) const {
    return {world.x * pixelsPerUnit + REFERENCE_WIDTH / 2.0f,
            REFERENCE_HEIGHT / 2.0f - world.y * pixelsPerUnit};
}

}  // namespace qb
