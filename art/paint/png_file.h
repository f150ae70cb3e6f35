#pragma once

// Pictures of the window written as PNG files (screenshots), with the same
// library that paints the game's pictures.

#include <string>

namespace qb::paint {

// Writes `width` x `height` pixels, one 32-bit 0x--RRGGBB word each (the top
// byte ignored), rows `stride` bytes apart, to `path` as a PNG. False with
// `why` (the library's words) when it cannot.
bool WritePng(const std::string& path, const unsigned char* xrgb, int width, int height, int stride,
              std::string& why);

}  // namespace qb::paint
