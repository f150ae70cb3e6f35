#pragma once

// The game's heavy adapters (window, sound, HTTP, desktop notifications, the
// simulator's plot) live in shared modules loaded on first use, so that a run
// that never opens a window or sends a request never loads SDL, curl or
// libnotify. Each module exports its build's version and one C entry point
// that returns a table of the adapter's operations (engine/module_entries.h).

#include <filesystem>
#include <string>
#include <vector>

namespace qb {

// Where modules are looked for, in order, for the program at `program` (an
// absolute path): the program's own folder (the build folder, or an unpacked
// copy), then, only when that folder is an install's bin folder, lib/quobbel
// beside it. Empty for a path that is not absolute.
std::vector<std::filesystem::path> ModuleFoldersOf(const std::filesystem::path& program);
// The folders for the running program; empty, with `why`, when it cannot be
// told where that is (no /proc): then no module is loaded at all.
std::vector<std::filesystem::path> ModuleFolders(std::string& why);

// Whether `path` can be handed to the system's loader: a regular file of this
// user or the system, not writable by every user, an ELF shared library for
// this machine whose every loaded segment lies within the file. False with
// `why` otherwise.
bool CheckModuleFile(const std::filesystem::path& path, std::string& why);

// The file of module `name`: "quobbel-NAME.so".
std::string ModuleFileName(const std::string& name);
// The file that loading module `name` would hand to the loader (the first
// folder that has it), without loading it; empty when no folder has it.
std::filesystem::path ModuleFile(const std::string& name);

// Loads module `name` (once per process; it stays loaded) and returns its
// entry point `entry`. Null when the module is missing, fails its check or to
// load, comes
// from another version of the game or lacks the entry; `why` then says which,
// naming the module and quoting the loader's own message.
void* LoadModuleEntry(const std::string& name, const char* entry, std::string& why);

// The entry point as the table it returns; null with `why` as above.
template <class Table>
const Table* LoadModule(const std::string& name, const char* entry, std::string& why) {
    void* found = LoadModuleEntry(name, entry, why);
    if (found == nullptr) return nullptr;
    const Table* table = reinterpret_cast<const Table* (*)()>(found)();
    if (table == nullptr) why = "the " + name + " module (" + ModuleFileName(name) + ") gave no entry table";
    return table;
}

}  // namespace qb
