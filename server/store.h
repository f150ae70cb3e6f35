#pragma once

// Where the boards live. A board is one season's; one device is one entry
// per season; every store ranks the same way: more earned first, equal
// amounts by device id, larger first.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qb::lbsvc {

inline constexpr const char* DEFAULT_SEASON = "1";

struct Report {
    std::string deviceId;
    std::string name;  // already cleaned
    double earned = 0.0;
    int64_t nowMs = 0;
    std::string season = DEFAULT_SEASON;
    // The report carried the signature over its whole body; from then on
    // the device's reports must carry it.
    bool bodySigned = false;
};

struct RankedPlayer {
    std::string name;
    double earned = 0.0;
};

enum class SubmitStatus {
    ACCEPTED,
    // Rose faster than the bound allows since the last accepted report.
    RISE_TOO_FAST,
    // Lower than the entry already held: the board keeps the best, and the
    // answer shows it (a replayed older report changes nothing).
    KEPT_BEST,
    // The device is banned.
    BANNED,
    // The device's reports carried the whole-body signature before; this
    // one does not (a captured report altered in flight).
    SIGNATURE_REQUIRED,
};

// The best list, shared: one list serves every answer until it changes.
using TopList = std::shared_ptr<const std::vector<RankedPlayer>>;

// One empty list shared by all (a standing starts with it, unallocated).
const TopList& EmptyTopList();

struct Standing {
    SubmitStatus status = SubmitStatus::ACCEPTED;
    TopList top = EmptyTopList();  // best first
    int64_t rank = 0;               // 1-based, of the reporting device
    double lastEarned = 0.0;        // the entry's amount as it stands now
    std::string name;               // the entry's name as it stands now
};

// One row of a listing.
struct BoardRow {
    int64_t rank = 0;  // 1-based
    std::string deviceId;
    std::string name;
    double earned = 0.0;
};

struct Page {
    int64_t total = 0;  // entries on the board
    std::vector<BoardRow> rows;
};

// A store that cannot be reached or written.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How fast a device's amount may rise: from its last accepted amount L,
// after m minutes, up to L * (1 + growthPerMinute)^m + perMinute * m. The
// absolute part covers a new game's first minutes, the growing part the
// rest, where income and rewards scale with what was earned so far.
struct RiseBound {
    double perMinute = 0.0;
    double growthPerMinute = 0.0;
    RiseBound(double perMinuteIn, double growthPerMinuteIn = 0.0)  // NOLINT: a plain bound reads as a number
        : perMinute(perMinuteIn), growthPerMinute(growthPerMinuteIn) {}
};

// True when a rise from lastEarned (reported at lastMs) to earned at nowMs
// stays within the bound. Amounts that do not rise always pass here.
inline bool RiseAllowed(double lastEarned, int64_t lastMs, double earned, int64_t nowMs, RiseBound bound) {
    if (earned <= lastEarned) {
        return true;
    }
    double minutes = nowMs > lastMs ? static_cast<double>(nowMs - lastMs) / 60000.0 : 0.0;
    double grown = bound.growthPerMinute > 0.0 ? lastEarned * std::pow(1.0 + bound.growthPerMinute, minutes)
                                               : lastEarned;
    return earned <= grown + bound.perMinute * minutes;
}

// Token buckets per client address, in this process.
class RateLimiter {
public:
    // A rate of 0 turns the limit off.
    bool Allow(const std::string& address, double perSecond, double burst, std::chrono::steady_clock::time_point now);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point lastPrune_;
};

class LeaderboardStore {
public:
    // Called once, from a store thread or the caller's, with the standing,
    // or with the error (a StoreError) when the report was not stored.
    using SubmitDone = std::function<void(Standing, std::exception_ptr)>;

    virtual ~LeaderboardStore() = default;

    // In one atomic step: refuse the report when the device is banned, when
    // it rises too fast since the device's last accepted one, or keep the
    // higher entry; else store it as the device's entry of its season; then
    // the device's rank and the topCount best. done runs only once the
    // entry is durable (committed to disk, or run by Redis).
    virtual void SubmitAsync(const Report& report, RiseBound bound, size_t topCount, SubmitDone done) = 0;

    // SubmitAsync, waited for. Throws StoreError.
    Standing Submit(const Report& report, RiseBound bound, size_t topCount);

    // Calls that may wait on a network: run them off the event loop.
    virtual bool Blocking() const { return false; }

    // Whether a report may be handed over from the event loop even so: at
    // this request budget AllowRequest answers without a network call and
    // SubmitAsync only queues the report for the store's own threads.
    virtual bool PutWithoutWaiting(double requestsPerSecond) const {
        (void)requestsPerSecond;
        return !Blocking();
    }

