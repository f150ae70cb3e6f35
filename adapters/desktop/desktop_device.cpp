/*
 * Supplies a lasting device identifier and opens links in a child process. DeviceId answers from
 * id_, then from the kept file, and otherwise makes an identifier and writes it; a file that is
 * there but cannot be read blocks this for the rest of the run. OpenLink records the child's pid
 * in children_, and Poll collects ended children without blocking, so it must keep being called or
 * they linger as zombies.
 */
#include "adapters/desktop/desktop_device.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "adapters/desktop/desktop_ports.h"
#include "adapters/desktop/safe_file.h"
#include "engine/crypto.h"

extern char** environ;

namespace qb {

namespace fs = std::filesystem;

namespace {

constexpr size_t ID_HEX_DIGITS = 64;

// Must match what Hex writes for a SHA-256 HMAC: 32 bytes times 2 is 64 digits, lower case only.
bool IsIdText(const std::string& s) {
    return s.size() == ID_HEX_DIGITS &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The identifier file and the machine id are a line of text each.
constexpr size_t MAX_ID_FILE_BYTES = 4096;

// DeviceId writes a newline after the identifier; untrimmed, the text would be 65 characters long
// and be refused at each start. Leading blanks stay.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string Hex(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        // The high half comes first: byte 0x2f gives "2", then "f".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xf];
    }
    return out;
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
    // Only an unreadable file sets idRefused_. When random bytes or the hash fail, id_ just stays
    // empty and the next call tries again.
    if (!id_.empty() || idRefused_) return id_;
    const fs::path file = dataDir_ / ID_FILE_NAME;
    std::string kept, why;
    const FileRead read = ReadDataFile(file, MAX_ID_FILE_BYTES, kept, why);
    if (read == FileRead::Failed) {
        // It may hold this player's identifier, out of reach for now: a new
        // one would make a new player on the leaderboard. Nothing is sent
        // until the file can be read again.
        idRefused_ = true;
        if (log_) {
            log_->Warn("Device: the device identifier " + file.string() + " " + why +
                       "; it was left as it is and the leaderboard gets no report in this run");
        }
        return {};
    }
    kept = Trimmed(kept);
    // When there was nothing to read, the code goes on to make an identifier without a warning.
    if (read == FileRead::Read && IsIdText(kept)) {
        id_ = kept;
        return id_;
    }
    if (read == FileRead::Read && log_) {
        log_->Warn("Device: the device identifier " + file.string() + " holds no identifier; a new one is made");
    }

    std::string key = crypto::RandomBytes(32, why);
    std::string machine;
    // An unreadable machine id is no failure: it becomes empty text, and random bytes take its
    // place below.
    if (ReadDataFile(machineIdFile_, MAX_ID_FILE_BYTES, machine, why) != FileRead::Read) machine.clear();
    machine = Trimmed(machine);
    if (machine.empty() && !key.empty()) {
        // No machine id: a random identifier, kept like a hashed one.
        machine = crypto::RandomBytes(32, why);
    }
    // Without a key no hash is made, since one under an empty key would depend on the machine id
    // alone.
    std::string mac = key.empty() ? std::string() : crypto::Hmac(crypto::Digest::Sha256, key, machine, why);
    // Wiped before the failure return, so it happens on both paths. With the key, the identifier
    // could be matched to the machine id again.
    crypto::Cleanse(key);
    if (mac.empty()) {
        if (log_) log_->Warn("Device: no random source for the device identifier (" + why + ")");
        return {};
    }
    id_ = Hex(reinterpret_cast<const unsigned char*>(mac.data()), mac.size());
    std::error_code ec;
    MakePrivateFolder(dataDir_, ec);
    // A failed write leaves the identifier good for this run, but a later run would make a
    // different one, as the key is random.
    if (WriteDataFile(file, id_ + "\n", why) == FileWrite::Failed && log_) {
        log_->Warn("Device: cannot keep the device identifier: " + why);
    }
    return id_;
}

std::string DesktopDevice::AppVersion() const { return ProjectVersion(); }

// True means only that xdg-open was started. Whether it managed to open the link shows later, as a
// warning from Poll.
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
    // The error comes back as the return value, not in errno, so `rc` is what gets compared and
    // printed below.
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // A missing opener is reported once per run, other start errors each time.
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
        // 0 means still running, and an interrupted call is repeated at the next poll. Other
        // errors, such as ECHILD, fall through to the erase, so a pid that cannot be waited for
        // does not stay in the list forever.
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
