// The Redis Cluster store against a real local cluster: it ranks and lists
// exactly as the single-node store does, and a master lost while reports
// come in, over plain TCP or TLS, loses none that were acknowledged.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/redis_common.h"
#include "server/store.h"
#include "tests/server/redis_cluster.h"
#include "tests/server/steady_reports.h"

namespace qb::lbsvc {
namespace {

std::string Location(const std::string& prefix, int shards, bool tls = false) {
    return std::string(tls ? "rediss-cluster://" : "redis-cluster://") +
           (tls ? RedisCluster::GetTls() : RedisCluster::Get()).Seeds() + "/" + prefix + "-" +
           std::to_string(getpid()) + "?shards=" + std::to_string(shards) +
           (tls ? "&ca=" + TlsRedis::Get().ca() : "");
}

// The single-node order the cluster's must match: a SQLite store in a temp
// file of its own, whose files go with it.
class SingleNode {
public:
    explicit SingleNode(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("qb-cluster-" + name + "-" + std::to_string(getpid()) + ".db")),
          store_(OpenSqliteStore(path_.string())) {}
    ~SingleNode() {
        store_.reset();
        for (const char* extra : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path_.string() + extra);
        }
    }
    LeaderboardStore& operator*() { return *store_; }
    LeaderboardStore* operator->() { return store_.get(); }

private:
    std::filesystem::path path_;
    std::unique_ptr<LeaderboardStore> store_;
};

void ExpectSamePage(const Page& want, const Page& got, const std::string& what) {
    EXPECT_EQ(want.total, got.total) << what;
    ASSERT_EQ(want.rows.size(), got.rows.size()) << what;
    for (size_t i = 0; i < want.rows.size(); ++i) {
        EXPECT_EQ(want.rows[i].rank, got.rows[i].rank) << what << " row " << i;
        EXPECT_EQ(want.rows[i].deviceId, got.rows[i].deviceId) << what << " row " << i;
        EXPECT_EQ(want.rows[i].name, got.rows[i].name) << what << " row " << i;
        EXPECT_EQ(want.rows[i].earned, got.rows[i].earned) << what << " row " << i;
    }
}

TEST(LeaderboardCluster, KeySlotsAreRedisClusters) {
    // Known slots, and hash tags: only the tag's content counts, unless empty.
    EXPECT_EQ(redis::KeySlot("123456789"), 0x31C3);
    EXPECT_EQ(redis::KeySlot("foo"), 12182);
    EXPECT_EQ(redis::KeySlot("{user1000}.following"), redis::KeySlot("user1000"));
    EXPECT_EQ(redis::KeySlot("{user1000}.followers"), redis::KeySlot("{user1000}.following"));
    EXPECT_EQ(redis::KeySlot("{}x"), redis::KeySlot("{}x"));
    EXPECT_NE(redis::KeySlot("{}a"), redis::KeySlot("a"));
    if (!RedisCluster::Get().running()) {
        GTEST_SKIP() << RedisCluster::Get().why();
    }
    for (const char* key : {"{quobbel-leaderboard:0}:s:1:scores", "{quobbel-leaderboard:rate:10.0.0.1}", "a{b}c{d}",
                            "{}{x}", "plain"}) {
        EXPECT_EQ(std::to_string(redis::KeySlot(key)),
                  RedisCluster::Get().Ask(RedisCluster::Get().port(0), std::string("CLUSTER KEYSLOT ") + key))
            << key;
    }
}

TEST(LeaderboardCluster, BadClusterLocationsAreClearErrors) {
    for (const char* location : {"redis-cluster://", "redis-cluster://host", "redis-cluster://host:0",
                                 "redis-cluster://host:1,", "redis-cluster://host:1?shards=0",
                                 "redis-cluster://host:1?shards=x", "redis-cluster://host:1?colour=red",
                                 "redis-cluster://host:1/{bad}", "redis-cluster://127.0.0.1:1"}) {
        EXPECT_THROW(OpenStore(location), StoreError) << location;
    }
}

// The same reports, ties and lower replays included, into SQLite and into
// the cluster: every answer, page and listing is the same.
TEST(LeaderboardCluster, RanksAndListsAreThoseOfTheSingleNodeStore) {
    if (!RedisCluster::Get().running()) {
        GTEST_SKIP() << RedisCluster::Get().why();
    }
    SingleNode single("same");
    auto cluster = OpenStore(Location("same", 7));
    std::mt19937 random(7);
    RiseBound bound(1e9);
    int64_t now = 1'800'000'000'000;
    for (int i = 0; i < 400; ++i) {
        Report report;
        report.deviceId = "device-" + std::to_string(random() % 90) + (random() % 3 == 0 ? "x" : "");
        report.name = "P" + std::to_string(random() % 1000);
        report.earned = static_cast<double>(random() % 30) * 10.0 + (random() % 5 == 0 ? 0.5 : 0.0);
        report.season = random() % 4 == 0 ? "2" : DEFAULT_SEASON;
        report.nowMs = now += 1000;
        Standing want = single->Submit(report, bound, 5);
        Standing got = cluster->Submit(report, bound, 5);
        ASSERT_EQ(want.status, got.status) << i;
        EXPECT_EQ(want.rank, got.rank) << i;
        EXPECT_EQ(want.lastEarned, got.lastEarned) << i;
        EXPECT_EQ(want.name, got.name) << i;
        ASSERT_EQ(want.top->size(), got.top->size()) << i;
        for (size_t j = 0; j < want.top->size(); ++j) {
            EXPECT_EQ((*want.top)[j].name, (*got.top)[j].name) << i;
            EXPECT_EQ((*want.top)[j].earned, (*got.top)[j].earned) << i;
        }
    }
    auto compareAll = [&](const std::string& when) {
        for (const std::string season : {"1", "2", "3"}) {
            EXPECT_EQ(single->Size(season), cluster->Size(season)) << when;
            for (auto [offset, limit] : std::vector<std::pair<int64_t, int64_t>>{
                     {0, 10}, {0, 1000}, {7, 13}, {60, 50}, {150, 5}, {1000, 5}, {3, 0}}) {
                ExpectSamePage(single->Top(season, offset, limit), cluster->Top(season, offset, limit),
                               when + " top " + season + " " + std::to_string(offset) + "+" + std::to_string(limit));
            }
            for (int device : {0, 1, 17, 44, 89, 500}) {
                for (int64_t count : {0, 2, 6}) {
                    std::string id = "device-" + std::to_string(device);
                    ExpectSamePage(single->Around(season, id, count), cluster->Around(season, id, count),
                                   when + " around " + season + " " + id + " " + std::to_string(count));
                }
            }
        }
    };
    compareAll("after the reports");
    EXPECT_EQ(single->Remove("1", "device-17"), cluster->Remove("1", "device-17"));
    EXPECT_EQ(single->Remove("1", "nobody"), cluster->Remove("1", "nobody"));
    single->Ban("device-44", true);
    cluster->Ban("device-44", true);
    compareAll("after a removal and a ban");
    Report banned;
    banned.deviceId = "device-44";
    banned.name = "Back";
    banned.earned = 1.0;
    banned.nowMs = now += 1000;
    EXPECT_EQ(cluster->Submit(banned, bound, 5).status, SubmitStatus::BANNED);
    EXPECT_EQ(single->Reset("2"), cluster->Reset("2"));
    compareAll("after a reset");
    EXPECT_TRUE(cluster->Healthy());
    cluster->Reset("1");
}

// Sends reports from many threads at once, so they share the store's rounds.
// Each answer is the standing, or nothing when the store refused with an
// error; maxRound is the largest round the store took meanwhile.
struct Sent {
    std::vector<std::optional<Standing>> answers;
    int64_t maxRound = 0;
};

Sent SubmitTogether(LeaderboardStore& store, const std::vector<Report>& reports, size_t topCount) {
    constexpr size_t THREADS = 16;
    Sent sent;
    sent.answers.resize(reports.size());
    std::atomic<int64_t> maxRound{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = t; i < reports.size(); i += THREADS) {
                std::promise<std::optional<Standing>> answer;
                store.SubmitAsync(reports[i], RiseBound(1e12), topCount,
                                  [&](Standing standing, std::exception_ptr error) {
                                      int64_t round = store.LastBatchSize();
                                      for (int64_t seen = maxRound; round > seen && !maxRound.compare_exchange_weak(seen, round);) {
                                      }
                                      answer.set_value(error ? std::nullopt : std::optional<Standing>(std::move(standing)));
                                  });
                sent.answers[i] = answer.get_future().get();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    sent.maxRound = maxRound;
    return sent;
}

// Best first, ties by the larger id: the order every store ranks in.
std::vector<std::pair<double, std::string>> Sorted(const std::map<std::string, double>& board) {
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [device, earned] : board) {
        rows.push_back({earned, device});
    }
    std::sort(rows.begin(), rows.end(), std::greater<>());
    return rows;
}

int64_t PlaceOf(const std::vector<std::pair<double, std::string>>& sorted, const std::string& device) {
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i].second == device) {
            return static_cast<int64_t>(i) + 1;
        }
    }
    return -1;
}

