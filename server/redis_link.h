#pragma once

// One connection to one Redis node, plain TCP or TLS, as every Redis store
// opens it: connected within a timeout, every answer read within one, the
// credentials given (AUTH) and the database chosen (SELECT) before it is
// handed out. hiredis connects the socket and speaks the protocol; over TLS
// the commands it formats and the answers its reader parses travel through
// OpenSSL on that socket instead of plain reads and writes.
//
// Writes to a peer that went away raise SIGPIPE: the process ignores it (the
// service does, and so do the tests).

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <hiredis/hiredis.h>

#include "server/redis_common.h"
#include "server/store.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace qb::lbsvc::redis {

using Command = std::vector<std::string>;

// The connection was lost, an answer did not come in time, or the node is not
// (or no longer) the master: the call may be tried again elsewhere.
class LinkLost : public StoreError {
public:
    using StoreError::StoreError;
};

// The verified TLS setup a store's connections share: the trusted
// authorities (the CA file, or the system's store) and the client's own
// certificate when one is given. Throws StoreError naming the file at fault.
std::shared_ptr<SSL_CTX> MakeTlsContext(const RedisTlsOptions& options);

struct LinkOptions {
    std::string user;      // AUTH user (ACL), with a password
    std::string password;  // AUTH, when set
    int database = 0;      // SELECT, when not 0
    int connectTimeoutMs = 2000;
    int readTimeoutMs = 2000;
    std::shared_ptr<SSL_CTX> tls;  // TLS when set
};

// A store's certificates read again: the TLS files are read afresh and,
// when they all read well, the new setup goes to every one of `links`
// (under `mutex`), for the connections opened from now on. Returns an empty
// text, or what was wrong (the setup read before stays in use). Without TLS
// there is nothing to read.
std::string RenewTls(const RedisTlsOptions& options, std::mutex& mutex, const std::vector<LinkOptions*>& links);

class Link {
public:
    // Connects, shakes hands and checks the certificate against host (TLS),
    // authenticates and selects. Throws LinkLost when the node cannot be
    // reached and StoreError when it refuses us (certificate, credentials):
    // messages name host:port, never the password.
    static std::unique_ptr<Link> Open(const std::string& host, int port, const LinkOptions& options);

    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Sends the commands in one go and reads one answer each (error answers
    // included). False when the connection failed: the link is then
    // unusable and Error() says why.
    bool RoundTrip(const std::vector<Command>& commands, std::vector<Reply>& replies);

    // RoundTrip in two halves, so that commands can be sent to several
    // nodes before any answer is read: Send writes them all out, Receive
    // reads `count` answers. Both false when the connection failed.
    bool Send(const std::vector<Command>& commands);
    bool Receive(size_t count, std::vector<Reply>& replies);

    // One command; its answer, error answers included. Throws LinkLost.
    Reply Call(const Command& command);

    const std::string& Error() const { return error_; }
    // "HOST:PORT"
    const std::string& Where() const { return where_; }
    bool Broken() const { return broken_; }

private:
    Link(redisContext* context, std::string where) : context_(context), where_(std::move(where)) {}

    bool Fail(std::string why);
    bool Handshake(const std::string& host, SSL_CTX* tls);
    bool SendTls(const std::string& bytes);
    bool ReadTls(Reply& reply);
    std::string Why(int error) const;

    redisContext* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string where_;
    std::string error_;
    bool broken_ = false;
    bool answered_ = false;  // over TLS: an answer came
    bool untrusted_ = false;  // the server's certificate did not verify
};

// Whether ROLE says the node is a master.
bool IsMaster(Link& link);

using Address = std::pair<std::string, int>;

// The master's address as the first sentinel that knows it says (SENTINEL
// get-master-addr-by-name). Throws LinkLost when no sentinel answers or none
// knows the name.
Address AskSentinels(const std::vector<Address>& sentinels, const std::string& masterName,
                     const LinkOptions& options);

// The replica that the first sentinel that answers is promoting to master
// in a failover under way (none, or one); empty when no sentinel answers.
std::vector<Address> AskSentinelsForPromoted(const std::vector<Address>& sentinels, const std::string& masterName,
                                             const LinkOptions& options);

}  // namespace qb::lbsvc::redis
