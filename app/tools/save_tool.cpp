/*
 * Converts saves between their encoded text and readable JSON, and moves them in and out of a data
 * folder. SaveDecode and SaveEncode turn a file or standard input into a record and print it in
 * the other form. SaveShow, SaveExport and SaveImport work on the value under
 * DataManager::SAVE_KEY in a FilePrefs store. Messages go to `err`, and the commands return 0, or
 * 1 after a failure they have reported. SaveImport checks its input before it touches the folder,
 * and takes the folder's lock before it opens the store.
 */
#include "app/tools/save_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "adapters/desktop/desktop_ports.h"
#include "adapters/desktop/safe_file.h"
#include "state/data_manager.h"
#include "record/save_json.h"
#include "record/serializer.h"

namespace qb {

namespace {

namespace fs = std::filesystem;

constexpr const char* BACKUP_KEY_PREFIX = "save_backup_";

// The store's own warnings reach the user of the tool.
class ToolLog : public Log {
public:
    // Keeps a reference, so the stream must outlive the log. The commands declare the log before
    // the store that gets its address, so the store goes first.
    explicit ToolLog(std::ostream& err) : err_(err) {}
    void Info(const std::string&) override {}
    void Warn(const std::string& line) override { err_ << "quobbel: " << EscapeForLog(line) << '\n'; }

private:
    std::ostream& err_;
};

// Returns 1 so that a command can report and leave in one statement.
int Bad(std::ostream& err, const std::string& what) {
    err << "quobbel: " << what << '\n';
    return 1;
}

// Empty input succeeds with empty text: inserting no characters sets the fail bit of `buffer`, not
// of `in`. On failure `text` is left as it was.
bool ReadAll(std::istream& in, std::string& text) {
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    text = buffer.str();
    return true;
}

// `in` for "" and "-", else the named file.
bool ReadInput(const std::string& file, std::istream& in, std::string& text, std::string& label,
               std::ostream& err) {
    if (file.empty() || file == "-") {
        // The label is for the caller's later messages about the content. Read failures are
        // reported right here, so callers just return 1.
        label = "standard input";
        if (!ReadAll(in, text)) {
            Bad(err, "cannot read standard input");
            return false;
        }
        return true;
    }
    label = file;
    std::ifstream f(file, std::ios::binary);
    if (!f || !ReadAll(f, text)) {
        Bad(err, "cannot read " + file);
        return false;
    }
    return true;
}

// Blank input gives "". For "  ab\n" begin is 2 and the last kept index 3, so two characters
// remain. SaveImport thereby drops the newline that SaveEncode and SaveExport put at the end.
std::string Trimmed(const std::string& s) {
    const char* space = " \t\r\n\f\v";
    const size_t begin = s.find_first_not_of(space);
    if (begin == std::string::npos) return "";
    return s.substr(begin, s.find_last_not_of(space) - begin + 1);
}

std::string Pretty(const Data& d) {
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
    // default handler would throw.
    return DataToJson(d).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A record from JSON text; `why` names what is wrong.
std::optional<Data> RecordFromJsonText(const std::string& text, std::string& why) {
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        std::string what = e.what();
        const size_t at = what.find("parse error");
        // The library puts its own exception tag in brackets before the words "parse error"; the
        // user gets the text from those words on.
        why = "not valid JSON (" + (at == std::string::npos ? what : what.substr(at)) + ")";
        return std::nullopt;
    }
    std::string error;
    std::optional<Data> d = DataFromJson(json, &error);
    if (!d) why = "not a save record: " + error;
    return d;
}

// Only the first character is judged, so leading space must be gone already. Arrays and strings
// count too, so that their errors come from the JSON side and not from the save decoder.
bool LooksLikeJson(const std::string& trimmed) {
    return !trimmed.empty() && (trimmed[0] == '{' || trimmed[0] == '[' || trimmed[0] == '"');
}

// The ".bak" file alone is enough, so a folder that has lost its main file is still opened. A file
// that cannot be checked counts as absent.
bool HasStoreFile(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / FilePrefs::FILE_NAME, ec) ||
           fs::exists(dir / (std::string(FilePrefs::FILE_NAME) + ".bak"), ec);
}

// A file is written beside its real place under a fresh name nobody else can
// have made (so a link planted there is never followed), then renamed over,
// so that a failed export leaves an older file whole. Devices and pipes
// (/dev/stdout) are written in place; anything else that is not a regular
// file is refused. `why` says what went wrong.
bool WriteFileWhole(const fs::path& file, const std::string& text, std::string& why) {
    const bool device = file.string().rfind("/dev/", 0) == 0;
    struct stat target {};
    const bool exists = ::stat(file.c_str(), &target) == 0;
    // These are opened without being created or renamed over, since a rename would put a regular
    // file in place of the device or pipe.
    if (exists && (device || S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode))) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            why = std::strerror(errno);
            return false;
        }
        bool ok = WriteAll(fd, text);
        if (!ok) why = std::strerror(errno);
        ::close(fd);
        return ok;
    }
    // Otherwise a mistyped device name would go on to be created as an ordinary file under /dev.
    if (device && !exists) {
        why = "no such device";
        return false;
    }
    struct stat link {};
    // stat follows links and lstat does not, so failure of the first and success of the second
    // means a link whose target cannot be reached.
    if (!exists && ::lstat(file.c_str(), &link) == 0) {
        why = "it is a link to nothing";
        return false;
    }
    if (exists && !S_ISREG(target.st_mode)) {
        why = "it is not a regular file";
        return false;
    }
    std::error_code ec;
    // Through any links to the file itself: a link stays a link.
    const fs::path real = exists ? fs::canonical(file, ec) : fs::absolute(file, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    // The temporary file lies in the same folder because rename cannot cross file systems. mkstemp
    // puts the real name into `pattern`, so `temp` is taken from it afterwards.
    std::string pattern = real.string() + ".XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const fs::path temp = pattern;
    // A file written over keeps who may read it; a new one is the owner's.
    if (exists) ::fchmod(fd, target.st_mode & 07777);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    if (!ok) why = std::strerror(errno);
    // close can still report a failed write. An earlier error keeps its own message.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (ok && ::rename(temp.c_str(), real.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    // Up to here the older file has not been touched, so removing the temporary one undoes the
    // attempt.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::string BackupKey(const Prefs& prefs) {
    return SpareKey(prefs, BACKUP_KEY_PREFIX, SystemTrustedClock().Now());
}

