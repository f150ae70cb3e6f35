#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <future>
#include <string>

#include "server/store.h"

namespace qb::lbsvc {

const TopList& EmptyTopList() {
    static const TopList EMPTY = std::make_shared<const std::vector<RankedPlayer>>();
    return EMPTY;
}

bool RateLimiter::Allow(const std::string& address, double perSecond, double burst,
                        std::chrono::steady_clock::time_point now) {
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
            it = it->second.tokens + seconds * perSecond >= burst ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, added] = buckets_.try_emplace(address, Bucket{burst, now});
    Bucket& bucket = it->second;
    double seconds = std::chrono::duration<double>(now - bucket.last).count();
    bucket.tokens = std::min(burst, bucket.tokens + seconds * perSecond);
    bucket.last = now;
    if (bucket.tokens < 1.0) {
        return false;
    }
    bucket.tokens -= 1.0;
    return true;
}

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

// Takes "[USER]:PASSWORD@" or "PASSWORD@" off the front of rest; the
// environment's password wins, and keeps it off the command line.
void ReadCredentials(std::string& rest, std::string& user, std::string& password) {
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        if (auto colon = credentials.find(':'); colon != std::string::npos) {
            user = credentials.substr(0, colon);
            password = credentials.substr(colon + 1);
        } else {
            password = credentials;
        }
    }
    if (const char* fromEnvironment = std::getenv("QUOBBEL_LEADERBOARD_REDIS_PASSWORD");
        fromEnvironment && *fromEnvironment) {
        password = fromEnvironment;
    }
}

int ParseNumber(const std::string& text, int low, int high, const std::string& what) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw StoreError("bad " + what + " \"" + text + "\" in --store redis-cluster://");
    }
    return value;
}

// HOST:PORT,HOST:PORT...[/PREFIX][?shards=K&wait=MS], after the scheme.
RedisClusterOptions ParseClusterLocation(std::string rest, int topCacheMs) {
    RedisClusterOptions options;
    options.topCacheMs = topCacheMs;
    if (auto query = rest.find('?'); query != std::string::npos) {
        std::string options_text = rest.substr(query + 1);
        rest.resize(query);
        size_t start = 0;
        while (start <= options_text.size()) {
            size_t amp = options_text.find('&', start);
            std::string item = options_text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
            if (item.rfind("shards=", 0) == 0) {
                options.shards = ParseNumber(item.substr(7), 1, 4096, "shard count");
            } else if (item.rfind("wait=", 0) == 0) {
                options.replicaWaitMs = ParseNumber(item.substr(5), 0, 60000, "replica wait");
            } else {
                throw StoreError("unknown Redis Cluster option \"" + item + "\": use ?shards=K&wait=MS");
            }
            if (amp == std::string::npos) {
                break;
            }
            start = amp + 1;
        }
    }
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        if (slash + 1 < rest.size()) {
            options.prefix = rest.substr(slash + 1);
        }
        rest.resize(slash);
    }
    ReadCredentials(rest, options.user, options.password);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t comma = rest.find(',', start);
        std::string node = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto colon = node.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            throw StoreError("--store redis-cluster:// needs HOST:PORT nodes, not \"" + node + "\"");
        }
        options.seeds.emplace_back(node.substr(0, colon), ParseNumber(node.substr(colon + 1), 1, 65535, "port"));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (options.prefix.find_first_of("{}") != std::string::npos) {
        throw StoreError("the Redis key prefix may not contain braces");
    }
    return options;
}

}  // namespace

std::unique_ptr<LeaderboardStore> OpenStore(const std::string& location, int topCacheMs) {
    if (location.rfind("sqlite:", 0) == 0) {
        std::string path = location.substr(7);
        bool fullSync = false;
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
    if (location.rfind("redis-cluster://", 0) == 0) {
        return OpenRedisClusterStore(ParseClusterLocation(location.substr(16), topCacheMs));
    }
    if (location.rfind("redis://", 0) == 0) {
        RedisOptions options;
        options.topCacheMs = topCacheMs;
        std::string rest = location.substr(8);
        if (auto slash = rest.find('/'); slash != std::string::npos) {
            if (slash + 1 < rest.size()) {
                options.prefix = rest.substr(slash + 1);
            }
            rest.resize(slash);
        }
        ReadCredentials(rest, options.user, options.password);
        auto colon = rest.rfind(':');
        options.host = colon == std::string::npos ? rest : rest.substr(0, colon);
        if (colon != std::string::npos) {
            std::string portText = rest.substr(colon + 1);
            int port = 0;
            auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            if (ec != std::errc() || end != portText.data() + portText.size() || port <= 0 || port > 65535) {
                throw StoreError("bad Redis port in --store redis://" + options.host + ":" + portText);
            }
            options.port = port;
        }
        if (options.host.empty()) {
            throw StoreError("--store redis://HOST:PORT needs a host");
        }
        if (options.prefix.find_first_of("{}") != std::string::npos) {
            throw StoreError("the Redis key prefix may not contain braces");
        }
        return OpenRedisStore(options);
    }
    throw StoreError("unknown store \"" + location + "\": use sqlite:PATH, redis://HOST:PORT or redis-cluster://HOST:PORT,HOST:PORT");
}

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
