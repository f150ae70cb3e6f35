// The board past one Redis node: a season's entries are spread over K
// sorted sets ("shards") by a hash of the device id. Each shard has its own
// hash tag, so the shards spread over the cluster's masters, and everything
// kept per device (entry, name, last report, ban, the seasons it reported
// in) sits under its shard's tag: a report's script touches one slot. A rank
// is 1 + the entries ranking higher in every shard, the best list a merge of
// the shards' best lists. Reports go to the masters in rounds, so a report
// costs a share of a few pipelines rather than round trips of its own.
//
// The cluster client is ours (the hiredis here has none): the slot map comes
// from CLUSTER SLOTS, a key's slot is CRC16 of its hash tag, MOVED and ASK
// are followed, and a lost node makes it read the map again from another one
// and retry for a few seconds, which covers a replica taking over.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "server/redis_common.h"
#include "server/redis_link.h"

namespace qb::lbsvc {

namespace {

using namespace redis;

constexpr int MAX_ATTEMPTS = 40;
// How long a call keeps retrying: longer than a replica's promotion takes
// with a cluster-node-timeout of a few seconds.
constexpr auto RETRY_FOR = std::chrono::seconds(8);

// The order of equal scores in a sorted set: by the id's bytes. Both scripts
// that rank within a tied run start with it.
#define LUA_ID_LESS                                              \
    "\n"                                                          \
    "local function less(a, b)\n"                                 \
    "  local n = math.min(#a, #b)\n"                              \
    "  for i = 1, n do\n"                                         \
    "    local x, y = string.byte(a, i), string.byte(b, i)\n"     \
    "    if x ~= y then return x < y end\n"                       \
    "  end\n"                                                     \
    "  return #a < #b\n"                                          \
    "end\n"

// KEYS: scores, names. ARGV: score, device, before, after. How many entries
// of this shard rank above (score, device), then the rows from `before`
// above that place to `after` below it: {higher, first index, id, name,
// score, ...}. Equal scores order by the id's bytes, larger first, as a
// sorted set does, so the tied run is searched by halves.
constexpr const char* AROUND_SCRIPT = LUA_ID_LESS LUA_ROWS_WITH_NAMES R"lua(local k, s, dev = KEYS[1], ARGV[1], ARGV[2]
local before, after = tonumber(ARGV[3]), tonumber(ARGV[4])
local above = redis.call('ZCOUNT', k, '(' .. s, '+inf')
local lo = redis.call('ZCOUNT', k, '-inf', '(' .. s)
local tiedEnd = lo + redis.call('ZCOUNT', k, s, s)
local hi = tiedEnd
while lo < hi do
  local mid = math.floor((lo + hi) / 2)
  local m = redis.call('ZRANGE', k, mid, mid)[1]
  if less(dev, m) then hi = mid else lo = mid + 1 end
end
local p = above + (tiedEnd - lo)
local first = p - before
if first < 0 then first = 0 end
local out = {p, first}
local last = p + after - 1
if last >= first then
  rowsWithNames(KEYS[2], redis.call('ZREVRANGE', k, first, last, 'WITHSCORES'), out)
end
return out
)lua";

// How many entries of the shard k rank above (s, dev), ties ordered by id
// as above: a short tied run is read whole, a long one searched by halves.
// The size of the shard is read once a call, at its first long tie: a
// call's counts come after all its writes.
#define LUA_HIGHER                                                       \
    "\n"                                                                  \
    "local card = nil\n"                                                  \
    "local function higher(k, s, dev)\n"                                  \
    "  local above = redis.call('ZCOUNT', k, '(' .. s, '+inf')\n"         \
    "  local few = redis.call('ZRANGEBYSCORE', k, s, s, 'LIMIT', 0, 17)\n" \
    "  if #few <= 16 then\n"                                              \
    "    for j = 1, #few do\n"                                            \
    "      if less(dev, few[j]) then above = above + 1 end\n"             \
    "    end\n"                                                           \
    "    return above\n"                                                  \
    "  end\n"                                                             \
    "  local tied = redis.call('ZCOUNT', k, s, s)\n"                      \
    "  card = card or redis.call('ZCARD', k)\n"                           \
    "  local lo = card - above - tied\n"                                  \
    "  local tiedEnd = lo + tied\n"                                       \
    "  local hi = tiedEnd\n"                                              \
    "  while lo < hi do\n"                                                \
    "    local mid = math.floor((lo + hi) / 2)\n"                         \
    "    local m = redis.call('ZRANGE', k, mid, mid)[1]\n"                \
    "    if less(dev, m) then hi = mid else lo = mid + 1 end\n"           \
    "  end\n"                                                             \
    "  return above + (tiedEnd - lo)\n"                                   \
    "end\n"

// KEYS: scores. ARGV: score, device, score, device, ... For each pair, how
// many entries of this shard rank above it: many places cost one command
// per shard.
constexpr const char* COUNT_SCRIPT = LUA_ID_LESS LUA_HIGHER R"lua(local out = {}
for i = 1, #ARGV - 1, 2 do
  out[#out + 1] = higher(KEYS[1], ARGV[i], ARGV[i + 1])
end
return out
)lua";

// The submit script's text as the body of a function, except that the
// season is added to the shard's list once for the whole round rather than
// by each report: a command less per report on the master.
#define LUA_SUBMIT_FUNCTION                                                   \
    "local stored = false\nlocal function submit(KEYS, ARGV)\n"              \
    LUA_SUBMIT_BEFORE_SEASON "stored = true\n" LUA_SUBMIT_AFTER_SEASON "end\n"

// A shard's part of a round, in one call. KEYS: the submit script's (scores,
// names, last, bans, seasons). ARGV: n, season, then n reports of seven
// (the submit script's device, name, earned, now, perMinute, growth,
// bodySigned), then score, device pairs. Answers {the n submit answers,
// the pairs' counts}: each report is submitted as by the submit script
// (`submit`, see SubmitFunction) and one that fails answers its error
// alone; the counts run after every submit of the shard's round, and if
// they fail, the answer says so in their place.
constexpr const char* ROUND_SCRIPT = LUA_SUBMIT_FUNCTION LUA_ID_LESS LUA_HIGHER R"lua(local n, season = tonumber(ARGV[1]), ARGV[2]
local answers = {}
for i = 0, n - 1 do
  local b = 3 + 7 * i
  local ok, answer = pcall(submit, KEYS, {ARGV[b], ARGV[b + 1], ARGV[b + 2], ARGV[b + 3], ARGV[b + 4],
                                          ARGV[b + 5], ARGV[b + 6], season})
  if not ok and (type(answer) ~= 'table' or not answer.err) then
    answer = {err = 'ERR ' .. tostring(answer)}
  end
  answers[#answers + 1] = answer
end
if stored then
  redis.call('SADD', KEYS[5], season)
end
local ok, counts = pcall(function()
  local out = {}
  for i = 3 + 7 * n, #ARGV - 1, 2 do
    out[#out + 1] = higher(KEYS[1], ARGV[i], ARGV[i + 1])
  end
  return out
end)
if not ok then
  counts = {err = 'ERR counts: ' .. tostring(type(counts) == 'table' and counts.err or counts)}
end
return {answers, counts}
)lua";

constexpr int SUBMIT = 0;
constexpr int RANGE = 1;
constexpr int REMOVE = 2;
constexpr int RATE = 3;
constexpr int AROUND = 4;
constexpr int COUNT = 5;
constexpr int ROUND = 6;
constexpr int SCRIPT_COUNT = 7;
const char* const SCRIPTS[] = {SUBMIT_SCRIPT, RANGE_SCRIPT,  REMOVE_SCRIPT,       RATE_SCRIPT,
                               AROUND_SCRIPT, COUNT_SCRIPT, ROUND_SCRIPT};

// Steps at most of the search for where a page starts in each shard: each
// step halves every shard's bounds at least.
constexpr int MAX_PAGE_STEPS = 64;

// Reports one round takes at most; the rest wait for the next.
constexpr size_t MAX_ROUND = 1024;
// Rounds of one process on their way at once: one is built and answered
// while another waits for the masters.
constexpr int ROUNDS_IN_FLIGHT = 2;

std::string Sha1Hex(const char* text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text, std::char_traits<char>::length(text), digest, &size, EVP_sha1(), nullptr);
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}

// A stable hash of the device id: the shard of a device must not change
// between processes or builds.
uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    return hash;
}