bool EndsWithJson(const std::string& file) {
    if (file.size() < 5) return false;
    std::string tail = file.substr(file.size() - 5);
    // The cast matters because tolower is undefined for negative char values. "A.JSON" matches as
    // well as "a.json".
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".json";
}

}  // namespace

int SaveDecode(const std::string& file, std::istream& in, std::ostream& out, std::ostream& err) {
    std::string text, label;
    if (!ReadInput(file, in, text, label, err)) return 1;
    std::string error;
    std::optional<Data> d = DecodeSaveText(text, &error);
    // Nothing has gone to `out` yet, so a failed decode leaves it empty.
    if (!d) return Bad(err, label + ": " + error);
    out << Pretty(*d) << '\n';
    return 0;
}

int SaveEncode(const std::string& file, std::istream& in, std::ostream& out, std::ostream& err) {
    std::string text, label;
    if (!ReadInput(file, in, text, label, err)) return 1;
    std::string why;
    std::optional<Data> d = RecordFromJsonText(text, why);
    if (!d) return Bad(err, label + ": " + why);
    out << EncodeSaveText(*d) << '\n';
    return 0;
}

// A folder without a save is no failure here: a message goes to `err`, `out` stays empty and the
// result is 0. SaveExport returns 1 for the same case.
int SaveShow(const std::string& dataDir, std::ostream& out, std::ostream& err) {
    if (!HasStoreFile(dataDir)) {
        err << "quobbel: no save in " << dataDir << '\n';
        return 0;
    }
    ToolLog log(err);
    FilePrefs prefs(dataDir, &log, true);
    // A store file can exist without holding a save, so the key is checked separately.
    if (!prefs.HasKey(DataManager::SAVE_KEY)) {
        err << "quobbel: no save in " << dataDir << '\n';
        return 0;
    }
    std::string error;
    std::optional<Data> d = DecodeSaveText(prefs.GetString(DataManager::SAVE_KEY), &error);
    if (!d) return Bad(err, "the save in " + dataDir + " cannot be read: " + error);
    out << Pretty(*d) << '\n';
    return 0;
}

