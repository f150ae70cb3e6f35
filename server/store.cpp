/*
 * Turns a textual store location into an opened leaderboard store, and holds the store-independent
 * pieces: the shared empty list, a per-address token bucket limiter and the blocking form of a
 * submit. OpenStore picks the backend by scheme. Redis locations are first split by
 * ParseRedisLocation into credentials, nodes, path and options, which ParseSingleLocation or
 * ParseClusterLocation then checks and copies into the options struct its backend takes. Text that
 * does not parse ends in a StoreError before a store is opened. Only the limiter keeps state
 * between calls, guarded by its mutex.
 */
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <future>
#include <utility>
#include <vector>
#include <string>

#include "server/store.h"

namespace qb::lbsvc {

// The static is built on the first call, exactly once even when threads race for it. The reference
// stays valid until the program exits and points to a real, empty vector, so a reader can
// dereference it without a null check.
const TopList& EmptyTopList() {
    static const TopList EMPTY = std::make_shared<const std::vector<RankedPlayer>>();
    return EMPTY;
}

bool RateLimiter::Allow(const std::string& address, double perSecond, double burst,
                        std::chrono::steady_clock::time_point now) {
    // Returns before the lock, so a limit that is off costs no contention and records no address.
    if (perSecond <= 0.0) {
        return true;
    }
    std::lock_guard lock(mutex_);
    if (buckets_.size() > 100000 && now - lastPrune_ > std::chrono::seconds(10)) {
        // Forget the addresses whose buckets have filled up again (at most
        // every ten seconds, so many addresses cannot make every call slow).
        lastPrune_ = now;
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            double seconds = std::chrono::duration<double>(now - it->second.last).count();
            // A bucket that would be full by now behaves just like the fresh one try_emplace
            // creates, so dropping it changes no answer. Fullness is judged with this call's rate
            // and burst. erase returns the next iterator, which keeps the walk valid.
            it = it->second.tokens + seconds * perSecond >= burst ? buckets_.erase(it) : std::next(it);
        }
    }
    // A new address starts with a full bucket; for a known one try_emplace leaves the stored
    // tokens alone.
    auto [it, added] = buckets_.try_emplace(address, Bucket{burst, now});
    Bucket& bucket = it->second;
    double seconds = std::chrono::duration<double>(now - bucket.last).count();
    // Refill is worked out on demand from the time passed, with no timer. With 2 per second and a
    // burst of 5, a bucket at 0.5 holds 2.5 one second later and 1.5 after this request; after a
    // long pause it stops at 5.
    bucket.tokens = std::min(burst, bucket.tokens + seconds * perSecond);
    bucket.last = now;
    // A refused request takes no token, but its refill is already saved together with the new
    // time, so repeated refusals do not delay recovery. A burst below 1 would refuse every
    // request.
    if (bucket.tokens < 1.0) {
        return false;
    }
    bucket.tokens -= 1.0;
    return true;
}

// Blocks the calling thread until the callback has run, so it must not be called on the thread
// that has to run that callback. The callback holds a reference to the local promise and must come
// exactly once: without it get() waits forever, and a second one would find the promise already
// set. An error passed to it is rethrown by get().
Standing LeaderboardStore::Submit(const Report& report, RiseBound bound, size_t topCount) {
    std::promise<Standing> promise;
    std::future<Standing> future = promise.get_future();
    SubmitAsync(report, bound, topCount, [&promise](Standing standing, std::exception_ptr error) {
        if (error) {
            promise.set_exception(error);
        } else {
            promise.set_value(std::move(standing));
        }
    });
    return future.get();
}

