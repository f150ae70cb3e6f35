// The shared store: per season a sorted set ranks the devices, one hash
// keeps their names and one their last accepted report
// ("earned:ms:bodySigned"); a set holds the banned devices. Check and update
// run as one Lua script, so every process sharing the store sees one order
// of reports; a report is acknowledged once its script has run (persistence
// is Redis's: AOF, see the README). The keys share one hash tag, so they
// live in one Cluster slot.
//
// Behind Sentinel the master is whichever node the sentinels name: a lost
// connection or a READONLY answer (the node was made a replica) makes the
// store ask them again and retry the call for up to RETRY_FOR, which covers
// a failover. A report tried again is harmless: its script run twice leaves
// the board as once.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/redis_common.h"
#include "server/redis_link.h"

namespace qb::lbsvc {

namespace {

using namespace redis;

// How long a call behind Sentinel keeps retrying: longer than a failover
// takes with a down-after of a few seconds.
constexpr auto RETRY_FOR = std::chrono::seconds(8);
constexpr int MAX_ATTEMPTS = 40;

class RedisStore final : public LeaderboardStore {
public:
    explicit RedisStore(RedisOptions options) : options_(std::move(options)) {
        tag_ = "{" + options_.prefix + "}:";
        link_.user = options_.user;
        link_.password = options_.password;
        link_.database = options_.database;
        if (options_.tls.enabled) {
            link_.tls = MakeTlsContext(options_.tls);
        }
        sentinelLink_ = link_;
        sentinelLink_.user.clear();
        sentinelLink_.password = options_.sentinelPassword;
        sentinelLink_.database = 0;
        // Fail at start, not at the first report, when Redis is not there.
        Release(Connect());
    }

    ~RedisStore() override = default;

    bool Blocking() const override { return true; }

