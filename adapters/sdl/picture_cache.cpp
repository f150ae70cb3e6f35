/*
 * Keeps painted pictures and the list of their ids on disk, in a folder per build, so that later
 * requests read them instead of painting again. CachedPictures wraps a source's painter: it tries
 * Read, paints on a miss and hands the result to Write. Lengths and checksums are verified on
 * reading, and whatever fails counts as a miss, so a damaged or unwritable cache costs time but no
 * picture. The root override and the last folder used are shared between threads under one mutex.
 */
#include "adapters/sdl/picture_cache.h"

#include "adapters/desktop/disk_cache.h"
#include "adapters/desktop/safe_file.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace qb {

namespace {

namespace fs = std::filesystem;

constexpr char MAGIC[8] = {'Q', 'B', 'P', 'I', 'C', '0', '1', '\n'};
// Bounds the pixels of one file to 16384 * 16384 * 4 bytes, which is 1 GiB.
constexpr uint32_t MAX_SIDE = 16384;

// Guards the two strings below. It is not recursive, so Root() must not be called while it is
// held.
std::mutex rootMutex;
std::string rootOverride;
std::string lastFolder;

std::string Root() {
    std::lock_guard<std::mutex> lock(rootMutex);
    return CacheRoot("pictures", rootOverride);
}

// Written and read as raw memory, 24 bytes in the machine's own byte order. A changed field
// changes the file format.
struct Header {
    char magic[8];
    uint32_t width, height, slice, scale;
};

std::optional<PaintedPicture> Read(const std::string& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    std::optional<PaintedPicture> out;
    Header h{};
    // The pixels are read only when the file is exactly as long as its
    // header says: a damaged size never makes a huge allocation.
    if (std::fread(&h, sizeof h, 1, f) == 1 && std::memcmp(h.magic, MAGIC, sizeof MAGIC) == 0 && h.width > 0 &&
        h.height > 0 && h.width <= MAX_SIDE && h.height <= MAX_SIDE &&
        size == sizeof h + static_cast<uintmax_t>(h.width) * h.height * sizeof(uint32_t) + sizeof(uint64_t)) {
        // A 10 by 10 picture passes the length test at 24 + 400 + 8 = 432 bytes: header, pixels,
        // checksum.
        PaintedPicture p;
        p.width = static_cast<int>(h.width);
        p.height = static_cast<int>(h.height);
        p.slice = static_cast<int>(h.slice);
        p.scale = static_cast<int>(h.scale);
        p.argb.resize(static_cast<size_t>(h.width) * h.height);
        uint64_t sum = 0;
        // The end of file is checked again because the file may have grown since its size was
        // taken.
        if (std::fread(p.argb.data(), sizeof(uint32_t), p.argb.size(), f) == p.argb.size() &&
            std::fread(&sum, sizeof sum, 1, f) == 1 && std::fgetc(f) == EOF) {
            // The header's checksum seeds that of the pixels, so a damaged slice or scale is
            // noticed as well.
            const uint64_t expect = CacheChecksum(p.argb.data(), p.argb.size() * sizeof(uint32_t), CacheChecksum(&h, sizeof h));
            if (sum == expect) out = std::move(p);
        }
    }
    std::fclose(f);
    return out;
}

// Writes beside the target and renames, so a reader finds a complete file or none. Failures are
// silent: the picture is simply painted again next time.
void Write(const std::string& path, const PaintedPicture& p) {
    static std::atomic<unsigned> serial{0};
    // The process id and the counter keep two processes, or two threads, storing the same picture
    // from sharing a temporary file.
    const std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial++);
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) return;
    Header h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.width = static_cast<uint32_t>(p.width);
    h.height = static_cast<uint32_t>(p.height);
    h.slice = static_cast<uint32_t>(p.slice);
    h.scale = static_cast<uint32_t>(p.scale);
    const uint64_t sum = CacheChecksum(p.argb.data(), p.argb.size() * sizeof(uint32_t), CacheChecksum(&h, sizeof h));
    bool ok = std::fwrite(&h, sizeof h, 1, f) == 1 &&
              std::fwrite(p.argb.data(), sizeof(uint32_t), p.argb.size(), f) == p.argb.size() &&
              std::fwrite(&sum, sizeof sum, 1, f) == 1;
    // fclose comes first in the expression so that it runs even after a failed write; it also
    // reports errors from the final flush.
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(temp, path, ec);
    if (!ok || ec) fs::remove(temp, ec);
}

}  // namespace

