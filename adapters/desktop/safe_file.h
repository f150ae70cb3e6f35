#pragma once

// How the game reads and writes the files of its data folder. Anyone who can
// put a file there (a link, a pipe, a device, a huge file) must not be able
// to make the game write elsewhere, wait forever or read without end.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace qb {

// What a reader of a data-folder file gets.
enum class FileRead { Read, Missing, Failed };

// Reads `file` whole when it is a regular file of at most `maxBytes` bytes.
// It is opened without waiting (a pipe with no writer does not hold the
// game up) and looked at before a byte is read; a link is followed, as long
// as it ends at a regular file. On Failed, `why` is "cannot be opened (...)"
// or "cannot be read (...)" with the reason in the brackets.
FileRead ReadDataFile(const std::filesystem::path& file, size_t maxBytes, std::string& out, std::string& why);

// Writes all of `data` to `fd`, through interrupted and short writes. False,
// with errno set, when the system refuses or writes nothing.
bool WriteAll(int fd, const std::string& data);

// The steps of a write, for tests that make one of them fail.
enum class WriteStep { WriteTemp, SyncTemp, Rename, SyncFolder };

struct AtomicWriteHooks {
    std::function<bool(WriteStep)> failAt;  // true: that step fails
    std::function<void()> beforeRename;     // runs once the temporary file is complete
};

enum class FileWrite {
    Written,
    Failed,     // the file is as it was; `why` says which step failed
    NotSynced,  // the file was replaced, but the folder could not be synced
};

// Replaces `file` whole: the text goes to FILE.tmp, created afresh (whatever
// stands there, a link included, is removed first, never followed), synced,
// and renamed over the file; then the folder is synced. A crash leaves the
// old file or the new one, never a part. `why` (on failure) ends in
// ": <the system's words>".
FileWrite WriteDataFile(const std::filesystem::path& file, const std::string& text, std::string& why,
                        const AtomicWriteHooks& hooks = {});

// A lock file, held while the object lives.
class FileLock {
public:
    enum class Outcome { Locked, CannotOpen, Busy };

    // Opens `file` (created when missing; only a regular file, never through
    // a link) and takes an exclusive lock on it, waiting at most `wait` for
    // another holder to let go. `why` says what went wrong otherwise.
    FileLock(const std::filesystem::path& file, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    Outcome Result() const { return outcome_; }
    bool Held() const { return outcome_ == Outcome::Locked; }
    const std::string& Why() const { return why_; }

private:
    int fd_ = -1;
    Outcome outcome_ = Outcome::CannotOpen;
    std::string why_;
};

}  // namespace qb