    void SubmitAsync(const Report& report, RiseBound bound, size_t topCount, SubmitDone done) override {
        Standing standing;
        try {
            standing = WithLink([&](Link& link) {
                Keys keys = KeysOf(report.season);
                Reply reply = RunScript(link, SUBMIT,
                                        {keys.scores, keys.names, keys.last, tag_ + "bans", tag_ + "seasons"},
                                        {report.deviceId, report.name, DoubleText(report.earned),
                                         std::to_string(report.nowMs), DoubleText(bound.perMinute),
                                         DoubleText(bound.growthPerMinute), report.bodySigned ? "1" : "0",
                                         report.season});
                Standing result = ReadStanding(reply.get(), report);
                if (result.status == SubmitStatus::ACCEPTED && options_.replicaWaitMs > 0) {
                    // Answered once a replica holds it too, or the wait ran
                    // out (then as durable as the master's AOF)...
                    Reply copies = Command(link, {"WAIT", "1", std::to_string(options_.replicaWaitMs)});
                    if (copies->type == REDIS_REPLY_INTEGER && copies->integer < 1) {
                        // ...unless no replica took it because one of them
                        // is being made master: this node is about to become
                        // its replica and drop the report.
                        CheckNotSuperseded(link);
                    }
                }
                if (result.status == SubmitStatus::ACCEPTED || result.status == SubmitStatus::KEPT_BEST) {
                    result.top = Top(link, report.season, topCount);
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
        return WithLink([&](Link& link) {
            Page page;
            page.total = Integer(Command(link, {"ZCARD", KeysOf(season).scores}));
            if (offset < page.total && limit > 0) {
                page.rows = Range(link, season, offset, offset + limit - 1);
            }
            return page;
        });
    }

    Page Around(const std::string& season, const std::string& deviceId, int64_t count) override {
        return WithLink([&](Link& link) {
            Page page;
            Keys keys = KeysOf(season);
            page.total = Integer(Command(link, {"ZCARD", keys.scores}));
            Reply rank = Command(link, {"ZREVRANK", keys.scores, deviceId});
            if (rank->type != REDIS_REPLY_INTEGER) {
                return page;
            }
            int64_t at = rank->integer;
            page.rows = Range(link, season, std::max<int64_t>(0, at - count), at + count);
            return page;
        });
    }

    int64_t Size(const std::string& season) override {
        return WithLink([&](Link& link) { return Integer(Command(link, {"ZCARD", KeysOf(season).scores})); });
    }

    bool Remove(const std::string& season, const std::string& deviceId) override {
        return WithLink([&](Link& link) {
            Keys keys = KeysOf(season);
            Reply reply = RunScript(link, REMOVE, {keys.scores, keys.names, keys.last}, {deviceId});
            return reply->type == REDIS_REPLY_INTEGER && reply->integer > 0;
        });
    }

    void Ban(const std::string& deviceId, bool banned) override {
        WithLink([&](Link& link) {
            Command(link, {banned ? "SADD" : "SREM", tag_ + "bans", deviceId});
            if (banned) {
                std::vector<std::string> seasons{DEFAULT_SEASON};
                Reply members = Command(link, {"SMEMBERS", tag_ + "seasons"});
                for (size_t i = 0; members->type == REDIS_REPLY_ARRAY && i < members->elements; ++i) {
                    seasons.push_back(Text(members->element[i]));
                }
                for (const std::string& season : seasons) {
                    Keys keys = KeysOf(season);
                    RunScript(link, REMOVE, {keys.scores, keys.names, keys.last}, {deviceId});
                }
            }
            return 0;
        });
        std::lock_guard lock(mutex_);
        cachedUntil_ = {};
    }

    int64_t Reset(const std::string& season) override {
        int64_t removed = WithLink([&](Link& link) {
            Keys keys = KeysOf(season);
            int64_t size = Integer(Command(link, {"ZCARD", keys.scores}));
            Command(link, {"DEL", keys.scores, keys.names, keys.last});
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
        return WithLink([&](Link& link) {
            Reply reply = RunScript(link, RATE, {tag_ + "rate:" + address},
                                    {DoubleText(perSecond), DoubleText(burst), std::to_string(NowMs(link))});
            return reply->type == REDIS_REPLY_INTEGER && reply->integer == 1;
        });
    }

    bool Healthy() override {
        try {
            return WithLink([&](Link& link) {
                Reply reply = Command(link, {"PING"});
                return reply->type == REDIS_REPLY_STATUS;
            });
        } catch (const StoreError&) {
            return false;
        }
    }

    // New connections verify with the files as they are now; open ones go
    // on as they are.
    std::string ReloadCertificates() override {
        return RenewTls(options_.tls, tlsMutex_, {&link_, &sentinelLink_});
    }

    // Never the password.
    std::string Describe() const override {
        std::string scheme = options_.tls.enabled ? "rediss" : "redis";
        std::string out;
        if (options_.sentinels.empty()) {
            out = scheme + "://" + options_.host + ":" + std::to_string(options_.port);
        } else {
            out = scheme + "-sentinel://";
            for (size_t i = 0; i < options_.sentinels.size(); ++i) {
                out += (i ? "," : "") + options_.sentinels[i].first + ":" + std::to_string(options_.sentinels[i].second);
            }
            out += "/" + options_.masterName;
        }
        return options_.database != 0 ? out + "?db=" + std::to_string(options_.database) : out;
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

    LinkOptions Options(bool sentinel) {
        std::lock_guard lock(tlsMutex_);
        return sentinel ? sentinelLink_ : link_;
    }

    // Runs work on a pooled connection. A connection that was lost is
    // replaced: a pooled one may have died while idle (Redis restarted), so
    // one more try on a fresh one; behind Sentinel the master is asked for
    // again and the call retried until RETRY_FOR has passed.
    template <class F>
    auto WithLink(F&& work) -> decltype(work(std::declval<Link&>())) {
        const auto deadline = std::chrono::steady_clock::now() + RETRY_FOR;
        for (int attempt = 0;; ++attempt) {
            bool pooled = false;
            std::unique_ptr<Link> link;
            try {
                link = Acquire(pooled);
                auto result = work(*link);
                Release(std::move(link));
                return result;
            } catch (const LinkLost& lost) {
                link.reset();
                Forget();
                const bool again = options_.sentinels.empty()
                                       ? pooled && attempt == 0
                                       : attempt < MAX_ATTEMPTS && std::chrono::steady_clock::now() < deadline;
                if (!again) {
                    throw StoreError(lost.what());
                }
                if (!options_.sentinels.empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10 << std::min(attempt, 5), 250)));
                }
            }
        }
    }

    // The master the sentinels name, asked once and kept until a call on it
    // fails.
    Address Master() {
        {
            std::lock_guard lock(mutex_);
            if (!master_.first.empty()) {
                return master_;
            }
        }
        Address master = AskSentinels(options_.sentinels, options_.masterName, Options(true));
        std::lock_guard lock(mutex_);
        master_ = master;
        return master;
    }

    // The connections open to the node that failed are likely dead too, and
    // behind Sentinel the master may have changed: the sentinels are asked
    // again, unless a promoted replica was seen.
    void Forget() {
        std::vector<std::unique_ptr<Link>> dead;
        std::lock_guard lock(mutex_);
        dead.swap(idle_);
        master_ = nextMaster_;
        nextMaster_ = {};
    }

    std::unique_ptr<Link> Connect() {
        Address at = options_.sentinels.empty() ? Address{options_.host, options_.port} : Master();
        std::unique_ptr<Link> link = Link::Open(at.first, at.second, Options(false));
        if (!options_.sentinels.empty() && !IsMaster(*link)) {
            // Named master by a sentinel that has not seen the failover yet.
            throw LinkLost("Redis at " + link->Where() + ", named master " + options_.masterName +
                           " by the sentinels, is not a master");
        }
        std::lock_guard lock(mutex_);
        for (int which = 0; which < SCRIPT_COUNT; ++which) {
            if (!sha_[which].empty()) {
                continue;
            }
            Reply loaded = link->Call({"SCRIPT", "LOAD", SCRIPTS[which]});
            if (loaded->type != REDIS_REPLY_STRING) {
                throw StoreError("Redis at " + link->Where() + " refused the leaderboard script: " +
                                 (loaded->type == REDIS_REPLY_ERROR ? std::string(loaded->str, loaded->len)
                                                                    : std::string("unexpected answer")));
            }
            sha_[which].assign(loaded->str, loaded->len);
        }
        return link;
    }

    std::unique_ptr<Link> Acquire(bool& pooled) {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<Link> link = std::move(idle_.back());
                idle_.pop_back();
                pooled = true;
                return link;
            }
        }
        pooled = false;
        return Connect();
    }

    void Release(std::unique_ptr<Link> link) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(link));
    }

