// The shared store: per season a sorted set ranks the devices, one hash
// keeps their names and one their last accepted report
// ("earned:ms:bodySigned"); a set holds the banned devices. Check and update
// run as one Lua script, so every process sharing the store sees one order
// of reports; a report is acknowledged once its script has run (persistence
// is Redis's: AOF, see the README). The keys share one hash tag, so they
// live in one Cluster slot.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <hiredis/hiredis.h>

#include "server/redis_common.h"

namespace qb::lbsvc {

namespace {

using namespace redis;

class RedisStore final : public LeaderboardStore {
public:
    explicit RedisStore(RedisOptions options) : options_(std::move(options)) {
        tag_ = "{" + options_.prefix + "}:";
        // Fail at start, not at the first report, when Redis is not there.
        redisContext* context = Connect();
        Release(context);
    }

    ~RedisStore() override {
        for (redisContext* context : idle_) {
            redisFree(context);
        }
    }

    bool Blocking() const override { return true; }

    void SubmitAsync(const Report& report, RiseBound bound, size_t topCount, SubmitDone done) override {
        Standing standing;
        try {
            standing = WithContext([&](redisContext* context) {
                Keys keys = KeysOf(report.season);
                Reply reply = RunScript(context, SUBMIT,
                                        {keys.scores, keys.names, keys.last, tag_ + "bans", tag_ + "seasons"},
                                        {report.deviceId, report.name, DoubleText(report.earned),
                                         std::to_string(report.nowMs), DoubleText(bound.perMinute),
                                         DoubleText(bound.growthPerMinute), report.bodySigned ? "1" : "0",
                                         report.season});
                Standing result = ReadStanding(reply.get(), report);
                if (result.status == SubmitStatus::ACCEPTED || result.status == SubmitStatus::KEPT_BEST) {
                    result.top = Top(context, report.season, topCount);
                }
                return result;
            });
        } catch (const StoreError&) {
            done({}, std::current_exception());
            return;
        }
        done(std::move(standing), nullptr);
    }

    Page Top(const std::string& season, int64_t offset, int64_t limit) override {
        return WithContext([&](redisContext* context) {
            Page page;
            page.total = Integer(Command(context, {"ZCARD", KeysOf(season).scores}));
            if (offset < page.total && limit > 0) {
                page.rows = Range(context, season, offset, offset + limit - 1);
            }
            return page;
        });
    }

    Page Around(const std::string& season, const std::string& deviceId, int64_t count) override {
        return WithContext([&](redisContext* context) {
            Page page;
            Keys keys = KeysOf(season);
            page.total = Integer(Command(context, {"ZCARD", keys.scores}));
            Reply rank = Command(context, {"ZREVRANK", keys.scores, deviceId});
            if (rank->type != REDIS_REPLY_INTEGER) {
                return page;
            }
            int64_t at = rank->integer;
            page.rows = Range(context, season, std::max<int64_t>(0, at - count), at + count);
            return page;
        });
    }

    int64_t Size(const std::string& season) override {
        return WithContext([&](redisContext* context) { return Integer(Command(context, {"ZCARD", KeysOf(season).scores})); });
    }

    bool Remove(const std::string& season, const std::string& deviceId) override {
        return WithContext([&](redisContext* context) {
            Keys keys = KeysOf(season);
            Reply reply = RunScript(context, REMOVE, {keys.scores, keys.names, keys.last}, {deviceId});
            return reply->type == REDIS_REPLY_INTEGER && reply->integer > 0;
        });
    }

    void Ban(const std::string& deviceId, bool banned) override {
        WithContext([&](redisContext* context) {
            Command(context, {banned ? "SADD" : "SREM", tag_ + "bans", deviceId});
            if (banned) {
                std::vector<std::string> seasons{DEFAULT_SEASON};
                Reply members = Command(context, {"SMEMBERS", tag_ + "seasons"});
                for (size_t i = 0; members->type == REDIS_REPLY_ARRAY && i < members->elements; ++i) {
                    seasons.push_back(Text(members->element[i]));
                }
                for (const std::string& season : seasons) {
                    Keys keys = KeysOf(season);
                    RunScript(context, REMOVE, {keys.scores, keys.names, keys.last}, {deviceId});
                }
            }
            return 0;
        });
        std::lock_guard lock(mutex_);
        cachedUntil_ = {};
    }

