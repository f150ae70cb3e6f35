#pragma once

// The leaderboard service without its process: settings, checks, answers.
// main.cpp adds the command line, the signals and the listening socket.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/store.h"

namespace httplib {
class Server;
}

namespace qb::lbsvc {

struct Limits {
    size_t topCount = 50;
    // Larger amounts are refused outright.
    // (The highest tier's board earns some 1e20 a minute at the best
    // multiplier; both bounds sit above that until measured figures exist.)
    double maxEarned = 1e27;
    // The fastest rise a device may report, per minute since its last
    // accepted report.
    double maxRisePerMinute = 1e21;
    // Names are cut to this many characters.
    size_t nameLength = 24;
    // Token bucket per client address; a rate of 0 turns the limit off.
    double requestsPerSecond = 1.0;
    double burst = 20.0;
    // How long a process sharing Redis may reuse the best list it read.
    int topCacheMs = 250;
};

struct Settings {
    std::string key;
    std::string suffix;
    std::string cert;
    std::string keyFile;
    std::string listen = "127.0.0.1:8080";
    std::string store = "sqlite:leaderboard.db";
    int threads = 64;
    // Behind a reverse proxy on loopback: take the client address from the
    // last X-Forwarded-For entry the proxy adds.
    bool trustForwardedFor = false;
    Limits limits;
};

// Reads the TOML file (when path is not empty), then the environment
// (QUOBBEL_LEADERBOARD_KEY and QUOBBEL_LEADERBOARD_SUFFIX win over the file).
// Returns an empty text on success, else a message naming the file and key.
std::string LoadSettings(const std::string& path, Settings& settings);

// The name as stored and shown: control characters and bad UTF-8 removed,
// spaces trimmed at both ends, cut to maxLength characters.
std::string CleanName(std::string_view name, size_t maxLength);

// A device id the service accepts in its path.
bool ValidDeviceId(std::string_view deviceId);

class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}
    bool Allow(const std::string& address, std::chrono::steady_clock::time_point now);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point lastPrune_;
};

struct Answer {
    int status = 200;
    std::string body;
};

class LeaderboardService {
public:
    using Clock = std::function<int64_t()>;  // wall time in milliseconds

    LeaderboardService(Settings settings, std::unique_ptr<LeaderboardStore> store, Clock clock = {});

    // One PUT of a device's report.
    Answer HandlePut(const std::string& deviceId, std::string_view body, const std::string& remote);

    // Routes, limits and the access log on an HTTP(S) server.
    void Install(httplib::Server& server);

    const Settings& settings() const { return settings_; }

private:
    // The best list's JSON, rebuilt only when the list changes.
    std::string TopJson(const std::vector<RankedPlayer>& top);

    Settings settings_;
    std::unique_ptr<LeaderboardStore> store_;
    Clock clock_;
    RateLimiter limiter_;
    std::mutex topMutex_;
    std::vector<RankedPlayer> lastTop_;
    std::string lastTopJson_ = "[]";
};

}  // namespace qb::lbsvc