// Empty until a lookup has found a usable folder.
std::string PictureCacheFolder() {
    std::lock_guard<std::mutex> lock(rootMutex);
    return lastFolder;
}

void SetPictureCacheRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(rootMutex);
    rootOverride = root;
}

std::vector<std::string> CachedPictureIds(const std::string& build,
                                          const std::function<std::vector<std::string>()>& list) {
    const std::string folder = BuildFolder(Root(), build);
    if (folder.empty()) return list();
    {
        // Held only for the assignment, not during the file work that follows.
        std::lock_guard<std::mutex> lock(rootMutex);
        lastFolder = folder;
    }
    // One id a line, then the checksum of the lines above.
    const fs::path file = fs::path(folder) / "ids.txt";
    std::string text, why;
    if (ReadDataFile(file, 64 * 1024, text, why) == FileRead::Read) {
        // The search starts before the final newline, so it finds the one that ends the last id.
        // In "a\nb\n", 16 digits and "\n", that is index 3, and `lines` becomes "a\nb\n".
        const size_t last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
        if (last != std::string::npos && !text.empty() && text.back() == '\n') {
            const std::string lines = text.substr(0, last + 1);
            char sum[17];
            std::snprintf(sum, sizeof sum, "%016llx",
                          static_cast<unsigned long long>(CacheChecksum(lines.data(), lines.size())));
            if (text.substr(last + 1) == std::string(sum) + "\n") {
                std::vector<std::string> ids;
                bool good = true;
                for (size_t at = 0; at < lines.size();) {
                    const size_t end = lines.find('\n', at);
                    ids.push_back(lines.substr(at, end - at));
                    // One unsuitable name rejects the whole stored list, and it is made anew.
                    good = good && SafeCacheName(ids.back());
                    at = end + 1;
                }
                if (good) return ids;
            }
        }
    }
    std::vector<std::string> ids = list();
    std::string lines;
    for (const std::string& id : ids) {
        if (!SafeCacheName(id)) return ids;  // not one a file may be named after: not kept
        lines += id + "\n";
    }
    // An empty list is not stored, so the next call asks again.
    if (ids.empty()) return ids;
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(CacheChecksum(lines.data(), lines.size())));
    // The outcome is ignored: without the file, `list` just runs again next time.
    WriteDataFile(file, lines + sum + "\n", why);
    return ids;
}

PictureSource CachedPictures(PictureSource source, const std::string& build) {
    if (!source) return source;
    PictureSource cached = source;
    cached.stored = true;
    // Copies of the painter and the build are captured, so the closure does not depend on the
    // arguments staying alive.
    cached.paint = [paint = source.paint, build](const std::string& id, int scale) {
        // An id that cannot serve as a file name goes straight to the painter, with the scale
        // untouched.
        const std::string folder = SafeCacheName(id) ? BuildFolder(Root(), build) : std::string();
        if (folder.empty()) return paint(id, scale);
        {
            std::lock_guard<std::mutex> lock(rootMutex);
            lastFolder = folder;
        }
        // Clamped before the path is built, so scales 0 and 1 share "@1" and 20 uses "@8".
        scale = std::clamp(scale, 1, 8);  // as a painter takes it
        const std::string path = folder + "/" + id + "@" + std::to_string(scale) + ".pic";
        if (std::optional<PaintedPicture> kept = Read(path)) {
            if (kept->scale == scale) return std::move(*kept);
        }
        PaintedPicture painted = paint(id, scale);
        // A picture whose pixel count does not match its sides is returned but not stored, as Read
        // would refuse its file.
        if (painted.width > 0 && painted.height > 0 &&
            painted.argb.size() == static_cast<size_t>(painted.width) * static_cast<size_t>(painted.height)) {
            Write(path, painted);
        }
        return painted;
    };
    return cached;
}

}  // namespace qb
