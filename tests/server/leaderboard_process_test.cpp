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

#include <gtest/gtest.h>
#include <httplib.h>

#include "server/store.h"
#include "tests/harness/loopback.h"
#include "services/leaderboard_protocol.h"

namespace qb::lbsvc {
namespace {

namespace fs = std::filesystem;
namespace lb = qb::leaderboard;
using test::AwaitListening;
using test::FreeLoopbackPort;
using test::WriteSelfSignedCertificate;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ServiceProcess {
public:
    ServiceProcess(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env)
        : dir_(fs::temp_directory_path() / ("qb-lbproc-" + std::to_string(getpid()) + "-" + std::to_string(counter_++))) {
        fs::create_directories(dir_);
        args.insert(args.begin(), QB_LEADERBOARD_BINARY);
        pid_ = fork();
        if (pid_ == 0) {
            unsetenv("QUOBBEL_LEADERBOARD_KEY");
            unsetenv("QUOBBEL_LEADERBOARD_SUFFIX");
            for (const auto& [name, value] : env) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            int out = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    ~ServiceProcess() {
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
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    void Signal(int signal) { kill(pid_, signal); }
    std::string Out() const { return ReadAll(dir_ / "stdout"); }
    std::string Err() const { return ReadAll(dir_ / "stderr"); }
    const fs::path& dir() const { return dir_; }

private:
    static inline int counter_ = 0;
    fs::path dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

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
    std::ofstream(dir / "settings.toml") << "[leaderboard]\nsuffix = \"" << suffix << "\"\nkey = \"from-file\"\n"
                                         << "[server]\ncert = \"" << (dir / "cert.pem").string() << "\"\nkeyfile = \""
                                         << (dir / "key.pem").string() << "\"\n";
    ServiceProcess service({"--settings", (dir / "settings.toml").string(), "--store",
                            "sqlite:" + (dir / "board.db").string(), "--listen", "127.0.0.1:" + std::to_string(port)},
                           {{"QUOBBEL_LEADERBOARD_KEY", key}});  // the environment wins over the file

    httplib::SSLClient client("127.0.0.1", port);
    client.set_ca_cert_path((dir / "cert.pem").c_str());
    client.enable_server_certificate_verification(true);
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
    EXPECT_FALSE(plain.Put("/leaderboard/1/dev-a/", body, "application/json"));

    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(std::chrono::seconds(10)), 0) << service.Err();
    std::string log = service.Out();
    // One JSON line per request: time, request id, route, status, duration.
    EXPECT_NE(log.find(R"({"ts":"20)"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("method":"PUT","route":"put","path":"/leaderboard/1/dev-a/","status":200,"ms":)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(R"("id":")"), std::string::npos) << log;
    EXPECT_EQ(log.find(signature), std::string::npos);
    EXPECT_EQ((log + service.Err()).find(key), std::string::npos);
    EXPECT_NE(service.Err().find("https://127.0.0.1"), std::string::npos);
    // What was written behind is on disk after the stop.
    {
        auto store = OpenSqliteStore((dir / "board.db").string());
        Standing standing = store->Submit(Report{"dev-b", "Bob", 1.0, 0}, 1e9, 5);
        ASSERT_EQ(standing.top.size(), 2u);
        EXPECT_EQ(standing.top[0].name, "Ann");
        EXPECT_EQ(standing.top[0].earned, 12.5);
    }
    fs::remove_all(dir);
}

// The game itself, headless, against the running service: its leaderboard
// screen shows the rank and the players above it.
TEST(LeaderboardProcess, TheGamesOwnClientShowsItsRankFromTheService) {
    const std::string key = "end-to-end-key";
    const std::string suffix = "abcd";
    const int port = FreeLoopbackPort();
    fs::path dir = fs::temp_directory_path() / ("qb-lbproc-e2e-" + std::to_string(getpid()));
    fs::create_directories(dir);
    ServiceProcess service({"--store", "sqlite:" + (dir / "board.db").string(), "--listen",
                            "127.0.0.1:" + std::to_string(port)},
                           {{"QUOBBEL_LEADERBOARD_KEY", key}, {"QUOBBEL_LEADERBOARD_SUFFIX", suffix}});
    ASSERT_TRUE(AwaitListening(port)) << service.Err();
    httplib::Client client("127.0.0.1", port);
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
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
    }

    const fs::path script = dir / "play.txt";
    std::ofstream(script) << "goto leaderboard\nwait 1\nawait http\ndump leaderboard\nquit\n";
    const std::string command = "QUOBBEL_LEADERBOARD_URL=http://127.0.0.1:" + std::to_string(port) +
                                " QUOBBEL_LEADERBOARD_KEY=" + key + " QUOBBEL_LEADERBOARD_SUFFIX=" + suffix +
                                " " + QB_GAME_BINARY + " --headless --memory-prefs --seed 1 --clock \"01/03/2026 12:00:00\"" +
                                " --script " + script.string() + " 2>" + (dir / "game.err").string();
    FILE* game = popen(command.c_str(), "r");
    ASSERT_NE(game, nullptr);
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, game)) out.append(buffer, n);
    const int status = pclose(game);
    EXPECT_EQ(status, 0) << out << ReadAll(dir / "game.err");
    EXPECT_NE(out.find("view=list"), std::string::npos) << out;
    EXPECT_NE(out.find("rank=\"4\""), std::string::npos) << out;
    EXPECT_NE(out.find("row 1 position=\"1\" name=\"Ann\" earned=\"5000.0\""), std::string::npos) << out;
    EXPECT_NE(out.find("row 3 position=\"3\" name=\"Cy\" earned=\"12.0\""), std::string::npos) << out;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qb::lbsvc
