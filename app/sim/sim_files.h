#pragma once

// Files the simulate command reads from and writes for a designer: only
// regular files of a sane size are read (a folder or a FIFO named like a
// profile is refused, not waited on), and every output appears whole or not
// at all.

#include <cstddef>
#include <string>

namespace qb {

// Profiles and economies are a few kilobytes; a megabyte is surely a mistake.
constexpr size_t MAX_SIM_INPUT_BYTES = 1 << 20;

// The whole of `path` in `text`; false with the reason in `error` when it is
// not a regular file, cannot be read or passes `maxBytes`. `what` names the
// file's role in the message ("the profile").
bool ReadRegularFile(const std::string& path, const std::string& what, size_t maxBytes, std::string& text,
                     std::string& error);

// Whether `path` could be written, without creating it: a folder that exists
// and takes new files, and no folder already at the path.
bool CanCreateFile(const std::string& path, std::string& error);

// Writes `text` into a fresh file beside `path` and renames it over `path`,
// so a reader sees the old file or the whole new one, never a part.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error);

// The same for an output written piece by piece: nothing appears at `path`
// until Commit, and a file never committed is removed.
class AtomicFile {
public:
    explicit AtomicFile(std::string path) : path_(std::move(path)) {}
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open(std::string& error);
    bool Write(const char* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    bool Commit(std::string& error);

private:
    std::string path_, temp_;
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace qb
