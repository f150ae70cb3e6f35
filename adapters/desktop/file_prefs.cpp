#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "adapters/desktop/desktop_ports.h"
#include "adapters/desktop/safe_file.h"
#include "engine/utf8.h"

namespace qb {

namespace fs = std::filesystem;

namespace {

enum class ReadResult { Ok, Missing, Unreadable };



// Keeps valid UTF-8 as it is and turns every byte that is not part of a valid
// sequence into U+FFFD, so that what is stored is what the file can hold.
std::string AsStorableText(const std::string& s) {
    // nlohmann's replacing dump does exactly the U+FFFD substitution.
    std::string quoted = nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

// Copies `from` to `to`, a new file, and syncs the copy (for folders
// without hard links).
bool CopyAndSync(const fs::path& from, const fs::path& to) {
    std::string text, why;
    if (ReadDataFile(from, FilePrefs::MAX_FILE_BYTES, text, why) != FileRead::Read) return false;
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace

FilePrefs::Read FilePrefs::ReadFile(const fs::path& file, std::map<std::string, std::string>& out,
                                   std::string& why) {
    std::string text;
    switch (ReadDataFile(file, MAX_FILE_BYTES, text, why)) {
        case FileRead::Missing:
            return Read::Missing;
        case FileRead::Failed:
            return Read::Error;
        case FileRead::Read:
            break;
    }
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        why = text.empty() ? "is empty" : "is not valid JSON";
        return Read::Invalid;
    }
    if (!doc.is_object()) {
        why = "is not a JSON object";
        return Read::Invalid;
    }
    std::map<std::string, std::string> values;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it.value().is_string()) {
            why = "holds a value that is not text (key \"" + it.key() + "\")";
            return Read::Invalid;
        }
        values[it.key()] = it.value().get<std::string>();
    }
    out = std::move(values);
    return Read::Ok;
}

FilePrefs::FilePrefs(fs::path dataDir, Log* log, bool readOnly)
    : dir_(std::move(dataDir)), log_(log), readOnly_(readOnly) {
    if (readOnly_) refusal_ = "the store was opened to be read only";
    Load();
}

void FilePrefs::Tell(const std::string& notice) {
    notice_ = notice;
    ++noticeCount_;
}

void FilePrefs::Load() {
    std::error_code ec;
    if (!readOnly_) {
        MakePrivateFolder(dir_, ec);
        if (ec) {
            loadProblem_ = "The data folder " + dir_.string() + " cannot be created: " + ec.message();
            if (log_) log_->Warn(loadProblem_);
            Tell("Your progress cannot be saved: the data folder cannot be created (" + ec.message() + ").");
            return;
        }
        // A temporary file is a write that never reached its rename: the file
        // beside it is still the last complete one.
        if (fs::exists(TempPath(), ec)) {
            fs::remove(TempPath(), ec);
            if (log_) log_->Info("Removed an unfinished preferences write");
        }
    }

    std::string why;
    const Read read = ReadFile(FilePath(), values_, why);
    if (read == Read::Ok) {
        fileGood_ = true;
        return;
    }

    std::string problem;
    if (read == Read::Missing) {
        if (!fs::exists(BackupPath(), ec)) return;  // a first start
        problem = std::string(FILE_NAME) + " is missing";
    } else if (read == Read::Error) {
        // Not known to be bad: it may be whole and only out of reach for now.
        // Writing over it, or over its backup, could throw away the newest
        // progress, so this run writes nothing.
        problem = std::string(FILE_NAME) + " " + why + "; it was left as it is and nothing is saved in this run";
        refusal_ = std::string(FILE_NAME) + " could not be read at start (" + why + ")";
    } else if (readOnly_) {
        problem = std::string(FILE_NAME) + " " + why;
    } else {
        fs::path aside = dir_ / (std::string(FILE_NAME) + ".unreadable-" + LocalTimeSuffix());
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
    const bool restored = ReadFile(BackupPath(), values_, backupWhy) == Read::Ok;
    if (restored) {
        loadProblem_ = problem + "; restored from the backup";
    } else {
        values_.clear();
        loadProblem_ = problem + "; the backup is " + backupWhy + "; starting empty";
    }
    if (log_) log_->Warn("Preferences: " + loadProblem_);

    if (read == Read::Error) {
        const size_t open = why.find('(');
        const std::string cause = open == std::string::npos ? why : why.substr(open + 1, why.size() - open - 2);
        Tell("Your saved game could not be opened (" + cause + "). It was left as it is and nothing will be saved until the game is started again.");
    } else if (restored) {
        Tell("Your saved game was damaged; it was restored from its backup.");
    } else if (read == Read::Invalid) {
        Tell("Your saved game and its backup were damaged; a new game was started. The damaged file was kept.");
    } else {
        Tell("Your saved game was missing and its backup damaged; a new game was started.");
    }
}

bool FilePrefs::HasKey(const std::string& key) const { return values_.count(key) > 0; }

std::string FilePrefs::GetString(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

void FilePrefs::SetString(const std::string& key, const std::string& value) {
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

std::vector<std::string> FilePrefs::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [k, v] : values_) keys.push_back(k);
    return keys;
}

void FilePrefs::KeepBackup() {
    std::error_code ec;
    if (!fileGood_ || !fs::exists(FilePath(), ec)) return;
    // Built beside and renamed, so that a crash never leaves half a backup.
    fs::path staging = dir_ / (std::string(FILE_NAME) + ".bak.tmp");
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

bool FilePrefs::Flush() {
    auto fail = [this](const std::string& what) {
        // Every reason ends in ": <the system's words>"; those are for the player.
        const size_t colon = what.rfind(": ");
        const std::string cause = colon == std::string::npos ? what : what.substr(colon + 2);
        if (log_) log_->Warn("Preferences not saved: " + what);
        Tell("Your progress could not be saved (" + cause + "). It will be tried again.");
        std::error_code ec;
        fs::remove(TempPath(), ec);
        return false;
    };
    // Nothing changed since a flush that stuck: writing again would only turn
    // the backup into a copy of the file it is meant to stand in for.
    if (!dirty_) return true;
    if (!refusal_.empty()) {
        if (log_) log_->Warn("Preferences not saved: " + refusal_);
        if (!readOnly_) {
            Tell("Your progress is not being saved: the saved game could not be opened at start. "
                 "Start the game again once that is fixed.");
        }
        return false;
    }
    try {
        std::error_code ec;
        MakePrivateFolder(dir_, ec);
        if (ec) return fail("the data folder " + dir_.string() + " cannot be created: " + ec.message());

        nlohmann::json doc = nlohmann::json::object();
        for (const auto& [k, v] : values_) doc[k] = v;
        std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

        AtomicWriteHooks hooks;
        hooks.failAt = [this](WriteStep step) {
            switch (step) {
                case WriteStep::WriteTemp:
                    return Fails(FlushStep::WriteTemp);
                case WriteStep::SyncTemp:
                    return Fails(FlushStep::SyncTemp);
                case WriteStep::Rename:
                    return Fails(FlushStep::Rename);
                case WriteStep::SyncFolder:
                    return Fails(FlushStep::SyncFolder);
            }
            return false;
        };
        hooks.beforeRename = [this] { KeepBackup(); };
        std::string why;
        const FileWrite written = WriteDataFile(FilePath(), text, why, hooks);
        if (written == FileWrite::Failed) return fail(why);
        fileGood_ = true;
        if (written == FileWrite::NotSynced) {
            const size_t colon = why.rfind(": ");
            Tell("Your progress may not have been saved (" + (colon == std::string::npos ? why : why.substr(colon + 2)) +
                 "). It will be tried again.");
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
