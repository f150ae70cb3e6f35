#pragma once

// Real Redis peers beyond one plain node, for the tests: certificates from a
// certificate authority made here, a redis-server that speaks only TLS, and
// a master with a replica watched by a sentinel. Every process runs on free
// loopback ports, dies with the test process and is reaped with its owner.

#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "server/redis_link.h"
#include "tests/harness/loopback.h"

namespace qb::lbsvc {

inline std::string FindRedisProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
        std::string path = dir + name;
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return std::string();
}

inline pid_t SpawnQuietly(const std::vector<std::string>& args) {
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

inline void KillAndReap(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

template <class F>
bool WaitUntil(F&& done, std::chrono::milliseconds within = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A certificate authority of the test's own, and certificates it signs.
class TestAuthority {
public:
    explicit TestAuthority(const std::string& name) : key_(EVP_EC_gen("P-256")), cert_(X509_new()) {
        if (key_ == nullptr || cert_ == nullptr) {
            return;
        }
        Fill(cert_, key_, name, 1);
        X509_set_issuer_name(cert_, X509_get_subject_name(cert_));
        ok_ = Extend(cert_, cert_, NID_basic_constraints, "critical,CA:TRUE") &&
              Extend(cert_, cert_, NID_key_usage, "critical,keyCertSign,cRLSign") &&
              X509_sign(cert_, key_, EVP_sha256()) > 0;
    }
    ~TestAuthority() {
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    bool WriteCertificate(const std::filesystem::path& file) const {
        FILE* out = std::fopen(file.c_str(), "w");
        bool written = out != nullptr && ok_ && PEM_write_X509(out, cert_) == 1;
        if (out) std::fclose(out);
        return written;
    }

    // A certificate for subjectAltName (as "IP:127.0.0.1" or "DNS:name"),
    // signed here, with its own new key.
    bool Issue(const std::string& commonName, const std::string& subjectAltName, const std::filesystem::path& certFile,
               const std::filesystem::path& keyFile) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        bool ok = ok_ && key != nullptr && cert != nullptr;
        if (ok) {
            Fill(cert, key, commonName, ++serial_);
            X509_set_issuer_name(cert, X509_get_subject_name(cert_));
            ok = Extend(cert, cert_, NID_subject_alt_name, subjectAltName.c_str()) &&
                 X509_sign(cert, key_, EVP_sha256()) > 0;
        }
        FILE* c = ok ? std::fopen(certFile.c_str(), "w") : nullptr;
        FILE* k = ok ? std::fopen(keyFile.c_str(), "w") : nullptr;
        ok = ok && c && k && PEM_write_X509(c, cert) == 1 &&
             PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (c) std::fclose(c);
        if (k) std::fclose(k);
        X509_free(cert);
        EVP_PKEY_free(key);
        return ok;
    }

private:
    static void Fill(X509* cert, EVP_PKEY* key, const std::string& name, long serial) {
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    }
    static bool Extend(X509* cert, X509* issuer, int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        bool ok = extension != nullptr && X509_add_ext(cert, extension, -1) == 1;
        X509_EXTENSION_free(extension);
        return ok;
    }

    EVP_PKEY* key_;
    X509* cert_;
    long serial_ = 1;
    bool ok_ = false;
};

// Two redis-servers that speak only TLS, with certificates for 127.0.0.1 from
// the authority `ca()`: one that takes any client ("open"), one that wants a
// client certificate from that authority ("mutual"). Both know the ACL user
// USER with PASSWORD besides the default user. Made on first use.
class TlsRedis {
public:
    static constexpr const char* USER = "ann";
    static constexpr const char* PASSWORD = "tls-secret-pw";

    static TlsRedis& Get() {
        static TlsRedis servers;
        return servers;
    }

    bool running() const { return running_; }
    const std::string& why() const { return why_; }
    int openPort() const { return openPort_; }
    int mutualPort() const { return mutualPort_; }
    // The authority that signed the servers' and the client's certificates,
    // one that signed nothing here, the client's certificate and key.
    std::string ca() const { return (dir_ / "ca.pem").string(); }
    std::string otherCa() const { return (dir_ / "other-ca.pem").string(); }
    std::string clientCert() const { return (dir_ / "client.pem").string(); }
    std::string clientKey() const { return (dir_ / "client.key").string(); }
    std::string serverKey() const { return (dir_ / "server.key").string(); }

    ~TlsRedis() {
        KillAndReap(openPid_);
        KillAndReap(mutualPid_);
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

private:
    TlsRedis() {
        std::signal(SIGPIPE, SIG_IGN);  // as the service: a lost peer is an error, not the end
        std::string server = FindRedisProgram("redis-server");
        if (server.empty()) {
            why_ = "redis-server is not installed";
            return;
        }
        char pattern[] = "/tmp/qb-redis-tls-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            why_ = "no temp directory";
            return;
        }
        dir_ = pattern;
        TestAuthority authority("Quobbel test authority");
        TestAuthority other("Another authority");
        if (!authority.WriteCertificate(ca()) || !other.WriteCertificate(otherCa()) ||
            !authority.Issue("127.0.0.1", "IP:127.0.0.1", dir_ / "server.pem", serverKey()) ||
            !authority.Issue("leaderboard", "DNS:leaderboard", clientCert(), clientKey())) {
            why_ = "the test certificates could not be made";
            return;
        }
        openPort_ = qb::test::FreeLoopbackPort();
        do {
            mutualPort_ = qb::test::FreeLoopbackPort();
        } while (mutualPort_ == openPort_);
        openPid_ = Start(server, openPort_, false);
        mutualPid_ = Start(server, mutualPort_, true);
        if (!qb::test::AwaitListening(openPort_) || !qb::test::AwaitListening(mutualPort_)) {
            why_ = "a TLS redis-server did not start";
            return;
        }
        running_ = true;
    }

    pid_t Start(const std::string& server, int port, bool clientCertificates) {
        return SpawnQuietly({server, "--port", "0", "--tls-port", std::to_string(port), "--bind", "127.0.0.1",
                             "--tls-cert-file", (dir_ / "server.pem").string(), "--tls-key-file", serverKey(),
                             "--tls-ca-cert-file", ca(), "--tls-auth-clients", clientCertificates ? "yes" : "no",
                             "--user", USER, "on", std::string(">") + PASSWORD, "~*", "&*", "+@all", "--save", "",
                             "--appendonly", "no", "--dir", dir_.string()});
    }

    bool running_ = false;
    std::string why_;
    std::filesystem::path dir_;
    int openPort_ = 0;
    int mutualPort_ = 0;
    pid_t openPid_ = -1;
    pid_t mutualPid_ = -1;
};

// Three cluster masters (no replicas) that speak only TLS, between
// themselves too, with TlsRedis's certificates. Made on first use.
class TlsCluster {
public:
    static constexpr int NODES = 3;

    static TlsCluster& Get() {
        static TlsCluster cluster;
        return cluster;
    }

    bool running() const { return running_; }
    const std::string& why() const { return why_; }
    std::string Seeds() const {
        std::string out;
        for (int port : ports_) {
            out += (out.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(port);
        }
        return out;
    }

    ~TlsCluster() {
        for (pid_t& pid : pids_) {
            KillAndReap(pid);
        }
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

private:
    TlsCluster() {
        TlsRedis& tls = TlsRedis::Get();
        std::string server = FindRedisProgram("redis-server");
        std::string cli = FindRedisProgram("redis-cli");
        if (!tls.running() || cli.empty()) {
            why_ = tls.running() ? "redis-cli is not installed" : tls.why();
            return;
        }
        char pattern[] = "/tmp/qb-redis-tls-cluster-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            why_ = "no temp directory";
            return;
        }
        dir_ = pattern;
        std::vector<int> taken;
        auto fresh = [&taken] {
            for (;;) {
                int port = qb::test::FreeLoopbackPort();
                if (std::find(taken.begin(), taken.end(), port) == taken.end()) {
                    taken.push_back(port);
                    return port;
                }
            }
        };
        const std::filesystem::path certificates = std::filesystem::path(tls.ca()).parent_path();
        for (int node = 0; node < NODES; ++node) {
            ports_.push_back(fresh());
            std::string port = std::to_string(ports_[node]);
            std::filesystem::path dir = dir_ / port;
            std::filesystem::create_directories(dir);
            pids_.push_back(SpawnQuietly(
                {server, "--port", "0", "--tls-port", port, "--bind", "127.0.0.1", "--tls-cluster", "yes",
                 "--tls-replication", "yes", "--tls-cert-file", (certificates / "server.pem").string(),
                 "--tls-key-file", tls.serverKey(), "--tls-ca-cert-file", tls.ca(), "--tls-auth-clients", "no",
                 "--cluster-enabled", "yes", "--cluster-port", std::to_string(fresh()), "--cluster-config-file",
                 (dir / "nodes.conf").string(), "--cluster-node-timeout", "1000", "--save", "", "--appendonly", "no",
                 "--dir", dir.string()}));
        }
        for (int port : ports_) {
            if (!qb::test::AwaitListening(port)) {
                why_ = "a TLS cluster node did not start";
                return;
            }
        }
        std::vector<std::string> create{cli, "--tls", "--cacert", tls.ca(), "--cluster", "create"};
        for (int port : ports_) {
            create.push_back("127.0.0.1:" + std::to_string(port));
        }
        create.insert(create.end(), {"--cluster-replicas", "0", "--cluster-yes"});
        pid_t pid = SpawnQuietly(create);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            why_ = "redis-cli --cluster create over TLS failed";
            return;
        }
        redis::LinkOptions options;
        options.tls = redis::MakeTlsContext(RedisTlsOptions{true, tls.ca(), "", ""});
        running_ = WaitUntil([&] {
            for (int port : ports_) {
                try {
                    auto link = redis::Link::Open("127.0.0.1", port, options);
                    if (redis::Text(link->Call({"CLUSTER", "INFO"}).get()).find("cluster_state:ok") ==
                        std::string::npos) {
                        return false;
                    }
                } catch (const StoreError&) {
                    return false;
                }
            }
            return true;
        });
        if (!running_) {
            why_ = "the TLS cluster did not become ready";
        }
    }

    bool running_ = false;
    std::string why_;
    std::filesystem::path dir_;
    std::vector<int> ports_;
    std::vector<pid_t> pids_;
};

// A master, its replica and one sentinel that watches them as MASTER_NAME,
// quick to fail over (down after half a second). Kill(master) and the
// sentinel promotes the replica. With tls, all three speak only TLS, between
// themselves too, with TlsRedis's certificates; with a sentinelPassword the
// sentinel wants it (AUTH).
class SentinelGroup {
public:
    static constexpr const char* MASTER_NAME = "quobbel-board";

    explicit SentinelGroup(bool tls = false, const std::string& sentinelPassword = "") {
        std::signal(SIGPIPE, SIG_IGN);  // as the service: a lost peer is an error, not the end
        std::string server = FindRedisProgram("redis-server");
        if (server.empty()) {
            why_ = "redis-server is not installed";
            return;
        }
        std::vector<std::string> tlsArgs;
        std::string tlsConfig;
        if (tls) {
            TlsRedis& certificates = TlsRedis::Get();
            if (!certificates.running()) {
                why_ = certificates.why();
                return;
            }
            const std::string cert = (std::filesystem::path(certificates.ca()).parent_path() / "server.pem").string();
            tlsArgs = {"--tls-replication", "yes", "--tls-cert-file", cert, "--tls-key-file", certificates.serverKey(),
                       "--tls-ca-cert-file", certificates.ca(), "--tls-auth-clients", "no"};
            tlsConfig = "tls-replication yes\ntls-cert-file " + cert + "\ntls-key-file " + certificates.serverKey() +
                        "\ntls-ca-cert-file " + certificates.ca() + "\ntls-auth-clients no\n";
            link_.tls = redis::MakeTlsContext(RedisTlsOptions{true, certificates.ca(), "", ""});
        }
        char pattern[] = "/tmp/qb-redis-sentinel-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            why_ = "no temp directory";
            return;
        }
        dir_ = pattern;
        std::vector<int> taken;
        for (int i = 0; i < 3; ++i) {
            int port = 0;
            do {
                port = qb::test::FreeLoopbackPort();
            } while (std::find(taken.begin(), taken.end(), port) != taken.end());
            taken.push_back(port);
        }
        nodePorts_ = {taken[0], taken[1]};
        sentinelPort_ = taken[2];
        for (int node = 0; node < 2; ++node) {
            std::filesystem::path dir = dir_ / std::to_string(nodePorts_[node]);
            std::filesystem::create_directories(dir);
            const std::string port = std::to_string(nodePorts_[node]);
            std::vector<std::string> args{server, "--bind", "127.0.0.1", "--appendonly", "yes", "--appendfsync",
                                          "everysec", "--save", "", "--repl-diskless-sync-delay", "0", "--dir",
                                          dir.string()};
            if (tls) {
                args.insert(args.end(), {"--port", "0", "--tls-port", port});
                args.insert(args.end(), tlsArgs.begin(), tlsArgs.end());
            } else {
                args.insert(args.end(), {"--port", port});
            }
            if (node == 1) {
                args.insert(args.end(), {"--replicaof", "127.0.0.1", std::to_string(nodePorts_[0])});
            }
            pids_[node] = SpawnQuietly(args);
        }
        // The sentinel learns of the replica from the master's INFO: start
        // it once the replica is in sync.
        if (!WaitUntil([&] {
                return Ask(nodePorts_[1], {"INFO", "replication"}).find("master_link_status:up") != std::string::npos;
            })) {
            why_ = "the replica did not reach its master";
            return;
        }
        std::filesystem::path config = dir_ / "sentinel.conf";
        sentinelLink_ = link_;
        sentinelLink_.password = sentinelPassword;
        std::ofstream(config) << (tls ? "port 0\ntls-port " : "port ") << sentinelPort_ << "\n"
                              << tlsConfig << (sentinelPassword.empty() ? "" : "requirepass " + sentinelPassword + "\n")
                              << "bind 127.0.0.1\ndir " << dir_.string()
                              << "\nsentinel monitor " << MASTER_NAME << " 127.0.0.1 " << nodePorts_[0] << " 1\n"
                              << "sentinel down-after-milliseconds " << MASTER_NAME << " 500\n"
                              << "sentinel failover-timeout " << MASTER_NAME << " 2000\n";
        sentinelPid_ = SpawnQuietly({server, config.string(), "--sentinel"});
        // Found through the master, then asked itself: only then a replica
        // the sentinel will promote.
        if (!WaitUntil([&] {
                return Ask(sentinelPort_, {"SENTINEL", "replicas", MASTER_NAME}).find("master-link-status ok") !=
                       std::string::npos;
            })) {
            why_ = "the sentinel did not find the replica";
            return;
        }
        running_ = true;
    }

    ~SentinelGroup() {
        KillAndReap(pids_[0]);
        KillAndReap(pids_[1]);
        KillAndReap(sentinelPid_);
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }

    bool running() const { return running_; }
    const std::string& why() const { return why_; }
    int nodePort(int node) const { return nodePorts_[node]; }
    int sentinelPort() const { return sentinelPort_; }
    void Kill(int node) { KillAndReap(pids_[node]); }

    // The node's answer as text, "" when it does not answer.
    std::string Ask(int port, const redis::Command& command) const {
        try {
            auto link = redis::Link::Open("127.0.0.1", port, port == sentinelPort_ ? sentinelLink_ : link_);
            redis::Reply reply = link->Call(command);
            if (reply->type == REDIS_REPLY_INTEGER) {
                return std::to_string(reply->integer);
            }
            return Flat(reply.get());
        } catch (const StoreError&) {
            return "";
        }
    }

private:
    // An answer as words: arrays (nested too) joined by spaces.
    static std::string Flat(const redisReply* reply) {
        if (reply->type == REDIS_REPLY_INTEGER) {
            return std::to_string(reply->integer);
        }
        if (reply->type == REDIS_REPLY_ARRAY) {
            std::string out;
            for (size_t i = 0; i < reply->elements; ++i) {
                out += (i ? " " : "") + Flat(reply->element[i]);
            }
            return out;
        }
        return std::string(reply->str ? reply->str : "", reply->len);
    }

    bool running_ = false;
    std::string why_;
    std::filesystem::path dir_;
    std::array<int, 2> nodePorts_{};
    int sentinelPort_ = 0;
    std::array<pid_t, 2> pids_{-1, -1};
    pid_t sentinelPid_ = -1;
    redis::LinkOptions link_;
    redis::LinkOptions sentinelLink_;
};

}  // namespace qb::lbsvc
