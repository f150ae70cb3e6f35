/*
 * Keeps text preferences in a map in memory and saves them as one JSON file that is replaced
 * whole. Load fills the map at construction, from the main file or else from the backup; the
 * getters and setters then work on memory alone. Flush writes a temporary file, syncs it, lets
 * KeepBackup give the old file the backup name, renames the new file into place and syncs the
 * folder. Two flags steer this: dirty_ decides whether a flush writes at all, and fileGood_
 * whether the current file may become the backup.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "platform/desktop/desktop_ports.h"

namespace qb {

namespace fs = std::filesystem;

namespace {

enum class ReadResult { Ok, Missing, Unreadable };

std::string ErrnoText() { return std::strerror(errno); }

// Decodes each sequence to its code point, because the bit patterns alone would let overlong forms
// and surrogates through. The bytes E2 82 AC start with cp = 0x02, become 0x82 after the second
// byte and 0x20AC after the third, which passes.
bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so it must lie below n. E2 82 at the
        // end of a string has i = 0, extra = 2 and n = 2 and is refused before the loop could read
        // past the end.
        if (i + static_cast<size_t>(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Keeps valid UTF-8 as it is and turns every byte that is not part of a valid
// sequence into U+FFFD, so that what is stored is what the file can hold.
std::string AsStorableText(const std::string& s) {
    // nlohmann's replacing dump does exactly the U+FFFD substitution.
    std::string quoted = nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Parsing the dump again takes off the quotes and escapes that dump added, leaving the plain
    // text.
    return nlohmann::json::parse(quoted).get<std::string>();
}

std::string LocalTimeSuffix() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

// write may take fewer bytes than asked, so the loop goes on from `done`; a call interrupted by a
// signal is repeated. On false, errno still tells the cause.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A rename is an entry in the folder, so syncing the file does not make it permanent; the folder
// needs its own fsync.
bool SyncFolder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Copies `from` to `to` and syncs the copy (for folders without hard links).
bool CopyAndSync(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, buffer.str()) && ::fsync(fd) == 0;
    // close stands first so that it runs even when the write or sync has failed; the other way
    // round, && would skip it and leak the descriptor.
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace

// `why` is worded to follow the file's name in a message, except "missing", which Load compares
// against to tell an absent file from a damaged one. `out` changes only on success.
bool FilePrefs::ReadFile(const fs::path& file, std::map<std::string, std::string>& out, std::string& why) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        why = "missing";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        why = "cannot be read";
        return false;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value instead of being
    // thrown.
    nlohmann::json doc = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (doc.is_discarded()) {
        why = buffer.str().empty() ? "is empty" : "is not valid JSON";
        return false;
    }
    if (!doc.is_object()) {
        why = "is not a JSON object";
        return false;
    }
    // Collected apart from `out`, so that a bad value halfway through leaves the caller's map as
    // it was.
    std::map<std::string, std::string> values;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it.value().is_string()) {
            why = "holds a value that is not text (key \"" + it.key() + "\")";
            return false;
        }
        values[it.key()] = it.value().get<std::string>();
    }
    out = std::move(values);
    return true;
}

FilePrefs::FilePrefs(fs::path dataDir, Log* log) : dir_(std::move(dataDir)), log_(log) { Load(); }

// Tries the main file, then the backup, then starts empty. fileGood_ is set only when the main
// file itself was read; after a restore the first flush therefore leaves the backup alone, which
// is then the one good copy.
void FilePrefs::Load() {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) {
        loadProblem_ = "The data folder " + dir_.string() + " cannot be created: " + ec.message();
        if (log_) log_->Warn(loadProblem_);
        return;
    }
    // A temporary file is a write that never reached its rename: the file
    // beside it is still the last complete one.
    if (fs::exists(TempPath(), ec)) {
        fs::remove(TempPath(), ec);
        if (log_) log_->Info("Removed an unfinished preferences write");
    }

    std::string why;
    if (ReadFile(FilePath(), values_, why)) {
        fileGood_ = true;
        return;
    }

    std::string problem;
    if (why == "missing") {
        if (!fs::exists(BackupPath(), ec)) return;  // a first start
        problem = std::string(FILE_NAME) + " is missing";
    } else {
        fs::path aside = dir_ / (std::string(FILE_NAME) + ".unreadable-" + LocalTimeSuffix());
        // Looks for a free name, since rename would silently replace an earlier file set aside in
        // the same second. The second one gets "-2" at its end, the third "-3".
        for (int n = 2; fs::exists(aside, ec); ++n) {
            aside = dir_ / (std::string(FILE_NAME) + ".unreadable-" + LocalTimeSuffix() + "-" +
                            std::to_string(n));
        }
        fs::rename(FilePath(), aside, ec);
        problem = std::string(FILE_NAME) + " " + why + "; ";
        problem += ec ? "it could not be moved aside (" + ec.message() + ")"
                      : "kept as " + aside.filename().string();
    }

    std::string backupWhy;
    if (ReadFile(BackupPath(), values_, backupWhy)) {
        loadProblem_ = problem + "; restored from the backup";
    } else {
        values_.clear();
        loadProblem_ = problem + "; the backup is " + backupWhy + "; starting empty";
    }
    if (log_) log_->Warn("Preferences: " + loadProblem_);
}

bool FilePrefs::HasKey(const std::string& key) const { return values_.count(key) > 0; }

std::string FilePrefs::GetString(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

void FilePrefs::SetString(const std::string& key, const std::string& value) {
    // Set even when the value is the same as before; the next Flush then writes the file again.
    dirty_ = true;
    if (IsValidUtf8(key) && IsValidUtf8(value)) {
        values_[key] = value;
        return;
    }
    // The file holds text only; keep memory and disk the same.
    if (log_) log_->Warn("Preferences: the value of a key is not valid UTF-8; invalid bytes replaced");
    values_[AsStorableText(key)] = AsStorableText(value);
}

void FilePrefs::DeleteKey(const std::string& key) {
    dirty_ = true;
    values_.erase(key);
}

// Returns copies in sorted order, so the caller may delete keys while walking the list.
std::vector<std::string> FilePrefs::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [k, v] : values_) keys.push_back(k);
    return keys;
}

// Called by Flush while FilePath() still names the previous save. A hard link gives that file a
// second name without copying it; once Flush renames the new file over FilePath(), the backup name
// still leads to the old contents.
void FilePrefs::KeepBackup() {
    std::error_code ec;
    if (!fileGood_ || !fs::exists(FilePath(), ec)) return;
    // Built beside and renamed, so that a crash never leaves half a backup.
    fs::path staging = dir_ / (std::string(FILE_NAME) + ".bak.tmp");
    // link fails when its target exists, so a leftover from an earlier run has to go first.
    fs::remove(staging, ec);
    bool made = !Fails(FlushStep::KeepBackup) &&
                (::link(FilePath().c_str(), staging.c_str()) == 0 || CopyAndSync(FilePath(), staging));
    if (made) {
        fs::rename(staging, BackupPath(), ec);
        made = !ec;
    }
    if (!made) {
        fs::remove(staging, ec);
        // The flush goes on: the older backup is still a good file.
        if (log_) log_->Warn("Preferences: the backup could not be renewed");
    }
}

// Returns true only when the new file and its folder entry are both synced, or when there was
// nothing to write. Before the rename, each failure goes through `fail`, which removes the
// temporary file and leaves the saved one in place.
bool FilePrefs::Flush() {
    auto fail = [this](const std::string& what) {
        if (log_) log_->Warn("Preferences not saved: " + what);
        std::error_code ec;
        fs::remove(TempPath(), ec);
        return false;
    };
    // Nothing changed since a flush that stuck: writing again would only turn
    // the backup into a copy of the file it is meant to stand in for.
    if (!dirty_) return true;
    try {
        std::error_code ec;
        fs::create_directories(dir_, ec);
        if (ec) return fail("the data folder " + dir_.string() + " cannot be created: " + ec.message());

        // Made an object explicitly: with no keys a default json value would be written as null,
        // which ReadFile refuses because it is not an object.
        nlohmann::json doc = nlohmann::json::object();
        for (const auto& [k, v] : values_) doc[k] = v;
        std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

        int fd = ::open(TempPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return fail("cannot create " + TempPath().string() + ": " + ErrnoText());
        if (Fails(FlushStep::WriteTemp) || !WriteAll(fd, text)) {
            // Taken before close, which may overwrite errno.
            std::string why = ErrnoText();
            ::close(fd);
            return fail("cannot write " + TempPath().string() + ": " + why);
        }
        if (Fails(FlushStep::SyncTemp) || ::fsync(fd) != 0) {
            std::string why = ErrnoText();
            ::close(fd);
            return fail("cannot sync " + TempPath().string() + ": " + why);
        }
        if (::close(fd) != 0) return fail("cannot close " + TempPath().string() + ": " + ErrnoText());

        // Must come after the temporary file is synced and before the rename: earlier, a failed
        // write would already have used up the older backup; later, the backup would be a copy of
        // the new file.
        KeepBackup();

        if (Fails(FlushStep::Rename) || ::rename(TempPath().c_str(), FilePath().c_str()) != 0) {
            return fail("cannot replace " + FilePath().string() + ": " + ErrnoText());
        }
        // From here FilePath() holds a file written by this object, so the next flush may turn it
        // into the backup.
        fileGood_ = true;
        // The new file is already in place, so there is no temporary file to remove. dirty_ stays
        // set, and the next Flush writes and syncs again.
        if (Fails(FlushStep::SyncFolder) || !SyncFolder(dir_)) {
            if (log_) log_->Warn("Preferences: the data folder could not be synced; the save may not be permanent");
            return false;
        }
        dirty_ = false;
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace qb
