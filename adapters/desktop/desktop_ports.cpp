#include "adapters/desktop/desktop_ports.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace qb {

namespace fs = std::filesystem;

// Trusted clock ---------------------------------------------------------------------

namespace {
DateTime LocalWallTime() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    auto t = DateTime::FromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                 local.tm_min, local.tm_sec == 60 ? 59 : local.tm_sec, static_cast<int>(ms));
    return t ? *t : DateTime();
}
}  // namespace

namespace {
// Seconds of a clock that the user cannot set and that keeps counting while
// the machine sleeps, so that time away during a suspend still counts as away.
double SinceBoot() {
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration<double>(now).count();
    }
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
}  // namespace

SystemTrustedClock::SystemTrustedClock() : start_(LocalWallTime()), startTick_(SinceBoot()) {}

DateTime SystemTrustedClock::Now() const { return start_.AddSeconds(SinceBoot() - startTick_); }

DateTime SystemDeviceClock::Now() const { return LocalWallTime(); }

// Log ---------------------------------------------------------------------------------------

SpdLog::SpdLog(const fs::path& dataDir) {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    std::string fileProblem;
    try {
        std::error_code ec;
        MakePrivateFolder(dataDir, ec);
        // The sink opens the file as it finds it: a pipe there would hold
        // the game at its start, a link would make it write elsewhere.
        const fs::file_status found = fs::symlink_status(dataDir / "quobbel.log", ec);
        if (fs::exists(found) && !fs::is_regular_file(found)) {
            throw std::runtime_error((dataDir / "quobbel.log").string() + " is not a regular file; it was left as it is");
        }
        // Capped: a long-lived install never fills the disk with its log.
        sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>((dataDir / "quobbel.log").string(),
                                                                               1024 * 1024, 2));
        // The log names the player's folder and save problems: the owner's only.
        fs::permissions(dataDir / "quobbel.log", fs::perms::owner_read | fs::perms::owner_write, ec);
    } catch (const std::exception& e) {
        // The game runs on without a log file; stderr still has every line.
        fileProblem = e.what();
    }
    logger_ = std::make_shared<spdlog::logger>("quobbel", sinks.begin(), sinks.end());
    logger_->set_level(spdlog::level::info);
    logger_->flush_on(spdlog::level::info);
    if (!fileProblem.empty()) logger_->warn("No log file: {}", fileProblem);
}

SpdLog::~SpdLog() {
    if (logger_) logger_->flush();
}

// Lines carry text from outside (answers, file names, file contents): one
// line each in the file and nothing a terminal would act on.
void SpdLog::Info(const std::string& line) { logger_->info("{}", EscapeForLog(line)); }
void SpdLog::Warn(const std::string& line) { logger_->warn("{}", EscapeForLog(line)); }

// Analytics -------------------------------------------------------------------------------

FileAnalytics::FileAnalytics(fs::path dataDir, Log* log) : file_(dataDir / FILE_NAME), log_(log) {}

void FileAnalytics::CustomEvent(const std::string& name,
                                const std::map<std::string, AnalyticsValue>& parameters) {
    nlohmann::json parameterObject = nlohmann::json::object();
    for (const auto& [key, value] : parameters) {
        std::visit([&](const auto& v) { parameterObject[key] = v; }, value);
    }
    nlohmann::json line = {{"event", name}, {"parameters", parameterObject}, {"time", LocalWallTime().ToStamp()}};
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    std::error_code ec;
    MakePrivateFolder(file_.parent_path(), ec);
    // One write of a whole line to an append-only file: lines never interleave.
    // Without waiting (a pipe with no reader would hold the game) and only
    // into a regular file.
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    bool ok = fd >= 0;
    std::string why = ok ? std::string() : std::strerror(errno);
    struct stat st {};
    if (ok && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        ok = false;
        why = "it is not a regular file";
    }
    if (ok) {
        ssize_t n;
        do {
            n = ::write(fd, text.data(), text.size());
        } while (n < 0 && errno == EINTR);
        ok = n == static_cast<ssize_t>(text.size());
        if (!ok) why = n < 0 ? std::strerror(errno) : "the line was cut short";
        ::close(fd);
    }
    if (!ok && !warned_) {
        warned_ = true;  // once: a full disk would otherwise flood the log
        if (log_) log_->Warn("Analytics: cannot append to " + file_.string() + ": " + why);
    }
}

// Data folder -------------------------------------------------------------------------------

bool MakePrivateFolder(const fs::path& dir, std::error_code& ec) {
    ec.clear();
    if (fs::is_directory(dir, ec)) return true;
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        fs::create_directories(dir.parent_path(), ec);
        if (ec) return false;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    if (!fs::is_directory(dir, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    return true;
}

std::unique_ptr<DataFolderLock> DataFolderLock::Take(const fs::path& dataDir, std::string& why) {
    const fs::path file = dataDir / FILE_NAME;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = "cannot open " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        ::close(fd);
        why = e == EWOULDBLOCK ? "another quobbel is using the data folder " + dataDir.string()
                               : "cannot lock " + file.string() + ": " + std::strerror(e);
        return nullptr;
    }
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() { ::close(fd_); }

fs::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative values are to be ignored, as if unset.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "quobbel";
    const char* home = std::getenv("HOME");
    std::string homeDir = home && *home ? home : "";
    if (homeDir.empty()) {
        if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) homeDir = pw->pw_dir;
    }
    if (homeDir.empty()) return fs::current_path() / "quobbel-data";
    return fs::path(homeDir) / ".local" / "share" / "quobbel";
}

// Everything together ---------------------------------------------------------------------

namespace {
uint64_t FreshSeed() {
    try {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception&) {
        return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}
}  // namespace

DesktopPorts::DesktopPorts(const fs::path& dir, const fs::path& settingsFile)
    : dataDir(dir),
      log(std::make_unique<SpdLog>(dir)),
      prefs(std::make_unique<FilePrefs>(dir, log.get())),
      random(FreshSeed()),
      analytics(std::make_unique<FileAnalytics>(dir, log.get())),
      http(std::make_unique<LazyHttpClient>(log.get())),
      notifications(std::make_unique<FileNotifications>(dir, log.get())),
      device(std::make_unique<DesktopDevice>(dir, log.get())),
      settings(std::make_unique<FileSettings>(settingsFile.empty() ? DefaultSettingsFile() : settingsFile,
                                              log.get())),
      // A setting, so a tester can watch the game answer ads that fail.
      desktopAds(settings->GetNumber(settings::ADS_FAILURE_RATE, 0.0)) {}

Ports DesktopPorts::View() {
    return Ports{.prefs = prefs.get(),
                 .clock = &clock,
                 .random = &random,
                 .log = log.get(),
                 .analytics = analytics.get(),
                 .ads = &ads,
                 .audio = &silentAudio,
                 .http = http.get(),
                 .notifications = notifications.get(),
                 .device = device.get(),
                 .deviceClock = &deviceClock,
                 .settings = settings.get()};
}

}  // namespace qb
