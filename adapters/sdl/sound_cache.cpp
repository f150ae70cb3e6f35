/*
 * Stores clips as files and hands them back, making a clip only when no good copy is found.
 * CachedClip picks the build's folder, tries Read, and on a miss calls `make` and passes the
 * result to Write, whose failure is ignored. rootMutex covers the two shared strings, the root
 * override and the last folder; it is not held while clips are read, made or written, so two
 * threads asking for the same missing clip can both make it.
 */
#include "adapters/sdl/sound_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "adapters/desktop/disk_cache.h"
#include "adapters/desktop/safe_file.h"

namespace qb {

namespace {

constexpr char MAGIC[8] = {'Q', 'B', 'S', 'N', 'D', '0', '1', '\n'};
// Ten minutes at the highest rate a device offers: a damaged count never
// makes a huge allocation.
constexpr uint64_t MAX_SAMPLES = 600ull * 192000ull;

// Goes to disk as raw bytes in the machine's own order, so changing a field calls for a new MAGIC.
// `reserved` stays zero and is part of the checksum. One second at 44100 takes 24 + 88200 + 8 =
// 88232 bytes: header, samples, sum.
struct Header {
    char magic[8];
    uint32_t frequency;
    uint32_t reserved;
    uint64_t samples;
};

std::mutex rootMutex;
std::string rootOverride;
std::string lastFolder;

std::string Root() {
    std::lock_guard<std::mutex> lock(rootMutex);
    return CacheRoot("sounds", rootOverride);
}

bool ReadFully(int fd, void* into, size_t n) {
    char* p = static_cast<char*>(into);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// The samples go from the file straight into the vector the mixer keeps.
std::optional<std::vector<int16_t>> Read(const std::string& path, int frequency) {
    // Without waiting (a pipe put in its place) and never through a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<int16_t>> out;
    struct stat st {};
    Header h{};
    // The count is bounded before it is multiplied, so the size sum cannot overflow, and the
    // file's size must match it before the vector is allocated.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadFully(fd, &h, sizeof h) &&
        std::memcmp(h.magic, MAGIC, sizeof MAGIC) == 0 && h.frequency == static_cast<uint32_t>(frequency) &&
        h.samples > 0 && h.samples <= MAX_SAMPLES &&
        static_cast<uint64_t>(st.st_size) == sizeof h + h.samples * sizeof(int16_t) + sizeof(uint64_t)) {
        std::vector<int16_t> samples(static_cast<size_t>(h.samples));
        uint64_t sum = 0;
        char after = 0;
        // One more read must find the end, which turns away a file that grew after fstat. The
        // header's sum seeds the samples' sum, in the same order as in Write.
        if (ReadFully(fd, samples.data(), samples.size() * sizeof(int16_t)) && ReadFully(fd, &sum, sizeof sum) &&
            ::read(fd, &after, 1) == 0 &&
            sum == CacheChecksum(samples.data(), samples.size() * sizeof(int16_t), CacheChecksum(&h, sizeof h))) {
            out = std::move(samples);
        }
    }
    ::close(fd);
    return out;
}

void Write(const std::string& path, int frequency, const std::vector<int16_t>& samples) {
    Header h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.frequency = static_cast<uint32_t>(frequency);
    h.samples = samples.size();
    const size_t bytes = samples.size() * sizeof(int16_t);
    const uint64_t sum = CacheChecksum(samples.data(), bytes, CacheChecksum(&h, sizeof h));
    std::string text(sizeof h + bytes + sizeof sum, '\0');
    std::memcpy(text.data(), &h, sizeof h);
    std::memcpy(text.data() + sizeof h, samples.data(), bytes);
    std::memcpy(text.data() + sizeof h + bytes, &sum, sizeof sum);
    std::string why;
    WriteDataFile(path, text, why);  // a cache: a failed write only means making it again next time
}

}  // namespace

std::string SoundCacheFolder() {
    std::lock_guard<std::mutex> lock(rootMutex);
    return lastFolder;
}

void SetSoundCacheRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(rootMutex);
    rootOverride = root;
}

std::vector<int16_t> CachedClip(const std::string& id, int frequency, const std::string& build,
                                const std::function<std::vector<int16_t>()>& make) {
    // An id that SafeCacheName refuses, or a rate of zero or less, leaves the folder empty, and
    // the clip is made without the cache.
    const std::string folder = SafeCacheName(id) && frequency > 0 ? BuildFolder(Root(), build) : std::string();
    if (folder.empty()) return make();
    {
        std::lock_guard<std::mutex> lock(rootMutex);
        lastFolder = folder;
    }
    const std::string path = folder + "/" + id + "@" + std::to_string(frequency) + ".pcm";
    if (std::optional<std::vector<int16_t>> kept = Read(path, frequency)) return std::move(*kept);
    std::vector<int16_t> made = make();
    if (!made.empty()) Write(path, frequency, made);
    return made;
}

}  // namespace qb
