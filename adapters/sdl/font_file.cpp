#include "adapters/sdl/font_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string_view>

namespace qb {

namespace {

// Mapped on first use and kept until exit: a handful of files, and a font
// may be open on any thread until the font library ends.
std::string_view MappedFile(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::string_view> files;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = files.find(path);
    if (it != files.end()) return it->second;
    std::string_view bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        // Only a regular file, and one small enough for the reader's 32-bit sizes.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1LL << 30)) {
            void* at = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) bytes = std::string_view(static_cast<const char*>(at), static_cast<size_t>(st.st_size));
        }
        ::close(fd);
    }
    // A failure is not remembered as a mapping: the file is then opened by name.
    if (!bytes.empty()) files.emplace(path, bytes);
    return bytes;
}

}  // namespace

TTF_Font* OpenFontFile(const std::string& path, int pixelSize, long index) {
    const std::string_view bytes = MappedFile(path);
    if (bytes.empty()) return TTF_OpenFontIndex(path.c_str(), pixelSize, index);
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (source == nullptr) return TTF_OpenFontIndex(path.c_str(), pixelSize, index);
    // The font owns `source` from here, also when it fails to open.
    return TTF_OpenFontIndexRW(source, 1, pixelSize, index);
}

}  // namespace qb