    int64_t Reset(const std::string& season) override {
        int64_t removed = WithContext([&](redisContext* context) {
            Keys keys = KeysOf(season);
            int64_t size = Integer(Command(context, {"ZCARD", keys.scores}));
            Command(context, {"DEL", keys.scores, keys.names, keys.last});
            return size;
        });
        std::lock_guard lock(mutex_);
        cachedUntil_ = {};
        return removed;
    }

    bool AllowRequest(const std::string& address, double perSecond, double burst, int64_t) override {
        if (perSecond <= 0.0) {
            return true;
        }
        // Redis's own clock: every process sharing the board sees one time.
        return WithContext([&](redisContext* context) {
            Reply reply = RunScript(context, RATE, {tag_ + "rate:" + address},
                                    {DoubleText(perSecond), DoubleText(burst), std::to_string(NowMs(context))});
            return reply->type == REDIS_REPLY_INTEGER && reply->integer == 1;
        });
    }

    bool Healthy() override {
        try {
            return WithContext([&](redisContext* context) {
                Reply reply = Command(context, {"PING"});
                return reply->type == REDIS_REPLY_STATUS;
            });
        } catch (const StoreError&) {
            return false;
        }
    }

    std::string Describe() const override {
        return "redis://" + options_.host + ":" + std::to_string(options_.port);
    }

private:
    struct Keys {
        std::string scores, names, last;
    };

    // The first season keeps the key names of a board from before seasons.
    Keys KeysOf(const std::string& season) const {
        std::string base = season == DEFAULT_SEASON ? tag_ : tag_ + "s:" + season + ":";
        return Keys{base + "scores", base + "names", base + "last"};
    }

    template <class F>
    auto WithContext(F&& work) -> decltype(work(static_cast<redisContext*>(nullptr))) {
        redisContext* context = Acquire();
        try {
            auto result = work(context);
            Release(context);
            return result;
        } catch (...) {
            redisFree(context);
            throw;
        }
    }

