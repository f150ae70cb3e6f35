#pragma once

// The synthesized sounds kept on disk, so a second start of the window makes
// none of them: $XDG_CACHE_HOME/quobbel/sounds (else ~/.cache/quobbel/sounds),
// one folder per build of the synthesizer and one file per clip and device
// rate, holding the 16-bit samples the mixer plays and a checksum. A file
// that does not read back whole and unchanged is ignored and made again;
// files are replaced through the data folder's safe writer (a temporary
// name, then a rename). Without a cache folder every clip is made as before.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qb {

// The samples of clip `id` at `frequency`: read from the cache of `build`,
// or made by `make` and stored (empty samples are never stored).
std::vector<int16_t> CachedClip(const std::string& id, int frequency, const std::string& build,
                                const std::function<std::vector<int16_t>()>& make);

// For tests: the folder last used, and a folder of one's own instead of the
// user's (empty: back to the default).
std::string SoundCacheFolder();
void SetSoundCacheRoot(const std::string& root);

}  // namespace qb