namespace {

// What any Redis location holds after its scheme:
// [[USER]:PASSWORD@]HOST:PORT[,HOST:PORT...][/PATH][?NAME=VALUE&...].
struct RedisLocation {
    std::string user;
    std::string password;
    // Holds at least one node after a successful parse, since an empty node is refused.
    std::vector<std::pair<std::string, int>> nodes;
    std::string path;
    // In the order given, repeats included; the callers apply them one by one, so the last of a
    // repeated name wins.
    std::vector<std::pair<std::string, std::string>> options;
};

// Accepts a whole decimal number within low and high, both inclusive. from_chars skips no spaces
// and stops at the first character that does not fit, so "6379x" fails on the end check, and a
// number too big for int fails through ec.
int ParseNumber(const std::string& text, int low, int high, const std::string& what, const std::string& scheme) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw StoreError("bad " + what + " \"" + text + "\" in --store " + scheme);
    }
    return value;
}

// The credentials are taken at the last '@' before the options, so a
// password may hold '/', ':' or '@'; the environment's password wins and
// keeps it off the command line. defaultPort: for a node without one (0:
// the port is required).
RedisLocation ParseRedisLocation(std::string rest, const std::string& scheme, int defaultPort, const char* passwordVariable) {
    RedisLocation location;
    // The options are cut off first, so an '@', '/' or ',' in an option value, such as a file
    // path, cannot disturb the steps below.
    if (auto query = rest.find('?'); query != std::string::npos) {
        std::string text = rest.substr(query + 1);
        rest.resize(query);
        // Each pass takes the text up to the next '&'. An empty item is refused, so a bare "?" or
        // a trailing "&" is an error.
        for (size_t start = 0; start <= text.size();) {
            size_t amp = text.find('&', start);
            std::string item = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
            auto equals = item.find('=');
            if (equals == std::string::npos || equals == 0) {
                throw StoreError("bad option \"" + item + "\" in --store " + scheme + ": use NAME=VALUE");
            }
            // Split at the first '=', so a value may contain more of them. An empty value passes
            // here and is refused where the option is read.
            location.options.emplace_back(item.substr(0, equals), item.substr(equals + 1));
            if (amp == std::string::npos) {
                break;
            }
            start = amp + 1;
        }
    }
    // Must come before the path is cut, or a '/' in the password would end the host part. For
    // "bob:a/b@c@host:7000/app" the credentials are "bob:a/b@c", giving user "bob" and password
    // "a/b@c", and "host:7000/app" remains. Without a colon the whole text is the password.
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        if (auto colon = credentials.find(':'); colon != std::string::npos) {
            location.user = credentials.substr(0, colon);
            location.password = credentials.substr(colon + 1);
        } else {
            location.password = credentials;
        }
    }
    // A variable set to nothing counts as unset. The user still comes from the location.
    if (const char* fromEnvironment = std::getenv(passwordVariable); fromEnvironment && *fromEnvironment) {
        location.password = fromEnvironment;
    }
    // Cut at the first '/', so the path may hold further slashes; the sentinel form uses one to
    // part the master's name from the prefix.
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        location.path = rest.substr(slash + 1);
        rest.resize(slash);
    }
    for (size_t start = 0; start <= rest.size();) {
        size_t comma = rest.find(',', start);
        std::string node = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto colon = node.rfind(':');
        // A colon at position 0 is a port without a host. An empty node comes from a missing host
        // or a stray comma.
        if (colon == 0 || node.empty() || (colon == std::string::npos && defaultPort == 0)) {
            throw StoreError("--store " + scheme + " needs HOST:PORT nodes, not \"" + node + "\"");
        }
        if (colon == std::string::npos) {
            location.nodes.emplace_back(node, defaultPort);
        } else {
            location.nodes.emplace_back(node.substr(0, colon),
                                        ParseNumber(node.substr(colon + 1), 1, 65535, "Redis port", scheme));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return location;
}

// Redis Cluster picks a key's slot from the text between braces when a key has them, so braces in
// the prefix could decide where keys land.
void CheckPrefix(const std::string& prefix) {
    if (prefix.find_first_of("{}") != std::string::npos) {
        throw StoreError("the Redis key prefix may not contain braces");
    }
}

// Reads one option that every Redis scheme shares; false when name is none
// of them. TLS files are for the TLS schemes only: a plain scheme with a CA
// named would look encrypted and not be.
bool SharedOption(const std::string& name, const std::string& value, const std::string& scheme, bool tls,
                  RedisTlsOptions& tlsOptions, int& replicaWaitMs) {
    if (name == "wait") {
        replicaWaitMs = ParseNumber(value, 0, 60000, "replica wait", scheme);
        return true;
    }
    // Picks the field to fill; null means the name is not a shared option, and the caller then
    // reports it as unknown.
    std::string* file = name == "ca" ? &tlsOptions.caFile : name == "cert" ? &tlsOptions.certFile
                                                         : name == "key"  ? &tlsOptions.keyFile
                                                                          : nullptr;
    if (file == nullptr) {
        return false;
    }
    if (!tls) {
        throw StoreError("?" + name + "= is for Redis over TLS: use the scheme " +
                         scheme.substr(0, 5) + "s" + scheme.substr(5) + " instead of " + scheme);
    }
    if (value.empty()) {
        throw StoreError("?" + name + "= in --store " + scheme + " needs a file path");
    }
    *file = value;
    return true;
}

// redis[s]://[[USER]:PASSWORD@]HOST[:PORT][/PREFIX][?db=N&wait=MS&ca=&cert=&key=]
// redis[s]-sentinel://[[USER]:PASSWORD@]HOST:PORT,HOST:PORT.../MASTER[/PREFIX][?...the same]
RedisOptions ParseSingleLocation(const std::string& full, const std::string& scheme, bool tls, bool sentinel,
                                 int topCacheMs) {
    // Sentinel nodes must name their port (0), while a single server falls back to 6379.
    RedisLocation location = ParseRedisLocation(full.substr(scheme.size()), scheme, sentinel ? 0 : 6379,
                                                "QUOBBEL_LEADERBOARD_REDIS_PASSWORD");
    RedisOptions options;
    options.topCacheMs = topCacheMs;
    options.user = location.user;
    options.password = location.password;
    options.tls.enabled = tls;
    // Behind sentinels there is a replica to wait for, by design.
    options.replicaWaitMs = sentinel ? 200 : 0;
    // Runs after the defaults above are set, so a wait=0 can turn off the sentinel default of 200
    // ms.
    for (const auto& [name, value] : location.options) {
        if (name == "db") {
            options.database = ParseNumber(value, 0, 1 << 20, "database", scheme);
        } else if (!SharedOption(name, value, scheme, tls, options.tls, options.replicaWaitMs)) {
            throw StoreError("unknown Redis option \"" + name + "\" in --store " + scheme + ": use db=N, wait=MS" +
                             (tls ? ", ca=PATH, cert=PATH, key=PATH" : ""));
        }
    }
    std::string prefix = location.path;
    if (sentinel) {
        // The path "main/app/x" gives master "main" and prefix "app/x"; "main" alone leaves the
        // prefix empty.
        auto slash = prefix.find('/');
        options.masterName = prefix.substr(0, slash);
        prefix = slash == std::string::npos ? std::string() : prefix.substr(slash + 1);
        if (options.masterName.empty()) {
            throw StoreError("--store " + scheme + "HOST:PORT,.../MASTER needs the master's name");
        }
        options.sentinels = location.nodes;
        if (const char* password = std::getenv("QUOBBEL_LEADERBOARD_SENTINEL_PASSWORD"); password && *password) {
            options.sentinelPassword = password;
        }
    } else {
        if (location.nodes.size() != 1) {
            throw StoreError("--store " + scheme + " names one node; use redis-cluster:// for a cluster or "
                             "redis-sentinel:// for sentinels");
        }
        options.host = location.nodes[0].first;
        options.port = location.nodes[0].second;
    }
    // An empty prefix keeps the default from RedisOptions.
    if (!prefix.empty()) {
        options.prefix = prefix;
    }
    CheckPrefix(options.prefix);
    return options;
}

// redis[s]-cluster://[[USER]:PASSWORD@]HOST:PORT,HOST:PORT...[/PREFIX][?shards=K&wait=MS&ca=&cert=&key=]
RedisClusterOptions ParseClusterLocation(const std::string& full, const std::string& scheme, bool tls,
                                         int topCacheMs) {
    RedisLocation location = ParseRedisLocation(full.substr(scheme.size()), scheme, 0,
                                                "QUOBBEL_LEADERBOARD_REDIS_PASSWORD");
    RedisClusterOptions options;
    options.topCacheMs = topCacheMs;
    options.user = location.user;
    options.password = location.password;
    options.seeds = location.nodes;
    options.tls.enabled = tls;
    for (const auto& [name, value] : location.options) {
        // There is no db option here, because Redis Cluster has only database 0; db=1 is reported
        // as unknown.
        if (name == "shards") {
            options.shards = ParseNumber(value, 1, 4096, "shard count", scheme);
        } else if (!SharedOption(name, value, scheme, tls, options.tls, options.replicaWaitMs)) {
            throw StoreError("unknown Redis Cluster option \"" + name + "\" in --store " + scheme +
                             ": use ?shards=K&wait=MS" + (tls ? "&ca=PATH&cert=PATH&key=PATH" : ""));
        }
    }
    if (!location.path.empty()) {
        options.prefix = location.path;
    }
    CheckPrefix(options.prefix);
    return options;
}

// rfind starting at 0 can match only at the very beginning, so the rest of the text is not
// searched.
bool StartsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

}  // namespace

