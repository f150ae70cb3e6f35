#pragma once

// The desktop adapters: a preferences file, the system's trusted clock, a log
// to stderr and a file, analytics lines, all under one data folder.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapters/desktop/desktop_device.h"
#include "adapters/desktop/file_notifications.h"
#include "adapters/desktop/file_settings.h"
#include "adapters/desktop/lazy_http_client.h"
#include "adapters/desktop/desktop_ads.h"
#include "adapters/headless/headless_ports.h"
#include "engine/ports.h"

namespace spdlog {
class logger;
}

namespace qb {

// One file of key/text pairs (JSON object) in the data folder. Every flush
// writes a temporary file, fsyncs it, renames it over the old one and fsyncs
// the folder, so a crash leaves either the old or the new file whole. The
// previous good file is kept as a backup.
class FilePrefs : public Prefs {
public:
    static constexpr const char* FILE_NAME = "preferences.json";
    // A larger file (or backup) is not read: it is no save the game wrote.
    static constexpr size_t MAX_FILE_BYTES = 64 * 1024 * 1024;
    // Reads the file if there is one. An unreadable file is kept aside (renamed
    // with a time suffix) and the store starts from the backup, else empty;
    // `LoadProblem()` then says what happened.
    // A file that cannot be opened or read at all (permission, I/O error) is
    // not unreadable: it is left exactly as it is, the store starts from the
    // backup (else empty) and refuses every flush of this run.
    // `readOnly`: a look at the store that changes nothing on disk (no folder
    // made, nothing moved aside or removed, every flush refused).
    FilePrefs(std::filesystem::path dataDir, Log* log, bool readOnly = false);

    bool HasKey(const std::string& key) const override;
    std::string GetString(const std::string& key) const override;
    void SetString(const std::string& key, const std::string& value) override;
    void DeleteKey(const std::string& key) override;
    std::vector<std::string> Keys() const override;
    bool Flush() override;
    std::string LastNotice() const override { return notice_; }
    int NoticeCount() const override { return noticeCount_; }

    const std::string& LoadProblem() const { return loadProblem_; }
    // True when this run may not write the file (see the constructor).
    bool WritesRefused() const { return !refusal_.empty(); }
    std::filesystem::path FilePath() const { return dir_ / FILE_NAME; }
    std::filesystem::path BackupPath() const { return dir_ / (std::string(FILE_NAME) + ".bak"); }
    std::filesystem::path TempPath() const { return dir_ / (std::string(FILE_NAME) + ".tmp"); }

    // The steps of a flush, in order. Tests make a step fail as a full disk or
    // a crash there would, to show what is left on disk.
    enum class FlushStep { WriteTemp, SyncTemp, KeepBackup, Rename, SyncFolder };
    std::function<bool(FlushStep)> failAt;  // true: that step fails

private:
    bool Fails(FlushStep step) const { return failAt && failAt(step); }
    // Reads one file into `out`; false with `why` when it is missing or unreadable.
    // Missing, or read whole and not a store: `why` says which. An open or
    // read error is a third case: the file may be fine.
    enum class Read { Ok, Missing, Invalid, Error };
    static Read ReadFile(const std::filesystem::path& file, std::map<std::string, std::string>& out,
                         std::string& why);
    void Load();
    void Tell(const std::string& notice);
    void KeepBackup();

    std::filesystem::path dir_;
    Log* log_;
    std::map<std::string, std::string> values_;
    std::string loadProblem_;
    // Whether the file on disk is known to be whole: only such a file may
    // become the backup.
    bool fileGood_ = false;
    // Changes not yet made permanent; the first flush always writes.
    bool dirty_ = true;
    bool readOnly_ = false;
    // Why no flush of this run may write ("" when they may).
    std::string refusal_;
    std::string notice_;
    int noticeCount_ = 0;
};

// Creates `dir` (and its parents) when missing; the folder itself is made
// private to its owner (0700). Existing folders are left as they are.
bool MakePrivateFolder(const std::filesystem::path& dir, std::error_code& ec);

// An advisory lock (flock) on a file in the data folder, held while the
// object lives: two games on one folder would overwrite each other's
// progress. The lock file itself stays; it is never a sign of anything.
class DataFolderLock {
public:
    static constexpr const char* FILE_NAME = "quobbel.lock";
    // Null with `why` set when another process holds it or it cannot be taken.
    static std::unique_ptr<DataFolderLock> Take(const std::filesystem::path& dataDir, std::string& why);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_;
};

// Local wall time read once at start, then advanced by the time since boot
// (which counts a suspend too), so moving the device clock while the game
// runs does not move it.
class SystemTrustedClock : public TrustedClock {
public:
    SystemTrustedClock();
    DateTime Now() const override;

private:
    DateTime start_;
    double startTick_;  // seconds since boot at start
};

// spdlog: information and warning lines to stderr and to quobbel.log (kept
// to a few megabytes by rotating into quobbel.1.log, quobbel.2.log).
class SpdLog : public Log {
public:
    explicit SpdLog(const std::filesystem::path& dataDir);
    ~SpdLog() override;
    void Info(const std::string& line) override;
    void Warn(const std::string& line) override;

private:
    std::shared_ptr<spdlog::logger> logger_;
};

// One JSON line per event appended to analytics.jsonl.
class FileAnalytics : public Analytics {
public:
    static constexpr const char* FILE_NAME = "analytics.jsonl";
    // `log` (optional) hears about lines that could not be written.
    explicit FileAnalytics(std::filesystem::path dataDir, Log* log = nullptr);
    void CustomEvent(const std::string& name,
                     const std::map<std::string, AnalyticsValue>& parameters) override;
    std::filesystem::path FilePath() const { return file_; }

private:
    std::filesystem::path file_;
    Log* log_;
    bool warned_ = false;
};

// The default data folder: $XDG_DATA_HOME/quobbel, else ~/.local/share/quobbel.
std::filesystem::path DefaultDataDir();

// Every desktop adapter together. Ads and audio: the window supplies the
// audio adapter; the window plays the desktop ads (`desktopAds`).
struct DesktopPorts {
    // `settingsFile` empty: the default settings file (DefaultSettingsFile()).
    explicit DesktopPorts(const std::filesystem::path& dataDir, const std::filesystem::path& settingsFile = {});
    std::filesystem::path dataDir;
    std::unique_ptr<SpdLog> log;
    std::unique_ptr<FilePrefs> prefs;
    SystemTrustedClock clock;
    SeededRandom random;
    std::unique_ptr<FileAnalytics> analytics;
    ScriptedAdService ads;
    RecordingAudio silentAudio;  // replaced by the window's audio when there is one
    std::unique_ptr<LazyHttpClient> http;  // curl is loaded at the first request
    std::unique_ptr<FileNotifications> notifications;
    std::unique_ptr<DesktopDevice> device;
    SystemDeviceClock deviceClock;
    std::unique_ptr<FileSettings> settings;

    // Rewarded videos a player can watch in the window: the window polls
    // them and draws their countdown. The game window uses these in place of
    // the scripted `ads`.
    DesktopAdService desktopAds;

    Ports View();
};

}  // namespace qb
