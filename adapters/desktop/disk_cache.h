#pragma once

// What the window makes once and can read back cheaply (painted pictures,
// synthesized sounds) kept on disk: $XDG_CACHE_HOME/quobbel/KIND (else
// ~/.cache/quobbel/KIND), one folder per build of the code that makes it.
// Nothing here is ever required: without a cache folder everything is made
// as it would be without one.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qb {

// The folder of `kind` ("pictures", "sounds"), or of `root` when not empty;
// empty when neither XDG_CACHE_HOME nor HOME is an absolute path.
std::string CacheRoot(const std::string& kind, const std::string& root = "");

// The folder of `build` under `root`, made on its first use in this process;
// the folders of other builds beside it are removed then. Empty when it
// cannot be made.
std::string BuildFolder(const std::string& root, const std::string& build);

// A name for the build of the code at `address`: the file it was loaded
// from, that file's size and time, and the game's version.
std::string BuildOf(const void* address);
// The same for a file named by its path (a module not loaded yet).
std::string BuildOfFile(const std::string& path);

// The check of a cached file's contents (64-bit FNV-1a over words), carried
// on from `h`.
uint64_t CacheChecksum(const void* data, size_t n, uint64_t h = 1469598103934665603ull);

// Only letters, digits, '_' and '-' (at most 100) reach a file name.
bool SafeCacheName(const std::string& name);

}  // namespace qb
