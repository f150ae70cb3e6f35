#pragma once

// The desktop's device facts, its link opener and its own clock.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ports.h"

namespace qb {

class DesktopDevice : public Device {
public:
    static constexpr const char* ID_FILE_NAME = "device_id";

    // `machineIdFile` is read once, when the identifier is first made.
    DesktopDevice(std::filesystem::path dataDir, Log* log,
                  std::filesystem::path machineIdFile = "/etc/machine-id");
    ~DesktopDevice() override;
    DesktopDevice(const DesktopDevice&) = delete;
    DesktopDevice& operator=(const DesktopDevice&) = delete;

    // A keyed hash (HMAC-SHA256 under a random key used once and dropped) of
    // the machine id, as 64 hexadecimal digits. Made on first use and kept in
    // the data folder, so it stays the same and cannot be traced back to the
    // machine id. A kept file that cannot be read (not a regular file, not
    // ours, too large) is left alone: empty, with one warning.
    std::string DeviceId() override;
    std::string AppVersion() const override;
    // Starts `xdg-open` with the link as its one argument (no shell) and does
    // not wait for it; Poll() collects it when it ends.
    bool OpenLink(const std::string& url) override;
    void Poll() override;
    // A started opener is looked for a few times a second until it ends.
    float SecondsUntilDue() const override { return children_.empty() ? Device::SecondsUntilDue() : 0.25f; }

    size_t RunningOpeners() const { return children_.size(); }

private:
    std::filesystem::path dataDir_;
    Log* log_;
    std::filesystem::path machineIdFile_;
    std::string id_;
    bool idRefused_ = false;  // the kept identifier could not be read
    std::vector<pid_t> children_;
    bool warnedMissingOpener_ = false;
};

// Local time as the machine's clock and time zone show it.
class SystemDeviceClock : public DeviceClock {
public:
    DateTime Now() const override;
};

}  // namespace qb
