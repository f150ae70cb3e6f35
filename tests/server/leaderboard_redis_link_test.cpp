// The Redis stores' connections against real servers on loopback: TLS with
// the certificate checked, AUTH and SELECT over it, client certificates, and
// a single-node board behind Sentinel that goes on through a failover.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "server/store.h"
#include "tests/server/redis_cluster.h"
#include "tests/server/redis_tls.h"
#include "tests/server/steady_reports.h"

namespace qb::lbsvc {
namespace {

std::string Unique(const std::string& what) {
    static std::atomic<int> counter{0};
    return what + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

std::string TlsLocation(int port, const std::string& query, const std::string& credentials = "",
                        const std::string& host = "127.0.0.1") {
    return "rediss://" + credentials + host + ":" + std::to_string(port) + "/" + Unique("tls") + "?" + query;
}

Report At(const std::string& device, const std::string& name, double earned, int64_t nowMs) {
    Report report;
    report.deviceId = device;
    report.name = name;
    report.earned = earned;
    report.nowMs = nowMs;
    return report;
}

// The message of the StoreError that opening location throws ("" when it
// opens).
std::string OpenError(const std::string& location) {
    try {
        OpenStore(location);
    } catch (const StoreError& e) {
        return e.what();
    }
    return "";
}

TEST(RedisLocations, BadLocationsAreClearErrorsThatNeverShowThePassword) {
    const struct {
        const char* location;
        const char* says;
    } cases[] = {
        {"redis://127.0.0.1:1?ca=/etc/ssl/ca.pem", "use the scheme rediss://"},
        {"redis-cluster://127.0.0.1:1?cert=/c.pem", "use the scheme rediss-cluster://"},
        {"rediss://127.0.0.1:1?ca=", "needs a file path"},
        {"rediss://127.0.0.1:1?cert=/tmp/c.pem", "needs both ?cert=PATH and ?key=PATH"},
        {"rediss://127.0.0.1:1?ca=/nonexistent/ca.pem", "cannot read the Redis certificate authority /nonexistent/ca.pem"},
        {"redis://127.0.0.1:1?db=x", "bad database"},
        {"redis://127.0.0.1:1?db", "use NAME=VALUE"},
        {"redis://127.0.0.1:1?colour=red", "unknown Redis option \"colour\""},
        {"rediss-cluster://127.0.0.1:1?db=1", "unknown Redis Cluster option \"db\""},
        {"redis://127.0.0.1:1,127.0.0.1:2", "names one node"},
        {"redis-sentinel://127.0.0.1:26379", "needs the master's name"},
        {"redis-sentinel://127.0.0.1:26379/", "needs the master's name"},
        {"redis-sentinel://127.0.0.1/board", "needs HOST:PORT nodes"},
        {"redis-sentinel://127.0.0.1:1/board", "no sentinel named the Redis master board"},
        {"redis://user:hunter2-pw@127.0.0.1:1/x", "cannot reach Redis at 127.0.0.1:1"},
        {"rediss://user:hunter2-pw@127.0.0.1:1/x?ca=/nonexistent", "certificate authority"},
        {"mysql://user:hunter2-pw@db", "unknown store \"mysql:...\""},
    };
    for (const auto& c : cases) {
        std::string error = OpenError(c.location);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.location << ": " << error;
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << c.location << ": " << error;
    }
}

class RedisTls : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TlsRedis::Get().running()) {
            GTEST_SKIP() << TlsRedis::Get().why();
        }
    }
    TlsRedis& servers = TlsRedis::Get();
};

