#include "adapters/desktop/desktop_device.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/crypto.h"

extern char** environ;

namespace qb {

namespace fs = std::filesystem;

namespace {

constexpr size_t ID_HEX_DIGITS = 64;

bool IsIdText(const std::string& s) {
    return s.size() == ID_HEX_DIGITS &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string ReadTrimmed(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string Hex(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xf];
    }
    return out;
}

// Writes a temporary file, syncs it and renames it into place, so a crash
// leaves either no file or a whole one.
bool WriteWhole(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path temp = file;
    temp += ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

DesktopDevice::DesktopDevice(fs::path dataDir, Log* log, fs::path machineIdFile)
    : dataDir_(std::move(dataDir)), log_(log), machineIdFile_(std::move(machineIdFile)) {}

DesktopDevice::~DesktopDevice() {
    // Whatever is still running is left to finish; the system collects it
    // once the game has ended.
    Poll();
}

std::string DesktopDevice::DeviceId() {
    if (!id_.empty()) return id_;
    const fs::path file = dataDir_ / ID_FILE_NAME;
    std::string kept = ReadTrimmed(file);
    if (IsIdText(kept)) {
        id_ = kept;
        return id_;
    }

    std::string why;
    std::string key = crypto::RandomBytes(32, why);
    std::string machine = ReadTrimmed(machineIdFile_);
    if (machine.empty() && !key.empty()) {
        // No machine id: a random identifier, kept like a hashed one.
        machine = crypto::RandomBytes(32, why);
    }
    std::string mac = key.empty() ? std::string() : crypto::Hmac(crypto::Digest::Sha256, key, machine, why);
    crypto::Cleanse(key);
    if (mac.empty()) {
        if (log_) log_->Warn("Device: no random source for the device identifier (" + why + ")");
        return {};
    }
    id_ = Hex(reinterpret_cast<const unsigned char*>(mac.data()), mac.size());
    if (!WriteWhole(file, id_ + "\n") && log_) {
        log_->Warn("Device: cannot keep the device identifier in " + file.string() + ": " + std::strerror(errno));
    }
    return id_;
}

std::string DesktopDevice::AppVersion() const { return ProjectVersion(); }

bool DesktopDevice::OpenLink(const std::string& url) {
    if (!IsOpenableLink(url)) {
        if (log_) log_->Warn("Device: only http, https and mailto links are opened; this one was refused");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener must not read the game's input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string program = "xdg-open";
    std::string link = url;
    char* argv[] = {program.data(), link.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (log_ && (rc != ENOENT || !warnedMissingOpener_)) {
            if (rc == ENOENT) warnedMissingOpener_ = true;
            log_->Warn(rc == ENOENT ? std::string("Device: xdg-open is not installed; links cannot be opened")
                                    : std::string("Device: cannot start xdg-open: ") + std::strerror(rc));
        }
        return false;
    }
    children_.push_back(pid);
    return true;
}

void DesktopDevice::Poll() {
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR)) {
            ++it;
            continue;
        }
        if (r == *it && log_) {
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
                log_->Warn("Device: xdg-open could not open the link (exit " + std::to_string(WEXITSTATUS(status)) + ")");
            } else if (WIFSIGNALED(status)) {
                log_->Warn("Device: xdg-open ended by signal " + std::to_string(WTERMSIG(status)));
            }
        }
        it = children_.erase(it);  // ended, or not ours to wait for any more
    }
}

}  // namespace qb