// Reports of many threads share rounds; a rank never counts more than will
// be stored. Sent again when nothing moves (the same amounts, some lower ones
// that keep the entry), every rank and best list is exactly the place in a
// sort of what is stored, ties by id included across shards.
TEST(LeaderboardCluster, ReportsSentTogetherGetExactRanks) {
    if (!RedisCluster::Get().running()) {
        GTEST_SKIP() << RedisCluster::Get().why();
    }
    const std::string season = DEFAULT_SEASON;
    auto store = OpenStore(Location("together", 5));
    std::map<std::string, double> board;
    std::vector<Report> reports;
    for (int d = 0; d < 320; ++d) {
        Report report;
        report.deviceId = "t-" + std::to_string(d * 7919 % 1000);
        report.name = "N" + std::to_string(d);
        // Ties in every shard: short runs, and one long run of 120.
        report.earned = d < 120 ? 500.0 : static_cast<double>(d % 23) * 10.0;
        report.nowMs = 1'800'000'000'000;
        board[report.deviceId] = report.earned;
        reports.push_back(report);
    }
    const auto sorted = Sorted(board);
    Sent first = SubmitTogether(*store, reports, 3);
    for (size_t i = 0; i < reports.size(); ++i) {
        ASSERT_TRUE(first.answers[i].has_value()) << i;
        EXPECT_EQ(first.answers[i]->status, SubmitStatus::ACCEPTED) << i;
        EXPECT_GE(first.answers[i]->rank, 1) << i;
        EXPECT_LE(first.answers[i]->rank, PlaceOf(sorted, reports[i].deviceId)) << reports[i].deviceId;
    }

    std::vector<Report> again = reports;
    for (size_t i = 0; i < again.size(); i += 7) {
        again[i].earned = std::max(0.0, again[i].earned - 5.0);  // lower: the entry is kept
    }
    for (Report& report : again) {
        report.nowMs += 60'000;
    }
    Sent second = SubmitTogether(*store, again, 3);
    EXPECT_GT(std::max(first.maxRound, second.maxRound), 1) << "the reports never shared a round";
    for (size_t i = 0; i < again.size(); ++i) {
        ASSERT_TRUE(second.answers[i].has_value()) << i;
        const Standing& standing = *second.answers[i];
        bool lower = again[i].earned < reports[i].earned;
        EXPECT_EQ(standing.status, lower ? SubmitStatus::KEPT_BEST : SubmitStatus::ACCEPTED) << i;
        EXPECT_EQ(standing.rank, PlaceOf(sorted, again[i].deviceId)) << again[i].deviceId;
        EXPECT_EQ(standing.lastEarned, reports[i].earned) << i;
        ASSERT_EQ(standing.top->size(), 3u) << i;
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_EQ((*standing.top)[j].earned, sorted[j].first) << i;
        }
    }
    Page page = store->Top(season, 0, 1000);
    ASSERT_EQ(page.rows.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(page.rows[i].deviceId, sorted[i].second) << i;
    }
    store->Reset(season);
}

