// The shared store: a sorted set ranks the devices, one hash keeps their
// names and one their last accepted report ("earned:ms"). Check and update
// run as one Lua script, so every process sharing the store sees one order
// of reports. The keys share one hash tag, so they live in one Cluster slot.

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <hiredis/hiredis.h>

#include "server/store.h"

namespace qb::lbsvc {

namespace {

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
local rank = redis.call('ZREVRANK', KEYS[1], dev)
local top = redis.call('ZREVRANGE', KEYS[1], 0, topN - 1, 'WITHSCORES')
local out = {1, rank}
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

std::string DoubleText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

double ParseDouble(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

struct ReplyDeleter {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

class RedisStore final : public LeaderboardStore {
public:
    RedisStore(std::string host, int port, const std::string& prefix)
        : host_(std::move(host)), port_(port) {
        std::string tag = "{" + prefix + "}:";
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

    Standing Submit(const Report& report, double maxRisePerMinute, size_t topCount) override {
        redisContext* context = Acquire();
        Reply reply;
        try {
            reply = Run(context, report, maxRisePerMinute, topCount);
        } catch (...) {
            redisFree(context);
            throw;
        }
        Release(context);
        return ReadStanding(reply.get());
    }

    std::string Describe() const override { return "redis://" + host_ + ":" + std::to_string(port_); }

private:
    redisContext* Connect() {
        timeval timeout{2, 0};
        redisContext* context = redisConnectWithTimeout(host_.c_str(), port_, timeout);
        if (context == nullptr || context->err) {
            std::string message = context ? context->errstr : "out of memory";
            redisFree(context);
            throw StoreError("cannot reach Redis at " + host_ + ":" + std::to_string(port_) + ": " + message);
        }
        redisSetTimeout(context, timeout);
        std::lock_guard lock(mutex_);
        if (sha_.empty()) {
            Reply loaded(static_cast<redisReply*>(redisCommand(context, "SCRIPT LOAD %s", SUBMIT_SCRIPT)));
            if (!loaded || loaded->type != REDIS_REPLY_STRING) {
                std::string message = loaded && loaded->type == REDIS_REPLY_ERROR ? loaded->str : context->errstr;
                redisFree(context);
                throw StoreError("Redis refused the leaderboard script: " + message);
            }
            sha_.assign(loaded->str, loaded->len);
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
        return Connect();
    }

    void Release(redisContext* context) {
        std::lock_guard lock(mutex_);
        idle_.push_back(context);
    }

    Reply Run(redisContext* context, const Report& report, double maxRisePerMinute, size_t topCount) {
        std::string earned = DoubleText(report.earned);
        std::string now = std::to_string(report.nowMs);
        std::string maxRise = DoubleText(maxRisePerMinute);
        std::string top = std::to_string(topCount);
        std::string sha;
        {
            std::lock_guard lock(mutex_);
            sha = sha_;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool bySha = attempt == 0;
            const std::string& code = bySha ? sha : std::string(SUBMIT_SCRIPT);
            const char* argv[] = {bySha ? "EVALSHA" : "EVAL", code.c_str(), "3",
                                  keys_[0].c_str(), keys_[1].c_str(), keys_[2].c_str(),
                                  report.deviceId.c_str(), report.name.c_str(), earned.c_str(),
                                  now.c_str(), maxRise.c_str(), top.c_str()};
            size_t lengths[] = {bySha ? 7u : 4u, code.size(), 1,
                                keys_[0].size(), keys_[1].size(), keys_[2].size(),
                                report.deviceId.size(), report.name.size(), earned.size(),
                                now.size(), maxRise.size(), top.size()};
            Reply reply(static_cast<redisReply*>(redisCommandArgv(context, 12, argv, lengths)));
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

    static Standing ReadStanding(const redisReply* reply) {
        auto text = [](const redisReply* r) {
            return r->type == REDIS_REPLY_STRING ? std::string(r->str, r->len) : std::string();
        };
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 2 ||
            reply->element[0]->type != REDIS_REPLY_INTEGER) {
            throw StoreError("Redis: unexpected answer from the leaderboard script");
        }
        Standing standing;
        if (reply->element[0]->integer == 0) {
            standing.status = SubmitStatus::RISE_TOO_FAST;
            standing.lastEarned = ParseDouble(text(reply->element[1]));
            return standing;
        }
        standing.rank = reply->element[1]->integer + 1;
        for (size_t i = 2; i + 1 < reply->elements; i += 2) {
            standing.top.push_back(RankedPlayer{text(reply->element[i]), ParseDouble(text(reply->element[i + 1]))});
        }
        return standing;
    }

    std::string host_;
    int port_;
    std::vector<std::string> keys_;
    std::mutex mutex_;
    std::string sha_;
    std::vector<redisContext*> idle_;
};

}  // namespace

std::unique_ptr<LeaderboardStore> OpenRedisStore(const std::string& host, int port, const std::string& prefix) {
    return std::make_unique<RedisStore>(host, port, prefix);
}

std::unique_ptr<LeaderboardStore> OpenStore(const std::string& spec) {
    if (spec.rfind("sqlite:", 0) == 0) {
        std::string path = spec.substr(7);
        if (path.empty()) {
            throw StoreError("--store sqlite:PATH needs a file path");
        }
        return OpenSqliteStore(path);
    }
    if (spec.rfind("redis://", 0) == 0) {
        std::string rest = spec.substr(8);
        std::string prefix = "quobbel-leaderboard";
        if (auto slash = rest.find('/'); slash != std::string::npos) {
            if (slash + 1 < rest.size()) {
                prefix = rest.substr(slash + 1);
            }
            rest.resize(slash);
        }
        auto colon = rest.rfind(':');
        std::string host = colon == std::string::npos ? rest : rest.substr(0, colon);
        int port = 6379;
        if (colon != std::string::npos) {
            std::string portText = rest.substr(colon + 1);
            auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            if (ec != std::errc() || end != portText.data() + portText.size() || port <= 0 || port > 65535) {
                throw StoreError("bad Redis port in --store " + spec);
            }
        }
        if (host.empty()) {
            throw StoreError("--store redis://HOST:PORT needs a host");
        }
        if (prefix.find_first_of("{}") != std::string::npos) {
            throw StoreError("the Redis key prefix may not contain braces");
        }
        return OpenRedisStore(host, port, prefix);
    }
    throw StoreError("unknown store \"" + spec + "\": use sqlite:PATH or redis://HOST:PORT");
}

}  // namespace qb::lbsvc
