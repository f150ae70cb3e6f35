/*
 * Works on raw POSIX descriptors and checks the type with fstat on what was opened, not on the
 * path, so that nothing can be swapped in between the check and the use. WriteDataFile goes
 * through WriteAll, fsync, close, rename and SyncFolder in that order, and a failure before the
 * rename takes effect leaves the target untouched. FileLock keeps its descriptor open for as long
 * as the lock is held. Reasons are built from errno, so it is saved wherever a cleanup call could
 * change it first.
 */
#include "adapters/desktop/safe_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace qb {

namespace fs = std::filesystem;

namespace {

std::string ErrnoText(int e) { return std::strerror(e); }

// A larger unit is used only when it divides evenly: 2097152 gives "2 MiB", but 1536 gives "1536
// bytes".
std::string SizeText(size_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

const char* KindText(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it is not a regular file";
}


// A rename is sure to outlast a crash only once the folder holding the name is synced. A bare file
// name has an empty parent path, which is taken as the current folder. The errno of fsync is kept
// across close for the caller's message.
bool SyncFolder(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

}  // namespace

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A return of zero sets no errno, so one is set here for the caller's message; going on
        // instead could loop without end.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

FileRead ReadDataFile(const fs::path& file, size_t maxBytes, std::string& out, std::string& why) {
    out.clear();
    int fd;
    do {
        // The open comes before the type check, so O_NOCTTY is needed: a terminal found here must
        // not become the controlling terminal of the process.
        fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) {
            why = "missing";
            return FileRead::Missing;
        }
        why = "cannot be opened (" + ErrnoText(errno) + ")";
        return FileRead::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = "cannot be opened (" + ErrnoText(errno) + ")";
        ::close(fd);
        return FileRead::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        why = std::string("cannot be opened (") + KindText(st.st_mode) + ")";
        ::close(fd);
        return FileRead::Failed;
    }
    const std::string tooLarge = "cannot be read (it is larger than " + SizeText(maxBytes) + ")";
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        why = tooLarge;
        ::close(fd);
        return FileRead::Failed;
    }
    // The size may change while it is read: never more than the cap.
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            why = "cannot be read (" + ErrnoText(errno) + ")";
            ::close(fd);
            return FileRead::Failed;
        }
        if (n == 0) break;
        // Checked before the chunk is added: with a cap of 100 and 90 bytes held, 10 more pass and
        // 11 fail.
        if (text.size() + static_cast<size_t>(n) > maxBytes) {
            why = tooLarge;
            ::close(fd);
            return FileRead::Failed;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    // Filled only here, after the end of the file was reached, so a failed read leaves `out` empty
    // and never partly filled.
    out = std::move(text);
    return FileRead::Read;
}

FileWrite WriteDataFile(const fs::path& file, const std::string& text, std::string& why,
                        const AtomicWriteHooks& hooks) {
    // An unset hook fails no step. The hook is asked first in each condition below, so a step it
    // fails skips the real system call.
    const auto fails = [&hooks](WriteStep step) { return hooks.failAt && hooks.failAt(step); };
    fs::path temp = file;
    temp += ".tmp";
    // A file left by a write that never reached its rename, or anything
    // planted there: removed (a link itself, not what it points to).
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
        why = "cannot create " + temp.string() + ": " + ErrnoText(errno);
        return FileWrite::Failed;
    }
    // O_EXCL makes this fail when something still stands at the name, such as a folder, for which
    // the unlink above lets EISDIR and EPERM through.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot create " + temp.string() + ": " + ErrnoText(errno);
        return FileWrite::Failed;
    }
    // Takes the error as a value because the unlink here, or a close before it, may change errno.
    const auto failed = [&](const std::string& what, int e) {
        ::unlink(temp.c_str());
        why = what + ": " + ErrnoText(e);
        return FileWrite::Failed;
    };
    if (fails(WriteStep::WriteTemp) || !WriteAll(fd, text)) {
        const int e = errno;
        ::close(fd);
        return failed("cannot write " + temp.string(), e);
    }
    // Synced before the rename, or a crash could leave the final name on text that never reached
    // the disk.
    if (fails(WriteStep::SyncTemp) || ::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        return failed("cannot sync " + temp.string(), e);
    }
    // A close can still report a failed write, so it is checked while the old file is in place.
    if (::close(fd) != 0) return failed("cannot close " + temp.string(), errno);
    if (hooks.beforeRename) hooks.beforeRename();
    if (fails(WriteStep::Rename) || ::rename(temp.c_str(), file.c_str()) != 0) {
        return failed("cannot replace " + file.string(), errno);
    }
    // Past the rename the old text is gone, so a failure here has its own result and nothing is
    // undone.
    if (fails(WriteStep::SyncFolder) || !SyncFolder(file.parent_path())) {
        why = "cannot sync the folder " + file.parent_path().string() + ": " + ErrnoText(errno);
        return FileWrite::NotSynced;
    }
    return FileWrite::Written;
}

FileLock::FileLock(const fs::path& file, std::chrono::milliseconds wait) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0) {
        why_ = "cannot open " + file.string() + ": " + ErrnoText(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        why_ = "cannot open " + file.string() + ": " + (S_ISREG(st.st_mode) ? ErrnoText(errno) : KindText(st.st_mode));
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Polled, not waited for: a holder that never lets go must not hold the
    // game (or its quit) with it.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // The lock belongs to this one open of the file, so a second FileLock on it in the same
        // process has to wait too.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            outcome_ = Outcome::Locked;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            why_ = "cannot lock " + file.string() + ": " + ErrnoText(errno);
            break;
        }
        // Tested only after a failed try, so a wait of zero still makes one attempt. With a wait
        // of 12 ms, tries come at about 0, 5, 10 and 15 ms, and the last one gives up.
        if (errno == EWOULDBLOCK && std::chrono::steady_clock::now() >= deadline) {
            outcome_ = Outcome::Busy;
            why_ = file.string() + " is held by another process";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd_);
    // Keeps the destructor from closing the number again, when it may already belong to another
    // file.
    fd_ = -1;
}

// Closing the descriptor lets go of the lock; the file itself stays on disk for the next holder.
FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace qb
