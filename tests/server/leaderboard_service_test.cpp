// The leaderboard service over HTTP, against each store: SQLite always, and a
// real redis-server and a local Redis Cluster started here on free loopback
// ports when installed.

#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "server/http_server.h"
#include "server/service.h"
#include "tests/harness/loopback.h"
#include "tests/server/redis_cluster.h"
#include "tests/server/redis_tls.h"
#include "services/leaderboard_protocol.h"

namespace qb::lbsvc {
namespace {

namespace lb = qb::leaderboard;
using test::FreeLoopbackPort;

// Runs the service inside the test program, on a thread of its own, and sends it real HTTP
// requests over loopback. StoreTest repeats its tests for each store, and every Running gets a
// database file or Redis prefix of its own, so boards start empty. Running's Put signs with the
// same KEY and SUFFIX that the service is given, while PutRaw sends any body, signed or not. Time
// for the rise limit comes from the atomic `now`, which tests move by hand instead of sleeping.
// The tests after the parameterized ones call the stores, CleanName and LoadSettings directly.
const std::string KEY = "test-key-not-a-real-one-0123456789!#$%&()*+,-./:;<=>?@[]^_`{|}~";
const std::string SUFFIX = "wxyz";

// Looks in two fixed places and not along PATH. An empty result is how the constructor below
// learns that there is no server to start.
std::string FindRedisServer() {
    for (const char* path : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"}) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    return std::string();
}

// One redis-server for the whole program; each test has its own key prefix.
class RedisServer {
public:
    static RedisServer& Get() {
        // Built on the first call, so the server starts only when a test asks for it, and
        // destroyed at program exit, which stops the child.
        static RedisServer server;
        return server;
    }
    // pid_ stays -1 without a binary and is also -1 after a failed fork; both count as not
    // running.
    bool running() const { return pid_ > 0; }
    int port() const { return port_; }

    ~RedisServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    RedisServer() {
        std::string binary = FindRedisServer();
        if (binary.empty()) {
            return;
        }
        // A redis-server that could not bind its port exits, and the probe
        // might then reach another test's server: only a probe answered while
        // our own child still runs counts.
        for (int start = 0; start < 5; ++start) {
            port_ = FreeLoopbackPort();
            std::string portText = std::to_string(port_);
            pid_t pid = fork();
            if (pid == 0) {
                int null = ::open("/dev/null", O_WRONLY);
                dup2(null, 1);
                execl(binary.c_str(), binary.c_str(), "--port", portText.c_str(), "--bind", "127.0.0.1", "--save",
                      "", "--appendonly", "no", "--dir", "/tmp", static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 200; ++i) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) break;
                try {
                    OpenRedisStore("127.0.0.1", port_, "probe");
                    if (waitpid(pid, nullptr, WNOHANG) == 0) {
                        pid_ = pid;
                        return;
                    }
                    break;
                } catch (const StoreError&) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid_ = -1;
    int port_ = 0;
};

// The service on an ephemeral loopback port, with a clock the test moves.
class Running {
public:
    Running(const std::string& storeKind, Limits limits, bool trustForwardedFor = false, HttpOptions http = {},
            std::function<void(Settings&)> adjust = {}) {
        static std::atomic<int> counter{0};
        int n = counter++;
        std::unique_ptr<LeaderboardStore> store;
        if (storeKind == "sqlite") {
            path_ = std::filesystem::temp_directory_path() /
                    ("qb-lbsvc-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".db");
            store = OpenSqliteStore(path_.string());
        } else if (storeKind == "redis_tls") {
            // Verified TLS and an ACL user's password, as a managed Redis wants.
            TlsRedis& tls = TlsRedis::Get();
            store = OpenStore("rediss://" + std::string(TlsRedis::USER) + ":" + TlsRedis::PASSWORD + "@127.0.0.1:" +
                              std::to_string(tls.openPort()) + "/t" + std::to_string(getpid()) + "-" +
                              std::to_string(n) + "?ca=" + tls.ca());
        } else if (storeKind == "redis_cluster") {
            store = OpenStore("redis-cluster://" + RedisCluster::Get().Seeds() + "/t" + std::to_string(getpid()) +
                              "-" + std::to_string(n) + "?shards=5");
        } else {
            store = OpenRedisStore("127.0.0.1", RedisServer::Get().port(),
                                   "t" + std::to_string(getpid()) + "-" + std::to_string(n));
        }
        Settings settings;
        settings.key = KEY;
        settings.suffix = SUFFIX;
        settings.limits = limits;
        settings.trustForwardedFor = trustForwardedFor;
        settings.adminToken = "admin-token";
        if (adjust) {
            adjust(settings);
        }
        service_ = std::make_unique<LeaderboardService>(settings, std::move(store), [this] { return now.load(); });
        server_ = std::make_unique<HttpServer>(io_, http, [this](HttpRequest&& request, Respond respond) {
            service_->Handle(std::move(request), std::move(respond));
        });
        admin_ = std::make_unique<HttpServer>(io_, HttpOptions{}, [this](HttpRequest&& request, Respond respond) {
            service_->HandleAdmin(std::move(request), std::move(respond));
        });
        service_->SetConnectionCount([this] { return server_->OpenConnections(); });
        server_->SetObserver([this](int status) { service_->CountRefused(status); });
        port_ = server_->Listen("127.0.0.1", 0);
        adminPort_ = admin_->Listen("127.0.0.1", 0);
        for (int i = 0; i < 2; ++i) {
            threads_.emplace_back([this] { io_.run(); });
        }
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    }

    ~Running() {
        server_->Stop();
        admin_->Stop();
        server_->CloseAll();
        admin_->CloseAll();
        work_.reset();
        for (std::thread& thread : threads_) {
            thread.join();
        }
        server_.reset();
        admin_.reset();
        service_.reset();
        if (!path_.empty()) {
            for (const char* extra : {"", "-wal", "-shm"}) {
                std::filesystem::remove(path_.string() + extra);
            }
        }
    }

    int port() const { return port_; }
    int adminPort() const { return adminPort_; }
    LeaderboardService& service() { return *service_; }
    HttpServer& server() { return *server_; }
    httplib::Client& client() { return *client_; }

    httplib::Result PutRaw(const std::string& device, const std::string& body, const httplib::Headers& headers = {}) {
        return client_->Put(("/leaderboard/1/" + device + "/").c_str(), headers, body, "application/json");
    }

    // A request signed as the game signs it.
    httplib::Result Put(const std::string& device, const std::string& name, double earned,
                        const httplib::Headers& headers = {}) {
        // Rounded before both uses, so the signed text and the number in the body agree: 120.25 is
        // signed and sent as 120.2.
        double sent = lb::RoundEarned(earned);
        std::string key = lb::GenerateKey(device, name, lb::EarnedText(sent), KEY, SUFFIX);
        return PutRaw(device, lb::ToJson(lb::PlayerRequest{name, sent, key}), headers);
    }

    lb::Leaderboard Board(const httplib::Result& result) {
        EXPECT_TRUE(result);
        if (!result) {
            return {};
        }
        EXPECT_EQ(result->status, 200) << result->body;
        auto parsed = lb::ParseLeaderboard(result->body);
        EXPECT_TRUE(parsed) << parsed.error;
        if (parsed) {
            // Byte for byte what the game's protocol writes for it.
            EXPECT_EQ(result->body, lb::ToJson(*parsed.value));
        }
        return parsed ? *parsed.value : lb::Leaderboard{};
    }

    // Milliseconds, so 60'000 is one minute. Atomic because the test thread moves it while the
    // server thread reads it.
    std::atomic<int64_t> now{1'800'000'000'000};

private:
    std::filesystem::path path_;
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ = boost::asio::make_work_guard(io_);
    std::unique_ptr<LeaderboardService> service_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<HttpServer> admin_;
    int port_ = 0;
    int adminPort_ = 0;
    std::vector<std::thread> threads_;
    std::unique_ptr<httplib::Client> client_;
};

Limits TestLimits() {
    Limits limits;
    limits.requestsPerSecond = 0.0;
    limits.maxRisePerMinute = 1000.0;
    limits.maxGrowthPerMinute = 0.0;
    limits.maxEarned = 1e12;
    limits.nameLength = 12;
    limits.topCount = 3;
    return limits;
}

class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "redis" && !RedisServer::Get().running()) {
            GTEST_SKIP() << "redis-server is not installed";
        }
        if (GetParam() == "redis_cluster" && !RedisCluster::Get().running()) {
            GTEST_SKIP() << RedisCluster::Get().why();
        }
        if (GetParam() == "redis_tls" && !TlsRedis::Get().running()) {
            GTEST_SKIP() << TlsRedis::Get().why();
        }
    }
    std::unique_ptr<Running> Start(Limits limits = TestLimits(), bool trustForwardedFor = false) {
        return std::make_unique<Running>(GetParam(), limits, trustForwardedFor);
    }
};

TEST_P(StoreTest, SignedReportsAreRankedBestFirstFromOne) {
    auto service = Start();
    service->Put("dev-a", "Ann", 120.25);
    service->Put("dev-b", "Bob", 800.0);
    service->Put("dev-c", "Cy", 5.0);
    lb::Leaderboard board = service->Board(service->Put("dev-d", "Dee", 300.0));
    ASSERT_EQ(board.leaderboard.size(), 3u);  // the top count
    EXPECT_EQ(board.leaderboard[0].name, "Bob");
    EXPECT_EQ(board.leaderboard[0].earned, "800.0");
    EXPECT_EQ(board.leaderboard[1].name, "Dee");
    EXPECT_EQ(board.leaderboard[2].name, "Ann");
    EXPECT_EQ(board.leaderboard[2].earned, "120.2");  // halves to even
    EXPECT_EQ(board.player.name, "Dee");
    EXPECT_EQ(board.player.ranking, 2);
    EXPECT_EQ(board.player.earned, "300.0");

    // Cy is outside the top three but is still told the true rank. Sending the same amount again
    // is no rise, so it passes although the clock stands still.
    lb::Leaderboard last = service->Board(service->Put("dev-c", "Cy", 5.0));
    EXPECT_EQ(last.player.ranking, 4);
    lb::Leaderboard best = service->Board(service->Put("dev-b", "Bob", 800.0));
    EXPECT_EQ(best.player.ranking, 1);
}

// Ties go in descending order, as Redis gives them when a sorted set is read from the top. The
// reports arrive as A, C, B, so neither order of arrival nor its reverse could produce C, B, A.
// Tied players get separate ranks: B is 2.
TEST_P(StoreTest, EqualAmountsRankTheSameWayInEveryStore) {
    auto service = Start();
    service->Put("aaa", "A", 50.0);
    service->Put("ccc", "C", 50.0);
    lb::Leaderboard board = service->Board(service->Put("bbb", "B", 50.0));
    ASSERT_EQ(board.leaderboard.size(), 3u);
    EXPECT_EQ(board.leaderboard[0].name, "C");
    EXPECT_EQ(board.leaderboard[1].name, "B");
    EXPECT_EQ(board.leaderboard[2].name, "A");
    EXPECT_EQ(board.player.ranking, 2);
}

TEST_P(StoreTest, TamperedSignaturesAreRefusedAndChangeNothing) {
    auto service = Start();
    service->Put("dev-a", "Ann", 10.0);
    std::string good = lb::GenerateKey("dev-a", "Ann", "20.0", KEY, SUFFIX);
    std::string flipped = good;
    // Picks a letter other than the present one, so the key always changes while its length stays
    // the same.
    flipped[5] = flipped[5] == 'a' ? 'b' : 'a';
    const std::string bodies[] = {
        lb::ToJson(lb::PlayerRequest{"Ann", 20.0, flipped}),
        lb::ToJson(lb::PlayerRequest{"Eve", 20.0, good}),     // name changed after signing
        lb::ToJson(lb::PlayerRequest{"Ann", 200.0, good}),    // earned text one longer
        lb::ToJson(lb::PlayerRequest{"Ann", 20.0, lb::GenerateKey("dev-a", "Ann", "20.0", KEY, "abcd")}),
        lb::ToJson(lb::PlayerRequest{"Ann", 20.0, good.substr(0, 39)}),
        lb::ToJson(lb::PlayerRequest{"Ann", 20.0, ""}),
    };
    for (const std::string& body : bodies) {
        auto result = service->PutRaw("dev-a", body);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401) << body;
    }
    // The key is valid for this name and amount but was made for dev-a, so the device is part of
    // what is signed.
    auto other = service->PutRaw("dev-b", lb::ToJson(lb::PlayerRequest{"Ann", 20.0, good}));  // another device
    EXPECT_EQ(other->status, 401);
    lb::Leaderboard board = service->Board(service->Put("dev-a", "Ann", 10.0));
    // One entry shows that the refused request for dev-b left nothing behind.
    ASSERT_EQ(board.leaderboard.size(), 1u);
    EXPECT_EQ(board.leaderboard[0].earned, "10.0");
}

TEST_P(StoreTest, ImpossibleAmountsAndRisesAreRefused) {
    auto service = Start();  // at most 1000 per minute
    ASSERT_EQ(service->Put("dev-a", "Ann", 500.0)->status, 200);
    EXPECT_EQ(service->Put("dev-a", "Ann", 600.0)->status, 409);  // no time has passed
    service->now += 30'000;
    EXPECT_EQ(service->Put("dev-a", "Ann", 1001.0)->status, 409);  // half a minute allows 500 more
    EXPECT_EQ(service->Put("dev-a", "Ann", 1000.0)->status, 200);
    service->now += 3'600'000;  // an hour away: offline income may arrive at once
    EXPECT_EQ(service->Put("dev-a", "Ann", 60'000.0)->status, 200);
    // A lower amount (a new game, or an older report played again) leaves
    // the best on the board, and the answer shows it.
    lb::Leaderboard kept = service->Board(service->Put("dev-a", "Ann", 3.0));
    EXPECT_EQ(kept.player.earned, "60000.0");
    EXPECT_EQ(kept.player.ranking, 1);
    service->now += 60'000;
    EXPECT_EQ(service->Put("dev-a", "Ann", 61'004.0)->status, 409);  // bound counts from the last accepted
    EXPECT_EQ(service->Put("dev-a", "Ann", 61'000.0)->status, 200);

    for (double amount : {-1.0, 2e12}) {
        auto refused = service->Put("dev-b", "Bob", amount);
        EXPECT_EQ(refused->status, 422) << amount;
        EXPECT_NE(refused->body.find("error"), std::string::npos);
    }
    lb::Leaderboard board = service->Board(service->Put("dev-a", "Ann", 3.0));
    ASSERT_EQ(board.leaderboard.size(), 1u);  // nothing of the refused ones stored
    EXPECT_EQ(board.player.earned, "61000.0");
}

TEST_P(StoreTest, NamesAreCleanedAndOneDeviceIsOneEntry) {
    auto service = Start();  // names cut to 12 characters
    lb::Leaderboard board =
        service->Board(service->Put("dev-a", "  Zo\xC3\xAB\x01\x7F\xC2\x85 \xF0\x9F\x98\x80 the\tgreat builder ", 1.0));
    // The outer spaces and the control characters go, the tab among them, which joins "the" and
    // "great". What is left is cut after 12 characters, with the accented letter and the emoji
    // counted as one each.
    EXPECT_EQ(board.player.name, "Zo\xC3\xAB \xF0\x9F\x98\x80 thegre");
    // Without the minute, going from 1.0 to 2.0 would be a rise in no time and be refused.
    service->now += 60'000;
    // Quote and backslash must be escaped in JSON both ways; at 11 characters the name is not cut.
    board = service->Board(service->Put("dev-a", "Quote\" \\ me", 2.0));
    ASSERT_EQ(board.leaderboard.size(), 1u);
    EXPECT_EQ(board.leaderboard[0].name, "Quote\" \\ me");
    EXPECT_EQ(board.player.ranking, 1);
}

TEST_P(StoreTest, MalformedRequestsAreRefused) {
    auto service = Start();
    EXPECT_EQ(service->PutRaw("dev-a", "{\"name\":")->status, 400);
    // Well-formed JSON, but the amount is a string where a number belongs.
    EXPECT_EQ(service->PutRaw("dev-a", R"({"name":"a","earned":"1.0","key":""})")->status, 400);
    EXPECT_EQ(service->Put("dev%20a", "Ann", 1.0)->status, 400);
    EXPECT_EQ(service->Put(std::string(200, 'x'), "Ann", 1.0)->status, 400);
    // A further path segment matches no route, so it gives 404 and is not taken for a bad device
    // name.
    auto wrongPath = service->PutRaw("dev-a/extra", "{}");
    EXPECT_EQ(wrongPath->status, 404);
    // If this body were parsed, blanks alone would be malformed JSON and give 400; 413 shows that
    // the size is checked first.
    EXPECT_EQ(service->PutRaw("dev-a", std::string(64 * 1024, ' '))->status, 413);
}

TEST_P(StoreTest, EachAddressHasARequestBudget) {
    Limits limits = TestLimits();
    // At 0.01 per second a spent request takes 100 seconds to come back, so nothing refills during
    // the test.
    limits.requestsPerSecond = 0.01;
    limits.burst = 3;
    auto service = Start(limits);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(service->Put("dev-a", "Ann", 1.0)->status, 200) << i;
    }
    auto refused = service->Put("dev-a", "Ann", 1.0);
    EXPECT_EQ(refused->status, 429);
    // Another device does not help, since the budget belongs to the address. A parsed body would
    // have given 400.
    EXPECT_EQ(service->PutRaw("dev-b", "garbage")->status, 429);  // counted before anything else
    // Without a trusted proxy the header is the client's own claim.
    EXPECT_EQ(service->Put("dev-a", "Ann", 1.0, {{"X-Forwarded-For", "10.0.0.9"}})->status, 429);
}

TEST_P(StoreTest, BehindATrustedProxyEachForwardedAddressHasItsOwnBudget) {
    Limits limits = TestLimits();
    limits.requestsPerSecond = 0.01;
    limits.burst = 1;
    auto service = Start(limits, true);
    EXPECT_EQ(service->Put("dev-a", "Ann", 1.0, {{"X-Forwarded-For", "10.0.0.1"}})->status, 200);
    EXPECT_EQ(service->Put("dev-a", "Ann", 1.0, {{"X-Forwarded-For", "10.0.0.1"}})->status, 429);
    // The proxy appends the address it saw: the last entry counts.
    EXPECT_EQ(service->Put("dev-b", "Bob", 1.0, {{"X-Forwarded-For", "10.0.0.1, 10.0.0.2"}})->status, 200);
}

std::string Get(httplib::Client& client, const std::string& path, int expectedStatus) {
    auto result = client.Get(path.c_str());
    EXPECT_TRUE(result) << path;
    if (!result) {
        return std::string();
    }
    EXPECT_EQ(result->status, expectedStatus) << path << " " << result->body;
    return result->body;
}

nlohmann::json GetJson(httplib::Client& client, const std::string& path, int expectedStatus = 200) {
    return nlohmann::json::parse(Get(client, path, expectedStatus), nullptr, false);
}

TEST_P(StoreTest, SeasonsKeepTheirBoardsAndArePagedAndListedAroundADevice) {
    auto service = Start();
    for (int i = 1; i <= 7; ++i) {
        service->Put("dev-" + std::to_string(i), "P" + std::to_string(i), i * 10.0);
    }
    httplib::Client& client = service->client();
    nlohmann::json page = GetJson(client, "/leaderboard/1/1/top?offset=2&limit=3");
    EXPECT_EQ(page["total"], 7);
    ASSERT_EQ(page["leaderboard"].size(), 3u);
    EXPECT_EQ(page["leaderboard"][0]["rank"], 3);
    EXPECT_EQ(page["leaderboard"][0]["name"], "P5");
    EXPECT_EQ(page["leaderboard"][2]["earned"], "30.0");
    EXPECT_FALSE(page["leaderboard"][0].contains("deviceId"));  // ids stay private
    EXPECT_EQ(GetJson(client, "/leaderboard/1/1/top?offset=7")["leaderboard"].size(), 0u);
    nlohmann::json around = GetJson(client, "/leaderboard/1/1/around/dev-6?count=2");
    ASSERT_EQ(around["leaderboard"].size(), 4u);  // ranks 1 to 4: only one above the second
    EXPECT_EQ(around["leaderboard"][0]["rank"], 1);
    EXPECT_EQ(around["player"]["rank"], 2);
    EXPECT_EQ(around["player"]["name"], "P6");
    for (const char* bad : {"/leaderboard/1/1/top?limit=0", "/leaderboard/1/1/top?limit=5000",
                            "/leaderboard/1/1/top?offset=-1", "/leaderboard/1/1/top?offset=x",
                            "/leaderboard/1/1/around/dev-6?count=1000", "/leaderboard/1/b%20d/top"}) {
        Get(client, bad, 400);
    }
    Get(client, "/leaderboard/1/1/around/nobody", 404);

    // A new season: reports go to it; the old one stays readable.
    Settings next = service->service().CurrentSettings();
    next.season = "2026-spring";
    service->service().Reload(next);
    lb::Leaderboard fresh = service->Board(service->Put("dev-1", "P1", 10.0));
    EXPECT_EQ(fresh.player.ranking, 1);
    ASSERT_EQ(fresh.leaderboard.size(), 1u);
    EXPECT_EQ(GetJson(client, "/leaderboard/1/2026-spring/top")["total"], 1);
    EXPECT_EQ(GetJson(client, "/leaderboard/1/1/top")["total"], 7);
    EXPECT_EQ(GetJson(client, "/leaderboard/1/never/top")["total"], 0);
}

TEST_P(StoreTest, TheOperatorDeletesBansListsAndResetsWithItsToken) {
    auto service = Start();
    service->Put("dev-a", "Ann", 30.0);
    service->Put("dev-b", "Bob", 20.0);
    service->Put("dev-c", "Cy", 10.0);
    httplib::Client admin("127.0.0.1", service->adminPort());
    const httplib::Headers token{{"Authorization", "Bearer admin-token"}};
    for (const httplib::Headers& wrong : {httplib::Headers{}, httplib::Headers{{"Authorization", "Bearer admin-tokex"}},
                                          httplib::Headers{{"Authorization", "admin-token"}}}) {
        auto refused = admin.Delete("/admin/1/entries/dev-a", wrong);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
    }
    auto listed = admin.Get("/admin/1/around/dev-b?count=1", token);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->status, 200) << listed->body;
    auto rows = nlohmann::json::parse(listed->body)["leaderboard"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["deviceId"], "dev-a");
    EXPECT_EQ(rows[2]["deviceId"], "dev-c");

    EXPECT_EQ(admin.Delete("/admin/1/entries/dev-a", token)->status, 200);
    EXPECT_EQ(admin.Delete("/admin/1/entries/dev-a", token)->status, 404);
    EXPECT_EQ(GetJson(service->client(), "/leaderboard/1/1/top")["total"], 2);

    EXPECT_EQ(admin.Put("/admin/bans/dev-b", token, "", "text/plain")->status, 200);
    EXPECT_EQ(service->Put("dev-b", "Bob", 25.0)->status, 403);
    EXPECT_EQ(GetJson(service->client(), "/leaderboard/1/1/top")["total"], 1);  // gone from the board too
    EXPECT_EQ(admin.Delete("/admin/bans/dev-b", token)->status, 200);
    EXPECT_EQ(service->Put("dev-b", "Bob", 25.0)->status, 200);

    auto reset = admin.Post("/admin/1/reset", token, "", "text/plain");
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->status, 200);
    EXPECT_EQ(nlohmann::json::parse(reset->body)["removed"], 2);
    EXPECT_EQ(GetJson(service->client(), "/leaderboard/1/1/top")["total"], 0);
    // The public listener has no operator routes.
    EXPECT_EQ(service->client().Post("/admin/1/reset", token, "", "text/plain")->status, 404);
}

TEST_P(StoreTest, AReportSignedOverItsWholeBodyCannotBeAlteredOrDowngraded) {
    auto service = Start();
    auto signedBody = [](const std::string& device, const std::string& name, double earned) {
        std::string text = lb::EarnedText(earned);
        return lb::ToJson(lb::PlayerRequest{name, earned, lb::GenerateKey(device, name, text, KEY, SUFFIX)},
                          lb::GenerateBodyKey(device, name, text, KEY, SUFFIX));
    };
    std::string captured = signedBody("dev-a", "Ann", 12.3);
    ASSERT_EQ(service->PutRaw("dev-a", captured)->status, 200);
    service->now += 1000;
    // The old signature covers only the amount's length: 99.9 passes it,
    // the whole-body one does not.
    std::string altered = captured;
    altered.replace(altered.find("12.3"), 4, "99.9");
    EXPECT_EQ(service->PutRaw("dev-a", altered)->status, 401);
    // Nor may the same device drop back to the old signature alone.
    EXPECT_EQ(service->Put("dev-a", "Ann", 99.9)->status, 401);
    // A replay of an older, lower report changes nothing.
    service->now += 60'000;
    ASSERT_EQ(service->PutRaw("dev-a", signedBody("dev-a", "Ann", 50.0))->status, 200);
    lb::Leaderboard board = service->Board(service->PutRaw("dev-a", captured));
    EXPECT_EQ(board.player.earned, "50.0");
    // Devices that never sent it keep working as the game sends today.
    EXPECT_EQ(service->Put("dev-b", "Bob", 5.0)->status, 200);
    lb::PlayerRequest wrongBodyKey{"Cy", 5.0, lb::GenerateKey("dev-c", "Cy", "5.0", KEY, SUFFIX)};
    EXPECT_EQ(service->PutRaw("dev-c", lb::ToJson(wrongBodyKey, std::string(40, '0')))->status, 401);
}

TEST_P(StoreTest, HealthAndMetricsTellWhatTheServiceDid) {
    auto service = Start();
    httplib::Client& client = service->client();
    EXPECT_EQ(GetJson(client, "/healthz")["status"], "ok");
    service->Put("dev-a", "Ann", 5.0);
    service->PutRaw("dev-a", lb::ToJson(lb::PlayerRequest{"Ann", 6.0, "bad"}));
    std::string metrics = Get(client, "/metrics", 200);
    for (const char* expected :
         {"quobbel_leaderboard_requests_total{route=\"put\",status=\"200\"} 1",
          "quobbel_leaderboard_requests_total{route=\"put\",status=\"401\"} 1",
          "quobbel_leaderboard_requests_total{route=\"healthz\",status=\"200\"} 1",
          "quobbel_leaderboard_rejected_reports_total{reason=\"bad_signature\"} 1",
          "quobbel_leaderboard_request_duration_seconds_bucket{le=\"+Inf\"} 3",
          "quobbel_leaderboard_request_duration_seconds_count 3", "quobbel_leaderboard_board_size{season=\"1\"} 1",
          "# TYPE quobbel_leaderboard_open_connections gauge", "quobbel_leaderboard_commit_queue_depth "}) {
        EXPECT_NE(metrics.find(expected), std::string::npos) << expected << "\n" << metrics;
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "redis", "redis_tls", "redis_cluster"),
                         [](const auto& info) { return info.param; });

// A raw client socket on loopback, for clients no HTTP library would be.
class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(fd_); }
    bool connected() const { return connected_; }
    bool Send(const std::string& bytes) { return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
    // True when the server has closed (end of stream or reset) by then.
    bool ClosedWithin(std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
                char buffer[4096];
                ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    return true;
                }
                received_.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    // True once the text has arrived (or false when the server closed or
    // the time ran out first).
    bool Received(const std::string& text, std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (received_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[4096];
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return false;
            }
            received_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    const std::string& received() const { return received_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string received_;
};

TEST(LeaderboardHttp, SlowAndSilentClientsAreDroppedAtTheirDeadlinesWhileOthersAreAnswered) {
    HttpOptions http;
    http.headerTimeoutMs = 300;
    http.idleTimeoutMs = 600;
    http.maxPerAddress = 0;
    Running service("sqlite", TestLimits(), false, http);
    std::vector<std::unique_ptr<RawClient>> drip, silent;
    for (int i = 0; i < 40; ++i) {
        drip.push_back(std::make_unique<RawClient>(service.port()));
        silent.push_back(std::make_unique<RawClient>(service.port()));
        ASSERT_TRUE(drip.back()->connected() && silent.back()->connected());
    }
    // Each dripping client sends a header byte every 50 ms: every byte is
    // in time, the header as a whole is not.
    const std::string header = "PUT /leaderboard/1/dev-x/ HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(200, 'a');
    auto start = std::chrono::steady_clock::now();
    for (size_t k = 0; k < 6; ++k) {
        for (auto& client : drip) {
            client->Send(header.substr(k, 1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Honest clients are answered meanwhile.
    EXPECT_EQ(service.Put("dev-a", "Ann", 1.0)->status, 200);
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        for (size_t k = 6; dripping && k < header.size(); ++k) {
            for (auto& client : drip) {
                client->Send(header.substr(k, 1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (auto& client : drip) {
        EXPECT_TRUE(client->ClosedWithin(std::chrono::milliseconds(2000)));
    }
    dripping = false;
    dripper.join();
    auto dripClosed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(dripClosed, std::chrono::milliseconds(2500));  // long before the header could end
    for (auto& client : silent) {
        EXPECT_TRUE(client->ClosedWithin(std::chrono::milliseconds(3000)));  // the keep-alive bound
    }
    // A closed session is forgotten just after the client saw it close.
    for (int i = 0; i < 200 && service.server().OpenConnections() > 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LE(service.server().OpenConnections(), 1u);  // at most the honest client's
}

TEST(LeaderboardHttp, ConnectionsOverTheBoundsAreAnswered503AndClosed) {
    HttpOptions http;
    http.maxPerAddress = 3;
    Running service("sqlite", TestLimits(), false, http);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(service.port()));
    }
    while (service.server().OpenConnections() < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto refused = service.Put("dev-a", "Ann", 1.0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_NE(refused->body.find("too many connections"), std::string::npos);
    held.pop_back();
    while (service.server().OpenConnections() > 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(service.Put("dev-a", "Ann", 1.0)->status, 200);

    HttpOptions total;
    total.maxPerAddress = 0;
    total.maxConnections = 2;
    Running small("sqlite", TestLimits(), false, total);
    RawClient a(small.port()), b(small.port());
    while (small.server().OpenConnections() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    RawClient c(small.port());
    ASSERT_TRUE(c.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(c.ClosedWithin(std::chrono::milliseconds(2000)));
    EXPECT_EQ(c.received().rfind("HTTP/1.1 503", 0), 0u) << c.received();
}

TEST(LeaderboardHttp, AKeptAliveConnectionServesRequestsInTurnAndBadOnesGetClearAnswers) {
    Running service("sqlite", TestLimits());
    RawClient client(service.port());
    std::string body = lb::ToJson(lb::PlayerRequest{"Ann", 1.0, lb::GenerateKey("dev-a", "Ann", "1.0", KEY, SUFFIX)});
    std::string put = "PUT /leaderboard/1/dev-a/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // Two requests in one write (pipelined), then a malformed one.
    ASSERT_TRUE(client.Send(put + "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n" + "BAD\r\n\r\n"));
    ASSERT_TRUE(client.ClosedWithin(std::chrono::milliseconds(3000)));
    const std::string& got = client.received();
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
    EXPECT_NE(got.find("\"ranking\":1"), std::string::npos) << got;
    EXPECT_NE(got.find("{\"status\":\"ok\""), std::string::npos) << got;
    EXPECT_NE(got.find("HTTP/1.1 400"), std::string::npos) << got;
    EXPECT_NE(got.find("X-Request-Id: "), std::string::npos) << got;
    std::string metrics = Get(service.client(), "/metrics", 200);
    EXPECT_NE(metrics.find("quobbel_leaderboard_requests_total{route=\"refused\",status=\"400\"} 1"), std::string::npos)
        << metrics;
}

TEST(LeaderboardHttp, AClientThatAsksToContinueGetsItsAnswer) {
    Running service("sqlite", TestLimits());
    RawClient client(service.port());
    std::string body = lb::ToJson(lb::PlayerRequest{"Ann", 1.0, lb::GenerateKey("dev-a", "Ann", "1.0", KEY, SUFFIX)});
    ASSERT_TRUE(client.Send("PUT /leaderboard/1/dev-a/ HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                            "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
    ASSERT_TRUE(client.Received("\r\n\r\n", std::chrono::milliseconds(3000)));  // the interim answer
    EXPECT_EQ(client.received(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.Send(body));
    ASSERT_TRUE(client.ClosedWithin(std::chrono::milliseconds(3000)));
    EXPECT_NE(client.received().find("HTTP/1.1 200"), std::string::npos) << client.received();
}

// As the service runs: connections spread over one event loop per thread,
// and one thread committing what all of them bring. Each commit's answers
// go back to connections on every loop, each with its own report's
// standing, while other reports gather for the next commit.
TEST(LeaderboardHttp, TheAnswersOfOneCommitGoBackToConnectionsOnEveryLoop) {
    const auto path = std::filesystem::temp_directory_path() / ("qb-lbsvc-loops-" + std::to_string(getpid()) + ".db");
    Settings settings;
    settings.key = KEY;
    settings.suffix = SUFFIX;
    settings.limits = TestLimits();
    settings.limits.maxRisePerMinute = 1e9;
    std::atomic<int64_t> now{1'800'000'000'000};
    auto service = std::make_unique<LeaderboardService>(settings, OpenSqliteStore(path.string()),
                                                        [&now] { return now.fetch_add(60'000); });
    constexpr int LOOPS = 4;
    std::vector<std::unique_ptr<boost::asio::io_context>> loops;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    for (int i = 0; i < LOOPS; ++i) {
        loops.push_back(std::make_unique<boost::asio::io_context>(1));
        work.push_back(boost::asio::make_work_guard(*loops.back()));
    }
    boost::asio::io_context acceptor(1);
    auto acceptorWork = boost::asio::make_work_guard(acceptor);
    HttpOptions http;
    http.maxPerAddress = 0;
    auto server = std::make_unique<HttpServer>(acceptor, http, [&service](HttpRequest&& request, Respond respond) {
        service->Handle(std::move(request), std::move(respond));
    });
    std::atomic<size_t> next{0};
    server->SetConnectionExecutors([&]() -> boost::asio::any_io_executor {
        return loops[next.fetch_add(1) % loops.size()]->get_executor();
    });
    const int port = server->Listen("127.0.0.1", 0);
    std::vector<std::thread> threads;
    threads.emplace_back([&acceptor] { acceptor.run(); });
    for (auto& loop : loops) {
        threads.emplace_back([&loop] { loop->run(); });
    }

    // Device c reports 1000 c + r in round r: a higher c is always ahead.
    constexpr int CLIENTS = 16;
    constexpr int ROUNDS = 40;
    auto report = [&](httplib::Client& client, int c, int r) {
        const std::string device = "dev-" + std::to_string(c);
        const std::string name = "P" + std::to_string(c);
        const double earned = 1000.0 * c + r;
        std::string key = lb::GenerateKey(device, name, lb::EarnedText(earned), KEY, SUFFIX);
        auto result = client.Put(("/leaderboard/1/" + device + "/").c_str(),
                                 lb::ToJson(lb::PlayerRequest{name, earned, key}), "application/json");
        EXPECT_TRUE(result && result->status == 200) << (result ? result->body : httplib::to_string(result.error()));
        lb::Leaderboard board;
        if (result && result->status == 200) {
            auto parsed = lb::ParseLeaderboard(result->body);
            EXPECT_TRUE(parsed) << result->body;
            if (parsed) {
                EXPECT_EQ(result->body, lb::ToJson(*parsed.value));
                board = *parsed.value;
            }
        }
        EXPECT_EQ(board.player.name, name);
        EXPECT_EQ(board.player.earned, lb::EarnedText(earned));
        EXPECT_GE(board.player.ranking, 1);
        EXPECT_LE(board.player.ranking, CLIENTS);
        EXPECT_LE(board.leaderboard.size(), 3u);
        for (size_t i = 1; i < board.leaderboard.size(); ++i) {
            EXPECT_GT(std::stod(board.leaderboard[i - 1].earned), std::stod(board.leaderboard[i].earned));
        }
        return board;
    };
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            for (int r = 0; r < ROUNDS; ++r) {
                report(client, c, r);
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    // Once all is in, every rank and the best list are exactly as reported.
    httplib::Client client("127.0.0.1", port);
    client.set_tcp_nodelay(true);
    for (int c = 0; c < CLIENTS; ++c) {
        lb::Leaderboard board = report(client, c, ROUNDS - 1);
        EXPECT_EQ(board.player.ranking, CLIENTS - c) << c;
        ASSERT_EQ(board.leaderboard.size(), 3u);
        EXPECT_EQ(board.leaderboard[0].name, "P" + std::to_string(CLIENTS - 1));
        EXPECT_EQ(board.leaderboard[2].name, "P" + std::to_string(CLIENTS - 3));
    }
    EXPECT_EQ(service->store().Size(DEFAULT_SEASON), CLIENTS);

    server->Stop();
    server->CloseAll();
    acceptorWork.reset();
    work.clear();
    for (auto& thread : threads) {
        thread.join();
    }
    server.reset();
    service.reset();
    for (const char* extra : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path.string() + extra);
    }
}

TEST(LeaderboardRise, TheBoundGrowsWithWhatWasEarned) {
    const RiseBound bound(1000.0, 1.0);  // 1000 a minute, or doubling a minute
    struct Case {
        double last;
        int64_t elapsedMs;
        double earned;
        bool allowed;
    } cases[] = {
        {0.0, 60'000, 1000.0, true},      {0.0, 60'000, 1000.5, false},
        {1e6, 60'000, 2e6 + 1000.0, true}, {1e6, 60'000, 2e6 + 1001.0, false},
        {1e6, 1'000, 1.1e6, false},        // a same-length jump a second later
        {1e6, 120'000, 4e6, true},          // compounding over two minutes
        {1e6, 0, 1e6, true},               {5e6, 0, 1.0, true},  // no rise
        {1e300, 3'600'000, 1e308, true},   // no overflow trouble
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RiseAllowed(c.last, 0, c.earned, c.elapsedMs, bound), c.allowed) << c.last << " " << c.earned;
    }
}

TEST(LeaderboardStore, SqliteKeepsTheBoardAcrossRestartsAndAllowsOneProcess) {
    auto path = std::filesystem::temp_directory_path() / ("qb-lbsvc-keep-" + std::to_string(getpid()) + ".db");
    {
        auto store = OpenSqliteStore(path.string());
        store->Submit(Report{"dev-a", "Ann", 40.0, 1000}, 1e9, 10);
        store->Submit(Report{"dev-b", "Bob", 70.0, 1000}, 1e9, 10);
        EXPECT_THROW(OpenSqliteStore(path.string()), StoreError);  // the file is held
    }
    auto reopened = OpenSqliteStore(path.string());
    Standing standing = reopened->Submit(Report{"dev-a", "Ann", 40.0, 2000}, 1e9, 10);
    EXPECT_EQ(standing.rank, 2);
    ASSERT_EQ(standing.top->size(), 2u);
    EXPECT_EQ(standing.top->at(0).name, "Bob");
    // The last report survives too: a rise is measured from it.
    EXPECT_EQ(reopened->Submit(Report{"dev-b", "Bob", 1e6, 1500}, 1.0, 10).status, SubmitStatus::RISE_TOO_FAST);
    reopened.reset();
    for (const char* extra : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path.string() + extra);
    }
}

TEST(LeaderboardStore, RedisStoreCarriesOnWhenRedisHasForgottenItsScripts) {
    if (!RedisServer::Get().running()) {
        GTEST_SKIP() << "redis-server is not installed";
    }
    auto store = OpenRedisStore("127.0.0.1", RedisServer::Get().port(), "flush-" + std::to_string(getpid()));
    EXPECT_EQ(store->Submit(Report{"dev-a", "Ann", 5.0, 1000}, 1e9, 10).rank, 1);
    redisContext* admin = redisConnect("127.0.0.1", RedisServer::Get().port());
    ASSERT_TRUE(admin && !admin->err);
    freeReplyObject(redisCommand(admin, "SCRIPT FLUSH"));
    redisFree(admin);
    Standing standing = store->Submit(Report{"dev-b", "Bob", 9.0, 2000}, 1e9, 10);
    EXPECT_EQ(standing.rank, 1);
    ASSERT_EQ(standing.top->size(), 2u);
    EXPECT_EQ(standing.top->at(1).name, "Ann");
}

// Two processes of one board share one budget per address through Redis.
TEST(LeaderboardStore, RedisRequestBudgetsAreSharedByEveryProcessOfABoard) {
    if (!RedisServer::Get().running()) {
        GTEST_SKIP() << "redis-server is not installed";
    }
    const std::string prefix = "budget-" + std::to_string(getpid());
    auto one = OpenRedisStore("127.0.0.1", RedisServer::Get().port(), prefix);
    auto two = OpenRedisStore("127.0.0.1", RedisServer::Get().port(), prefix);
    EXPECT_TRUE(one->AllowRequest("10.1.1.1", 0.001, 2, 0));
    EXPECT_TRUE(two->AllowRequest("10.1.1.1", 0.001, 2, 0));
    EXPECT_FALSE(one->AllowRequest("10.1.1.1", 0.001, 2, 0));
    EXPECT_FALSE(two->AllowRequest("10.1.1.1", 0.001, 2, 0));
    EXPECT_TRUE(two->AllowRequest("10.1.1.2", 0.001, 2, 0));  // another address
    auto other = OpenRedisStore("127.0.0.1", RedisServer::Get().port(), prefix + "-other");
    EXPECT_TRUE(other->AllowRequest("10.1.1.1", 0.001, 2, 0));  // another board
}

TEST(LeaderboardStore, BadStoreLocationsAreClearErrors) {
    // In turn: an unknown scheme, no file path, no host, a port above 65535, and a port with a
    // letter after the digits.
    for (const char* location : {"mysql://x", "sqlite:", "redis://:1", "redis://host:99999", "redis://host:12x"}) {
        EXPECT_THROW(OpenStore(location), StoreError) << location;
    }
    // The location is well formed, so this error comes from connecting: opening a store already
    // contacts the server.
    EXPECT_THROW(OpenStore("redis://127.0.0.1:1"), StoreError);  // nothing listens there
}

TEST(LeaderboardNames, ControlCharactersGoSpacesTrimmedLengthCut) {
    struct Case {
        const char* raw;
        size_t length;
        const char* clean;
    } cases[] = {
        {"Ann", 24, "Ann"},
        {"  Ann  ", 24, "Ann"},
        {"A\x01n\x1Fn\x7F", 24, "Ann"},
        {"A\xC2\x85n\xC2\x9Fn", 24, "Ann"},  // C1 controls
        {"bad\xFF\xC3", 24, "bad"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},  // characters, not bytes
        {"ab   cd", 4, "ab"},
        {" \t\n ", 24, ""},
        // Format characters: bidi overrides and isolates, zero-width ones,
        // byte order marks, soft hyphens, line separators.
        {"Ann\xE2\x80\xAEnimda", 24, "Annnimda"},          // U+202E
        {"\xE2\x81\xA6" "Bob\xE2\x81\xA9", 24, "Bob"},       // U+2066, U+2069
        {"B\xE2\x80\x8Bo\xE2\x80\x8D" "b", 24, "Bob"},        // U+200B, U+200D
        {"\xEF\xBB\xBF" "Cy", 24, "Cy"},                      // U+FEFF
        {"D\xC2\xAD" "ee\xE2\x80\xA8", 24, "Dee"},            // U+00AD, U+2028
        {"E\xF3\xA0\x80\x81ve\xF3\xA0\x81\xBF", 24, "Eve"},  // tag characters
        {" \xE2\x80\x8B Ann", 24, "Ann"},                   // trimmed after removal
        {"Zo\xC3\xAB \xF0\x9F\x98\x80", 24, "Zo\xC3\xAB \xF0\x9F\x98\x80"},  // letters and emoji stay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanName(c.raw, c.length), c.clean) << c.raw;
    }
}

TEST(LeaderboardSettings, FileThenEnvironmentAndClearErrors) {
    auto path = std::filesystem::temp_directory_path() / ("qb-lbsvc-" + std::to_string(getpid()) + ".toml");
    // Each call replaces the whole file, and the temporary stream closes it before LoadSettings
    // reads it.
    auto write = [&](const std::string& text) { std::ofstream(path) << text; };
    // Values from the shell would override the file and spoil the first check.
    unsetenv("QUOBBEL_LEADERBOARD_KEY");
    unsetenv("QUOBBEL_LEADERBOARD_SUFFIX");

    write("[leaderboard]\nkey = \"from-file\"\nsuffix = \"abcd\"\n[limits]\ntop = 10\nmax_rise_per_minute = 5\n");
    Settings settings;
    EXPECT_EQ(LoadSettings(path.string(), settings), "");
    EXPECT_EQ(settings.key, "from-file");
    EXPECT_EQ(settings.limits.topCount, 10u);
    EXPECT_EQ(settings.limits.maxRisePerMinute, 5.0);

    setenv("QUOBBEL_LEADERBOARD_KEY", "from-env", 1);
    // A new object, so nothing is left over from the first load. The environment replaces values
    // one by one: the key changes, while the suffix still comes from the file.
    Settings fromEnv;
    EXPECT_EQ(LoadSettings(path.string(), fromEnv), "");
    EXPECT_EQ(fromEnv.key, "from-env");
    EXPECT_EQ(fromEnv.suffix, "abcd");
    unsetenv("QUOBBEL_LEADERBOARD_KEY");

    // Each text is paired with what its error must name. "max_rise" is no known setting, so a
    // misspelt name is an error instead of being ignored, and a syntax error is reported by line.
    const std::pair<const char*, const char*> bad[] = {
        {"[limits]\ntop = \"ten\"\n", "limits.top"},
        {"[limits]\nmax_earned = -1\n", "limits.max_earned"},
        {"[limits]\nmax_rise = 5\n", "limits.max_rise"},
        {"[leaderboard]\nkey = 5\n", "leaderboard.key"},
        {"[leaderboard\n", "line 1"},
    };
    for (const auto& [text, named] : bad) {
        write(text);
        Settings untouched;
        std::string error = LoadSettings(path.string(), untouched);
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(named), std::string::npos) << error;
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace qb::lbsvc
