#include "engine/module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

namespace qb {

namespace fs = std::filesystem;

namespace {

// What every module exports beside its entry: the version it was built as.
constexpr const char* VERSION_SYMBOL = "quobbel_module_version";

struct Loaded {
    void* handle = nullptr;
    std::string why;  // set when the module could not be loaded
};

std::mutex& LoadMutex() {
    static std::mutex m;
    return m;
}

// Modules are never unloaded: adapters made by them may live until exit, and
// the leak checker could not name their frames after an unload.
std::map<std::string, Loaded>& LoadedModules() {
    static std::map<std::string, Loaded> loaded;
    return loaded;
}

Loaded Open(const std::string& name) {
    const std::string file = ModuleFileName(name);
    std::string noFolder;
    const std::vector<fs::path> folders = ModuleFolders(noFolder);
    if (folders.empty()) {
        // Never the bare name: the system loader would then look for it
        // wherever LD_LIBRARY_PATH and its own paths point.
        return {nullptr, "cannot load the " + name + " module " + file + ": " + noFolder};
    }
    // The first folder that has the file; when none has it, the first one,
    // so that the message quotes the loader's own words for it.
    fs::path path = ModuleFile(name);
    std::string looked;
    if (path.empty()) {
        path = folders.front() / file;
        for (const fs::path& folder : folders) looked += (looked.empty() ? "" : ", ") + folder.string();
    }
    std::string bad;
    if (looked.empty() && !CheckModuleFile(path, bad)) {
        return {nullptr, "cannot load the " + name + " module " + path.string() + ": " + bad};
    }
    // RTLD_NOW: a module that cannot resolve every symbol fails here, at a
    // known point, not at its first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* e = dlerror();
        return {nullptr, "cannot load the " + name + " module " + path.string() + ": " +
                             (e != nullptr ? e : "unknown error") + (looked.empty() ? "" : " (looked in " + looked + ")")};
    }
    dlerror();
    auto* version = static_cast<const char* const*>(dlsym(handle, VERSION_SYMBOL));
    if (version == nullptr || *version == nullptr || std::strcmp(*version, QUOBBEL_VERSION) != 0) {
        std::string built = version != nullptr && *version != nullptr ? *version : "an unknown version";
        dlclose(handle);
        return {nullptr, "cannot use the " + name + " module " + path.string() + ": it was built for quobbel " +
                             built + ", this is quobbel " + QUOBBEL_VERSION};
    }
    return {handle, ""};
}

}  // namespace

std::vector<fs::path> ModuleFoldersOf(const fs::path& program) {
    if (program.empty() || !program.is_absolute() || !program.has_parent_path()) return {};
    const fs::path own = program.parent_path();
    std::vector<fs::path> folders{own};
    // The library folder of an install belongs to it only when the program
    // is in that install's bin folder; next to anything else it may be a
    // folder anyone could have made (for /tmp/game/quobbel, /tmp/lib).
    if (own.filename() == "bin" && own.has_parent_path() && own.parent_path() != own) {
        folders.push_back(own.parent_path() / "lib" / "quobbel");
    }
    return folders;
}

std::vector<fs::path> ModuleFolders(std::string& why) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) {
        why = "the folder of the running program is not known (/proc/self/exe: " +
              (ec ? ec.message() : std::string("empty")) + ")";
        return {};
    }
    return ModuleFoldersOf(self);
}

bool CheckModuleFile(const fs::path& path, std::string& why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    // Code that someone else could have put there, or could change, is not
    // run: the file is the system's or this user's, and only theirs to write.
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        why = "the file belongs to another user (" + std::to_string(st.st_uid) + ")";
        return false;
    }
    if ((st.st_mode & S_IWOTH) != 0) {
        why = "the file can be changed by every user";
        return false;
    }
    struct stat folder {};
    if (::stat(path.parent_path().c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH) != 0 &&
        (folder.st_mode & S_ISVTX) == 0) {
        why = "its folder can be changed by every user";
        return false;
    }

    // The loader maps each loaded segment from the file; a segment that ends
    // past the end of the file would be a bus error at its first touch.
    const auto size = static_cast<unsigned long long>(st.st_size);
    const auto readAt = [fd](void* into, size_t bytes, unsigned long long at) {
        size_t done = 0;
        while (done < bytes) {
            ssize_t n = ::pread(fd, static_cast<char*>(into) + done, bytes - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    };
    ElfW(Ehdr) header{};
    if (size < sizeof header || !readAt(&header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        why = "invalid ELF header (not a shared library)";
        return false;
    }
    if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || header.e_type != ET_DYN) {
        why = "not a shared library for this machine";
        return false;
    }
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phoff > size ||
        static_cast<unsigned long long>(header.e_phnum) * sizeof(ElfW(Phdr)) > size - header.e_phoff) {
        why = "the file is cut short (" + std::to_string(size) + " bytes): its program headers are missing";
        return false;
    }
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!readAt(segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff)) {
        why = "its program headers cannot be read";
        return false;
    }
    for (const ElfW(Phdr)& segment : segments) {
        if (segment.p_type != PT_LOAD) continue;
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
            why = "the file is cut short (" + std::to_string(size) + " bytes, a loaded part ends at byte " +
                  std::to_string(static_cast<unsigned long long>(segment.p_offset) + segment.p_filesz) + ")";
            return false;
        }
    }
    return true;
}

std::string ModuleFileName(const std::string& name) { return "quobbel-" + name + ".so"; }

fs::path ModuleFile(const std::string& name) {
    std::string noFolder;
    for (const fs::path& folder : ModuleFolders(noFolder)) {
        std::error_code ec;
        if (fs::exists(folder / ModuleFileName(name), ec)) return folder / ModuleFileName(name);
    }
    return {};
}

void* LoadModuleEntry(const std::string& name, const char* entry, std::string& why) {
    std::lock_guard<std::mutex> lock(LoadMutex());
    auto& loaded = LoadedModules();
    auto it = loaded.find(name);
    if (it == loaded.end()) it = loaded.emplace(name, Open(name)).first;
    if (it->second.handle == nullptr) {
        why = it->second.why;
        return nullptr;
    }
    dlerror();
    void* found = dlsym(it->second.handle, entry);
    if (found == nullptr) {
        const char* e = dlerror();
        why = "the " + name + " module (" + ModuleFileName(name) + ") has no entry " + entry + ": " +
              (e != nullptr ? e : "unknown error");
    }
    return found;
}

}  // namespace qb
