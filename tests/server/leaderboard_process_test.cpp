// The quobbel-leaderboard program itself: start-up checks, HTTPS from its
// settings, the access log, and a clean stop on SIGTERM.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <sqlite3.h>

#include <atomic>
#include <map>

#include <gtest/gtest.h>
#include <httplib.h>

#include "server/store.h"
#include "tests/harness/loopback.h"
#include "tests/server/redis_cluster.h"
#include "services/leaderboard_protocol.h"

namespace qb::lbsvc {
namespace {

namespace fs = std::filesystem;
namespace lb = qb::leaderboard;
using test::AwaitListening;
using test::FreeLoopbackPort;
using test::WriteSelfSignedCertificate;

// Takes the whole file in one go, as it stands at the moment of the call. A file that is missing
// or cannot be opened gives an empty string rather than an error, so a polling loop may call this
// before the child has created its output.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs one program as a child whose stdout and stderr go to files in a folder of its own. The
// constructor returns right after the fork, so a test must wait for the port before it sends
// anything, or call Wait for a program that should exit by itself. The object owns the child and
// the folder, and both are gone after the destructor.
class ServiceProcess {
public:
    ServiceProcess(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env)
        : ServiceProcess(QB_LEADERBOARD_BINARY, std::move(args), env) {}
    // Takes any program, as the nginx test needs; the shorter constructor passes the service
    // binary. The folder name joins the test's pid with a counter, for example qb-lbproc-1234-0
    // and then qb-lbproc-1234-1, so two children of one test never share output files. The folder
    // is made before the fork because the child opens its files there at once.
    ServiceProcess(const std::string& program, std::vector<std::string> args,
                   const std::vector<std::pair<std::string, std::string>>& env)
        : dir_(fs::temp_directory_path() / ("qb-lbproc-" + std::to_string(getpid()) + "-" + std::to_string(counter_++))) {
        fs::create_directories(dir_);
        args.insert(args.begin(), program);
        pid_ = fork();
        if (pid_ == 0) {
            // The child inherits the environment of whoever runs the tests. A key or suffix set
            // there would reach the service and spoil the tests that count on its absence, so both
            // are dropped before the test's own pairs are set.
            unsetenv("QUOBBEL_LEADERBOARD_KEY");
            unsetenv("QUOBBEL_LEADERBOARD_SUFFIX");
            for (const auto& [name, value] : env) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            int out = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            // execv wants a null-terminated array of mutable pointers. These point into the
            // strings of args, which must not change between here and the call.
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied
            // from the test process, which would otherwise run or print twice. Wait then reports
            // 127, distinct from the status 2 that the start-up tests expect.
            _exit(127);
        }
    }

