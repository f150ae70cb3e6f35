// The leaderboard service over HTTP, against each store: SQLite always, and a
// real redis-server started here on a free loopback port when installed.

#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <signal.h>
#include <fcntl.h>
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

#include "server/http_server.h"
#include "server/service.h"
#include "tests/harness/loopback.h"
#include "services/leaderboard_protocol.h"

namespace qb::lbsvc {
namespace {

namespace lb = qb::leaderboard;
using test::FreeLoopbackPort;

const std::string KEY = "test-key-not-a-real-one-0123456789!#$%&()*+,-./:;<=>?@[]^_`{|}~";
const std::string SUFFIX = "wxyz";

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
        static RedisServer server;
        return server;
    }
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
        port_ = FreeLoopbackPort();
        std::string portText = std::to_string(port_);
        pid_t pid = fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(binary.c_str(), binary.c_str(), "--port", portText.c_str(), "--bind", "127.0.0.1", "--save", "",
                  "--appendonly", "no", "--dir", "/tmp", static_cast<char*>(nullptr));
            _exit(127);
        }
        pid_ = pid;
        for (int i = 0; i < 200; ++i) {
            try {
                OpenRedisStore("127.0.0.1", port_, "probe");
                return;
            } catch (const StoreError&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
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
        return parsed ? *parsed.value : lb::Leaderboard{};
    }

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

    lb::Leaderboard last = service->Board(service->Put("dev-c", "Cy", 5.0));
    EXPECT_EQ(last.player.ranking, 4);
    lb::Leaderboard best = service->Board(service->Put("dev-b", "Bob", 800.0));
    EXPECT_EQ(best.player.ranking, 1);
}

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
    auto other = service->PutRaw("dev-b", lb::ToJson(lb::PlayerRequest{"Ann", 20.0, good}));  // another device
    EXPECT_EQ(other->status, 401);
    lb::Leaderboard board = service->Board(service->Put("dev-a", "Ann", 10.0));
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
    EXPECT_EQ(board.player.name, "Zo\xC3\xAB \xF0\x9F\x98\x80 thegre");
    service->now += 60'000;
    board = service->Board(service->Put("dev-a", "Quote\" \\ me", 2.0));
    ASSERT_EQ(board.leaderboard.size(), 1u);
    EXPECT_EQ(board.leaderboard[0].name, "Quote\" \\ me");
    EXPECT_EQ(board.player.ranking, 1);
}

TEST_P(StoreTest, MalformedRequestsAreRefused) {
    auto service = Start();
    EXPECT_EQ(service->PutRaw("dev-a", "{\"name\":")->status, 400);
    EXPECT_EQ(service->PutRaw("dev-a", R"({"name":"a","earned":"1.0","key":""})")->status, 400);
    EXPECT_EQ(service->Put("dev%20a", "Ann", 1.0)->status, 400);
    EXPECT_EQ(service->Put(std::string(200, 'x'), "Ann", 1.0)->status, 400);
    auto wrongPath = service->PutRaw("dev-a/extra", "{}");
    EXPECT_EQ(wrongPath->status, 404);
    EXPECT_EQ(service->PutRaw("dev-a", std::string(64 * 1024, ' '))->status, 413);
}

TEST_P(StoreTest, EachAddressHasARequestBudget) {
    Limits limits = TestLimits();
    limits.requestsPerSecond = 0.01;
    limits.burst = 3;
    auto service = Start(limits);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(service->Put("dev-a", "Ann", 1.0)->status, 200) << i;
    }
    auto refused = service->Put("dev-a", "Ann", 1.0);
    EXPECT_EQ(refused->status, 429);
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

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& info) { return info.param; });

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
    ASSERT_EQ(standing.top.size(), 2u);
    EXPECT_EQ(standing.top[0].name, "Bob");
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
    ASSERT_EQ(standing.top.size(), 2u);
    EXPECT_EQ(standing.top[1].name, "Ann");
}

TEST(LeaderboardStore, BadStoreLocationsAreClearErrors) {
    for (const char* location : {"mysql://x", "sqlite:", "redis://:1", "redis://host:99999", "redis://host:12x"}) {
        EXPECT_THROW(OpenStore(location), StoreError) << location;
    }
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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanName(c.raw, c.length), c.clean) << c.raw;
    }
}

TEST(LeaderboardSettings, FileThenEnvironmentAndClearErrors) {
    auto path = std::filesystem::temp_directory_path() / ("qb-lbsvc-" + std::to_string(getpid()) + ".toml");
    auto write = [&](const std::string& text) { std::ofstream(path) << text; };
    unsetenv("QUOBBEL_LEADERBOARD_KEY");
    unsetenv("QUOBBEL_LEADERBOARD_SUFFIX");

    write("[leaderboard]\nkey = \"from-file\"\nsuffix = \"abcd\"\n[limits]\ntop = 10\nmax_rise_per_minute = 5\n");
    Settings settings;
    EXPECT_EQ(LoadSettings(path.string(), settings), "");
    EXPECT_EQ(settings.key, "from-file");
    EXPECT_EQ(settings.limits.topCount, 10u);
    EXPECT_EQ(settings.limits.maxRisePerMinute, 5.0);

    setenv("QUOBBEL_LEADERBOARD_KEY", "from-env", 1);
    Settings fromEnv;
    EXPECT_EQ(LoadSettings(path.string(), fromEnv), "");
    EXPECT_EQ(fromEnv.key, "from-env");
    EXPECT_EQ(fromEnv.suffix, "abcd");
    unsetenv("QUOBBEL_LEADERBOARD_KEY");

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