// A report whose script fails fails alone: the reports it shared rounds
// with are answered and stored. Here a season's keys hold the wrong type
// (every report of it fails), and a few devices' last reports are
// unreadable (each fails among the good reports of its own shard).
TEST(LeaderboardCluster, AFailingReportFailsAloneInItsRound) {
    RedisCluster& redisCluster = RedisCluster::Get();
    if (!redisCluster.running()) {
        GTEST_SKIP() << redisCluster.why();
    }
    constexpr int SHARDS = 4;
    const std::string prefix = "alone-" + std::to_string(getpid());
    for (int k = 0; k < SHARDS; ++k) {
        // Only the master of the key's slot takes it; the others redirect.
        for (int node = 0; node < RedisCluster::NODES; ++node) {
            redisCluster.Ask(redisCluster.port(node), "SET {" + prefix + ":" + std::to_string(k) + "}:s:broken:scores x");
        }
    }
    auto unreadable = [](int i) { return i % 3 != 0 && i % 10 == 1; };
    for (int i = 0; i < 240; ++i) {
        for (int k = 0; unreadable(i) && k < SHARDS; ++k) {
            for (int node = 0; node < RedisCluster::NODES; ++node) {
                redisCluster.Ask(redisCluster.port(node), "HSET {" + prefix + ":" + std::to_string(k) + "}:s:" +
                                                              DEFAULT_SEASON + ":last a-" + std::to_string(i) +
                                                              " unreadable");
            }
        }
    }
    auto store = OpenStore(Location("alone", SHARDS));
    std::map<std::string, double> board;
    std::vector<Report> reports;
    for (int i = 0; i < 240; ++i) {
        Report report;
        report.deviceId = "a-" + std::to_string(i);
        report.name = "A";
        report.earned = static_cast<double>(i % 17);
        report.nowMs = 1'800'000'000'000;
        report.season = i % 3 == 0 ? "broken" : DEFAULT_SEASON;
        if (report.season == DEFAULT_SEASON && !unreadable(i)) {
            board[report.deviceId] = report.earned;
        }
        reports.push_back(report);
    }
    const auto sorted = Sorted(board);
    Sent sent = SubmitTogether(*store, reports, 2);
    EXPECT_GT(sent.maxRound, 1) << "the reports never shared a round";
    for (size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].season == "broken" || unreadable(static_cast<int>(i))) {
            EXPECT_FALSE(sent.answers[i].has_value()) << i;
            continue;
        }
        ASSERT_TRUE(sent.answers[i].has_value()) << i;
        EXPECT_EQ(sent.answers[i]->status, SubmitStatus::ACCEPTED) << i;
        EXPECT_LE(sent.answers[i]->rank, PlaceOf(sorted, reports[i].deviceId)) << i;
        EXPECT_LE(sent.answers[i]->top->size(), 2u) << i;
    }
    EXPECT_EQ(store->Size(DEFAULT_SEASON), static_cast<int64_t>(board.size()));
    Page page = store->Top(DEFAULT_SEASON, 0, 1000);
    ASSERT_EQ(page.rows.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(page.rows[i].deviceId, sorted[i].second) << i;
        EXPECT_EQ(page.rows[i].earned, sorted[i].first) << i;
    }
    store->Reset(DEFAULT_SEASON);
}