    redisContext* Connect() {
        timeval timeout{2, 0};
        const std::string where = options_.host + ":" + std::to_string(options_.port);
        redisContext* context = redisConnectWithTimeout(options_.host.c_str(), options_.port, timeout);
        if (context == nullptr || context->err) {
            std::string message = context ? context->errstr : "out of memory";
            redisFree(context);
            throw StoreError("cannot reach Redis at " + where + ": " + message);
        }
        redisSetTimeout(context, timeout);
        if (!options_.password.empty()) {
            std::vector<std::string> auth{"AUTH"};
            if (!options_.user.empty()) {
                auth.push_back(options_.user);
            }
            auth.push_back(options_.password);
            Reply reply = Argv(context, auth);
            if (!reply || reply->type == REDIS_REPLY_ERROR) {
                std::string message = reply ? std::string(reply->str, reply->len) : context->errstr;
                redisFree(context);
                throw StoreError("Redis at " + where + " refused the password: " + message);
            }
        }
        std::lock_guard lock(mutex_);
        for (int which = 0; which < SCRIPT_COUNT; ++which) {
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
        return Connect();
    }

    void Release(redisContext* context) {
        std::lock_guard lock(mutex_);
        idle_.push_back(context);
    }

    static Reply Argv(redisContext* context, const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (const std::string& item : args) {
            argv.push_back(item.c_str());
            lengths.push_back(item.size());
        }
        return Reply(static_cast<redisReply*>(
            redisCommandArgv(context, static_cast<int>(argv.size()), argv.data(), lengths.data())));
    }

    static Reply Command(redisContext* context, const std::vector<std::string>& args) {
        Reply reply = Argv(context, args);
        if (!reply) {
            throw StoreError(std::string("Redis: ") + context->errstr);
        }
        if (reply->type == REDIS_REPLY_ERROR) {
            throw StoreError("Redis: " + std::string(reply->str, reply->len));
        }
        return reply;
    }

    static int64_t Integer(const Reply& reply) { return reply->type == REDIS_REPLY_INTEGER ? reply->integer : 0; }

    static int64_t NowMs(redisContext* context) {
        Reply time = Command(context, {"TIME"});
        if (time->type != REDIS_REPLY_ARRAY || time->elements != 2) {
            throw StoreError("Redis: unexpected answer to TIME");
        }
        return std::stoll(Text(time->element[0])) * 1000 + std::stoll(Text(time->element[1])) / 1000;
    }

    Reply RunScript(redisContext* context, int which, const std::vector<std::string>& keys,
                    const std::vector<std::string>& args) {
        std::string sha;
        {
            std::lock_guard lock(mutex_);
            sha = sha_[which];
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool bySha = attempt == 0;
            std::vector<std::string> argv{bySha ? "EVALSHA" : "EVAL", bySha ? sha : SCRIPTS[which],
                                          std::to_string(keys.size())};
            argv.insert(argv.end(), keys.begin(), keys.end());
            argv.insert(argv.end(), args.begin(), args.end());
            Reply reply = Argv(context, argv);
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

    std::vector<BoardRow> Range(redisContext* context, const std::string& season, int64_t start, int64_t stop) {
        Keys keys = KeysOf(season);
        Reply reply = RunScript(context, RANGE, {keys.scores, keys.names}, {std::to_string(start), std::to_string(stop)});
        if (reply->type != REDIS_REPLY_ARRAY) {
            throw StoreError("Redis: unexpected answer from the leaderboard script");
        }
        std::vector<BoardRow> rows;
        for (size_t i = 0; i + 2 < reply->elements; i += 3) {
            rows.push_back(BoardRow{start + static_cast<int64_t>(i / 3) + 1, Text(reply->element[i]),
                                    Text(reply->element[i + 1]), ParseDouble(Text(reply->element[i + 2]))});
        }
        return rows;
    }

    // The best list is the same for every caller: several processes share
    // Redis, so each keeps it for topCacheMs instead of reading it per report.
    TopList Top(redisContext* context, const std::string& season, size_t topCount) {
        if (topCount == 0) {
            return std::make_shared<const std::vector<RankedPlayer>>();
        }
        auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            if (options_.topCacheMs > 0 && topCount == cachedCount_ && season == cachedSeason_ && now < cachedUntil_) {
                return cachedTop_;
            }
        }
        auto list = std::make_shared<std::vector<RankedPlayer>>();
        for (BoardRow& row : Range(context, season, 0, static_cast<int64_t>(topCount) - 1)) {
            list->push_back(RankedPlayer{std::move(row.name), row.earned});
        }
        TopList top = std::move(list);
        std::lock_guard lock(mutex_);
        cachedTop_ = top;
        cachedCount_ = topCount;
        cachedSeason_ = season;
        cachedUntil_ = now + std::chrono::milliseconds(options_.topCacheMs);
        return top;
    }

    static constexpr int SUBMIT = 0;
    static constexpr int RANGE = 1;
    static constexpr int REMOVE = 2;
    static constexpr int RATE = 3;
    static constexpr int SCRIPT_COUNT = 4;
    static constexpr const char* SCRIPTS[] = {SUBMIT_SCRIPT, RANGE_SCRIPT, REMOVE_SCRIPT, RATE_SCRIPT};

    RedisOptions options_;
    std::string tag_;
    std::mutex mutex_;
    std::string sha_[SCRIPT_COUNT];
    std::vector<redisContext*> idle_;
    TopList cachedTop_;
    size_t cachedCount_ = 0;
    std::string cachedSeason_;
    std::chrono::steady_clock::time_point cachedUntil_;
};

}  // namespace

std::unique_ptr<LeaderboardStore> OpenRedisStore(const RedisOptions& options) {
    return std::make_unique<RedisStore>(options);
}

}  // namespace qb::lbsvc
