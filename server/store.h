#pragma once

// Where the board lives. One device is one entry; every store ranks the same
// way: more earned first, equal amounts by device id, larger first.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qb::lbsvc {

struct Report {
    std::string deviceId;
    std::string name;  // already cleaned
    double earned = 0.0;
    int64_t nowMs = 0;
};

struct RankedPlayer {
    std::string name;
    double earned = 0.0;
};

enum class SubmitStatus { ACCEPTED, RISE_TOO_FAST };

struct Standing {
    SubmitStatus status = SubmitStatus::ACCEPTED;
    std::vector<RankedPlayer> top;  // best first
    int64_t rank = 0;               // 1-based, of the reporting device
    double lastEarned = 0.0;        // the last accepted amount, when refused
};

// A store that cannot be reached or written.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when a rise from lastEarned (reported at lastMs) to earned at nowMs
// stays within maxRisePerMinute. Falls are always allowed (a new game).
inline bool RiseAllowed(double lastEarned, int64_t lastMs, double earned, int64_t nowMs,
                        double maxRisePerMinute) {
    if (earned <= lastEarned) {
        return true;
    }
    double elapsed = nowMs > lastMs ? static_cast<double>(nowMs - lastMs) : 0.0;
    return earned <= lastEarned + maxRisePerMinute * elapsed / 60000.0;
}

class LeaderboardStore {
public:
    virtual ~LeaderboardStore() = default;

    // In one atomic step: refuse the report when it rises too fast since
    // the device's last accepted one, else store it as the device's entry;
    // then the device's rank and the topCount best. Throws StoreError.
    virtual Standing Submit(const Report& report, double maxRisePerMinute, size_t topCount) = 0;

    virtual std::string Describe() const = 0;
};

// "sqlite:PATH" or "redis://HOST:PORT[/PREFIX]". Throws StoreError with a
// message fit for the operator. topCacheMs: how long a Redis store's
// process may answer with the best list it read last (0: read it each time).
std::unique_ptr<LeaderboardStore> OpenStore(const std::string& location, int topCacheMs = 0);

std::unique_ptr<LeaderboardStore> OpenSqliteStore(const std::string& path);
std::unique_ptr<LeaderboardStore> OpenRedisStore(const std::string& host, int port,
                                                 const std::string& prefix, int topCacheMs = 0);

}  // namespace qb::lbsvc