    // Behind Sentinel, after a report no replica confirmed: throws LinkLost,
    // and takes the new master for the next try, when the sentinels name
    // another master now, or a replica they are promoting already is one.
    // With the sentinels out of reach the report stands, as durable as the
    // master's AOF.
    void CheckNotSuperseded(const Link& link) {
        if (options_.sentinels.empty()) {
            return;
        }
        auto named = [](const Address& address) { return address.first + ":" + std::to_string(address.second); };
        auto supersede = [&](const Address& master) {
            {
                std::lock_guard lock(mutex_);
                nextMaster_ = master;
            }
            throw LinkLost("Redis at " + link.Where() + " is being replaced as master by " + named(master));
        };
        Address current;
        try {
            current = AskSentinels(options_.sentinels, options_.masterName, Options(true));
        } catch (const StoreError&) {
            return;
        }
        if (named(current) != link.Where()) {
            supersede(current);
        }
        LinkOptions quick = Options(false);
        quick.connectTimeoutMs = 500;
        quick.readTimeoutMs = 500;
        for (const Address& replica : AskSentinelsForPromoted(options_.sentinels, options_.masterName, Options(true))) {
            if (named(replica) == link.Where()) {
                continue;
            }
            // Twice: the sentinel closes the promoted node's connections
            // once it is master, ours perhaps among them.
            bool promoted = false;
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    promoted = IsMaster(*Link::Open(replica.first, replica.second, quick));
                    break;
                } catch (const StoreError&) {
                }
            }
            if (promoted) {
                supersede(replica);
            }
        }
    }

    // An answer that says the node is no master (any more) counts as a lost
    // connection behind Sentinel: the sentinels know the new one.
    void CheckRole(const Link& link, const std::string& message) const {
        if (!options_.sentinels.empty() &&
            (message.rfind("READONLY", 0) == 0 || message.rfind("LOADING", 0) == 0 ||
             message.rfind("MASTERDOWN", 0) == 0)) {
            throw LinkLost("Redis at " + link.Where() + ": " + message);
        }
    }

    Reply Command(Link& link, const redis::Command& args) {
        Reply reply = link.Call(args);
        if (reply->type == REDIS_REPLY_ERROR) {
            std::string message(reply->str, reply->len);
            CheckRole(link, message);
            throw StoreError("Redis: " + message);
        }
        return reply;
    }

    static int64_t Integer(const Reply& reply) { return reply->type == REDIS_REPLY_INTEGER ? reply->integer : 0; }

    int64_t NowMs(Link& link) {
        Reply time = Command(link, {"TIME"});
        if (time->type != REDIS_REPLY_ARRAY || time->elements != 2) {
            throw StoreError("Redis: unexpected answer to TIME");
        }
        return std::stoll(Text(time->element[0])) * 1000 + std::stoll(Text(time->element[1])) / 1000;
    }

    Reply RunScript(Link& link, int which, const std::vector<std::string>& keys,
                    const std::vector<std::string>& args) {
        std::string sha;
        {
            std::lock_guard lock(mutex_);
            sha = sha_[which];
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool bySha = attempt == 0;
            redis::Command argv{bySha ? "EVALSHA" : "EVAL", bySha ? sha : SCRIPTS[which],
                                          std::to_string(keys.size())};
            argv.insert(argv.end(), keys.begin(), keys.end());
            argv.insert(argv.end(), args.begin(), args.end());
            Reply reply = link.Call(argv);
            if (reply->type == REDIS_REPLY_ERROR) {
                std::string message(reply->str, reply->len);
                if (bySha && message.rfind("NOSCRIPT", 0) == 0) {
                    continue;  // Redis restarted or flushed its scripts
                }
                CheckRole(link, message);
                throw StoreError("Redis: " + message);
            }
            return reply;
        }
        throw StoreError("Redis: the leaderboard script could not run");
    }

    std::vector<BoardRow> Range(Link& link, const std::string& season, int64_t start, int64_t stop) {
        Keys keys = KeysOf(season);
        Reply reply = RunScript(link, RANGE, {keys.scores, keys.names}, {std::to_string(start), std::to_string(stop)});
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
    TopList Top(Link& link, const std::string& season, size_t topCount) {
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
        for (BoardRow& row : Range(link, season, 0, static_cast<int64_t>(topCount) - 1)) {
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
    std::mutex tlsMutex_;
    LinkOptions link_;  // under tlsMutex_, as ReloadCertificates replaces its TLS
    LinkOptions sentinelLink_;
    std::string tag_;
    std::mutex mutex_;
    std::string sha_[SCRIPT_COUNT];
    std::vector<std::unique_ptr<Link>> idle_;
    Address master_;
    Address nextMaster_;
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
