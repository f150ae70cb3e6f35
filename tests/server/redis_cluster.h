/*
 * Starts the nodes, has redis-cli join them into one cluster, then lets tests query and kill them
 * by node index. The constructor does all the setup in a fixed order: programs, certificates,
 * processes, a PONG from each, the cluster, replication. A step that fails leaves its reason in
 * why() and running() false, so a test checks running() before it uses a node index. The queries
 * share Ask, which connects with the options in link_.
 */
#pragma once

// A real local Redis Cluster for the tests: six redis-server processes on
// free loopback ports (three masters, a replica each), with AOF, in temp
// directories; plain, or speaking only TLS (between the nodes too) with
// TlsRedis's certificates. Every process dies with the test process and is
// reaped when the cluster goes.

#include <string>
#include <vector>

#include "server/redis_link.h"
#include "tests/server/redis_processes.h"
#include "tests/server/redis_tls.h"

namespace qb::lbsvc {

class RedisCluster {
public:
    static constexpr int NODES = 6;

    // One cluster of each kind per test program, made on first use.
    static RedisCluster& Get() {
        static RedisCluster cluster(false);
        return cluster;
    }
    static RedisCluster& GetTls() {
        // The constructor finishes making the TlsRedis singleton before its own end, so statics
        // are destroyed cluster first and the certificate files outlast its servers.
        static RedisCluster cluster(true);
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

    // A command's answer as text ("" when the node does not answer); the
    // command's words are split at spaces.
    std::string Ask(int port, const std::string& command) const {
        redis::Command words;
        for (size_t start = 0; start < command.size();) {
            // The last word has no space after it, so npos is cut to the size: "INFO replication"
            // gives 0-4 and 5-16, then start is 17 and the loop ends. There is no quoting, so an
            // argument cannot hold a space.
            size_t end = std::min(command.find(' ', start), command.size());
            if (end > start) {
                words.push_back(command.substr(start, end - start));
            }
            start = end + 1;
        }
        try {
            redis::Reply reply = redis::Link::Open("127.0.0.1", port, link_)->Call(words);
            if (reply->type == REDIS_REPLY_INTEGER) {
                return std::to_string(reply->integer);
            }
            // Arrays carry no str and come back as "", just like a node that is down.
            return reply->str != nullptr ? std::string(reply->str, reply->len) : std::string();
        } catch (const StoreError&) {
            return "";
        }
    }

    // The node index of a replica of the master at node index `master`, or -1.
    int ReplicaOf(int master) const {
        for (int node = 0; node < NODES; ++node) {
            // A replica names its master's port in its own INFO, so this works even when the
            // master has been killed; a dead candidate answers "" and is passed over.
            if (node != master && Ask(ports_[node], "INFO replication").find("master_port:" + std::to_string(ports_[master])) != std::string::npos) {
                return node;
            }
        }
        return -1;
    }

    // False also for a node that does not answer, so false alone does not mean replica.
    bool IsMaster(int node) const { return Ask(ports_[node], "INFO replication").find("role:master") != std::string::npos; }

    // kill -9, at once.
    void Kill(int node) { KillAndReap(pids_[node]); }

    ~RedisCluster() {
        for (pid_t& pid : pids_) {
            // Runs before dir_ is destroyed, so no server is still writing when its folder is
            // removed.
            KillAndReap(pid);
        }
    }

private:
    explicit RedisCluster(bool tls) : dir_(tls ? "qb-redis-tls-cluster" : "qb-redis-cluster") {
        std::string server = FindRedisProgram("redis-server");
        std::string cli = FindRedisProgram("redis-cli");
        if (server.empty() || cli.empty()) {
            why_ = "redis-server or redis-cli is not installed";
            return;
        }
        if (!dir_.ok()) {
            why_ = "no temp directory";
            return;
        }
        std::vector<std::string> tlsArgs;
        std::vector<std::string> create{cli};
        if (tls) {
            const TlsRedis* certificates = TlsRedis::Certificates(why_);
            if (certificates == nullptr) {
                return;
            }
            tlsArgs = certificates->ServerArgs();
            tlsArgs.insert(tlsArgs.end(), {"--tls-cluster", "yes"});
            create.insert(create.end(), {"--tls", "--cacert", certificates->ca()});
            link_.tls = certificates->ClientContext();
        }
        // One picker serves all twelve ports, client and bus, since a port picked but not yet
        // bound could be offered again.
        PortPicker ports;
        for (int node = 0; node < NODES; ++node) {
            ports_.push_back(ports.Next());
            std::filesystem::path dir = dir_.path() / std::to_string(ports_[node]);
            std::filesystem::create_directories(dir);
            std::string port = std::to_string(ports_[node]);
            // The bus port is given because its default is the client port plus 10000: 60000 would
            // need 70000, past 65535. Each node has its own folder, or their append-only files
            // would collide.
            std::vector<std::string> args{server, "--bind", "127.0.0.1", "--cluster-enabled", "yes",
                                          "--cluster-port", std::to_string(ports.Next()), "--cluster-config-file",
                                          (dir / ("nodes-" + port + ".conf")).string(), "--cluster-node-timeout",
                                          "1000", "--appendonly", "yes", "--appendfsync", "everysec", "--save", "",
                                          "--repl-diskless-sync-delay", "0", "--dir", dir.string()};
            if (tls) {
                // Port 0 turns the plain listener off, so ports_ holds the TLS port here.
                args.insert(args.end(), {"--port", "0", "--tls-port", port});
                args.insert(args.end(), tlsArgs.begin(), tlsArgs.end());
            } else {
                args.insert(args.end(), {"--port", port});
            }
            pids_.push_back(SpawnQuietly(args));
        }
        for (int port : ports_) {
            if (!WaitUntil([&] { return Ask(port, "PING") == "PONG"; })) {
                why_ = "a redis-server did not start";
                return;
            }
        }
        create.insert(create.end(), {"--cluster", "create"});
        for (int port : ports_) {
            create.push_back("127.0.0.1:" + std::to_string(port));
        }
        // Six nodes with one replica per master make 6 / (1 + 1) = 3 masters; --cluster-yes
        // accepts the layout without a prompt.
        create.insert(create.end(), {"--cluster-replicas", "1", "--cluster-yes"});
        if (!RunQuietly(create)) {
            why_ = "redis-cli --cluster create failed";
            return;
        }
        // Every node sees the whole cluster, and every master has its replica.
        bool ready = WaitUntil([&] {
            // Counted afresh on each poll; only masters with an online replica count, and 6 / 2 =
            // 3 are needed.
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

    bool running_ = false;
    std::string why_;
    ScratchDir dir_;
    std::vector<int> ports_;
    std::vector<pid_t> pids_;
    // Its TLS context must be set before the first Ask, which is the PING wait.
    redis::LinkOptions link_;
};

}  // namespace qb::lbsvc