// Deep pages are found by searching where they start in each shard rather
// than reading every row above them: every page is still exactly the rows
// the single-node store lists there, in its order. The board has long runs
// of one amount spread over every shard (one run of 700, the page
// boundaries falling inside it), short runs, and a second season smaller
// than the number of shards.
TEST(LeaderboardCluster, DeepPagesAreTheSingleNodeStoresRows) {
    if (!RedisCluster::Get().running()) {
        GTEST_SKIP() << RedisCluster::Get().why();
    }
    SingleNode single("pages");
    auto cluster = OpenStore(Location("pages", 7));
    std::vector<Report> reports;
    for (int d = 0; d < 2400; ++d) {
        Report report;
        // Ids of several lengths and prefixes, so ties order by bytes.
        report.deviceId = (d % 3 == 0 ? "p-" : "q") + std::to_string(d * 7919 % 10007);
        report.name = "N" + std::to_string(d);
        report.earned = d < 700 ? 5000.0 : d < 1000 ? 40.0 * (d % 5) : static_cast<double>(d % 97) * 10.0 + 0.5;
        report.nowMs = 1'800'000'000'000;
        reports.push_back(report);
    }
    for (int d = 0; d < 4; ++d) {
        Report report;
        report.deviceId = "few-" + std::to_string(d);
        report.name = "F";
        report.earned = d < 2 ? 7.0 : static_cast<double>(d);
        report.nowMs = 1'800'000'000'000;
        report.season = "small";
        reports.push_back(report);
    }
    for (LeaderboardStore* store : {&*single, cluster.get()}) {
        for (const std::optional<Standing>& answer : SubmitTogether(*store, reports, 0).answers) {
            ASSERT_TRUE(answer.has_value());
        }
    }
    ASSERT_EQ(cluster->Size(DEFAULT_SEASON), 2400);
    const struct {
        const char* season;
        int64_t offset;
        int64_t limit;
    } cases[] = {
        {"1", 0, 50},       // the first page
        {"1", 0, 1000},     // the largest page, inside the long run
        {"1", 650, 100},    // from inside the long run to past its end
        {"1", 699, 2},      // its last row, then the next amount's first
        {"1", 700, 1},      // just past it
        {"1", 350, 1},      // one row in the middle of it
        {"1", 1000, 1000},  // a largest page deep down
        {"1", 1234, 50},
        {"1", 1001, 37},
        {"1", 2399, 1000},  // the last row alone
        {"1", 2350, 100},   // a page running past the end
        {"1", 2400, 10},    // just beyond the end
        {"1", 99999, 10},   // far beyond it
        {"small", 0, 1000},
        {"small", 1, 1},
        {"small", 3, 5},
        {"small", 4, 5},
        {"none", 0, 10},
    };
    for (const auto& c : cases) {
        ExpectSamePage(single->Top(c.season, c.offset, c.limit), cluster->Top(c.season, c.offset, c.limit),
                       std::string(c.season) + " " + std::to_string(c.offset) + "+" + std::to_string(c.limit));
    }
    // Every boundary of pages of 50, and places spread over the whole board.
    for (int64_t offset = 0; offset < 2400; offset += offset < 800 ? 50 : 173) {
        ExpectSamePage(single->Top("1", offset, 50), cluster->Top("1", offset, 50),
                       "page at " + std::to_string(offset));
    }
    cluster->Reset(DEFAULT_SEASON);
    cluster->Reset("small");
}