    ~ServiceProcess() {
        // A child that Wait has already reaped is left alone, since its pid may belong to another
        // process by now. Otherwise it is killed and reaped first, so that it no longer writes to
        // the folder when that is removed.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    // The exit status, or -1 when it has not exited within the time.
    int Wait(std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            // WNOHANG makes this a poll every 5 ms instead of a block, which is what lets the
            // limit work. Once a status has been collected the child is gone, so a further call
            // finds nothing to reap and ends in -1.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // Death by signal maps to 128 plus its number, as shells do: SIGKILL (9) gives
                // 137, SIGTERM (15) gives 143. A test that sends SIGTERM and expects 0 therefore
                // also proves that the program handled the signal, not merely died of it.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    void Signal(int signal) { kill(pid_, signal); }
    // Out and Err read the files afresh on each call, so they can be polled while the child runs.
    // For the complete output, call them after Wait has returned a status.
    std::string Out() const { return ReadAll(dir_ / "stdout"); }
    std::string Err() const { return ReadAll(dir_ / "stderr"); }
    const fs::path& dir() const { return dir_; }

private:
    static inline int counter_ = 0;
    fs::path dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// With no settings file, no pairs in env and the inherited variables dropped, the service has no
// source for a key. The store path is named outside the child's folder so that its absence can be
// checked after the exit.
TEST(LeaderboardProcess, RefusesToStartWithoutAKey) {
    auto db = fs::temp_directory_path() / ("qb-lbproc-nokey-" + std::to_string(getpid()) + ".db");
    ServiceProcess service({"--store", "sqlite:" + db.string(), "--listen", "127.0.0.1:" + std::to_string(FreeLoopbackPort())},
                           {});
    EXPECT_EQ(service.Wait(std::chrono::seconds(10)), 2);
    EXPECT_NE(service.Err().find("no leaderboard key"), std::string::npos) << service.Err();
    EXPECT_FALSE(fs::exists(db));  // nothing was opened
}

TEST(LeaderboardProcess, ServesHttpsFromItsSettingsLogsWithoutTheKeyAndStopsOnSigterm) {
    const std::string key = "process-test-key";
    const std::string suffix = "wxyz";
    int port = FreeLoopbackPort();
    fs::path dir = fs::temp_directory_path() / ("qb-lbproc-tls-" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(WriteSelfSignedCertificate(dir / "cert.pem", dir / "key.pem"));
    // The file holds a key that differs from the one in the environment, while the suffix stands
    // only in the file. A report signed with the environment's key and the file's suffix is thus
    // accepted only if the service combines both sources in that order.
    std::ofstream(dir / "settings.toml") << "[leaderboard]\nsuffix = \"" << suffix << "\"\nkey = \"from-file\"\n"
                                         << "[server]\ncert = \"" << (dir / "cert.pem").string() << "\"\nkeyfile = \""
                                         << (dir / "key.pem").string() << "\"\n";
    ServiceProcess service({"--settings", (dir / "settings.toml").string(), "--store",
                            "sqlite:" + (dir / "board.db").string(), "--listen", "127.0.0.1:" + std::to_string(port)},
                           {{"QUOBBEL_LEADERBOARD_KEY", key}});  // the environment wins over the file

    httplib::SSLClient client("127.0.0.1", port);
    // The certificate is self-signed, so it serves as its own root here. With verification on, a
    // successful request shows that the service presents this very certificate.
    client.set_ca_cert_path((dir / "cert.pem").c_str());
    client.enable_server_certificate_verification(true);
    // The amount is signed as text and sent as a number, so "12.5" here and 12.5 in the request
    // must stand for the same value. The name must match in both places too.
    std::string signature = lb::GenerateKey("dev-a", "Ann", "12.5", key, suffix);
    std::string body = lb::ToJson(lb::PlayerRequest{"Ann", 12.5, signature});
    ASSERT_TRUE(AwaitListening(port)) << service.Err();
    auto result = client.Put("/leaderboard/1/dev-a/", body, "application/json");
    ASSERT_TRUE(result) << service.Err();
    EXPECT_EQ(result->status, 200) << result->body;
    auto board = lb::ParseLeaderboard(result->body);
    ASSERT_TRUE(board);
    EXPECT_EQ(board.value->player.ranking, 1);
    EXPECT_EQ(board.value->player.earned, "12.5");

    // Plain HTTP is not served on the HTTPS port.
    httplib::Client plain("127.0.0.1", port);
    // The result is false when no HTTP response came back at all. An error status would still be a
    // response and would fail this check.
    EXPECT_FALSE(plain.Put("/leaderboard/1/dev-a/", body, "application/json"));

    // A renewed certificate is taken on SIGHUP, for new connections.
    ASSERT_TRUE(WriteSelfSignedCertificate(dir / "cert.pem", dir / "key.pem"));
    // The same two paths now hold a new pair, which the service is told to read. The loop below
    // gives it up to 500 times 10 ms, or 5 seconds, to print its message; connecting earlier could
    // still meet the old certificate, which the new client does not trust.
    service.Signal(SIGHUP);
    for (int i = 0; i < 500 && service.Err().find("settings reloaded") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    httplib::SSLClient renewed("127.0.0.1", port);
    renewed.set_ca_cert_path((dir / "cert.pem").c_str());
    renewed.enable_server_certificate_verification(true);
    auto again = renewed.Put("/leaderboard/1/dev-a/", body, "application/json");
    ASSERT_TRUE(again) << httplib::to_string(again.error()) << service.Err();
    EXPECT_EQ(again->status, 200);

    service.Signal(SIGTERM);
    // The log is read only after the exit, so that lines written during the stop are in it as
    // well.
    EXPECT_EQ(service.Wait(std::chrono::seconds(10)), 0) << service.Err();
    std::string log = service.Out();
    // One JSON line per request: time, request id, route, status, duration.
    EXPECT_NE(log.find(R"({"ts":"20)"), std::string::npos) << log;
    // The expected text ends right after "ms": because the duration differs from run to run. The
    // order of the fields is part of what is checked.
    EXPECT_NE(log.find(R"("method":"PUT","route":"put","path":"/leaderboard/1/dev-a/","status":200,"ms":)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(R"("id":")"), std::string::npos) << log;
    EXPECT_EQ(log.find(signature), std::string::npos);
    // The signature is looked for in the access log alone, the key in both streams, since start-up
    // and reload messages go to stderr.
    EXPECT_EQ((log + service.Err()).find(key), std::string::npos);
    EXPECT_NE(service.Err().find("https://127.0.0.1"), std::string::npos);
    // What was written behind is on disk after the stop.
    {
        auto store = OpenSqliteStore((dir / "board.db").string());
        // Submitting a second player is the way to get the list back. Two entries with Ann's 12.5
        // ahead of Bob's 1.0 mean that her row was already in the file; her second report, sent
        // after the reload, belongs to the same device and adds no row.
        Standing standing = store->Submit(Report{"dev-b", "Bob", 1.0, 0}, 1e9, 5);
        ASSERT_EQ(standing.top->size(), 2u);
        EXPECT_EQ(standing.top->at(0).name, "Ann");
        EXPECT_EQ(standing.top->at(0).earned, 12.5);
    }
    fs::remove_all(dir);
}

// A settings file and a key for a service process of a test.
struct ProcessBoard {
    // The destructor removes this folder, and the settings, the default store and often further
    // files of the test lie in it. Declare the board before the processes that use it: objects are
    // destroyed in reverse order, so the processes are then killed before their files vanish.
    fs::path dir;
    // Chosen before the service starts and written into the settings, so that the test and the
    // service agree on the port without reading it from any output.
    int port = FreeLoopbackPort();
    int adminPort = FreeLoopbackPort();
    std::string key = "durable-key";
    std::string suffix = "abcd";

    // Built from adminPort, so it must stay declared after it: members are initialised in the
    // order of their declaration. The constructor replaces it when a test passes an address of its
    // own.
    std::string adminListen = "127.0.0.1:" + std::to_string(adminPort);
    // A change here has no effect until Write is called again, because the constructor has already
    // written the file by then.
    std::string store;  // the SQLite file in dir when empty

    explicit ProcessBoard(const std::string& name, const std::string& extraServer = "", const std::string& admin = "")
        : dir(fs::temp_directory_path() / ("qb-lbproc-" + name + "-" + std::to_string(getpid()))) {
        if (!admin.empty()) {
            adminListen = admin;
        }
        // A folder of the same name may remain from an earlier run that was cut short. Clearing it
        // keeps an old board.db from adding rows to the counts.
        fs::remove_all(dir);
        fs::create_directories(dir);
        Write(extraServer);
    }
    ~ProcessBoard() { fs::remove_all(dir); }

    void Write(const std::string& extraServer) {
        // Each call replaces the whole file, so extra lines from an earlier call are lost unless
        // passed again. The stream is a temporary, closed at the end of the statement, so the text
        // is complete before a service starts or gets SIGHUP. The extra lines land in [server] and
        // must end in a newline, since [limits] follows directly.
        std::ofstream(dir / "settings.toml")
            << "[leaderboard]\nkey = \"" << key << "\"\nsuffix = \"" << suffix << "\"\n"
            << "[server]\nlisten = \"127.0.0.1:" << port << "\"\nstore = \"" << (store.empty() ? "sqlite:" + (dir / "board.db").string() : store)
            << "\"\nadmin_listen = \"" << adminListen << "\"\nadmin_token = \"secret-admin-token\"\n"
            << extraServer << "[limits]\nrequests_per_second = 0\n";
    }
    std::vector<std::string> Args() const { return {"--settings", (dir / "settings.toml").string()}; }
    std::string Body(const std::string& device, double earned) const {
        // The signature covers the amount as text, so it comes from the shared formatter. The name
        // is derived from the device, "P dev-a" for "dev-a", and has to be the same in the signed
        // data and in the JSON.
        std::string text = lb::EarnedText(earned);
        return lb::ToJson(lb::PlayerRequest{"P " + device, earned, lb::GenerateKey(device, "P " + device, text, key, suffix)});
    }
};

// A bare blocking connection, for tests that send an unfinished request or must know which
// connection they use; an HTTP client might reconnect unseen. Returns -1 when the connection
// fails. Otherwise the caller owns the descriptor and closes it.
int RawConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reports acknowledged with a 2xx are on disk even when the process is
// killed at once: the answer waits for the commit.
TEST(LeaderboardProcess, EveryAcknowledgedReportSurvivesAKill9) {
    ProcessBoard board("kill9");
    ServiceProcess service(board.Args(), {});
    ASSERT_TRUE(AwaitListening(board.port)) << service.Err();
    constexpr int CLIENTS = 16;
    constexpr int DEVICES_PER_CLIENT = 50;
    std::atomic<int> acknowledged{0};
    std::atomic<bool> killed{false};
    // Holds the last amount acknowledged for each device, with -1 for none; rounds start at 1, so
    // no real amount is negative. Each thread writes only its own row c and the main thread reads
    // after the joins, so no lock is needed.
    std::vector<std::vector<double>> last(CLIENTS, std::vector<double>(DEVICES_PER_CLIENT, -1.0));
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", board.port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            // The round is also the amount, so each device reports a growing number. With 16 times
            // 50, or 800, devices, 10000 answers take about 12.5 rounds, and the kill lands while
            // the same rows are being updated again and again.
            for (int round = 1; !killed; ++round) {
                for (int d = 0; d < DEVICES_PER_CLIENT && !killed; ++d) {
                    std::string device = "dev-" + std::to_string(c) + "-" + std::to_string(d);
                    auto result = client.Put(("/leaderboard/1/" + device + "/").c_str(), board.Body(device, round),
                                             "application/json");
                    if (result && result->status == 200) {
                        last[c][d] = round;
                        if (++acknowledged >= 10000) {
                            killed = true;
                        }
                    }
                }
            }
        });
    }
    // A service that never came up (its port taken meanwhile by another
    // program, which then answered the probe) must fail here, not hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!killed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Needed when the deadline ended the loop: without it the clients would go on sending and the
    // joins below would never return.
    killed = true;
    service.Signal(SIGKILL);  // while the other clients still send
    for (std::thread& t : clients) {
        t.join();
    }
    // Reaps the killed process, so that it no longer holds the database when the test opens the
    // file itself.
    service.Wait(std::chrono::seconds(5));
    ASSERT_GE(acknowledged.load(), 10000) << service.Err();
    auto store = OpenSqliteStore((board.dir / "board.db").string());
    // The limit equals the number of devices that exist, 800, so this one page holds the whole
    // board.
    Page all = store->Top(DEFAULT_SEASON, 0, CLIENTS * DEVICES_PER_CLIENT);
    std::map<std::string, double> stored;
    for (const BoardRow& row : all.rows) {
        stored[row.deviceId] = row.earned;
    }
    int lost = 0;
    for (int c = 0; c < CLIENTS; ++c) {
        for (int d = 0; d < DEVICES_PER_CLIENT; ++d) {
            // No answer was seen for this device, so nothing was promised about it, whether or not
            // a row exists.
            if (last[c][d] < 0) {
                continue;
            }
            auto it = stored.find("dev-" + std::to_string(c) + "-" + std::to_string(d));
            // The store may be ahead of the last answer but not behind. If round 12 was answered
            // and round 13 was committed just before the kill, 13 is stored against 12 and nothing
            // is lost; a stored 11 would count as lost. Hence a comparison by less-than and not by
            // inequality.
            if (it == stored.end() || it->second < last[c][d]) {
                ++lost;
            }
        }
    }
    EXPECT_EQ(lost, 0);
}

// A redis-server of a test's own, in its own folder, with the given flags.
class OwnRedis {
public:
    // The port and pid members have their initial values before the body runs, so Start can use
    // them. The flags are kept because a restart must use the same ones, or Redis would not load
    // the data it wrote before.
    OwnRedis(const fs::path& dir, std::vector<std::string> flags) : dir_(dir), flags_(std::move(flags)) { Start(); }
    // Does nothing when Stop has already run and not been followed by Start.
    ~OwnRedis() { Stop(SIGKILL); }
    static bool Installed() { return access("/usr/bin/redis-server", X_OK) == 0; }
    int port() const { return port_; }

    // Called by the constructor and again by a test after Stop. Port, folder and flags are the
    // same each time, so a restarted server finds its own files. The port may accept connections
    // before the data is loaded, so a caller with stored data must be ready for a LOADING error.
    void Start() {
        pid_ = fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            // The empty value for --save turns snapshots off, so that data outlives a restart only
            // through what the test's own flags ask for. Those flags are added after these.
            std::vector<std::string> args{"/usr/bin/redis-server", "--port", std::to_string(port_), "--bind",
                                          "127.0.0.1", "--dir", dir_.string(), "--save", ""};
            args.insert(args.end(), flags_.begin(), flags_.end());
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        AwaitListening(port_);
    }

    void Stop(int signal) {
        if (pid_ > 0) {
            kill(pid_, signal);
            // Blocks until the server has gone, so a Start that follows finds the port free and
            // the files finished. Resetting the pid afterwards keeps a second Stop, or the
            // destructor, from signalling a process that is no longer ours.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    fs::path dir_;
    std::vector<std::string> flags_;
    int port_ = FreeLoopbackPort();
    pid_t pid_ = -1;
};

// Redis with AOF, as the README sets it up: what the service acknowledged
// is there after the service is killed and after Redis restarts.
TEST(LeaderboardProcess, RedisWithAofKeepsEveryAcknowledgedReportAcrossKillsAndRestarts) {
    if (!OwnRedis::Installed()) {
        GTEST_SKIP() << "redis-server is not installed";
    }
    ProcessBoard board("redis-aof");
    OwnRedis redis(board.dir, {"--appendonly", "yes", "--appendfsync", "everysec", "--requirepass", "pw-for-test"});
    // The settings file names the default SQLite store, while the command line names Redis. The
    // count taken from Redis at the end can only be right if the command line wins. The password
    // comes through the environment and stays out of the URL.
    ServiceProcess service({"--settings", (board.dir / "settings.toml").string(), "--store",
                            "redis://127.0.0.1:" + std::to_string(redis.port()) + "/aof"},
                           {{"QUOBBEL_LEADERBOARD_REDIS_PASSWORD", "pw-for-test"}});
    ASSERT_TRUE(AwaitListening(board.port)) << service.Err();
    std::atomic<int> acknowledged{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", board.port);
            client.set_tcp_nodelay(true);
            // 8 clients times 250 reports make 2000 devices, each reported once. The number of
            // stored rows can therefore be compared directly with the number of answers.
            for (int i = 0; i < 250; ++i) {
                std::string device = "r" + std::to_string(c) + "-" + std::to_string(i);
                auto result = client.Put(("/leaderboard/1/" + device + "/").c_str(), board.Body(device, i + 1.0),
                                         "application/json");
                if (result && result->status == 200) {
                    ++acknowledged;
                }
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    // SIGKILL gives the service no chance to write anything more, so a report answered while still
    // held only in its memory would be missing from the count.
    service.Signal(SIGKILL);
    service.Wait(std::chrono::seconds(5));
    EXPECT_EQ(acknowledged.load(), 2000) << service.Err();
    EXPECT_EQ(service.Err().find("pw-for-test"), std::string::npos);
    redis.Stop(SIGTERM);  // writes the AOF out and stops
    redis.Start();
    RedisOptions options;
    // Port, prefix and password must match what the service was given; another prefix would show a
    // board without these rows.
    options.port = redis.port();
    options.prefix = "aof";
    options.password = "pw-for-test";
    std::unique_ptr<LeaderboardStore> store;
    for (int attempt = 0; !store && attempt < 500; ++attempt) {
        try {
            store = OpenRedisStore(options);
        } catch (const StoreError& e) {
            // Redis refuses commands with LOADING while it reads its file back, and only that
            // error is worth another try, for up to 500 times 10 ms. Any other error ends the test
            // at once with its text.
            ASSERT_NE(std::string(e.what()).find("LOADING"), std::string::npos) << e.what();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Size(DEFAULT_SEASON), acknowledged.load());
    // A wrong password is a clear error that does not repeat it.
    options.password = "wrong-pw";
    try {
        OpenRedisStore(options);
        // Reached only if no exception was thrown, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE() << "a wrong password was taken";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("refused the password"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("wrong-pw"), std::string::npos) << e.what();
    }
}

// The store comes from the settings file, as on a production host.
TEST(LeaderboardProcess, TheServiceRunsOnARedisClusterNamedInItsSettings) {
    if (!RedisCluster::Get().running()) {
        GTEST_SKIP() << RedisCluster::Get().why();
    }
    ProcessBoard board("cluster");
    // The cluster is shared with other tests and outlives this one, so the pid in the prefix keeps
    // the rows of different runs apart. The constructor has already written the SQLite default,
    // which is why the settings are written once more below.
    board.store = "redis-cluster://" + RedisCluster::Get().Seeds() + "/proc-" + std::to_string(getpid()) + "?shards=4";
    board.Write("");
    ServiceProcess service(board.Args(), {});
    ASSERT_TRUE(AwaitListening(board.port)) << service.Err();
    std::atomic<int> acknowledged{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", board.port);
            for (int i = 0; i < 50; ++i) {
                std::string device = "c" + std::to_string(c) + "-" + std::to_string(i);
                // Amounts fall from 1000 to 951 for each client, so the first device of all four
                // ties at 1000. The four top rows are exactly those ties and show how equal
                // amounts are ordered: c3-0, c2-0, c1-0, c0-0.
                auto result = client.Put(("/leaderboard/1/" + device + "/").c_str(), board.Body(device, 1000.0 - i),
                                         "application/json");
                if (result && result->status == 200) {
                    ++acknowledged;
                }
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_EQ(acknowledged.load(), 200) << service.Err();
    // Opened from the same URL while the service is still running, so the rows are read from the
    // cluster itself and not from the service's answers.
    auto store = OpenStore(board.store);
    EXPECT_EQ(store->Size(DEFAULT_SEASON), 200);
    Page top = store->Top(DEFAULT_SEASON, 0, 4);
    ASSERT_EQ(top.rows.size(), 4u);
    EXPECT_EQ(top.rows[0].earned, 1000.0);
    EXPECT_EQ(top.rows[0].deviceId, "c3-0");  // equal amounts: the larger id first
    EXPECT_EQ(top.rows[3].deviceId, "c0-0");
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(std::chrono::seconds(5)), 0) << service.Err();
    EXPECT_NE(service.Err().find("redis-cluster://"), std::string::npos) << service.Err();
}

TEST(LeaderboardProcess, SigtermWithSlowClientsConnectedExitsWithinTwoSeconds) {
    ProcessBoard board("sigterm");
    ServiceProcess service(board.Args(), {});
    ASSERT_TRUE(AwaitListening(board.port)) << service.Err();
    std::vector<int> slow;
    // Makes 20 idle connections in two kinds: ten stopped inside a header and ten that never send
    // a byte. A stop that waited for any of them to finish would overrun the limit below.
    for (int i = 0; i < 10; ++i) {
        int fd = RawConnect(board.port);
        ASSERT_GE(fd, 0);
        // Half of a header, and nothing more.
        ASSERT_GT(send(fd, "PUT /leaderboard/1/x/ HTTP/1.1\r\nHost:", 37, MSG_NOSIGNAL), 0);
        slow.push_back(fd);
        slow.push_back(RawConnect(board.port));  // and a silent one
    }
    httplib::Client client("127.0.0.1", board.port);
    // This answer comes before the signal, so at least one row must be in the store at the end
    // whatever happens to the request in the thread.
    ASSERT_EQ(client.Put("/leaderboard/1/dev-a/", board.Body("dev-a", 5.0), "application/json")->status, 200);
    // A request in hand when the signal comes is still answered.
    std::thread inFlight([&] {
        httplib::Client late("127.0.0.1", board.port);
        auto result = late.Put("/leaderboard/1/dev-b/", board.Body("dev-b", 6.0), "application/json");
        // The thread races with the signal. If it connects too late there is no response, which is
        // accepted; if there is one, it must be 200.
        if (result) {
            EXPECT_EQ(result->status, 200);
        }
    });
    auto start = std::chrono::steady_clock::now();
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(std::chrono::seconds(2)), 0) << service.Err();
    inFlight.join();
    // Measured from just before the signal until after the join, so the late client too must have
    // its answer or its refusal within the two seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    for (int fd : slow) {
        close(fd);
    }
    auto store = OpenSqliteStore((board.dir / "board.db").string());
    // One row or two, depending on whether the late report got in before the stop.
    EXPECT_GE(store->Size(DEFAULT_SEASON), 1);
}

// SIGHUP takes new settings without dropping a connection: the same
// kept-alive connection reports to the new season afterwards.
TEST(LeaderboardProcess, SighupReloadsTheSettingsAndKeepsConnectionsOpen) {
    ProcessBoard board("sighup", "season = \"one\"\n");
    ServiceProcess service(board.Args(), {});
    ASSERT_TRUE(AwaitListening(board.port)) << service.Err();
    int fd = RawConnect(board.port);
    ASSERT_GE(fd, 0);
    // Writes the request by hand on the one descriptor, so nothing can reconnect behind the test's
    // back. Without a Connection header, HTTP/1.1 keeps the connection open. If the service had
    // closed it, recv would return 0 and the empty string would fail the check of the status line.
    auto put = [&](const std::string& device) {
        std::string body = board.Body(device, 7.0);
        std::string request = "PUT /leaderboard/1/" + device + "/ HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
        EXPECT_GT(send(fd, request.data(), request.size(), MSG_NOSIGNAL), 0);
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    };
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(put("dev-a").rfind("HTTP/1.1 200", 0), 0u);
    // Replaces the line with season "one" and switches the access log off in the same reload, so
    // both changes are visible in what follows.
    board.Write("season = \"two\"\naccess_log = false\n");
    service.Signal(SIGHUP);
    for (int i = 0; i < 500 && service.Err().find("settings reloaded") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(put("dev-b").rfind("HTTP/1.1 200", 0), 0u);  // the same connection
    close(fd);
    httplib::Client client("127.0.0.1", board.port);
    auto one = client.Get("/leaderboard/1/one/top");
    auto two = client.Get("/leaderboard/1/two/top");
    ASSERT_TRUE(one && two);
    // One report in each season: dev-a went in before the reload and dev-b after it. Had the
    // reload been ignored, both would be in "one".
    EXPECT_NE(one->body.find("\"total\":1"), std::string::npos) << one->body;
    EXPECT_NE(two->body.find("\"total\":1"), std::string::npos) << two->body;
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(std::chrono::seconds(5)), 0) << service.Err();
    // The access log went quiet with the switch.
    EXPECT_EQ(service.Out().find("/leaderboard/1/dev-b/"), std::string::npos) << service.Out();
    // The earlier request must be in the log. Without this check, a log that never worked would
    // pass the one above.
    EXPECT_NE(service.Out().find("/leaderboard/1/dev-a/"), std::string::npos) << service.Out();
    EXPECT_EQ((service.Out() + service.Err()).find("secret-admin-token"), std::string::npos);
}

// A backup while the service writes, and a reader beside it, never meet
// "database is locked".
TEST(LeaderboardProcess, TheBackupCommandCopiesALiveStore) {
    ProcessBoard board("backup");
    ServiceProcess service(board.Args(), {});
    ASSERT_TRUE(AwaitListening(board.port)) << service.Err();
    std::atomic<bool> writing{true};
    std::atomic<int> written{0};
    std::thread writer([&] {
        httplib::Client client("127.0.0.1", board.port);
        client.set_tcp_nodelay(true);
        for (int i = 0; writing; ++i) {
            std::string device = "dev-" + std::to_string(i);
            if (client.Put(("/leaderboard/1/" + device + "/").c_str(), board.Body(device, i), "application/json")) {
                ++written;
            }
        }
    });
    // Guarantees a known minimum in the live store before the copy starts, while the writer keeps
    // going.
    while (written < 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A plain reader of the live file.
    sqlite3* reader = nullptr;
    // A second connection from another process, read-only, while the service holds the file open
    // and writes to it. A lock conflict would make the query below return an error instead of
    // SQLITE_OK.
    ASSERT_EQ(sqlite3_open_v2((board.dir / "board.db").c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM entries", nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(reader);

    const fs::path copy = board.dir / "copy.db";
    const std::string command = std::string(QB_LEADERBOARD_BINARY) + " backup --store sqlite:" +
                                (board.dir / "board.db").string() + " " + copy.string() + " 2>" +
                                (board.dir / "backup.err").string();
    // std::system runs the line through the shell and gives 0 only if the command succeeded. The
    // messages go to a file so that a failure can show them.
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadAll(board.dir / "backup.err");
    // Read after the backup has finished, so it bounds what the copy can hold. A row may be
    // committed before its answer is counted, hence the slack of 16: with 350 counted here, the
    // copy must hold between 200 and 366 rows.
    const int before = written;
    writing = false;
    writer.join();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM entries", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_GE(sqlite3_column_int(count, 0), 200);
    EXPECT_LE(sqlite3_column_int(count, 0), before + 16);
    sqlite3_finalize(count);
    sqlite3_close(db);
    // SQLite keeps changes not yet merged in a -wal file beside the database. Its absence shows
    // that copy.db alone is the whole backup and can be moved by itself.
    EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
    // A Redis store is not copied this way, and says so.
    const std::string redis = std::string(QB_LEADERBOARD_BINARY) + " backup --store redis://127.0.0.1:1 " +
                              copy.string() + " 2>/dev/null";
    EXPECT_NE(std::system(redis.c_str()), 0);
}

TEST(LeaderboardProcess, TheAdminListenerStaysOnLoopbackAndTheUnitReadsTheStoreFromTheSettings) {
    // An address on all interfaces for the admin listener, with everything else valid, so the
    // refusal can only be about that address.
    ProcessBoard board("adminremote", "", "0.0.0.0:0");
    ServiceProcess refused(board.Args(), {});
    EXPECT_EQ(refused.Wait(std::chrono::seconds(10)), 2);
    EXPECT_NE(refused.Err().find("not on loopback"), std::string::npos) << refused.Err();

    const std::string unit = ReadAll(fs::path(QB_SOURCE_DIR) / "packaging" / "quobbel-leaderboard.service");
    ASSERT_FALSE(unit.empty());
    // An option on the command line wins over the settings file, so a --store in the unit would
    // override whatever store the file names.
    EXPECT_EQ(unit.find("--store"), std::string::npos);  // the settings file names the store
}

TEST(LeaderboardProcess, TheSystemdUnitVerifiesAndIsHardened) {
    if (access("/usr/bin/systemd-analyze", X_OK) != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    fs::path dir = fs::temp_directory_path() / ("qb-lbproc-unit-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string unit = ReadAll(fs::path(QB_SOURCE_DIR) / "packaging" / "quobbel-leaderboard.service");
    // verify wants the program where the unit points: the one just built.
    const std::string installed = "/usr/local/bin/quobbel-leaderboard";
    // Checked first because replace throws when given the position of a text that was not found.
    ASSERT_NE(unit.find(installed), std::string::npos);
    unit.replace(unit.find(installed), installed.size(), QB_LEADERBOARD_BINARY);
    const fs::path path = dir / "quobbel-leaderboard.service";
    std::ofstream(path) << unit;
    const std::string verify = "systemd-analyze verify " + path.string() + " >" + (dir / "verify.out").string() + " 2>&1";
    EXPECT_EQ(std::system(verify.c_str()), 0) << ReadAll(dir / "verify.out");
    const std::string security = "systemd-analyze security --offline=true " + path.string() + " >" +
                                 (dir / "security.out").string() + " 2>&1";
    // The command may end with an error and still print a report, so written output is enough to
    // go on. If it fails and prints nothing, the exposure check is skipped.
    if (std::system(security.c_str()) == 0 || fs::file_size(dir / "security.out") > 0) {
        std::string report = ReadAll(dir / "security.out");
        auto at = report.find("Overall exposure level for ");
        ASSERT_NE(at, std::string::npos) << report;
        // The line has the form "Overall exposure level for quobbel-leaderboard.service: 1.5 OK".
        // Two characters past the colon the number begins, and stod stops at the space after it,
        // giving 1.5. The scale runs to 10, and lower means less exposed.
        auto colon = report.find(": ", at);
        double exposure = std::stod(report.substr(colon + 2));
        EXPECT_LE(exposure, 2.0) << report;
    }
    fs::remove_all(dir);
}

// The game itself, headless, against `base`: the dump of its leaderboard
// screen once the first answer is in.
std::string PlayLeaderboard(const fs::path& dir, const std::string& base, const std::string& key,
                            const std::string& suffix, const std::string& caFile = "") {
    const fs::path script = dir / "play.txt";
    // The dump comes after the wait for the HTTP answer; taken earlier, it would show the screen
    // before the list had arrived.
    std::ofstream(script) << "goto leaderboard\nwait 1\nawait http\ndump leaderboard\nquit\n";
    // The settings go before the program as shell assignments, valid for this run alone. Paths and
    // keys are inserted unquoted, so they must contain no spaces or shell characters. With no
    // caFile its variable is left out altogether, which the proxy test uses for a game that does
    // not trust the certificate.
    const std::string command = "QUOBBEL_LEADERBOARD_URL=" + base + " QUOBBEL_LEADERBOARD_KEY=" + key +
                                " QUOBBEL_LEADERBOARD_SUFFIX=" + suffix +
                                (caFile.empty() ? "" : " QUOBBEL_LEADERBOARD_CA_FILE=" + caFile) + " " +
                                QB_GAME_BINARY + " --headless --memory-prefs --seed 1 --clock \"01/03/2026 12:00:00\"" +
                                " --script " + script.string() + " 2>" + (dir / "game.err").string();
    FILE* game = popen(command.c_str(), "r");
    if (game == nullptr) {
        // Returned as ordinary output: the caller's searches then fail and print this text.
        return "popen failed";
    }
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, game)) out.append(buffer, n);
    // This is a wait status, not the bare exit code: an exit with 1 appears as 256. It is added to
    // the dump together with the game's stderr, so a failed check shows the cause.
    const int status = pclose(game);
    if (status != 0) {
        out += "\nexit status " + std::to_string(status) + "\n" + ReadAll(dir / "game.err");
    }
    return out;
}

// The three players the game finds above it.
void ReportOthers(int port, const std::string& key, const std::string& suffix) {
    httplib::Client client("127.0.0.1", port);
    // All three have earned more than the game has at its start, which puts the game fourth. The
    // amounts also differ enough to fix the order: 5000, 700.5, 12.
    const struct {
        const char* device;
        const char* name;
        double earned;
    } others[] = {{"dev-1", "Ann", 5000.0}, {"dev-2", "Bo", 700.5}, {"dev-3", "Cy", 12.0}};
    for (const auto& o : others) {
        const std::string text = lb::EarnedText(o.earned);
        const std::string body =
            lb::ToJson(lb::PlayerRequest{o.name, o.earned, lb::GenerateKey(o.device, o.name, text, key, suffix)});
        auto result = client.Put(std::string("/leaderboard/1/") + o.device + "/", body, "application/json");
        // In a helper, ASSERT leaves only the helper. The test goes on and fails again at the
        // rank, so the first failure in the output is the one to read.
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
    }
}

void ExpectRankFour(const std::string& out) {
    // Checks the kind of screen, the game's own rank, and the first and last of the three rows
    // above it, which pins down the order from both ends.
    EXPECT_NE(out.find("view=list"), std::string::npos) << out;
    EXPECT_NE(out.find("rank=\"4\""), std::string::npos) << out;
    EXPECT_NE(out.find("row 1 position=\"1\" name=\"Ann\" earned=\"5000.0\""), std::string::npos) << out;
    EXPECT_NE(out.find("row 3 position=\"3\" name=\"Cy\" earned=\"12.0\""), std::string::npos) << out;
}

// The game itself, headless, against the running service: its leaderboard
// screen shows the rank and the players above it.
TEST(LeaderboardProcess, TheGamesOwnClientShowsItsRankFromTheService) {
    const std::string key = "end-to-end-key";
    const std::string suffix = "abcd";
    const int port = FreeLoopbackPort();
    fs::path dir = fs::temp_directory_path() / ("qb-lbproc-e2e-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Runs without a settings file, with key and suffix from the environment. The game gets the
    // same pair below, since its report is accepted only if both sides sign alike.
    ServiceProcess service({"--store", "sqlite:" + (dir / "board.db").string(), "--listen",
                            "127.0.0.1:" + std::to_string(port)},
                           {{"QUOBBEL_LEADERBOARD_KEY", key}, {"QUOBBEL_LEADERBOARD_SUFFIX", suffix}});
    ASSERT_TRUE(AwaitListening(port)) << service.Err();
    ReportOthers(port, key, suffix);
    ExpectRankFour(PlayLeaderboard(dir, "http://127.0.0.1:" + std::to_string(port), key, suffix));
    fs::remove_all(dir);
}

// The layout the README names for production: the service on loopback behind
// a proxy that terminates TLS and passes the player's address on. The game
// reaches it over https, trusting the proxy's certificate through its
// settings, on either store.
TEST(LeaderboardProcess, TheGamesOwnClientShowsItsRankThroughATlsTerminatingProxy) {
    if (!fs::exists("/usr/sbin/nginx")) {
        GTEST_SKIP() << "nginx is not installed";
    }
    // SQLite is covered on every run that gets this far; the cluster joins only where one is
    // running, so its absence does not skip the whole test.
    std::vector<std::string> stores = {"sqlite"};
    if (RedisCluster::Get().running()) {
        stores.push_back("redis-cluster");
    }
    for (const std::string& kind : stores) {
        SCOPED_TRACE(kind);
        ProcessBoard board("proxy-" + kind, "trust_forwarded_for = true\n");
        if (kind == "redis-cluster") {
            board.store =
                "redis-cluster://" + RedisCluster::Get().Seeds() + "/proxy-" + std::to_string(getpid()) + "?shards=3";
            // Write starts the file anew, so the trust line has to be passed again. For the same
            // reason top_cache_ms is appended after this point and not before.
            board.Write("trust_forwarded_for = true\n");
        }
        // The settings end in [limits]: the list the game shows is read afresh,
        // not one a process kept from before the others reported.
        std::ofstream(board.dir / "settings.toml", std::ios::app) << "top_cache_ms = 0\n";
        ServiceProcess service(board.Args(), {});
        ASSERT_TRUE(AwaitListening(board.port)) << service.Err();
        ReportOthers(board.port, board.key, board.suffix);

        const fs::path cert = board.dir / "proxy.pem";
        ASSERT_TRUE(WriteSelfSignedCertificate(cert, board.dir / "proxy.key"));
        const int proxyPort = FreeLoopbackPort();
        const fs::path prefix = board.dir / "proxy";
        fs::create_directories(prefix / "logs");
        // Each path nginx writes to is set inside this folder, so it can run without rights to the
        // system's own directories. HTTP/1.1 and the emptied Connection header go with keepalive:
        // without them nginx would ask the service to close the connection after each request.
        std::ofstream(prefix / "nginx.conf")
            << "worker_processes 1;\nerror_log " << (prefix / "logs" / "error.log").string() << ";\npid "
            << (prefix / "nginx.pid").string() << ";\nevents { worker_connections 64; }\nhttp {\n"
            << "  access_log off;\n  client_body_temp_path " << (prefix / "body").string() << ";\n  proxy_temp_path "
            << (prefix / "proxy_temp").string() << ";\n  fastcgi_temp_path " << (prefix / "fastcgi").string()
            << ";\n  uwsgi_temp_path " << (prefix / "uwsgi").string() << ";\n  scgi_temp_path "
            << (prefix / "scgi").string() << ";\n"
            << "  upstream board { server 127.0.0.1:" << board.port << "; keepalive 8; }\n"
            << "  server {\n    listen 127.0.0.1:" << proxyPort << " ssl;\n    ssl_certificate " << cert.string()
            << ";\n    ssl_certificate_key " << (board.dir / "proxy.key").string() << ";\n"
            << "    location / {\n      proxy_pass http://board;\n      proxy_http_version 1.1;\n"
            << "      proxy_set_header Connection \"\";\n"
            << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n    }\n  }\n}\n";
        // "daemon off;" keeps nginx in the foreground as the direct child. Otherwise it would fork
        // and its first process would exit, leaving Signal and Wait with the wrong pid.
        ServiceProcess proxy("/usr/sbin/nginx",
                             {"-e", (prefix / "logs" / "error.log").string(), "-p", prefix.string(), "-c",
                              (prefix / "nginx.conf").string(), "-g", "daemon off;"},
                             {});
        ASSERT_TRUE(AwaitListening(proxyPort)) << proxy.Err() << ReadAll(prefix / "logs" / "error.log");

        const std::string base = "https://127.0.0.1:" + std::to_string(proxyPort);
        // Only the proxy's certificate is handed to the game. It never sees the service's plain
        // HTTP port, so the rank must have come through the proxy.
        ExpectRankFour(PlayLeaderboard(board.dir, base, board.key, board.suffix, cert.string()));
        // Without the proxy's certificate trusted, the game refuses the
        // connection rather than talk to an unknown server.
        std::string untrusted = PlayLeaderboard(board.dir, base, board.key, board.suffix);
        EXPECT_EQ(untrusted.find("rank=\"4\""), std::string::npos) << untrusted;
        EXPECT_NE(untrusted.find("view=error"), std::string::npos) << untrusted;
        // SIGQUIT asks nginx for an orderly stop, in which the master also ends its worker.
        // Waiting for it lets both finish before the folder with their files is removed at the end
        // of the round.
        proxy.Signal(SIGQUIT);
        proxy.Wait(std::chrono::seconds(5));
    }
}

}  // namespace
}  // namespace qb::lbsvc
