/*
 * Finds, names and prunes the cache folders and computes the check of cached contents. CacheRoot
 * picks a folder from the environment, BuildOf or BuildOfFile describes the code that makes the
 * contents, and BuildFolder hashes that description with CacheChecksum into a subfolder name. The
 * result of each root is kept for the life of the process, so the disk is touched again only when
 * another build is asked for.
 */
#include "adapters/desktop/disk_cache.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace qb {

namespace fs = std::filesystem;

uint64_t CacheChecksum(const void* data, size_t n, uint64_t h) {
    // FNV-1a over 64-bit words in four interleaved lanes (the pictures of a
    // first frame are megabytes, checked on every start), then the bytes
    // left over. Each word is folded in by a step that can be undone, so a
    // change to any one word always changes the result.
    constexpr uint64_t PRIME = 1099511628211ull;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Different starting values keep equal words in different lanes from giving equal states.
    uint64_t lane[4] = {h, h ^ 0x9e3779b97f4a7c15ull, h ^ 0xc2b2ae3d27d4eb4full, h ^ 0x165667b19e3779f9ull};
    size_t i = 0;
    // With n = 70 this loop takes bytes 0 to 63 and the last loop takes the remaining 6.
    for (; i + 32 <= n; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t word;
            // memcpy because the data need not be aligned for 64-bit reads.
            std::memcpy(&word, p + i + 8 * static_cast<size_t>(k), sizeof word);
            lane[k] = (lane[k] ^ word) * PRIME;
        }
    }
    h = lane[0];
    for (int k = 1; k < 4; ++k) h = (h ^ lane[k]) * PRIME;
    for (; i < n; ++i) {
        h ^= p[i];
        h *= PRIME;
    }
    return h;
}

bool SafeCacheName(const std::string& name) {
    if (name.empty() || name.size() > 100) return false;
    for (char c : name) {
        // Neither a dot nor a slash passes, so a name cannot climb out of its folder.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string CacheRoot(const std::string& kind, const std::string& root) {
    if (!root.empty()) return root;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative value is skipped, as it would depend on the working directory.
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/quobbel/" + kind;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/quobbel/" + kind;
    return {};
}

std::string BuildFolder(const std::string& root, const std::string& build) {
    static std::mutex madeMutex;
    static std::map<std::string, std::pair<std::string, std::string>> made;  // root: folder asked, folder made
    if (root.empty()) return {};
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(CacheChecksum(build.data(), build.size())));
    const std::string folder = root + "/" + hex;
    // Held through the disk work, so a second thread waits for a finished folder.
    std::lock_guard<std::mutex> lock(madeMutex);
    auto& [asked, ready] = made[root];
    if (asked == folder) return ready;
    // Noted before the attempt: after a failure the same build gets an empty answer without
    // another try.
    asked = folder;
    ready.clear();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) return {};
    for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
        std::error_code rm;
        // Folders of other builds go, loose files stay.
        if (entry.path() != fs::path(folder) && entry.is_directory(rm)) fs::remove_all(entry.path(), rm);
    }
    ready = folder;
    return ready;
}

std::string BuildOfFile(const std::string& path) {
    std::string key = QUOBBEL_VERSION;
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        // Rebuilding a module in place changes its size or time, and with that the folder.
        key += "|" + path + "|" + std::to_string(st.st_size) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    }
    return key;
}

std::string BuildOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fname != nullptr) return BuildOfFile(info.dli_fname);
    return BuildOfFile("");
}

}  // namespace qb