bool StartsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

struct Row {
    std::string deviceId;
    std::string name;
    double earned = 0.0;
};

// Best first: more earned, then the larger id (by bytes, as Redis orders).
bool Before(const Row& a, const Row& b) {
    if (a.earned != b.earned) {
        return a.earned > b.earned;
    }
    return a.deviceId > b.deviceId;
}

class RedisClusterStore final : public LeaderboardStore {
public:
    explicit RedisClusterStore(RedisClusterOptions options) : options_(std::move(options)) {
        if (options_.seeds.empty()) {
            throw StoreError("--store redis-cluster:// needs at least one HOST:PORT");
        }
        if (options_.shards < 1 || options_.shards > 4096) {
            throw StoreError("redis-cluster shards must be between 1 and 4096");
        }
        for (int k = 0; k < options_.shards; ++k) {
            std::string tag = "{" + options_.prefix + ":" + std::to_string(k) + "}:";
            shardTag_.push_back(tag);
            shardSlot_.push_back(KeySlot(tag));
        }
        for (int which = 0; which < SCRIPT_COUNT; ++which) {
            sha_[which] = Sha1Hex(SCRIPTS[which]);
        }
        link_.user = options_.user;
        link_.password = options_.password;
        link_.connectTimeoutMs = 1000;
        if (options_.tls.enabled) {
            link_.tls = MakeTlsContext(options_.tls);
        }
        std::string error = Refresh(true);
        if (!error.empty()) {
            throw StoreError(error);
        }
        for (int i = 0; i < ROUNDS_IN_FLIGHT; ++i) {
            rounds_.emplace_back([this] { RoundLoop(); });
        }
    }

    ~RedisClusterStore() override {
        {
            std::lock_guard lock(queueMutex_);
            stopping_ = true;
        }
        roundsWake_.notify_all();
        for (std::thread& thread : rounds_) {
            thread.join();
        }
        for (auto& [address, contexts] : idle_) {
            for (Link* context : contexts) {
                delete context;
            }
        }
    }

    bool Blocking() const override { return true; }

    // Reports are queued for the rounds; only a budget asks a node.
    bool PutWithoutWaiting(double requestsPerSecond) const override { return requestsPerSecond <= 0.0; }

    // Reports that arrive while the rounds are on their way wait for the
    // next one, which takes them all. Rounds run on threads of the store's
    // own: a caller only queues its report, and a round thread sleeps only
    // when nothing is waiting.
    void SubmitAsync(const Report& report, RiseBound bound, size_t topCount, SubmitDone done) override {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(Pending{report, bound, topCount, std::move(done)});
        queueDepth_.store(static_cast<int64_t>(queue_.size()));
        if (roundsIdle_) {
            roundsWake_.notify_one();
        }
    }

    int64_t QueueDepth() const override { return queueDepth_.load(); }
    int64_t LastBatchSize() const override { return lastBatch_.load(); }

    // A page costs a search for where it starts in each shard and then at
    // most `limit` rows of each, however deep it lies.
    Page Top(const std::string& season, int64_t offset, int64_t limit) override {
        Page page;
        std::vector<int64_t> sizes = ShardSizes(season);
        for (int64_t size : sizes) {
            page.total += size;
        }
        if (offset < 0 || offset >= page.total || limit <= 0) {
            return page;
        }
        int64_t count = std::min(limit, page.total - offset);
        std::vector<Row> rows = RowsFrom(season, PageStarts(season, offset, sizes), count);
        for (size_t i = 0; i < rows.size(); ++i) {
            page.rows.push_back(
                BoardRow{offset + static_cast<int64_t>(i) + 1, rows[i].deviceId, rows[i].name, rows[i].earned});
        }
        return page;
    }

    Page Around(const std::string& season, const std::string& deviceId, int64_t count) override {
        Page page;
        page.total = Size(season);
        int shard = ShardOf(deviceId);
        Reply score = std::move(Exec(shardSlot_[shard], {{"ZSCORE", KeysOf(season, shard).scores, deviceId}}).at(0));
        if (score->type != REDIS_REPLY_STRING) {
            return page;
        }
        count = std::max<int64_t>(0, count);
        std::vector<Call> calls;
        for (int k = 0; k < options_.shards; ++k) {
            Keys keys = KeysOf(season, k);
            calls.push_back(Call{shardSlot_[k], AROUND, {keys.scores, keys.names},
                                 {Text(score.get()), deviceId, std::to_string(count), std::to_string(count + 1)}});
        }
        int64_t higher = 0;
        std::vector<Row> rows;
        for (Reply& reply : Scripts(calls)) {
            higher += ReadAround(reply.get(), rows);
        }
        std::sort(rows.begin(), rows.end(), Before);
        auto at = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.deviceId == deviceId; });
        if (at == rows.end()) {
            return page;  // removed meanwhile
        }
        int64_t index = at - rows.begin();
        int64_t from = std::max<int64_t>(0, index - count);
        int64_t to = std::min<int64_t>(static_cast<int64_t>(rows.size()) - 1, index + count);
        for (int64_t i = from; i <= to; ++i) {
            page.rows.push_back(BoardRow{higher + 1 + (i - index), rows[i].deviceId, rows[i].name, rows[i].earned});
        }
        return page;
    }

    int64_t Size(const std::string& season) override {
        int64_t total = 0;
        for (int64_t size : ShardSizes(season)) {
            total += size;
        }
        return total;
    }

    bool Remove(const std::string& season, const std::string& deviceId) override {
        int shard = ShardOf(deviceId);
        Keys keys = KeysOf(season, shard);
        Reply reply = RunScript(shardSlot_[shard], REMOVE, {keys.scores, keys.names, keys.last}, {deviceId}, true);
        ForgetBest();
        return reply->type == REDIS_REPLY_INTEGER && reply->integer > 0;
    }

    void Ban(const std::string& deviceId, bool banned) override {
        int shard = ShardOf(deviceId);
        int slot = shardSlot_[shard];
        const std::string& tag = shardTag_[shard];
        Exec(slot, {{banned ? "SADD" : "SREM", tag + "bans", deviceId}});
        if (banned) {
            // Every season this device reported in is listed in its shard.
            std::vector<std::string> seasons{DEFAULT_SEASON};
            Reply members = std::move(Exec(slot, {{"SMEMBERS", tag + "seasons"}}).at(0));
            for (size_t i = 0; members->type == REDIS_REPLY_ARRAY && i < members->elements; ++i) {
                seasons.push_back(Text(members->element[i]));
            }
            for (const std::string& season : seasons) {
                Keys keys = KeysOf(season, shard);
                RunScript(slot, REMOVE, {keys.scores, keys.names, keys.last}, {deviceId}, false);
            }
        }
        ForgetBest();
    }

    int64_t Reset(const std::string& season) override {
        int64_t removed = Size(season);
        std::vector<std::pair<int, Command>> commands;
        for (int k = 0; k < options_.shards; ++k) {
            Keys keys = KeysOf(season, k);
            commands.push_back({shardSlot_[k], {"DEL", keys.scores, keys.names, keys.last}});
        }
        Pipelined(commands);
        ForgetBest();
        return removed;
    }

    bool AllowRequest(const std::string& address, double perSecond, double burst, int64_t) override {
        if (perSecond <= 0.0) {
            return true;
        }
        // Each address's bucket has a slot of its own, so the budgets spread
        // over the masters; the bucket's node's clock: every process sees
        // one time.
        std::string key = "{" + options_.prefix + ":rate:" + address + "}";
        int slot = KeySlot(key);
        Reply time = std::move(Exec(slot, {{"TIME"}}).at(0));
        if (time->type != REDIS_REPLY_ARRAY || time->elements != 2) {
            throw StoreError("Redis Cluster: unexpected answer to TIME");
        }
        int64_t nowMs = std::stoll(Text(time->element[0])) * 1000 + std::stoll(Text(time->element[1])) / 1000;
        Reply reply = RunScript(slot, RATE, {key}, {DoubleText(perSecond), DoubleText(burst), std::to_string(nowMs)},
                                false);
        return reply->type == REDIS_REPLY_INTEGER && reply->integer == 1;
    }

    bool Healthy() override {
        try {
            std::vector<std::pair<int, Command>> commands;
            for (int k = 0; k < options_.shards; ++k) {
                commands.push_back({shardSlot_[k], {"PING"}});
            }
            for (Reply& reply : Pipelined(commands)) {
                if (reply->type != REDIS_REPLY_STATUS) {
                    return false;
                }
            }
            return true;
        } catch (const StoreError&) {
            return false;
        }
    }

    // As the single-node store: new connections take the files as they are now.
    std::string ReloadCertificates() override { return RenewTls(options_.tls, tlsMutex_, {&link_}); }

    std::string Describe() const override {
        std::string out = options_.tls.enabled ? "rediss-cluster://" : "redis-cluster://";
        for (size_t i = 0; i < options_.seeds.size(); ++i) {
            out += (i ? "," : "") + options_.seeds[i].first + ":" + std::to_string(options_.seeds[i].second);
        }
        return out + "?shards=" + std::to_string(options_.shards);
    }

