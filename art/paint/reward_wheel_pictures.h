#pragma once

// The wheel of fortune's pictures: the wheel with its six reward sectors, the
// pointer above it, and the x2 and x5 boost pictures of its rewards.

typedef struct _cairo cairo_t;

namespace qb::paint {

// Share of the picture's half width out to the sectors' outer edge (the rim
// lies beyond it).
inline constexpr double WHEEL_SECTOR_RADIUS = 0.90;

void PaintRewardWheel(cairo_t* cr, int w, int h);
void PaintWheelPointer(cairo_t* cr, int w, int h);
void PaintBoost(cairo_t* cr, int w, int h, int factor);

}  // namespace qb::paint
