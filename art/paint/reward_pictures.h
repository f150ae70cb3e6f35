#pragma once

// The rewards' pictures: the present, the x5 boost badge, the daily tiles'
// two backgrounds and the tick of a collected day. The picture registry takes them in with its own.

#include <map>
#include <string>

#include <cairo.h>

namespace qb::paint {

struct RewardPainter {
    int width, height, slice;
    void (*paint)(cairo_t*, int, int);
};

// "present", "x5", "check", "tile_normal", "tile_redeemable".
const std::map<std::string, RewardPainter>& RewardPainters();

}  // namespace qb::paint
