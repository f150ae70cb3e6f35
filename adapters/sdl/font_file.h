#pragma once

// Fonts opened from their files mapped into memory once for the whole run.
// Every size of a face is a font of its own; opened by name, each one reads
// the file's tables again through buffered seeks and reads (some 250 system
// calls a size, a dozen sizes on the first frame). From the mapping the same
// bytes come without a system call, and the pages are the file's own, shared
// with every other process that reads it.

#include <SDL_ttf.h>

#include <string>

namespace qb {

// The face `index` of the file at `path` at `pixelSize`; null when it cannot
// be opened (SDL_ttf's error says why). A file that cannot be mapped is
// opened by name instead.
TTF_Font* OpenFontFile(const std::string& path, int pixelSize, long index = 0);

}  // namespace qb