    // Listing, best first from offset (0-based). Throw StoreError.
    virtual Page Top(const std::string& season, int64_t offset, int64_t limit) = 0;
    // The device's row with up to `count` rows above and below it; an
    // empty page (total still set) when the device has no entry.
    virtual Page Around(const std::string& season, const std::string& deviceId, int64_t count) = 0;
    virtual int64_t Size(const std::string& season) = 0;

    // Operator actions. Remove returns whether there was an entry.
    virtual bool Remove(const std::string& season, const std::string& deviceId) = 0;
    // A banned device's entries go from every season, and its reports are
    // refused until it is unbanned.
    virtual void Ban(const std::string& deviceId, bool banned) = 0;
    virtual int64_t Reset(const std::string& season) = 0;

    // A request budget per client address, shared by every process that
    // shares the store. Returns whether this request may go on.
    virtual bool AllowRequest(const std::string& address, double perSecond, double burst, int64_t nowMs) = 0;

    // Whether the store answers and can be written: for the health check.
    virtual bool Healthy() = 0;

    // Reports waiting for their commit, and the size of the last batch.
    virtual int64_t QueueDepth() const { return 0; }
    virtual int64_t LastBatchSize() const { return 0; }

    // Reads the files of the store's own TLS again (CA, client certificate
    // and key) for the connections opened from now on. Returns an empty
    // text, or what was wrong (the files read before stay in use).
    virtual std::string ReloadCertificates() { return ""; }

    virtual std::string Describe() const = 0;
};

// Redis over TLS. The server's certificate must chain to caFile's
// authorities (the system's when empty) and name the host connected to.
struct RedisTlsOptions {
    bool enabled = false;
    std::string caFile;
    std::string certFile;  // a client certificate, for servers that ask for one
    std::string keyFile;   // its key
};

struct RedisOptions {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::string prefix = "quobbel-leaderboard";
    std::string password;  // AUTH, when set
    std::string user;      // AUTH user (Redis 6 ACL), with a password
    int database = 0;      // SELECT, when not 0
    RedisTlsOptions tls;
    // Sentinel: when sentinels are given, host and port are not used; the
    // master is the one the sentinels name masterName, asked again after a
    // lost connection or a READONLY answer.
    std::vector<std::pair<std::string, int>> sentinels;
    std::string masterName;
    std::string sentinelPassword;  // AUTH towards the sentinels, when set
    // After a report's script, wait up to this long for a replica to hold
    // it (0: do not wait), so a failover loses no acknowledged report.
    int replicaWaitMs = 0;
    int topCacheMs = 0;
};

// A board spread over a Redis Cluster: each season's entries in `shards`
// sorted sets, a device's in the one its id hashes to.
struct RedisClusterOptions {
    std::vector<std::pair<std::string, int>> seeds;  // any nodes of the cluster
    std::string prefix = "quobbel-leaderboard";
    std::string password;
    std::string user;
    RedisTlsOptions tls;
    int shards = 16;
    // After a report's script, wait up to this long for a replica to hold it,
    // so a failover does not lose an acknowledged report (0: do not wait).
    int replicaWaitMs = 200;
    int topCacheMs = 0;
};

// "sqlite:PATH", "redis://[[USER]:PASSWORD@]HOST:PORT[/PREFIX][?db=N&wait=MS]",
// "redis-sentinel://[[USER]:PASSWORD@]HOST:PORT,HOST:PORT.../MASTER[/PREFIX][?db=N&wait=MS]" or
// "redis-cluster://[[USER]:PASSWORD@]HOST:PORT,HOST:PORT...[/PREFIX][?shards=K&wait=MS]"; each
// scheme with "rediss" for TLS takes ca=PATH, cert=PATH and key=PATH too. Throws
// StoreError with a message fit for the operator. topCacheMs: how long a
// Redis store's process may answer with the best list it read last (0: read
// it each time). The Redis password may also come from
// QUOBBEL_LEADERBOARD_REDIS_PASSWORD, which keeps it off the command line.
std::unique_ptr<LeaderboardStore> OpenStore(const std::string& location, int topCacheMs = 0);

// fullSync: every commit reaches the disk before it is acknowledged (safe
// against power loss); otherwise against a crash of the process only.
std::unique_ptr<LeaderboardStore> OpenSqliteStore(const std::string& path, bool fullSync = false);
std::unique_ptr<LeaderboardStore> OpenRedisStore(const RedisOptions& options);
std::unique_ptr<LeaderboardStore> OpenRedisClusterStore(const RedisClusterOptions& options);
std::unique_ptr<LeaderboardStore> OpenRedisStore(const std::string& host, int port, const std::string& prefix,
                                                 int topCacheMs = 0);

// Copies a live SQLite store to out through SQLite's online backup, while a
// service may be writing it. Returns an empty text, or what went wrong.
std::string BackupSqlite(const std::string& path, const std::string& out);

}  // namespace qb::lbsvc
