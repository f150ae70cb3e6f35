/*
 * Moves the origin between the screen's corner and its centre and flips y: screen (1080, 0) is
 * world (5.4, 9.6), and back.
 */
#include "platform/engine/camera.h"

namespace qb {

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    return {(screen.x - REFERENCE_WIDTH / 2.0f) / PIXELS_PER_UNIT,
            (REFERENCE_HEIGHT / 2.0f - screen.y) / PIXELS_PER_UNIT, screen.z};
}

Vec2 Camera::WorldToScreenPoint(Vec3 world) const {
    return {world.x * PIXELS_PER_UNIT + REFERENCE_WIDTH / 2.0f,
            REFERENCE_HEIGHT / 2.0f - world.y * PIXELS_PER_UNIT};
}

}  // namespace qb