int SaveExport(const std::string& dataDir, const std::string& file, std::ostream& err) {
    if (!HasStoreFile(dataDir)) return Bad(err, "no save in " + dataDir + " to export");
    ToolLog log(err);
    FilePrefs prefs(dataDir, &log, true);
    if (!prefs.HasKey(DataManager::SAVE_KEY)) return Bad(err, "no save in " + dataDir + " to export");
    const std::string stored = prefs.GetString(DataManager::SAVE_KEY);
    std::string error;
    // Decoded whatever the target is: JSON output needs the record, while the plain form uses the
    // result just for the note below. A damaged save can thus still be copied out as stored.
    std::optional<Data> d = DecodeSaveText(stored, &error);

    std::string text;
    if (EndsWithJson(file)) {
        if (!d) return Bad(err, "the save in " + dataDir + " cannot be read: " + error);
        text = Pretty(*d) + "\n";
    } else {
        if (!d) err << "quobbel: note: the save cannot be read (" << error << "); exported as it is\n";
        text = stored + "\n";
    }
    std::string why;
    if (!WriteFileWhole(file, text, why)) return Bad(err, "cannot write " + file + ": " + why);
    return 0;
}

int SaveImport(const std::string& dataDir, const std::string& file, std::ostream& err) {
    std::ifstream in(file, std::ios::binary);
    std::string raw;
    if (!in || !ReadAll(in, raw)) return Bad(err, "cannot read " + file);

    const std::string trimmed = Trimmed(raw);
    std::string text;
    if (LooksLikeJson(trimmed)) {
        std::string why;
        std::optional<Data> d = RecordFromJsonText(trimmed, why);
        if (!d) return Bad(err, file + ": " + why);
        // JSON is encoded afresh from the record. In the other branch decoding is merely a check,
        // and the trimmed text is stored unchanged.
        text = EncodeSaveText(*d);
    } else {
        std::string error;
        if (!DecodeSaveText(trimmed, &error)) return Bad(err, file + ": " + error);
        text = trimmed;
    }

    std::error_code ec;
    if (!MakePrivateFolder(dataDir, ec)) return Bad(err, "cannot create the data folder " + dataDir + ": " + ec.message());
    // A game running on the folder would write its own save over this one.
    std::string why;
    // Held until the function returns, so it covers reading the old save, the backup and the
    // flush.
    std::unique_ptr<DataFolderLock> lock = DataFolderLock::Take(dataDir, why);
    if (!lock) return Bad(err, why + "; quit it first, the save was not replaced");
    ToolLog log(err);
    FilePrefs prefs(dataDir, &log);
    // Asked before anything is set, so a store that refuses writes is reported with its own
    // reason.
    if (prefs.WritesRefused()) return Bad(err, "the save in " + dataDir + " was not replaced: " + prefs.LoadProblem());
    std::string backupKey;
    if (prefs.HasKey(DataManager::SAVE_KEY)) {
        const std::string old = prefs.GetString(DataManager::SAVE_KEY);
        // Importing the text that is already stored makes no backup, so repeating an import does
        // not pile up copies.
        if (old != text) {
            backupKey = BackupKey(prefs);
            prefs.SetString(backupKey, old);
        }
    }
    // Set after the old value has been copied to its backup key; one flush then writes both.
    prefs.SetString(DataManager::SAVE_KEY, text);
    if (!prefs.Flush()) return Bad(err, "the save in " + dataDir + " was not replaced: the store could not be written");
    // Told only after the flush has succeeded, so the key named here is one that was written.
    if (!backupKey.empty()) err << "quobbel: the previous save is kept under \"" << backupKey << "\"\n";
    return 0;
}

}  // namespace qb