// The store over TLS ranks as any store does; its description says TLS and
// holds no password.
TEST_F(RedisTls, ReportsAreStoredAndRankedOverVerifiedTls) {
    auto store = OpenStore(TlsLocation(servers.openPort(), "ca=" + servers.ca(),
                                       std::string(TlsRedis::USER) + ":" + TlsRedis::PASSWORD + "@"));
    EXPECT_EQ(store->Describe().rfind("rediss://127.0.0.1:", 0), 0u) << store->Describe();
    EXPECT_EQ(store->Describe().find(TlsRedis::PASSWORD), std::string::npos);
    EXPECT_EQ(store->Submit(At("dev-a", "Ann", 50.0, 1000), 1e9, 3).rank, 1);
    EXPECT_EQ(store->Submit(At("dev-b", "Bob", 80.0, 2000), 1e9, 3).rank, 1);
    Standing standing = store->Submit(At("dev-c", "Cy", 60.0, 3000), 1e9, 3);
    EXPECT_EQ(standing.rank, 2);
    ASSERT_EQ(standing.top->size(), 3u);
    EXPECT_EQ(standing.top->at(0).name, "Bob");
    EXPECT_EQ(standing.top->at(2).name, "Ann");
    EXPECT_EQ(store->Submit(At("dev-b", "Bob", 10.0, 4000), 1e9, 3).status, SubmitStatus::KEPT_BEST);
    Page page = store->Top(DEFAULT_SEASON, 1, 5);
    EXPECT_EQ(page.total, 3);
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].deviceId, "dev-c");
    EXPECT_TRUE(store->Healthy());
}

// A server whose certificate this client cannot trust, or that names another
// host, is refused with a message that says so; so is a password that is
// wrong, without showing it.
TEST_F(RedisTls, UntrustedServersAndWrongPasswordsAreRefusedClearly) {
    const std::string credentials = std::string(TlsRedis::USER) + ":" + TlsRedis::PASSWORD + "@";
    const struct {
        std::string location;
        const char* says;
    } cases[] = {
        // Signed by an authority this client was not told to trust.
        {TlsLocation(servers.openPort(), "ca=" + servers.otherCa()), "presented a TLS certificate that is not trusted"},
        // No authority named: the system's do not know the test's.
        {TlsLocation(servers.openPort(), "db=0"), "not trusted"},
        // The certificate names 127.0.0.1, not localhost.
        {TlsLocation(servers.openPort(), "ca=" + servers.ca(), "", "localhost"), "not trusted: hostname mismatch"},
        {TlsLocation(servers.openPort(), "ca=" + servers.ca(), std::string(TlsRedis::USER) + ":wrong-pw-42@"),
         "refused the password for user ann: WRONGPASS"},
        {TlsLocation(servers.openPort(), "ca=" + servers.ca(), "nobody:" + std::string(TlsRedis::PASSWORD) + "@"),
         "refused the password for user nobody"},
        // The client's key, not the one of its certificate.
        {TlsLocation(servers.mutualPort(),
                     "ca=" + servers.ca() + "&cert=" + servers.clientCert() + "&key=" + servers.serverKey(),
                     credentials),
         "does not belong to the certificate"},
    };
    for (const auto& c : cases) {
        std::string error = OpenError(c.location);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.location << ": " << error;
        EXPECT_EQ(error.find(TlsRedis::PASSWORD), std::string::npos) << error;
        EXPECT_EQ(error.find("wrong-pw-42"), std::string::npos) << error;
    }
    // Plain TCP to the TLS port gets no board either.
    EXPECT_FALSE(OpenError("redis://127.0.0.1:" + std::to_string(servers.openPort()) + "/plain").empty());
}

// A server that asks for client certificates takes the store with its
// certificate and refuses it without one, naming what is missing.
TEST_F(RedisTls, ClientCertificatesAreGivenWhenTheServerWantsThem) {
    std::string error = OpenError(TlsLocation(servers.mutualPort(), "ca=" + servers.ca()));
    EXPECT_NE(error.find("does it want a client certificate, ?cert=PATH&key=PATH?"), std::string::npos) << error;
    auto store = OpenStore(
        TlsLocation(servers.mutualPort(), "ca=" + servers.ca() + "&cert=" + servers.clientCert() + "&key=" + servers.clientKey()));
    EXPECT_EQ(store->Submit(At("dev-a", "Ann", 5.0, 1000), 1e9, 3).rank, 1);
    EXPECT_EQ(store->Size(DEFAULT_SEASON), 1);
}

