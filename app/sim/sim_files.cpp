/*
 * Reads input files with messages fit for a designer, and writes outputs through a temporary file
 * that is renamed into place. An AtomicFile goes through Open, any number of Write calls and then
 * Commit. A failed write is remembered in failed_, so callers may ignore the result of Write and
 * rely on Commit. The destructor removes whatever was not committed.
 */
#include "app/sim/sim_files.h"

#include "adapters/desktop/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qb {

namespace {

std::string Reason() { return std::strerror(errno); }

}  // namespace

bool ReadRegularFile(const std::string& path, const std::string& what, size_t maxBytes, std::string& text,
                     std::string& error) {
    std::string why;
    switch (ReadDataFile(path, maxBytes, text, why)) {
        case FileRead::Read:
            return true;
        case FileRead::Missing:
            why = std::strerror(ENOENT);
            break;
        case FileRead::Failed: {
            // The data-folder reader says "cannot be opened (REASON)"; a
            // designer's message names the file's role and keeps the reason.
            const size_t open = why.find('(');
            // "cannot be opened (Permission denied)" becomes "Permission denied": the length drops
            // both brackets. Text without a closing bracket at its end is kept whole.
            if (open != std::string::npos && why.back() == ')') why = why.substr(open + 1, why.size() - open - 2);
            break;
        }
    }
    error = "cannot read " + what + " " + path + " (" + why + ")";
    return false;
}

bool CanCreateFile(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p(path);
    // A path ending in a slash has no file name, so it is refused as a folder even when nothing
    // exists there.
    if (p.filename().empty() || fs::is_directory(p, ec)) {
        error = path + " is a folder";
        return false;
    }
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec)) {
        error = "the folder " + dir.string() + " does not exist";
        return false;
    }
    // Adding a name to a folder takes both write and search permission on it.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        error = "the folder " + dir.string() + " takes no new files";
        return false;
    }
    // Renaming over a file needs rights on its folder, not on the file, so a read-only target is
    // turned down here and not by WriteFileAtomically.
    if (fs::exists(p, ec) && ::access(p.c_str(), W_OK) != 0) {
        error = path + " may not be replaced";
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    AtomicFile file(path);
    if (!file.Open(error)) return false;
    file.Write(text);
    return file.Commit(error);
}

// After a successful Commit fd_ is -1 and temp_ is empty, so nothing is left to do here.
AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::Open(std::string& error) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(path_).parent_path();
    if (dir.empty()) dir = ".";
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // For "out/a.svg" the pattern is "out/.a.svg.XXXXXX", and mkstemp fills in the last six
    // characters in place.
    std::string temp = (dir / ("." + fs::path(path_).filename().string() + ".XXXXXX")).string();
    fd_ = ::mkstemp(temp.data());
    if (fd_ < 0) {
        error = "cannot write " + path_ + " (" + Reason() + ")";
        return false;
    }
    // Set only once the file exists, so the destructor never unlinks a name that was not created.
    temp_ = temp;
    return true;
}

bool AtomicFile::Write(const char* data, size_t size) {
    // One write may take only part of the data, so the loop advances by what was taken and retries
    // after a signal.
    while (!failed_ && fd_ >= 0 && size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return !failed_ && fd_ >= 0;
}

bool AtomicFile::Commit(std::string& error) {
    if (fd_ < 0) {
        error = "cannot write " + path_;
        return false;
    }
    // mkstemp makes the file for its owner only; an output is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 the mode becomes 0644. The fsync comes before the rename so that the new
    // name does not point at data still waiting to reach the disk.
    bool ok = !failed_ && ::fchmod(fd_, 0666 & ~mask) == 0 && ::fsync(fd_) == 0;
    // close stands first in the condition so that it runs even when an earlier step failed.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    // If the rename is skipped or fails, temp_ keeps its name and the destructor deletes the file.
    if (ok && ::rename(temp_.c_str(), path_.c_str()) == 0) {
        temp_.clear();
        return true;
    }
    error = "cannot write " + path_ + (failed_ ? std::string(" (the disk took not all of it)") : " (" + Reason() + ")");
    return false;
}

}  // namespace qb