// Reports keep coming while a master is killed and its replica takes over,
// on the plain cluster and on one that speaks only TLS: every report that
// was answered is on the board afterwards, and reports go on being stored.
class LeaderboardClusterFailover : public ::testing::TestWithParam<std::string> {};

TEST_P(LeaderboardClusterFailover, AMasterLostWhileReportsComeInLosesNoAcknowledgedReport) {
    const bool tls = GetParam() == "tls";
    RedisCluster& redisCluster = tls ? RedisCluster::GetTls() : RedisCluster::Get();
    if (!redisCluster.running()) {
        GTEST_SKIP() << redisCluster.why();
    }
    // The master of the first shard: the one that answers for its key
    // rather than redirecting.
    const std::string firstShard = "{failover-" + std::to_string(getpid()) + ":0}:x";
    int master = -1;
    for (int node = 0; node < RedisCluster::NODES && master < 0; ++node) {
        if (redisCluster.IsMaster(node) && redisCluster.Ask(redisCluster.port(node), "EXISTS " + firstShard) == "0") {
            master = node;
        }
    }
    ASSERT_GE(master, 0);
    int replica = redisCluster.ReplicaOf(master);
    ASSERT_GE(replica, 0);

    // A short wait for the replica: the promoted master has none left.
    const std::string location = Location("failover", 6, tls) + "&wait=50";
    auto store = OpenStore(location);
    SteadyReports reports(*store);
    EXPECT_TRUE(reports.AwaitStored(200));
    redisCluster.Kill(master);
    EXPECT_EQ(redisCluster.Ask(redisCluster.port(replica), "CLUSTER FAILOVER TAKEOVER"), "OK");
    EXPECT_TRUE(reports.AwaitStored(200)) << "reports stopped being stored after the failover";
    reports.Stop();
    EXPECT_TRUE(redisCluster.IsMaster(replica));
    EXPECT_EQ(reports.failures(), 0);

    // Read back through a store that knows only the new map.
    auto reader = OpenStore(location);
    reports.ExpectEveryAcknowledgedReportIn(*reader);
}

INSTANTIATE_TEST_SUITE_P(Links, LeaderboardClusterFailover, ::testing::Values("plain", "tls"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qb::lbsvc