private:
    struct Keys {
        std::string scores, names, last;
    };
    struct Call {
        int slot;
        int script;
        std::vector<std::string> keys;
        std::vector<std::string> args;
    };

    int ShardOf(const std::string& deviceId) const {
        return static_cast<int>(Fnv1a(deviceId) % static_cast<uint64_t>(options_.shards));
    }

    Keys KeysOf(const std::string& season, int shard) const {
        std::string base = shardTag_[shard] + "s:" + season + ":";
        return Keys{base + "scores", base + "names", base + "last"};
    }

    // ---- rounds of reports ----

    struct Pending {
        Report report;
        RiseBound bound{0.0};
        size_t topCount = 0;
        SubmitDone done;
    };

    // The reports of one season in a round: one script per shard submits
    // its reports and counts for all the others' ranks, one best list
    // serves all their answers.
    struct Group {
        std::string season;
        std::vector<size_t> items;
        std::vector<int64_t> higher;  // per report of the group, summed over the other shards
        std::vector<std::vector<size_t>> submitted;  // per shard: the items its script submits
        std::vector<std::vector<size_t>> counted;  // per shard: the reports (of the group) its count is for
        bool countsFailed = false;
        size_t topCount = 0;  // the most any of them asks for
        bool fetchTop = false;
        bool topFailed = false;
        std::vector<Row> rows;
        TopList top;
    };

    struct Item {
        Pending pending;
        int shard = 0;
        size_t group = 0;
        size_t inGroup = 0;
        const redisReply* script = nullptr;  // its submit's answer, held by the round
        bool slow = false;  // not known to be stored: asked again on its own
        std::exception_ptr error;
    };

    // One command of a round and what its answer is for.
    struct Op {
        enum Kind { WAIT_OP, ROUND_OP, RANGE_OP } kind;
        size_t index;  // the group (ROUND_OP, RANGE_OP)
        int shard;
        Command command;
    };

    // With queueMutex_ held: the next round. It takes at most one report
    // per device and season, none of a device whose report is in a round on
    // its way, so every report's rank can be counted from its own amount;
    // the others wait for a later round.
    std::vector<Pending> TakeRound() {
        std::vector<Pending> round;
        std::deque<Pending> later;
        for (Pending& pending : queue_) {
            if (round.size() < MAX_ROUND && inFlight_.emplace(pending.report.season, pending.report.deviceId).second) {
                round.push_back(std::move(pending));
            } else {
                later.push_back(std::move(pending));
            }
        }
        queue_.swap(later);
        queueDepth_.store(static_cast<int64_t>(queue_.size()));
        lastBatch_.store(static_cast<int64_t>(round.size()));
        return round;
    }

    // Until the store goes, and then until every queued report is answered.
    void RoundLoop() {
        std::unique_lock lock(queueMutex_);
        for (;;) {
            if (queue_.empty()) {
                if (stopping_) {
                    return;
                }
                ++roundsIdle_;
                roundsWake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                --roundsIdle_;
                continue;
            }
            std::vector<Pending> round = TakeRound();
            if (round.empty()) {
                // Everything waiting is of devices in a round now: their
                // rounds' end wakes this thread again.
                ++roundsIdle_;
                roundsWake_.wait(lock);
                --roundsIdle_;
                continue;
            }
            std::vector<std::pair<std::string, std::string>> taken;
            for (const Pending& pending : round) {
                taken.emplace_back(pending.report.season, pending.report.deviceId);
            }
            lock.unlock();
            RunRound(round);
            lock.lock();
            for (const auto& key : taken) {
                inFlight_.erase(key);
            }
            if (!queue_.empty() && roundsIdle_ > 0) {
                roundsWake_.notify_one();
            }
        }
    }

    static bool Retryable(const std::string& message) {
        for (const char* head : {"MOVED ", "ASK ", "TRYAGAIN", "CLUSTERDOWN", "LOADING", "MASTERDOWN", "READONLY",
                                 "NOSCRIPT"}) {
            if (StartsWith(message, head)) {
                return true;
            }
        }
        return false;
    }

    // One round: on every master at once one pipeline of a script per shard
    // there (the shard's reports of the round submitted, then the counts for
    // the ranks of all the round's other reports), the best list once and,
    // last, one WAIT for the replica. A report's own shard ranks it as its
    // submit stores it, the others count it after every submit of the round
    // on their shard: a rank
    // counts every report stored before the round, and of the round those
    // in other shards and those before it in its own. (Another round of
    // this process or another process may be on its way at the same time;
    // what it stored is counted or not as it came first on each master.)
    // A report is answered only after its master's WAIT came back. What a
    // redirection, a lost node or an unloaded script kept from its answer
    // is done again the slow way.
    void RunRound(std::vector<Pending>& round) {
        std::vector<Item> items(round.size());
        std::vector<Group> groups;
        std::map<std::string, size_t> groupOf;
        for (size_t i = 0; i < round.size(); ++i) {
            Item& item = items[i];
            item.pending = std::move(round[i]);
            item.shard = ShardOf(item.pending.report.deviceId);
            auto [at, fresh] = groupOf.emplace(item.pending.report.season, groups.size());
            if (fresh) {
                groups.push_back(Group{});
                groups.back().season = item.pending.report.season;
            }
            Group& group = groups[at->second];
            item.group = at->second;
            item.inGroup = group.items.size();
            group.items.push_back(i);
            group.topCount = std::max(group.topCount, item.pending.topCount);
        }
        for (Group& group : groups) {
            group.higher.assign(group.items.size(), 0);
            if (group.topCount > 0) {
                group.top = CachedBest(group.season, group.topCount);
                group.fetchTop = group.top == nullptr;
            }
        }

        std::map<std::string, std::vector<Op>> byNode;
        for (size_t g = 0; g < groups.size(); ++g) {
            Group& group = groups[g];
            // A report's own shard ranks it as its submit stores it; each
            // other shard counts it in the same script as its own submits.
            group.submitted.assign(options_.shards, {});
            group.counted.assign(options_.shards, {});
            for (size_t n = 0; n < group.items.size(); ++n) {
                const Item& item = items[group.items[n]];
                group.submitted[item.shard].push_back(group.items[n]);
                for (int k = 0; k < options_.shards; ++k) {
                    if (k != item.shard) {
                        group.counted[k].push_back(n);
                    }
                }
            }
            for (int k = 0; k < options_.shards; ++k) {
                const std::vector<size_t>& submitted = group.submitted[k];
                const std::vector<size_t>& counted = group.counted[k];
                std::string address = Owner(shardSlot_[k]);
                if (address.empty()) {
                    for (size_t i : submitted) {
                        items[i].slow = true;
                    }
                    group.countsFailed = group.countsFailed || !counted.empty();
                    group.topFailed = group.topFailed || group.fetchTop;
                    continue;
                }
                Keys keys = KeysOf(group.season, k);
                if (!submitted.empty() || !counted.empty()) {
                    const std::string& tag = shardTag_[k];
                    Command command{"EVALSHA", sha_[ROUND], "5", keys.scores, keys.names, keys.last, tag + "bans",
                                    tag + "seasons", std::to_string(submitted.size()), group.season};
                    command.reserve(command.size() + 7 * submitted.size() + 2 * counted.size());
                    for (size_t i : submitted) {
                        const Pending& pending = items[i].pending;
                        const Report& report = pending.report;
                        command.push_back(report.deviceId);
                        command.push_back(report.name);
                        command.push_back(DoubleText(report.earned));
                        command.push_back(std::to_string(report.nowMs));
                        command.push_back(DoubleText(pending.bound.perMinute));
                        command.push_back(DoubleText(pending.bound.growthPerMinute));
                        command.push_back(report.bodySigned ? "1" : "0");
                    }
                    for (size_t n : counted) {
                        const Report& report = items[group.items[n]].pending.report;
                        command.push_back(DoubleText(report.earned));
                        command.push_back(report.deviceId);
                    }
                    byNode[address].push_back(Op{Op::ROUND_OP, g, k, std::move(command)});
                }
                if (group.fetchTop) {
                    byNode[address].push_back(
                        Op{Op::RANGE_OP, g, k,
                           ScriptCommand(RANGE, true, {keys.scores, keys.names},
                                         {"0", std::to_string(group.topCount - 1)})});
                }
            }
        }
        if (options_.replicaWaitMs > 0) {
            for (auto& [address, ops] : byNode) {
                if (std::any_of(ops.begin(), ops.end(), [&](const Op& op) {
                        return op.kind == Op::ROUND_OP && !groups[op.index].submitted[op.shard].empty();
                    })) {
                    ops.push_back(Op{Op::WAIT_OP, 0, 0, {"WAIT", "1", std::to_string(options_.replicaWaitMs)}});
                }
            }
        }

        // Everything is written to every master before any answer is read.
        struct Leg {
            std::string address;
            std::vector<Op>* ops;
            Link* context = nullptr;
            std::vector<Reply> replies;
        };
        std::vector<Leg> links;
        auto lose = [this](Leg& link) {
            delete link.context;
            link.context = nullptr;
            link.replies.clear();
            Drop(link.address);
        };
        for (auto& [address, ops] : byNode) {
            Leg link{address, &ops, nullptr, {}};
            try {
                link.context = Acquire(address);
            } catch (const StoreError&) {
                Drop(address);
            }
            if (link.context != nullptr) {
                std::vector<Command> commands;
                commands.reserve(ops.size());
                for (Op& op : ops) {
                    commands.push_back(std::move(op.command));  // not needed again
                }
                if (!link.context->Send(commands)) {
                    lose(link);
                }
            }
            links.push_back(std::move(link));
        }
        bool refresh = false;
        std::set<std::string> unloaded;
        std::vector<Reply> held;  // the round scripts' answers, which the items' point into
        for (Leg& link : links) {
            if (link.context != nullptr && !link.context->Receive(link.ops->size(), link.replies)) {
                lose(link);
            }
            if (link.context == nullptr) {
                // Nothing of it is known to hold: its reports go the slow way.
                Refresh(false, link.address);
                for (const Op& op : *link.ops) {
                    if (op.kind == Op::ROUND_OP) {
                        for (size_t i : groups[op.index].submitted[op.shard]) {
                            items[i].slow = true;
                        }
                        groups[op.index].countsFailed = true;
                    } else if (op.kind == Op::RANGE_OP) {
                        groups[op.index].topFailed = true;
                    }
                }
                continue;
            }
            Release(link.address, link.context);
            for (size_t j = 0; j < link.ops->size(); ++j) {
                const Op& op = (*link.ops)[j];
                Reply& reply = link.replies[j];
                std::string error = reply->type == REDIS_REPLY_ERROR ? std::string(reply->str, reply->len) : "";
                if (StartsWith(error, "NOSCRIPT")) {
                    unloaded.insert(link.address);
                } else if (!error.empty() && Retryable(error)) {
                    refresh = true;
                }
                switch (op.kind) {
                    case Op::ROUND_OP: {
                        Group& group = groups[op.index];
                        const std::vector<size_t>& submitted = group.submitted[op.shard];
                        const std::vector<size_t>& counted = group.counted[op.shard];
                        const redisReply* answers = nullptr;
                        const redisReply* counts = nullptr;
                        if (reply->type == REDIS_REPLY_ARRAY && reply->elements == 2 &&
                            reply->element[0]->type == REDIS_REPLY_ARRAY &&
                            reply->element[0]->elements == submitted.size()) {
                            answers = reply->element[0];
                            counts = reply->element[1];
                        }
                        if (answers == nullptr) {
                            // Nothing of the script's is known to have run
                            // when its master refused it; else nothing of it
                            // can be read.
                            for (size_t i : submitted) {
                                if (Retryable(error)) {
                                    items[i].slow = true;
                                } else {
                                    items[i].error = std::make_exception_ptr(StoreError(
                                        "Redis: " + (error.empty() ? std::string("unexpected answer from the round script")
                                                                   : error)));
                                }
                            }
                            group.countsFailed = true;
                            break;
                        }
                        for (size_t n = 0; n < submitted.size(); ++n) {
                            const redisReply* answer = answers->element[n];
                            Item& item = items[submitted[n]];
                            if (answer->type != REDIS_REPLY_ERROR) {
                                item.script = answer;
                                continue;
                            }
                            std::string failed(answer->str, answer->len);
                            if (Retryable(failed)) {
                                item.slow = true;
                            } else {
                                item.error = std::make_exception_ptr(StoreError("Redis: " + failed));
                            }
                        }
                        // Counts that failed: each rank is counted again for itself.
                        if (counts->type != REDIS_REPLY_ARRAY || counts->elements != counted.size()) {
                            group.countsFailed = true;
                        }
                        for (size_t n = 0; !group.countsFailed && n < counts->elements; ++n) {
                            if (counts->element[n]->type != REDIS_REPLY_INTEGER) {
                                group.countsFailed = true;
                                break;
                            }
                            group.higher[counted[n]] += counts->element[n]->integer;
                        }
                        held.push_back(std::move(reply));
                        break;
                    }
                    case Op::RANGE_OP: {
                        Group& group = groups[op.index];
                        if (reply->type != REDIS_REPLY_ARRAY) {
                            group.topFailed = true;
                            break;
                        }
                        for (size_t n = 0; n + 2 < reply->elements; n += 3) {
                            group.rows.push_back(Row{Text(reply->element[n]), Text(reply->element[n + 1]),
                                                     ParseDouble(Text(reply->element[n + 2]))});
                        }
                        break;
                    }
                    case Op::WAIT_OP: break;  // how many replicas hold it: as durable as the master's AOF otherwise
                }
            }
        }
        if (refresh) {
            Refresh();
        }
        for (const std::string& address : unloaded) {
            LoadScripts(address);
        }
        for (Group& group : groups) {
            if (group.fetchTop && !group.topFailed) {
                std::sort(group.rows.begin(), group.rows.end(), Before);
                if (group.rows.size() > group.topCount) {
                    group.rows.resize(group.topCount);
                }
                group.top = KeepBest(group.season, group.topCount, std::move(group.rows));
            }
        }

        // The answers: those of the round first, then the slow ones.
        for (int pass = 0; pass < 2; ++pass) {
            for (Item& item : items) {
                if (item.slow != (pass == 1)) {
                    continue;
                }
                Standing standing;
                std::exception_ptr error = item.error;
                if (!error) {
                    try {
                        standing = item.slow ? SubmitOne(item.pending.report, item.pending.bound, item.pending.topCount)
                                             : Answer(item, groups[item.group]);
                    } catch (const StoreError&) {
                        error = std::current_exception();
                    }
                }
                SubmitDone done = std::move(item.pending.done);
                if (error) {
                    done({}, error);
                } else {
                    done(std::move(standing), nullptr);
                }
            }
        }
    }

    // A report of the round whose script answered: its rank from the
    // round's counts, which assumed it was stored at its own amount; an
    // entry kept at another amount (or counts that did not come) is counted
    // again for itself.
    Standing Answer(const Item& item, Group& group) {
        const Report& report = item.pending.report;
        Standing standing = ReadStanding(item.script, report);
        if (standing.status != SubmitStatus::ACCEPTED && standing.status != SubmitStatus::KEPT_BEST) {
            return standing;
        }
        if (standing.status == SubmitStatus::ACCEPTED && !group.countsFailed) {
            standing.rank += group.higher[item.inGroup];  // its own shard's rank, plus the others
        } else {
            std::string score = standing.status == SubmitStatus::ACCEPTED ? DoubleText(report.earned)
                                                                           : Text(item.script->element[2]);
            standing.rank = 1 + HigherCount(report.season, score, report.deviceId);
        }
        size_t topCount = item.pending.topCount;
        if (topCount == 0) {
            return standing;
        }
        if (group.top == nullptr) {
            group.top = BestList(group.season, group.topCount);  // the round's fetch failed
        }
        if (group.top->size() <= topCount) {
            standing.top = group.top;
        } else {
            standing.top = std::make_shared<const std::vector<RankedPlayer>>(group.top->begin(),
                                                                             group.top->begin() + topCount);
        }
        return standing;
    }

    // A report on its own, every step waited for, each retried through
    // redirections and failovers.
    Standing SubmitOne(const Report& report, RiseBound bound, size_t topCount) {
        int shard = ShardOf(report.deviceId);
        Keys keys = KeysOf(report.season, shard);
        const std::string& tag = shardTag_[shard];
        Reply reply = RunScript(shardSlot_[shard], SUBMIT,
                                {keys.scores, keys.names, keys.last, tag + "bans", tag + "seasons"},
                                {report.deviceId, report.name, DoubleText(report.earned), std::to_string(report.nowMs),
                                 DoubleText(bound.perMinute), DoubleText(bound.growthPerMinute),
                                 report.bodySigned ? "1" : "0", report.season},
                                true);
        Standing standing = ReadStanding(reply.get(), report);
        if (standing.status == SubmitStatus::ACCEPTED || standing.status == SubmitStatus::KEPT_BEST) {
            std::string score =
                standing.status == SubmitStatus::ACCEPTED ? DoubleText(report.earned) : Text(reply->element[2]);
            standing.rank = 1 + HigherCount(report.season, score, report.deviceId);
            standing.top = BestList(report.season, topCount);
        }
        return standing;
    }

    // A node that did not know a script (new, promoted, or flushed): every
    // script is loaded there for the next rounds.
    void LoadScripts(const std::string& address) {
        Link* context = nullptr;
        try {
            context = Acquire(address);
        } catch (const StoreError&) {
            return;
        }
        std::vector<Command> loads;
        for (const char* script : SCRIPTS) {
            loads.push_back({"SCRIPT", "LOAD", script});
        }
        std::vector<Reply> replies;
        if (RoundTrip(context, loads, replies)) {
            Release(address, context);
        } else {
            delete context;
        }
    }

    // ---- the cluster client ----

    Link* Connect(const std::string& address) {
        size_t colon = address.rfind(':');
        LinkOptions options;
        {
            std::lock_guard lock(tlsMutex_);
            options = link_;
        }
        return Link::Open(address.substr(0, colon), std::atoi(address.c_str() + colon + 1), options).release();
    }

    Link* Acquire(const std::string& address) {
        {
            std::lock_guard lock(poolMutex_);
            auto& idle = idle_[address];
            if (!idle.empty()) {
                Link* context = idle.back();
                idle.pop_back();
                return context;
            }
        }
        return Connect(address);
    }

    void Release(const std::string& address, Link* context) {
        std::lock_guard lock(poolMutex_);
        idle_[address].push_back(context);
    }

    // A node that failed once: its idle connections are likely dead too.
    void Drop(const std::string& address) {
        std::vector<Link*> dead;
        {
            std::lock_guard lock(poolMutex_);
            dead.swap(idle_[address]);
        }
        for (Link* context : dead) {
            delete context;
        }
    }

    // Sends the commands in one go and reads every answer; false when the
    // connection failed (the link is then unusable).
    static bool RoundTrip(Link* context, const std::vector<Command>& commands, std::vector<Reply>& replies) {
        return context->RoundTrip(commands, replies);
    }

    std::string Owner(int slot) {
        std::lock_guard lock(slotMutex_);
        return slots_[slot];
    }

    // Reads the slot map from the first node that answers: the known
    // masters first, then the seeds, the one that just failed (`failed`)
    // last. Returns what went wrong, or "".
    std::string Refresh(bool force = false, const std::string& failed = "") {
        std::lock_guard refreshing(refreshMutex_);
        auto now = std::chrono::steady_clock::now();
        if (!force && now - lastRefresh_ < std::chrono::milliseconds(50)) {
            return "";
        }
        std::vector<std::string> candidates;
        {
            std::lock_guard lock(slotMutex_);
            for (const std::string& address : slots_) {
                if (!address.empty() && std::find(candidates.begin(), candidates.end(), address) == candidates.end()) {
                    candidates.push_back(address);
                }
            }
        }
        for (const auto& [host, port] : options_.seeds) {
            std::string address = host + ":" + std::to_string(port);
            if (std::find(candidates.begin(), candidates.end(), address) == candidates.end()) {
                candidates.push_back(address);
            }
        }
        if (auto it = std::find(candidates.begin(), candidates.end(), failed); it != candidates.end()) {
            std::rotate(it, it + 1, candidates.end());
        }
        std::string error = "no node of the Redis Cluster answered";
        for (const std::string& address : candidates) {
            Link* context = nullptr;
            try {
                context = Connect(address);
            } catch (const StoreError& e) {
                error = e.what();
                continue;
            }
            std::vector<Reply> replies;
            bool ok = RoundTrip(context, {{"CLUSTER", "SLOTS"}}, replies);
            delete context;
            if (!ok) {
                error = "Redis at " + address + " did not answer CLUSTER SLOTS";
                continue;
            }
            const redisReply* map = replies[0].get();
            if (map->type == REDIS_REPLY_ERROR) {
                error = "Redis at " + address + ": " + std::string(map->str, map->len) +
                        " (is it a cluster node? use redis:// for a single node)";
                continue;
            }
            std::array<std::string, SLOT_COUNT> fresh;
            size_t covered = 0;
            for (size_t i = 0; map->type == REDIS_REPLY_ARRAY && i < map->elements; ++i) {
                const redisReply* range = map->element[i];
                if (range->type != REDIS_REPLY_ARRAY || range->elements < 3 ||
                    range->element[2]->type != REDIS_REPLY_ARRAY || range->element[2]->elements < 2) {
                    continue;
                }
                const redisReply* master = range->element[2];
                std::string host = Text(master->element[0]);
                if (host.empty() || host == "?") {
                    host = address.substr(0, address.rfind(':'));  // the node we asked
                }
                std::string owner = host + ":" + std::to_string(master->element[1]->integer);
                for (long long slot = range->element[0]->integer; slot <= range->element[1]->integer; ++slot) {
                    if (slot >= 0 && slot < SLOT_COUNT) {
                        fresh[slot] = owner;
                        ++covered;
                    }
                }
            }
            if (covered == 0) {
                error = "Redis at " + address + " serves no slots yet";
                continue;
            }
            std::lock_guard lock(slotMutex_);
            slots_ = fresh;
            lastRefresh_ = now;
            return "";
        }
        return error;
    }

    static void Backoff(int attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10 * (1 << std::min(attempt, 5)), 250)));
    }

    // Runs commands, as one pipeline, on the master of slot: follows MOVED
    // and ASK, and after a lost node or a cluster in failover reads the map
    // again and retries. Answers are the commands' own (errors included,
    // redirections excepted). Throws StoreError when every attempt failed.
    std::vector<Reply> Exec(int slot, const std::vector<Command>& commands) {
        std::string redirect;
        bool asking = false;
        std::string last = "no attempt";
        const auto deadline = std::chrono::steady_clock::now() + RETRY_FOR;
        int attempt = 0;
        for (; attempt < MAX_ATTEMPTS && std::chrono::steady_clock::now() < deadline; ++attempt) {
            std::string address = redirect.empty() ? Owner(slot) : redirect;
            if (address.empty()) {
                last = "no node serves slot " + std::to_string(slot);
                Refresh();
                Backoff(attempt);
                continue;
            }
            // A lost node: ask another for the map, then the slot's owner again.
            auto lost = [&](std::string why) {
                last = std::move(why);
                Drop(address);
                redirect.clear();
                asking = false;
                Refresh(false, address);
                Backoff(attempt);
            };
            Link* context = nullptr;
            try {
                context = Acquire(address);
            } catch (const LinkLost& e) {
                lost(e.what());
                continue;
            }
            std::vector<Command> sent;
            if (asking) {
                sent.push_back({"ASKING"});
            }
            sent.insert(sent.end(), commands.begin(), commands.end());
            std::vector<Reply> replies;
            if (!RoundTrip(context, sent, replies)) {
                std::string why = context->Error();
                delete context;
                lost(std::move(why));
                continue;
            }
            Release(address, context);
            if (asking) {
                replies.erase(replies.begin());
            }
            bool again = false;
            for (const Reply& reply : replies) {
                if (reply->type != REDIS_REPLY_ERROR) {
                    continue;
                }
                std::string message(reply->str, reply->len);
                if (StartsWith(message, "MOVED ") || StartsWith(message, "ASK ")) {
                    bool ask = StartsWith(message, "ASK ");
                    redirect = message.substr(message.rfind(' ') + 1);
                    asking = ask;
                    if (!ask) {
                        {
                            std::lock_guard lock(slotMutex_);
                            slots_[slot] = redirect;
                        }
                        Refresh();
                    }
                    last = message;
                    again = true;
                    break;
                }
                if (StartsWith(message, "TRYAGAIN") || StartsWith(message, "CLUSTERDOWN") ||
                    StartsWith(message, "LOADING") || StartsWith(message, "MASTERDOWN") ||
                    StartsWith(message, "READONLY")) {
                    last = message;
                    redirect.clear();
                    asking = false;
                    Refresh();
                    Backoff(attempt);
                    again = true;
                    break;
                }
            }
            if (!again) {
                return replies;
            }
        }
        throw StoreError("Redis Cluster: gave up after " + std::to_string(attempt) + " attempts: " + last);
    }

    Command ScriptCommand(int which, bool bySha, const std::vector<std::string>& keys,
                          const std::vector<std::string>& args) const {
        Command command{bySha ? "EVALSHA" : "EVAL", bySha ? sha_[which] : SCRIPTS[which], std::to_string(keys.size())};
        command.insert(command.end(), keys.begin(), keys.end());
        command.insert(command.end(), args.begin(), args.end());
        return command;
    }

    // A script on its slot's master. durable: answer only once a replica
    // holds its effect too (or the wait ran out: then as durable as the
    // master's AOF).
    Reply RunScript(int slot, int which, const std::vector<std::string>& keys, const std::vector<std::string>& args,
                    bool durable) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::vector<Command> commands{ScriptCommand(which, attempt == 0, keys, args)};
            if (durable && options_.replicaWaitMs > 0) {
                commands.push_back({"WAIT", "1", std::to_string(options_.replicaWaitMs)});
            }
            std::vector<Reply> replies = Exec(slot, commands);
            Reply& reply = replies[0];
            if (reply->type == REDIS_REPLY_ERROR) {
                std::string message(reply->str, reply->len);
                if (attempt == 0 && StartsWith(message, "NOSCRIPT")) {
                    continue;  // a node that has not run it yet, or flushed its scripts
                }
                throw StoreError("Redis: " + message);
            }
            return std::move(reply);
        }
        throw StoreError("Redis: the leaderboard script could not run");
    }

    // One command per slot, pipelined per master, every pipeline written
    // before any answer is read; a master that redirected or failed is asked
    // again command by command.
    std::vector<Reply> Pipelined(const std::vector<std::pair<int, Command>>& commands) {
        std::vector<Reply> out(commands.size());
        std::map<std::string, std::vector<size_t>> byNode;
        for (size_t i = 0; i < commands.size(); ++i) {
            byNode[Owner(commands[i].first)].push_back(i);
        }
        struct Leg {
            std::string address;
            const std::vector<size_t>* indices;
            Link* context = nullptr;
        };
        std::vector<Leg> legs;
        for (const auto& [address, indices] : byNode) {
            Leg leg{address, &indices};
            if (!address.empty()) {
                try {
                    leg.context = Acquire(address);
                } catch (const LinkLost&) {
                    Drop(address);
                }
                std::vector<Command> sent;
                for (size_t i : indices) {
                    sent.push_back(commands[i].second);
                }
                if (leg.context != nullptr && !leg.context->Send(sent)) {
                    delete leg.context;
                    leg.context = nullptr;
                    Drop(address);
                }
            }
            legs.push_back(leg);
        }
        std::vector<size_t> again;
        for (Leg& leg : legs) {
            bool done = false;
            std::vector<Reply> replies;
            if (leg.context != nullptr && leg.context->Receive(leg.indices->size(), replies)) {
                Release(leg.address, leg.context);
                done = std::none_of(replies.begin(), replies.end(),
                                    [](const Reply& r) { return r->type == REDIS_REPLY_ERROR; });
                if (done) {
                    for (size_t j = 0; j < leg.indices->size(); ++j) {
                        out[(*leg.indices)[j]] = std::move(replies[j]);
                    }
                }
            } else if (leg.context != nullptr) {
                delete leg.context;
                Drop(leg.address);
            }
            if (!done) {
                again.insert(again.end(), leg.indices->begin(), leg.indices->end());
            }
        }
        for (size_t i : again) {
            out[i] = std::move(Exec(commands[i].first, {commands[i].second}).at(0));
        }
        for (Reply& reply : out) {
            if (reply->type == REDIS_REPLY_ERROR) {
                throw StoreError("Redis: " + std::string(reply->str, reply->len));
            }
        }
        return out;
    }

    // Scripts over many slots, pipelined per master.
    std::vector<Reply> Scripts(const std::vector<Call>& calls) {
        std::vector<std::pair<int, Command>> commands;
        for (const Call& call : calls) {
            commands.push_back({call.slot, ScriptCommand(call.script, true, call.keys, call.args)});
        }
        try {
            return Pipelined(commands);
        } catch (const StoreError&) {
            // A node without the script yet: one by one, loading it there.
            std::vector<Reply> out;
            for (const Call& call : calls) {
                out.push_back(RunScript(call.slot, call.script, call.keys, call.args, false));
            }
            return out;
        }
    }

    // Reads an around answer: its rows go to rows; returns how many entries
    // of its shard rank higher.
    static int64_t ReadAround(const redisReply* reply, std::vector<Row>& rows) {
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 2 || reply->element[0]->type != REDIS_REPLY_INTEGER) {
            throw StoreError("Redis: unexpected answer from the leaderboard script");
        }
        for (size_t i = 2; i + 2 < reply->elements; i += 3) {
            rows.push_back(Row{Text(reply->element[i]), Text(reply->element[i + 1]),
                               ParseDouble(Text(reply->element[i + 2]))});
        }
        return reply->element[0]->integer;
    }

    // Plain counts first (cheaper than a script per shard); only a shard
    // holding another entry of the same amount is asked by script, to order
    // the tie by id.
    int64_t HigherCount(const std::string& season, const std::string& score, const std::string& deviceId) {
        std::vector<std::pair<int, Command>> commands;
        for (int k = 0; k < options_.shards; ++k) {
            std::string scores = KeysOf(season, k).scores;
            commands.push_back({shardSlot_[k], {"ZCOUNT", scores, "(" + score, "+inf"}});
            commands.push_back({shardSlot_[k], {"ZCOUNT", scores, score, score}});
        }
        std::vector<Reply> counts = Pipelined(commands);
        const int own = ShardOf(deviceId);
        int64_t higher = 0;
        std::vector<Call> tied;
        for (int k = 0; k < options_.shards; ++k) {
            int64_t above = counts[2 * k]->type == REDIS_REPLY_INTEGER ? counts[2 * k]->integer : 0;
            int64_t equal = counts[2 * k + 1]->type == REDIS_REPLY_INTEGER ? counts[2 * k + 1]->integer : 0;
            if (equal > (k == own ? 1 : 0)) {
                Keys keys = KeysOf(season, k);
                tied.push_back(Call{shardSlot_[k], AROUND, {keys.scores, keys.names}, {score, deviceId, "0", "0"}});
            } else {
                higher += above;
            }
        }
        if (!tied.empty()) {
            std::vector<Row> none;
            for (Reply& reply : Scripts(tied)) {
                higher += ReadAround(reply.get(), none);
            }
        }
        return higher;
    }

    // How many entries each shard of the season holds.
    std::vector<int64_t> ShardSizes(const std::string& season) {
        std::vector<std::pair<int, Command>> commands;
        for (int k = 0; k < options_.shards; ++k) {
            commands.push_back({shardSlot_[k], {"ZCARD", KeysOf(season, k).scores}});
        }
        std::vector<int64_t> sizes;
        for (Reply& reply : Pipelined(commands)) {
            sizes.push_back(reply->type == REDIS_REPLY_INTEGER ? reply->integer : 0);
        }
        return sizes;
    }

    // Where the season's place `offset` falls in each shard: how many of
    // the shard's entries rank above the entry at that place. Each shard's
    // answer lies between bounds that every step narrows: a step reads two
    // entries inside each shard's bounds and counts their places over all
    // shards, in one count per shard. An entry above the place lifts every
    // shard's lower bound to what of that shard ranks above it; one at or
    // below the place lowers every upper bound the same way. One of the two
    // is where the place falls if the entries between the nearest places
    // counted so far spread over the shards as evenly as in all (the hash
    // spreads devices evenly, so that is close and the bounds shrink fast);
    // the other halves the shard's bounds, so even a lopsided board takes
    // no more steps than halving takes. A deep page so costs a few steps of
    // two round trips, never the rows above it.
    std::vector<int64_t> PageStarts(const std::string& season, int64_t offset, const std::vector<int64_t>& sizes) {
        const int shards = options_.shards;
        int64_t total = 0;
        for (int64_t size : sizes) {
            total += size;
        }
        std::vector<int64_t> low(shards), high(shards);
        for (int k = 0; k < shards; ++k) {
            high[k] = std::min(sizes[k], offset);
            low[k] = std::min(high[k], std::max<int64_t>(0, offset - (total - sizes[k])));
        }
        // The nearest places counted: the bounds are the shards' parts of
        // them (at first the board's ends).
        int64_t placeBelow = 0;
        int64_t placeAbove = total;
        std::vector<int64_t> upper = sizes;
        std::vector<int64_t> lower(shards, 0);
        struct Probe {
            int shard;
            int64_t index;
            std::string score, deviceId;
        };
        for (int step = 0; step < MAX_PAGE_STEPS; ++step) {
            std::vector<Probe> probes;
            std::vector<std::pair<int, Command>> reads;
            auto probe = [&](int k, int64_t index) {
                if (!probes.empty() && probes.back().shard == k && probes.back().index == index) {
                    return;  // the guess was the middle
                }
                probes.push_back(Probe{k, index, "", ""});
                reads.push_back({shardSlot_[k], {"ZREVRANGE", KeysOf(season, k).scores, std::to_string(index),
                                                 std::to_string(index), "WITHSCORES"}});
            };
            for (int k = 0; k < shards; ++k) {
                if (low[k] >= high[k]) {
                    continue;
                }
                int64_t span = placeAbove - placeBelow;
                int64_t guess = lower[k];
                if (span > 0) {
                    guess += static_cast<int64_t>(static_cast<double>(offset - placeBelow) / static_cast<double>(span) *
                                                  static_cast<double>(upper[k] - lower[k]));
                }
                probe(k, std::clamp(guess, low[k], high[k] - 1));
                probe(k, low[k] + (high[k] - low[k]) / 2);
            }
            if (probes.empty()) {
                break;
            }
            std::vector<Reply> read = Pipelined(reads);
            std::vector<std::string> pairs;
            std::vector<Probe> found;
            for (size_t p = 0; p < probes.size(); ++p) {
                const redisReply* reply = read[p].get();
                if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 2) {
                    // The shard shrank meanwhile: nothing there any more.
                    high[probes[p].shard] = std::min(high[probes[p].shard], probes[p].index);
                    continue;
                }
                probes[p].deviceId = Text(reply->element[0]);
                probes[p].score = Text(reply->element[1]);
                pairs.push_back(probes[p].score);
                pairs.push_back(probes[p].deviceId);
                found.push_back(std::move(probes[p]));
            }
            std::vector<std::vector<int64_t>> above(found.size(), std::vector<int64_t>(shards, 0));
            if (!found.empty()) {
                std::vector<Call> calls;
                for (int k = 0; k < shards; ++k) {
                    calls.push_back(Call{shardSlot_[k], COUNT, {KeysOf(season, k).scores}, pairs});
                }
                std::vector<Reply> counts = Scripts(calls);
                for (int k = 0; k < shards; ++k) {
                    const redisReply* reply = counts[k].get();
                    if (reply->type != REDIS_REPLY_ARRAY || reply->elements != found.size()) {
                        throw StoreError("Redis: unexpected answer from the leaderboard script");
                    }
                    for (size_t p = 0; p < found.size(); ++p) {
                        above[p][k] = reply->element[p]->type == REDIS_REPLY_INTEGER ? reply->element[p]->integer : 0;
                    }
                }
            }
            for (size_t p = 0; p < found.size(); ++p) {
                int64_t place = 0;
                for (int64_t count : above[p]) {
                    place += count;
                }
                if (place < offset) {
                    // This entry and everything above it lie above the page.
                    above[p][found[p].shard] += 1;
                    if (place + 1 > placeBelow) {
                        placeBelow = place + 1;
                        lower = above[p];
                    }
                    for (int k = 0; k < shards; ++k) {
                        low[k] = std::max(low[k], above[p][k]);
                    }
                } else {
                    if (place < placeAbove) {
                        placeAbove = place;
                        upper = above[p];
                    }
                    for (int k = 0; k < shards; ++k) {
                        high[k] = std::min(high[k], above[p][k]);
                    }
                }
            }
            for (int k = 0; k < shards; ++k) {
                // Only a board changing meanwhile crosses them.
                high[k] = std::max(high[k], low[k]);
            }
        }
        return low;
    }

    // The count best of the season: each shard's count best, merged.
    std::vector<Row> BestRows(const std::string& season, int64_t count) {
        return RowsFrom(season, std::vector<int64_t>(options_.shards, 0), count);
    }

    // The count best from the given start in each shard, merged.
    std::vector<Row> RowsFrom(const std::string& season, const std::vector<int64_t>& starts, int64_t count) {
        std::vector<Call> calls;
        for (int k = 0; k < options_.shards; ++k) {
            Keys keys = KeysOf(season, k);
            calls.push_back(Call{shardSlot_[k], RANGE, {keys.scores, keys.names},
                                 {std::to_string(starts[k]), std::to_string(starts[k] + count - 1)}});
        }
        std::vector<Row> rows;
        for (Reply& reply : Scripts(calls)) {
            if (reply->type != REDIS_REPLY_ARRAY) {
                throw StoreError("Redis: unexpected answer from the leaderboard script");
            }
            for (size_t i = 0; i + 2 < reply->elements; i += 3) {
                rows.push_back(Row{Text(reply->element[i]), Text(reply->element[i + 1]),
                                   ParseDouble(Text(reply->element[i + 2]))});
            }
        }
        std::sort(rows.begin(), rows.end(), Before);
        if (static_cast<int64_t>(rows.size()) > count) {
            rows.resize(count);
        }
        return rows;
    }

    // As the single-node store: processes share the cluster, so each keeps
    // the best list for topCacheMs instead of merging it per round.
    TopList BestList(const std::string& season, size_t topCount) {
        if (topCount == 0) {
            return std::make_shared<const std::vector<RankedPlayer>>();
        }
        if (TopList cached = CachedBest(season, topCount)) {
            return cached;
        }
        return KeepBest(season, topCount, BestRows(season, static_cast<int64_t>(topCount)));
    }

    // The kept list while it is fresh, else null.
    TopList CachedBest(const std::string& season, size_t topCount) {
        std::lock_guard lock(cacheMutex_);
        if (options_.topCacheMs > 0 && topCount == cachedCount_ && season == cachedSeason_ &&
            std::chrono::steady_clock::now() < cachedUntil_) {
            return cachedTop_;
        }
        return nullptr;
    }

    TopList KeepBest(const std::string& season, size_t topCount, std::vector<Row> rows) {
        auto list = std::make_shared<std::vector<RankedPlayer>>();
        for (Row& row : rows) {
            list->push_back(RankedPlayer{std::move(row.name), row.earned});
        }
        TopList top = std::move(list);
        std::lock_guard lock(cacheMutex_);
        cachedTop_ = top;
        cachedCount_ = topCount;
        cachedSeason_ = season;
        cachedUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.topCacheMs);
        return top;
    }

    void ForgetBest() {
        std::lock_guard lock(cacheMutex_);
        cachedUntil_ = {};
    }

    RedisClusterOptions options_;
    std::vector<std::string> shardTag_;
    std::vector<int> shardSlot_;
    std::string sha_[SCRIPT_COUNT];

    std::mutex refreshMutex_;
    std::chrono::steady_clock::time_point lastRefresh_;
    std::mutex slotMutex_;
    std::array<std::string, SLOT_COUNT> slots_;

    std::mutex poolMutex_;
    std::mutex tlsMutex_;
    LinkOptions link_;  // under tlsMutex_
    std::map<std::string, std::vector<Link*>> idle_;

    std::mutex queueMutex_;
    std::deque<Pending> queue_;
    std::condition_variable roundsWake_;
    int roundsIdle_ = 0;  // round threads waiting for reports
    bool stopping_ = false;
    std::vector<std::thread> rounds_;  // run the rounds; the destructor joins them first
    std::set<std::pair<std::string, std::string>> inFlight_;  // season and device of every report in a round
    std::atomic<int64_t> queueDepth_{0};
    std::atomic<int64_t> lastBatch_{0};

    std::mutex cacheMutex_;
    TopList cachedTop_;
    size_t cachedCount_ = 0;
    std::string cachedSeason_;
    std::chrono::steady_clock::time_point cachedUntil_;
};

}  // namespace

std::unique_ptr<LeaderboardStore> OpenRedisClusterStore(const RedisClusterOptions& options) {
    return std::make_unique<RedisClusterStore>(options);
}

}  // namespace qb::lbsvc
