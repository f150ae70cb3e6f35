#pragma once

// A real local Redis Cluster for the tests: six redis-server processes on
// free loopback ports (three masters, a replica each), with AOF, in temp
// directories. Every process dies with the test process and is reaped when
// the cluster goes.

#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <hiredis/hiredis.h>

#include "tests/harness/loopback.h"

namespace qb::lbsvc {

class RedisCluster {
public:
    static constexpr int NODES = 6;

    // One cluster per test program, made on first use.
    static RedisCluster& Get() {
        static RedisCluster cluster;
        return cluster;
    }

    bool running() const { return running_; }
    const std::string& why() const { return why_; }
    int port(int node) const { return ports_[node]; }

    // "127.0.0.1:P,127.0.0.1:P,..." of every node.
    std::string Seeds() const {
        std::string out;
        for (int port : ports_) {
            out += (out.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(port);
        }
        return out;
    }

    // A command's answer as text ("" when the node does not answer).
    static std::string Ask(int port, const std::string& command) {
        timeval timeout{2, 0};
        redisContext* context = redisConnectWithTimeout("127.0.0.1", port, timeout);
        if (context == nullptr || context->err) {
            redisFree(context);
            return "";
        }
        auto* reply = static_cast<redisReply*>(redisCommand(context, command.c_str()));
        std::string out;
        if (reply != nullptr) {
            if (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS ||
                reply->type == REDIS_REPLY_ERROR) {
                out.assign(reply->str, reply->len);
            } else if (reply->type == REDIS_REPLY_INTEGER) {
                out = std::to_string(reply->integer);
            }
            freeReplyObject(reply);
        }
        redisFree(context);
        return out;
    }

    // The node index of a replica of the master at node index `master`, or -1.
    int ReplicaOf(int master) const {
        std::string nodes = Ask(ports_[master], "CLUSTER NODES");
        std::string id;
        for (size_t start = 0; start < nodes.size();) {
            size_t end = nodes.find('\n', start);
            std::string line = nodes.substr(start, end - start);
            if (line.find("myself") != std::string::npos) {
                id = line.substr(0, line.find(' '));
            }
            start = end == std::string::npos ? nodes.size() : end + 1;
        }
        for (int node = 0; node < NODES && !id.empty(); ++node) {
            if (node != master && Ask(ports_[node], "INFO replication").find("master_port:" + std::to_string(ports_[master])) != std::string::npos) {
                return node;
            }
        }
        return -1;
    }

    bool IsMaster(int node) const { return Ask(ports_[node], "INFO replication").find("role:master") != std::string::npos; }

    // kill -9, at once.
    void Kill(int node) {
        if (pids_[node] > 0) {
            kill(pids_[node], SIGKILL);
            waitpid(pids_[node], nullptr, 0);
            pids_[node] = -1;
        }
    }

    ~RedisCluster() {
        for (int node = 0; node < NODES; ++node) {
            Kill(node);
        }
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

private:
    RedisCluster() {
        std::string server = Find("redis-server");
        std::string cli = Find("redis-cli");
        if (server.empty() || cli.empty()) {
            why_ = "redis-server or redis-cli is not installed";
            return;
        }
        char pattern[] = "/tmp/qb-redis-cluster-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            why_ = "no temp directory";
            return;
        }
        dir_ = pattern;
        std::vector<int> taken;
        auto freshPort = [&taken] {
            for (;;) {
                int port = qb::test::FreeLoopbackPort();
                if (std::find(taken.begin(), taken.end(), port) == taken.end()) {
                    taken.push_back(port);
                    return port;
                }
            }
        };
        for (int node = 0; node < NODES; ++node) {
            ports_.push_back(freshPort());
            int bus = freshPort();
            std::filesystem::path dir = dir_ / std::to_string(ports_[node]);
            std::filesystem::create_directories(dir);
            std::string port = std::to_string(ports_[node]);
            pids_.push_back(Spawn({server, "--port", port, "--bind", "127.0.0.1", "--cluster-enabled", "yes",
                                   "--cluster-port", std::to_string(bus), "--cluster-config-file",
                                   (dir / ("nodes-" + port + ".conf")).string(), "--cluster-node-timeout", "1000",
                                   "--appendonly", "yes", "--appendfsync", "everysec", "--save", "", "--repl-diskless-sync-delay", "0", "--dir",
                                   dir.string()}));
        }
        for (int port : ports_) {
            if (!WaitFor([&] { return Ask(port, "PING") == "PONG"; })) {
                why_ = "a redis-server did not start";
                return;
            }
        }
        std::vector<std::string> create{cli, "--cluster", "create"};
        for (int port : ports_) {
            create.push_back("127.0.0.1:" + std::to_string(port));
        }
        create.insert(create.end(), {"--cluster-replicas", "1", "--cluster-yes"});
        pid_t pid = Spawn(create);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            why_ = "redis-cli --cluster create failed";
            return;
        }
        // Every node sees the whole cluster, and every master has its replica.
        bool ready = WaitFor([&] {
            int replicated = 0;
            for (int port : ports_) {
                if (Ask(port, "CLUSTER INFO").find("cluster_state:ok") == std::string::npos) {
                    return false;
                }
                std::string info = Ask(port, "INFO replication");
                if (info.find("role:master") != std::string::npos && info.find("connected_slaves:1") != std::string::npos &&
                    info.find("state=online") != std::string::npos) {
                    ++replicated;
                }
            }
            return replicated == NODES / 2;
        });
        if (!ready) {
            why_ = "the Redis Cluster did not become ready";
            return;
        }
        running_ = true;
    }

    static std::string Find(const std::string& name) {
        for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
            std::string path = dir + name;
            if (access(path.c_str(), X_OK) == 0) {
                return path;
            }
        }
        return std::string();
    }

    static pid_t Spawn(const std::vector<std::string>& args) {
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv;
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    template <class F>
    static bool WaitFor(F&& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool running_ = false;
    std::string why_;
    std::filesystem::path dir_;
    std::vector<int> ports_;
    std::vector<pid_t> pids_;
};

}  // namespace qb::lbsvc
