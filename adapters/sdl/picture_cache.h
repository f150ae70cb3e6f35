#pragma once

// Painted pictures kept on disk, so a second start of the window paints
// nothing: $XDG_CACHE_HOME/quobbel/pictures (else ~/.cache/quobbel/pictures),
// one folder per build of the painter (named by the caller, see BuildOf) and
// one file per picture and scale. A file that does not read back whole and unchanged is ignored and
// painted again; files are written under a temporary name and renamed, so a
// reader never sees half of one. Nothing here is ever required: without a
// cache folder the pictures are painted as before.

#include <functional>
#include <string>
#include <vector>

#include "adapters/desktop/disk_cache.h"
#include "engine/picture_source.h"

namespace qb {

// `source` with the cache in front: each picture from the cache, or painted
// by `source` (and then stored). `build` names the painter's build: the
// files of other builds are removed when this one first stores or reads.
PictureSource CachedPictures(PictureSource source, const std::string& build);

// The ids worth painting ahead, as `list` gives them, kept beside the
// pictures of `build`: a second start need not ask the painter. A damaged
// list is asked for again.
std::vector<std::string> CachedPictureIds(const std::string& build,
                                          const std::function<std::vector<std::string>()>& list);

// For tests: the folder used, and a folder of one's own instead of the
// user's (empty: back to the default).
std::string PictureCacheFolder();
void SetPictureCacheRoot(const std::string& root);

}  // namespace qb
