#include "engine/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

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
    const std::vector<fs::path> folders = ModuleFolders();
    // The first folder that has the file; when none has it, the first one,
    // so that the message quotes the loader's own words for it.
    fs::path path = folders.empty() ? fs::path(file) : folders.front() / file;
    std::string looked;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        looked += (looked.empty() ? "" : ", ") + folder.string();
        if (fs::exists(folder / file, ec)) {
            path = folder / file;
            looked.clear();
            break;
        }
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

std::vector<fs::path> ModuleFolders() {
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) {
        folders.push_back(self.parent_path());
        folders.push_back(self.parent_path().parent_path() / "lib" / "quobbel");
    }
    return folders;
}

std::string ModuleFileName(const std::string& name) { return "quobbel-" + name + ".so"; }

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
