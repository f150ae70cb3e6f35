#pragma once

// Painted pictures kept on disk, so a second start of the window paints
// nothing: $XDG_CACHE_HOME/quobbel/pictures (else ~/.cache/quobbel/pictures),
// one folder per build of the painting code and one file per picture and
// scale. A file that does not read back whole and unchanged is ignored and
// painted again; files are written under a temporary name and renamed, so a
// reader never sees half of one. Nothing here is ever required: without a
// cache folder the pictures are painted as before.

#include <optional>
#include <string>

#include "art/paint/pictures.h"

namespace qb {

// The picture from the cache, or painted (and then stored).
paint::Picture CachedPicture(const std::string& id, int scale);

// For tests: the folder used, and a folder of one's own instead of the
// user's (empty: back to the default).
std::string PictureCacheFolder();
void SetPictureCacheRoot(const std::string& root);

}  // namespace qb