// Certificate files read again (on SIGHUP) serve the connections opened
// from then on; a file that cannot be read keeps the ones read before.
TEST_F(RedisTls, CertificateFilesReadAgainServeNewConnections) {
    const std::filesystem::path ca =
        std::filesystem::temp_directory_path() / (Unique("reloaded-ca") + ".pem");
    auto use = [&](const std::string& from) {
        std::filesystem::copy_file(from, ca, std::filesystem::copy_options::overwrite_existing);
    };
    use(servers.ca());
    auto store = OpenStore(TlsLocation(servers.openPort(), "ca=" + ca.string()));
    // Every open connection closed by the server: the next call opens one.
    auto dropConnections = [&] {
        redis::LinkOptions options;
        options.tls = redis::MakeTlsContext(RedisTlsOptions{true, servers.ca(), "", ""});
        redis::Link::Open("127.0.0.1", servers.openPort(), options)->Call({"CLIENT", "KILL", "TYPE", "normal"});
    };
    const struct {
        const char* step;
        std::string file;  // what the CA file holds now ("" for garbage)
        bool reloads;
        bool stores;
    } steps[] = {
        {"another authority", servers.otherCa(), true, false},
        {"the right one again", servers.ca(), true, true},
        {"an unreadable file", "", false, true},
    };
    int64_t now = 1000;
    for (const auto& step : steps) {
        if (step.file.empty()) {
            std::ofstream(ca) << "not a certificate";
        } else {
            use(step.file);
        }
        std::string error = store->ReloadCertificates();
        EXPECT_EQ(error.empty(), step.reloads) << step.step << ": " << error;
        if (!step.reloads) {
            EXPECT_NE(error.find(ca.string()), std::string::npos) << error;
        }
        dropConnections();
        bool stored = true;
        try {
            store->Submit(At("dev-a", "Ann", 5.0, now += 1000), 1e9, 3);
        } catch (const StoreError& e) {
            stored = false;
            EXPECT_NE(std::string(e.what()).find("not trusted"), std::string::npos) << e.what();
        }
        EXPECT_EQ(stored, step.stores) << step.step;
    }
    std::filesystem::remove(ca);
}

// ?db=N selects that database on every connection: the same board in
// another database is another board.
TEST_F(RedisTls, TheDatabaseIsSelectedOnEveryConnection) {
    const std::string prefix = Unique("db");
    auto location = [&](int db) {
        return "rediss://" + std::string(TlsRedis::USER) + ":" + TlsRedis::PASSWORD + "@127.0.0.1:" +
               std::to_string(servers.openPort()) + "/" + prefix + "?ca=" + servers.ca() + "&db=" + std::to_string(db);
    };
    auto three = OpenStore(location(3));
    auto zero = OpenStore(location(0));
    EXPECT_NE(three->Describe().find("?db=3"), std::string::npos) << three->Describe();
    three->Submit(At("dev-a", "Ann", 5.0, 1000), 1e9, 3);
    EXPECT_EQ(three->Size(DEFAULT_SEASON), 1);
    EXPECT_EQ(zero->Size(DEFAULT_SEASON), 0);
    EXPECT_NE(OpenError(location(99999)).find("refused database 99999"), std::string::npos);
}

// The cluster over TLS: the slot map's nodes are reached over verified TLS
// too, and a board spread over them ranks as one.
TEST(RedisTlsCluster, AShardedBoardRanksOverVerifiedTls) {
    RedisCluster& cluster = RedisCluster::GetTls();
    if (!cluster.running()) {
        GTEST_SKIP() << cluster.why();
    }
    const std::string base = "rediss-cluster://" + cluster.Seeds() + "/" + Unique("tls-cluster") + "?shards=6&ca=";
    auto store = OpenStore(base + TlsRedis::Get().ca());
    EXPECT_EQ(store->Describe().rfind("rediss-cluster://", 0), 0u) << store->Describe();
    for (int i = 0; i < 30; ++i) {
        store->Submit(At("dev-" + std::to_string(i), "P" + std::to_string(i), 10.0 * i, 1000 + i), 1e9, 3);
    }
    Standing standing = store->Submit(At("dev-x", "X", 155.0, 5000), 1e9, 3);
    EXPECT_EQ(standing.rank, 15);  // below 290 .. 160
    ASSERT_EQ(standing.top->size(), 3u);
    EXPECT_EQ(standing.top->at(0).name, "P29");
    EXPECT_EQ(store->Size(DEFAULT_SEASON), 31);
    EXPECT_TRUE(store->Healthy());
    std::string error = OpenError(base + TlsRedis::Get().otherCa());
    EXPECT_NE(error.find("presented a TLS certificate that is not trusted"), std::string::npos) << error;
}