std::unique_ptr<LeaderboardStore> OpenStore(const std::string& location, int topCacheMs) {
    if (StartsWith(location, "sqlite:")) {
        std::string path = location.substr(7);
        bool fullSync = false;
        // The last '?' starts the option, so a path that itself contains one needs an explicit
        // option after it, as in "sqlite:a?b.db?sync=normal".
        if (auto query = path.rfind('?'); query != std::string::npos) {
            std::string option = path.substr(query + 1);
            if (option == "sync=full") {
                fullSync = true;
            } else if (option != "sync=normal") {
                throw StoreError("unknown SQLite option \"" + option + "\": use ?sync=full or ?sync=normal");
            }
            path.resize(query);
        }
        if (path.empty()) {
            throw StoreError("--store sqlite:PATH needs a file path");
        }
        return OpenSqliteStore(path, fullSync);
    }
    for (const char* scheme : {"redis-cluster://", "rediss-cluster://"}) {
        if (StartsWith(location, scheme)) {
            // Index 5 follows "redis": it is 's' in the TLS schemes and '-' or ':' in the plain
            // ones.
            return OpenRedisClusterStore(ParseClusterLocation(location, scheme, scheme[5] == 's', topCacheMs));
        }
    }
    for (const char* scheme : {"redis-sentinel://", "rediss-sentinel://", "redis://", "rediss://"}) {
        if (StartsWith(location, scheme)) {
            const std::string text = scheme;
            return OpenRedisStore(ParseSingleLocation(location, text, text[5] == 's',
                                                      text.find("-sentinel") != std::string::npos, topCacheMs));
        }
    }
    // Only the text before the first ':' is quoted, so a mistyped scheme does not put the
    // credentials behind it into the message.
    throw StoreError("unknown store \"" + location.substr(0, location.find(':')) +
                     ":...\": use sqlite:PATH, redis://HOST:PORT, rediss://HOST:PORT (TLS), "
                     "redis-sentinel://HOST:PORT,.../MASTER or redis-cluster://HOST:PORT,HOST:PORT");
}

// Shorthand for a plain single server: without credentials, TLS, sentinels or replica wait, on
// database 0. Here an empty prefix replaces the default instead of keeping it.
std::unique_ptr<LeaderboardStore> OpenRedisStore(const std::string& host, int port, const std::string& prefix,
                                                 int topCacheMs) {
    RedisOptions options;
    options.host = host;
    options.port = port;
    options.prefix = prefix;
    options.topCacheMs = topCacheMs;
    return OpenRedisStore(options);
}

}  // namespace qb::lbsvc
