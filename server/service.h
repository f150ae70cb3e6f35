#pragma once

// The leaderboard service without its process: settings, checks, answers.
// main.cpp adds the command line, the signals and the listeners.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/http_server.h"
#include "server/store.h"

namespace spdlog {
class logger;
}

namespace qb::lbsvc {

struct Limits {
    size_t topCount = 50;
    // Larger amounts are refused outright: some 45 years of the highest
    // income the game reaches, boosts running all the time.
    double maxEarned = 1e21;
    // How fast a device's amount may rise since its last accepted report:
    // an absolute amount per minute, plus a growth per minute of what it
    // had (see RiseBound). Both sit well above the fastest honest player
    // the game's own simulator makes, rewards paid at once included
    // (docs/performance.md has the figures).
    double maxRisePerMinute = 1e9;
    double maxGrowthPerMinute = 100.0;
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
    // Event-loop threads; a connection never holds one.
    int threads = 4;
    // Behind a reverse proxy on loopback: take the client address from the
    // last X-Forwarded-For entry the proxy adds.
    bool trustForwardedFor = false;
    // The season reports go to; older ones stay readable.
    std::string season = DEFAULT_SEASON;
    // The operator's listener: off without a token.
    std::string adminListen = "127.0.0.1:8081";
    std::string adminToken;
    bool adminAllowRemote = false;
    bool accessLog = true;
    HttpOptions http;
    Limits limits;
};

// Reads the TOML file (when path is not empty), then the environment
// (QUOBBEL_LEADERBOARD_KEY, QUOBBEL_LEADERBOARD_SUFFIX and
// QUOBBEL_LEADERBOARD_ADMIN_TOKEN win over the file). Returns an empty text
// on success, else a message naming the file and key.
std::string LoadSettings(const std::string& path, Settings& settings);

// The name as stored and shown: control and format characters (bidi
// overrides and isolates, zero-width characters, byte order marks) and bad
// UTF-8 removed, spaces trimmed at both ends, cut to maxLength characters.
std::string CleanName(std::string_view name, size_t maxLength);

// A device id or a season id the service accepts in its path.
bool ValidDeviceId(std::string_view deviceId);
bool ValidSeason(std::string_view season);

// Text from outside made safe for a log line: control characters escaped.
std::string LogSafe(std::string_view text);

// As HttpResponse: body, then *shared when set, then tail.
struct Answer {
    Answer() = default;
    Answer(int status, std::string body) : status(status), body(std::move(body)) {}

    int status = 200;
    std::string body;
    std::shared_ptr<const std::string> shared;
    std::string tail;

    std::string Text() const { return body + (shared ? *shared : std::string()) + tail; }
};

class LeaderboardService {
public:
    using Clock = std::function<int64_t()>;  // wall time in milliseconds

    LeaderboardService(Settings settings, std::unique_ptr<LeaderboardStore> store, Clock clock = {});
    ~LeaderboardService();

    // Finishes the store's work in hand (its last answers are given) and
    // closes it, while whatever those answers reach still exists; the
    // service takes no requests after it.
    void Close();

    // The public listener's and the operator's requests.
    void Handle(HttpRequest&& request, Respond respond);
    void HandleAdmin(HttpRequest&& request, Respond respond);

    // One PUT of a device's report; done gets the answer once it is durable.
    // defer, when given, runs the answer's making where the caller wants it.
    void HandlePut(const std::string& deviceId, std::string_view body, const std::string& remote,
                   std::function<void(Answer)> done, std::function<void(std::function<void()>)> defer = {});
    // HandlePut, waited for.
    Answer Put(const std::string& deviceId, std::string_view body, const std::string& remote);

    // Takes the key, suffix, season, limits and access-log switch of new
    // settings (the addresses and the store need a restart).
    void Reload(const Settings& settings);
    Settings CurrentSettings() const;

    // Where /metrics reads the open connections from.
    void SetConnectionCount(std::function<size_t()> count);

    // Counts an answer the HTTP layer made itself (route "refused").
    void CountRefused(int status);

    std::string MetricsText();
    LeaderboardStore& store() { return *store_; }

private:
    struct Metrics;

    void PutWith(const std::shared_ptr<const Settings>& settings, const std::string& deviceId, std::string_view body,
                 const std::string& remote, std::function<void(Answer)> done,
                 std::function<void(std::function<void()>)> defer);
    void Route(HttpRequest& request, const std::shared_ptr<const Settings>& settings, Respond respond);
    void RouteAdmin(HttpRequest& request, const std::shared_ptr<const Settings>& settings, Respond respond);
    // Runs work off the event loop when the store may wait on a network.
    void Run(std::function<void()> work);
    Respond Logged(const HttpRequest& request, const char* listener, std::shared_ptr<const Settings> settings,
                   std::shared_ptr<std::string> route, Respond respond);
    void Reject(const char* reason);
    std::shared_ptr<const std::string> TopJson(const TopList& top);
    std::shared_ptr<const Settings> Current() const;

    mutable std::mutex settingsMutex_;
    std::shared_ptr<const Settings> settings_;
    std::unique_ptr<LeaderboardStore> store_;
    Clock clock_;
    std::unique_ptr<Metrics> metrics_;
    std::function<size_t()> connectionCount_;
    std::shared_ptr<spdlog::logger> access_;
    std::mutex topMutex_;
    TopList lastTop_;
    std::shared_ptr<const std::string> lastTopJson_;
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

}  // namespace qb::lbsvc