// Reports keep coming while the master goes, killed (over TLS too, to the
// sentinels as well as to the data nodes, the sentinel wanting a password)
// or handed over (it then
// lives on, still taking writes until the sentinel makes it a replica, which
// drops them), and the sentinel promotes the replica: every report that was
// answered is on the board afterwards, and the board goes on taking reports
// without a restart.
class RedisSentinel : public ::testing::TestWithParam<std::string> {};

TEST_P(RedisSentinel, AFailoverLosesNoAcknowledgedReportAndNeedsNoRestart) {
    const bool killed = GetParam() != "handed_over";
    const bool tls = GetParam() == "killed_over_tls";
    // Over TLS the sentinel has a password of its own, which the store takes
    // from the environment.
    const std::string sentinelPassword = tls ? "sentinel-pw-7" : "";
    SentinelGroup group(tls, sentinelPassword);
    if (!group.running()) {
        GTEST_SKIP() << group.why();
    }
    const std::string location = std::string(tls ? "rediss" : "redis") + "-sentinel://127.0.0.1:1,127.0.0.1:" +
                                 std::to_string(group.sentinelPort()) + "/" + SentinelGroup::MASTER_NAME + "/" +
                                 Unique("failover") + "?wait=50" + (tls ? "&ca=" + TlsRedis::Get().ca() : "");
    auto open = [&] {
        if (tls) {
            setenv("QUOBBEL_LEADERBOARD_SENTINEL_PASSWORD", sentinelPassword.c_str(), 1);
        }
        auto opened = OpenStore(location);
        unsetenv("QUOBBEL_LEADERBOARD_SENTINEL_PASSWORD");
        return opened;
    };
    if (tls) {
        std::string error = OpenError(location);
        EXPECT_NE(error.find("no sentinel named the Redis master"), std::string::npos) << error;
        EXPECT_NE(error.find("NOAUTH"), std::string::npos) << error;
    }
    auto store = open();
    EXPECT_EQ(store->Describe().rfind(tls ? "rediss-sentinel://127.0.0.1:1," : "redis-sentinel://127.0.0.1:1,", 0), 0u)
        << store->Describe();
    SteadyReports reports(*store);
    EXPECT_TRUE(reports.AwaitStored(200));
    if (killed) {
        group.Kill(0);
    } else {
        EXPECT_EQ(group.Ask(group.sentinelPort(), {"SENTINEL", "FAILOVER", SentinelGroup::MASTER_NAME}), "OK");
    }
    EXPECT_TRUE(WaitUntil([&] { return group.Ask(group.nodePort(1), {"ROLE"}).rfind("master", 0) == 0; }));
    // A killed master leaves the new one without a replica, so each report
    // waits out its wait=50: a few dozen show the board goes on.
    EXPECT_TRUE(reports.AwaitStored(50)) << "reports stopped being stored after the failover";
    reports.Stop();
    EXPECT_EQ(reports.failures(), 0);
    EXPECT_TRUE(WaitUntil([&] {
        return group.Ask(group.sentinelPort(), {"SENTINEL", "get-master-addr-by-name",
                                                         SentinelGroup::MASTER_NAME}) ==
               "127.0.0.1 " + std::to_string(group.nodePort(1));
    })) << "the sentinel does not name the promoted replica";

    // Read back through a store that finds only the new master.
    auto reader = open();
    reports.ExpectEveryAcknowledgedReportIn(*reader);
}

INSTANTIATE_TEST_SUITE_P(Failovers, RedisSentinel, ::testing::Values("killed", "handed_over", "killed_over_tls"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qb::lbsvc
