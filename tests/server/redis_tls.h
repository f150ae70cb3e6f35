#pragma once

// Real Redis peers beyond one plain node, for the tests: certificates from a
// certificate authority made here, a redis-server that speaks only TLS, and
// a master with a replica watched by a sentinel (the cluster, plain or over
// TLS, is redis_cluster.h's). Every process runs on free loopback ports,
// dies with the test process and is reaped with its owner.

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "server/redis_link.h"
#include "tests/harness/loopback.h"
#include "tests/server/redis_processes.h"

namespace qb::lbsvc {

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
        ok = ok && qb::test::WritePemPair(cert, key, certFile, keyFile);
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

    // The servers' certificates for a test's own TLS servers, once made:
    // null, and why not in `why`, when they could not be.
    static const TlsRedis* Certificates(std::string& why) {
        TlsRedis& made = Get();
        if (!made.running()) {
            why = made.why();
            return nullptr;
        }
        return &made;
    }

    bool running() const { return running_; }
    const std::string& why() const { return why_; }
    int openPort() const { return openPort_; }
    int mutualPort() const { return mutualPort_; }
    // The authority that signed the servers' and the client's certificates,
    // one that signed nothing here, the client's certificate and key.
    std::string ca() const { return (dir_.path() / "ca.pem").string(); }
    std::string otherCa() const { return (dir_.path() / "other-ca.pem").string(); }
    std::string clientCert() const { return (dir_.path() / "client.pem").string(); }
    std::string clientKey() const { return (dir_.path() / "client.key").string(); }
    std::string serverKey() const { return (dir_.path() / "server.key").string(); }
    std::string serverCert() const { return (dir_.path() / "server.pem").string(); }

    // What a redis-server of a test's own is started with to speak TLS with
    // these certificates, to its replicas too, taking any client.
    std::vector<std::string> ServerArgs() const {
        return {"--tls-replication", "yes", "--tls-cert-file", serverCert(), "--tls-key-file", serverKey(),
                "--tls-ca-cert-file", ca(), "--tls-auth-clients", "no"};
    }
    // A client's TLS that trusts them.
    std::shared_ptr<SSL_CTX> ClientContext() const {
        return redis::MakeTlsContext(RedisTlsOptions{true, ca(), "", ""});
    }

    ~TlsRedis() {
        KillAndReap(openPid_);
        KillAndReap(mutualPid_);
    }

private:
    TlsRedis() {
        std::signal(SIGPIPE, SIG_IGN);  // as the service: a lost peer is an error, not the end
        std::string server = FindRedisProgram("redis-server");
        if (server.empty()) {
            why_ = "redis-server is not installed";
            return;
        }
        if (!dir_.ok()) {
            why_ = "no temp directory";
            return;
        }
        TestAuthority authority("Quobbel test authority");
        TestAuthority other("Another authority");
        if (!authority.WriteCertificate(ca()) || !other.WriteCertificate(otherCa()) ||
            !authority.Issue("127.0.0.1", "IP:127.0.0.1", serverCert(), serverKey()) ||
            !authority.Issue("leaderboard", "DNS:leaderboard", clientCert(), clientKey())) {
            why_ = "the test certificates could not be made";
            return;
        }
        PortPicker ports;
        openPort_ = ports.Next();
        mutualPort_ = ports.Next();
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
                             "--tls-cert-file", serverCert(), "--tls-key-file", serverKey(),
                             "--tls-ca-cert-file", ca(), "--tls-auth-clients", clientCertificates ? "yes" : "no",
                             "--user", USER, "on", std::string(">") + PASSWORD, "~*", "&*", "+@all", "--save", "",
                             "--appendonly", "no", "--dir", dir_.path().string()});
    }

    bool running_ = false;
    std::string why_;
    ScratchDir dir_{"qb-redis-tls"};
    int openPort_ = 0;
    int mutualPort_ = 0;
    pid_t openPid_ = -1;
    pid_t mutualPid_ = -1;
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
            const TlsRedis* certificates = TlsRedis::Certificates(why_);
            if (certificates == nullptr) {
                return;
            }
            tlsArgs = certificates->ServerArgs();
            for (size_t i = 0; i + 1 < tlsArgs.size(); i += 2) {
                tlsConfig += tlsArgs[i].substr(2) + " " + tlsArgs[i + 1] + "\n";  // the same, as a config file says it
            }
            link_.tls = certificates->ClientContext();
        }
        if (!dir_.ok()) {
            why_ = "no temp directory";
            return;
        }
        PortPicker ports;
        nodePorts_ = {ports.Next(), ports.Next()};
        sentinelPort_ = ports.Next();
        for (int node = 0; node < 2; ++node) {
            std::filesystem::path dir = dir_.path() / std::to_string(nodePorts_[node]);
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
        std::filesystem::path config = dir_.path() / "sentinel.conf";
        sentinelLink_ = link_;
        sentinelLink_.password = sentinelPassword;
        std::ofstream(config) << (tls ? "port 0\ntls-port " : "port ") << sentinelPort_ << "\n"
                              << tlsConfig << (sentinelPassword.empty() ? "" : "requirepass " + sentinelPassword + "\n")
                              << "bind 127.0.0.1\ndir " << dir_.path().string()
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
    ScratchDir dir_{"qb-redis-sentinel"};
    std::array<int, 2> nodePorts_{};
    int sentinelPort_ = 0;
    std::array<pid_t, 2> pids_{-1, -1};
    pid_t sentinelPid_ = -1;
    redis::LinkOptions link_;
    redis::LinkOptions sentinelLink_;
};

}  // namespace qb::lbsvc
