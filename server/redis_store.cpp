// The shared store: a sorted set ranks the devices, one hash keeps their
// names and one their last accepted report ("earned:ms"). Check and update
// run as one Lua script, so every process sharing the store sees one order
// of reports. The keys share one hash tag, so they live in one Cluster slot.

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <hiredis/hiredis.h>

#include "server/store.h"

namespace qb::lbsvc {

namespace {

// Accepts a first report, and any report that does not exceed the last one, without a limit. A
// rise may be at most maxRise per minute since the last accepted report: after "1000:60000", with
// maxRise 600 and now 90000, half a minute allows up to 1300. A clock that went back counts as no
// time passed, so no rise is allowed. A refusal writes nothing, so the allowance keeps growing
// from the old time. It returns the old amount as text, because Redis cuts Lua numbers in replies
// to integers.
constexpr const char* SUBMIT_SCRIPT = R"lua(
local dev, name, earned = ARGV[1], ARGV[2], ARGV[3]
local e, now, maxRise, topN = tonumber(earned), tonumber(ARGV[4]), tonumber(ARGV[5]), tonumber(ARGV[6])
local prev = redis.call('HGET', KEYS[3], dev)
if prev then
  local sep = string.find(prev, ':', 1, true)
  local pe = tonumber(string.sub(prev, 1, sep - 1))
  local pt = tonumber(string.sub(prev, sep + 1))
  local elapsed = now - pt
  if elapsed < 0 then elapsed = 0 end
  if e > pe and e > pe + maxRise * elapsed / 60000.0 then
    return {0, string.sub(prev, 1, sep - 1)}
  end
end
redis.call('ZADD', KEYS[1], earned, dev)
redis.call('HSET', KEYS[2], dev, name)
redis.call('HSET', KEYS[3], dev, earned .. ':' .. ARGV[4])
return {1, redis.call('ZREVRANK', KEYS[1], dev)}
)lua";

// The best topN with their names, read in one step.
constexpr const char* TOP_SCRIPT = R"lua(
local top = redis.call('ZREVRANGE', KEYS[1], 0, tonumber(ARGV[1]) - 1, 'WITHSCORES')
local out = {}
local ids = {}
for i = 1, #top, 2 do ids[#ids + 1] = top[i] end
if #ids > 0 then
  local names = redis.call('HMGET', KEYS[2], unpack(ids))
  for i = 1, #ids do
    out[#out + 1] = names[i] or ''
    out[#out + 1] = top[2 * i]
  end
end
return out
)lua";

// Writes the shortest text that reads back as the same double, whatever the locale; 64 bytes are
// more than that form can need.
std::string DoubleText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// Text that is no number leaves the value at 0.0; no error is raised.
double ParseDouble(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

struct ReplyDeleter {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

// Used by several threads at once. The mutex guards the script hashes, the idle connections and
// the cached best list. A connection belongs to one caller between Acquire and Release, since a
// hiredis context must not be shared between threads at the same time.
class RedisStore final : public LeaderboardStore {
public:
    RedisStore(std::string host, int port, const std::string& prefix, int topCacheMs)
        : host_(std::move(host)), port_(port), topCacheMs_(topCacheMs) {
        std::string tag = "{" + prefix + "}:";
        // The order matters: the scripts address these as KEYS[1], KEYS[2] and KEYS[3]. A prefix
        // "qb" gives "{qb}:scores", and the braces are the hash tag.
        keys_ = {tag + "scores", tag + "names", tag + "last"};
        // Fail at start, not at the first report, when Redis is not there.
        redisContext* context = Connect();
        Release(context);
    }

    ~RedisStore() override {
        for (redisContext* context : idle_) {
            redisFree(context);
        }
    }

    // Records the report and, when it is accepted, adds the best list read over the same
    // connection. A refused report carries the last accepted amount instead.
    Standing Submit(const Report& report, double maxRisePerMinute, size_t topCount) override {
        redisContext* context = Acquire();
        Standing standing;
        try {
            std::string earned = DoubleText(report.earned);
            std::string now = std::to_string(report.nowMs);
            std::string maxRise = DoubleText(maxRisePerMinute);
            Reply reply = RunScript(context, SUBMIT, {keys_[0], keys_[1], keys_[2]},
                                    {report.deviceId, report.name, earned, now, maxRise});
            standing = ReadStanding(reply.get());
            if (standing.status == SubmitStatus::ACCEPTED) {
                standing.top = Top(context, topCount);
            }
        } catch (...) {
            // After a failure, such as a timeout, a late answer could still arrive and be taken
            // for the reply to the next command. The connection is therefore closed and not
            // returned to the idle list.
            redisFree(context);
            throw;
        }
        Release(context);
        return standing;
    }

    std::string Describe() const override { return "redis://" + host_ + ":" + std::to_string(port_); }

private:
    redisContext* Connect() {
        timeval timeout{2, 0};
        redisContext* context = redisConnectWithTimeout(host_.c_str(), port_, timeout);
        if (context == nullptr || context->err) {
            // Copied before the free, because the error text lives inside the context.
            std::string message = context ? context->errstr : "out of memory";
            redisFree(context);
            throw StoreError("cannot reach Redis at " + host_ + ":" + std::to_string(port_) + ": " + message);
        }
        // The connect timeout covers only connecting; this sets the same two seconds for each
        // later command.
        redisSetTimeout(context, timeout);
        // Held while the scripts load, so only one thread loads them. Callers must not hold the
        // mutex here, as it is not recursive. Once both hashes are known, later connections skip
        // the loading.
        std::lock_guard lock(mutex_);
        for (int which : {SUBMIT, TOP}) {
            if (!sha_[which].empty()) {
                continue;
            }
            Reply loaded(static_cast<redisReply*>(redisCommand(context, "SCRIPT LOAD %s", SCRIPTS[which])));
            if (!loaded || loaded->type != REDIS_REPLY_STRING) {
                std::string message = loaded && loaded->type == REDIS_REPLY_ERROR ? loaded->str : context->errstr;
                redisFree(context);
                throw StoreError("Redis refused the leaderboard script: " + message);
            }
            sha_[which].assign(loaded->str, loaded->len);
        }
        return context;
    }

    redisContext* Acquire() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                redisContext* context = idle_.back();
                idle_.pop_back();
                return context;
            }
        }
        // Reached with the lock already dropped, because Connect takes it itself. The pool thus
        // grows to as many connections as callers were busy at once.
        return Connect();
    }

    void Release(redisContext* context) {
        std::lock_guard lock(mutex_);
        idle_.push_back(context);
    }

    // Tries the short form by hash first and sends the whole source only when Redis no longer
    // knows the hash. EVAL also stores the script again, so the hash works for later calls. Any
    // other error is thrown at once.
    Reply RunScript(redisContext* context, int which, const std::vector<std::string>& keys,
                    const std::vector<std::string>& args) {
        std::string sha;
        {
            std::lock_guard lock(mutex_);
            sha = sha_[which];
        }
        const std::string code = SCRIPTS[which];
        const std::string keyCount = std::to_string(keys.size());
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool bySha = attempt == 0;
            // Holds bare pointers into the strings above and into `keys` and `args`, which all
            // outlive the call. The explicit lengths let names with spaces or zero bytes pass
            // unchanged.
            std::vector<const char*> argv{bySha ? "EVALSHA" : "EVAL", bySha ? sha.c_str() : code.c_str(),
                                          keyCount.c_str()};
            std::vector<size_t> lengths{bySha ? 7u : 4u, bySha ? sha.size() : code.size(), keyCount.size()};
            for (const auto* list : {&keys, &args}) {
                for (const std::string& item : *list) {
                    argv.push_back(item.c_str());
                    lengths.push_back(item.size());
                }
            }
            Reply reply(static_cast<redisReply*>(
                redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data())));
            if (!reply) {
                throw StoreError(std::string("Redis: ") + context->errstr);
            }
            if (reply->type == REDIS_REPLY_ERROR) {
                std::string message(reply->str, reply->len);
                if (bySha && message.rfind("NOSCRIPT", 0) == 0) {
                    continue;  // Redis restarted or flushed its scripts
                }
                throw StoreError("Redis: " + message);
            }
            return reply;
        }
        throw StoreError("Redis: the leaderboard script could not run");
    }

    // The best list is the same for every caller: several processes share
    // Redis, so each keeps it for topCacheMs instead of reading it per report.
    std::vector<RankedPlayer> Top(redisContext* context, size_t topCount) {
        if (topCount == 0) {
            return {};
        }
        // Taken before the read, so the time Redis needs counts against the list's lifetime.
        auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            // A cached list may be up to topCacheMs old, so a report just accepted can have a
            // fresh rank and still be absent from the list. Another count misses the cache, and a
            // lifetime of 0 turns it off.
            if (topCacheMs_ > 0 && topCount == cachedCount_ && now < cachedUntil_) {
                return cachedTop_;
            }
        }
        // Runs without the mutex, so a slow Redis does not block other threads. Two threads may
        // both miss and read; the later one to finish sets the cache.
        Reply reply = RunScript(context, TOP, {keys_[0], keys_[1]}, {std::to_string(topCount)});
        if (reply->type != REDIS_REPLY_ARRAY) {
            throw StoreError("Redis: unexpected answer from the leaderboard script");
        }
        std::vector<RankedPlayer> top;
        top.reserve(reply->elements / 2);
        // The reply is flat, name then score, so four elements make two players.
        for (size_t i = 0; i + 1 < reply->elements; i += 2) {
            top.push_back(RankedPlayer{Text(reply->element[i]), ParseDouble(Text(reply->element[i + 1]))});
        }
        std::lock_guard lock(mutex_);
        cachedTop_ = top;
        cachedCount_ = topCount;
        cachedUntil_ = now + std::chrono::milliseconds(topCacheMs_);
        return top;
    }

    static std::string Text(const redisReply* r) {
        return r->type == REDIS_REPLY_STRING ? std::string(r->str, r->len) : std::string();
    }

    static Standing ReadStanding(const redisReply* reply) {
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 2 ||
            reply->element[0]->type != REDIS_REPLY_INTEGER) {
            throw StoreError("Redis: unexpected answer from the leaderboard script");
        }
        Standing standing;
        if (reply->element[0]->integer == 0) {
            standing.status = SubmitStatus::RISE_TOO_FAST;
            standing.lastEarned = ParseDouble(Text(reply->element[1]));
            return standing;
        }
        // ZREVRANK counts from 0 at the highest score; the best player gets rank 1.
        standing.rank = reply->element[1]->integer + 1;
        return standing;
    }

    static constexpr int SUBMIT = 0;
    static constexpr int TOP = 1;
    static constexpr const char* SCRIPTS[] = {SUBMIT_SCRIPT, TOP_SCRIPT};

    std::string host_;
    int port_;
    std::vector<std::string> keys_;
    std::mutex mutex_;
    std::string sha_[2];
    std::vector<redisContext*> idle_;
    int topCacheMs_;
    std::vector<RankedPlayer> cachedTop_;
    size_t cachedCount_ = 0;
    std::chrono::steady_clock::time_point cachedUntil_;
};

}  // namespace

std::unique_ptr<LeaderboardStore> OpenRedisStore(const std::string& host, int port, const std::string& prefix,
                                                 int topCacheMs) {
    return std::make_unique<RedisStore>(host, port, prefix, topCacheMs);
}

}  // namespace qb::lbsvc
