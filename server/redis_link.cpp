/*
 * Opens and drives one blocking connection to Redis, in plain text or over TLS, and asks sentinels
 * where the master is. Link::Open connects, shakes hands, logs in and selects the database in that
 * order, so the password is not sent until the TLS handshake has passed. Commands then go out as a
 * batch and their replies are read back in the same order; over TLS hiredis only formats and
 * parses, while OpenSSL moves the bytes. A failure marks the link broken for good and keeps the
 * reason, after which sending and receiving refuse. LinkLost stands for trouble with the
 * connection, StoreError for a refusal or a wrong setting.
 */
#include "server/redis_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace qb::lbsvc::redis {

namespace {

// Splits milliseconds because the microsecond part must stay below one million: 2500 ms becomes 2
// s and 500000 us.
timeval Timeval(int ms) { return timeval{ms / 1000, static_cast<suseconds_t>((ms % 1000) * 1000)}; }

// The oldest queued OpenSSL error as text, and the queue emptied: the next
// call on this thread must not report this one's error.
std::string OpenSslError() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "no further detail";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// What ended a TLS read or write that failed for a TLS reason (an alert from
// the server, as when it wants a client certificate): "" for other causes.
std::string TlsFailure(int error) {
    // Only SSL_ERROR_SSL leaves a useful reason in the queue. The queue is emptied on both paths,
    // since SSL_get_error looks at it and a leftover entry would distort the next call's result.
    if (error != SSL_ERROR_SSL) {
        ERR_clear_error();
        return "";
    }
    const char* reason = ERR_reason_error_string(ERR_peek_error());
    ERR_clear_error();
    std::string out = std::string(" (") + (reason ? reason : "TLS error");
    // Alerts about a missing or refused client certificate have that word in their reason text,
    // which is what brings up the hint.
    if (out.find("certificate") != std::string::npos) {
        out += "; does it want a client certificate, ?cert=PATH&key=PATH?";
    }
    return out + ")";
}

// Decides whether the server's certificate is checked against an address or a name. The buffer has
// the size of an IPv6 address, which also holds an IPv4 one. An IPv6 address in square brackets
// does not count as an address here.
bool IsIpAddress(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

// Builds the client settings that many connections can share. Each SSL object takes its own
// reference to the context, so a link already open keeps working after the shared pointer moves on
// to a newer one.
std::shared_ptr<SSL_CTX> MakeTlsContext(const RedisTlsOptions& options) {
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!context) {
        throw StoreError("TLS for Redis: " + OpenSslError());
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    // With SSL_VERIFY_PEER a client handshake fails if the server's certificate does not verify;
    // OpenSSL's default for a client would let it through.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    // Errors left on this thread by earlier work would otherwise show up in the messages below.
    ERR_clear_error();
    // A named authority file replaces the system's authorities rather than adding to them.
    if (!options.caFile.empty()) {
        if (SSL_CTX_load_verify_locations(context.get(), options.caFile.c_str(), nullptr) != 1) {
            throw StoreError("cannot read the Redis certificate authority " + options.caFile + ": " + OpenSslError());
        }
    } else if (SSL_CTX_set_default_verify_paths(context.get()) != 1) {
        throw StoreError("cannot read the system's certificate authorities: " + OpenSslError());
    }
    // Catches one path given without the other before any connection is tried.
    if (options.certFile.empty() != options.keyFile.empty()) {
        throw StoreError("a Redis client certificate needs both ?cert=PATH and ?key=PATH");
    }
    if (!options.certFile.empty()) {
        // The chain file holds the client's own certificate first, then any intermediate ones. It
        // is loaded before the key so that the key can be compared with it.
        if (SSL_CTX_use_certificate_chain_file(context.get(), options.certFile.c_str()) != 1) {
            throw StoreError("cannot read the Redis client certificate " + options.certFile + ": " + OpenSslError());
        }
        // The key's contents never reach a message: only its path.
        if (SSL_CTX_use_PrivateKey_file(context.get(), options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(context.get()) != 1) {
            // Either call above can report a key that does not match the certificate, so the whole
            // queue is searched for that reason. Draining it also leaves nothing behind for the
            // next call.
            bool mismatch = false;
            while (unsigned long code = ERR_get_error()) {
                mismatch = mismatch || ERR_GET_REASON(code) == X509_R_KEY_VALUES_MISMATCH;
            }
            throw StoreError(mismatch ? "the Redis client key " + options.keyFile +
                                            " does not belong to the certificate " + options.certFile
                                      : "cannot read the Redis client key " + options.keyFile);
        }
    }
    return context;
}

// Reads the certificate files again and hands the new context to the given link options. Returns
// "" on success or when TLS is off, otherwise the error text; on failure the options keep the
// context they had. Links already open are not touched: the new files count from the next
// Link::Open.
std::string RenewTls(const RedisTlsOptions& options, std::mutex& mutex, const std::vector<LinkOptions*>& links) {
    if (!options.enabled) {
        return "";
    }
    std::shared_ptr<SSL_CTX> fresh;
    try {
        fresh = MakeTlsContext(options);
    } catch (const StoreError& e) {
        return e.what();
    }
    // Taken only after the files are read, so slow disk access does not hold up others. Code on
    // other threads that reads these tls pointers has to hold the same mutex.
    std::lock_guard lock(mutex);
    for (LinkOptions* link : links) {
        link->tls = fresh;
    }
    return "";
}

// Returns a link that is ready for commands, or throws. LinkLost means another try or another node
// may work; StoreError means the settings themselves were refused.
std::unique_ptr<Link> Link::Open(const std::string& host, int port, const LinkOptions& options) {
    std::string where = host + ":" + std::to_string(port);
    redisContext* context = redisConnectWithTimeout(host.c_str(), port, Timeval(options.connectTimeoutMs));
    if (context == nullptr || context->err) {
        // The message is copied before redisFree, because errstr lives inside the context. A null
        // context means that hiredis could not allocate one.
        std::string message = context ? context->errstr : "out of memory";
        redisFree(context);
        throw LinkLost("cannot reach Redis at " + where + ": " + message);
    }
    // Sets the timeout on the socket itself, so it also bounds the TLS handshake and the TLS reads
    // and writes that use the same descriptor.
    redisSetTimeout(context, Timeval(options.readTimeoutMs));
    // From here the link owns the context, so every throw below closes the connection through the
    // destructor.
    std::unique_ptr<Link> link(new Link(context, where));
    if (options.tls && !link->Handshake(host, options.tls.get())) {
        // A certificate refused is no passing failure: trying again (another
        // node, later) would not help.
        if (link->untrusted_) {
            throw StoreError(link->error_);
        }
        throw LinkLost(link->error_);
    }
    if (!options.password.empty()) {
        // With a user this becomes AUTH user password; without one, AUTH password, which Redis
        // takes as the default user.
        Command auth{"AUTH"};
        if (!options.user.empty()) {
            auth.push_back(options.user);
        }
        auth.push_back(options.password);
        Reply reply = link->Call(auth);
        // An error reply is still an answer, so the link works but the login is wrong. A
        // connection lost during the call has already thrown LinkLost from Call.
        if (reply->type == REDIS_REPLY_ERROR) {
            throw StoreError("Redis at " + where + " refused the password" +
                             (options.user.empty() ? std::string() : " for user " + options.user) + ": " +
                             std::string(reply->str, reply->len));
        }
    }
    // A new connection starts in database 0, so that one needs no round trip.
    if (options.database != 0) {
        Reply reply = link->Call({"SELECT", std::to_string(options.database)});
        if (reply->type == REDIS_REPLY_ERROR) {
            throw StoreError("Redis at " + where + " refused database " + std::to_string(options.database) + ": " +
                             std::string(reply->str, reply->len));
        }
    }
    return link;
}

// The TLS object goes first because it still uses the socket that redisFree closes.
Link::~Link() {
    if (ssl_ != nullptr) {
        // OpenSSL forbids SSL_shutdown after a fatal error on the connection, so a broken link
        // skips it.
        if (!broken_) {
            SSL_shutdown(ssl_);  // close_notify, not waited for
        }
        SSL_free(ssl_);
        ERR_clear_error();
    }
    redisFree(context_);
}

// Returns false so that a caller can write return Fail(...). Nothing resets broken_: after an
// error the stream may stop in the middle of a reply, and reading on would pair replies with the
// wrong commands.
bool Link::Fail(std::string why) {
    broken_ = true;
    error_ = std::move(why);
    return false;
}

bool Link::Handshake(const std::string& host, SSL_CTX* tls) {
    // SSL_get_error needs an empty queue before the call it judges.
    ERR_clear_error();
    ssl_ = SSL_new(tls);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, context_->fd) != 1) {
        return Fail("TLS with Redis at " + where_ + ": " + OpenSslError());
    }
    // The certificate must name the host we asked for: an address by its IP
    // entry, a name by its DNS entries (and the name goes out as SNI).
    if (IsIpAddress(host)) {
        // No SNI is sent on this path, since that extension carries host names and not addresses.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        SSL_set1_host(ssl_, host.c_str());
    }
    int result = SSL_connect(ssl_);
    if (result == 1) {
        return true;
    }
    // Checked before the general error: a refused certificate would otherwise appear as a plain
    // protocol failure, and Open could not tell it from a passing one by untrusted_.
    long verified = SSL_get_verify_result(ssl_);
    if (verified != X509_V_OK) {
        ERR_clear_error();
        untrusted_ = true;
        return Fail("Redis at " + where_ + " presented a TLS certificate that is not trusted: " +
                    X509_verify_cert_error_string(verified) +
                    " (name the authority that signed it with ?ca=PATH, and connect by a name the certificate holds)");
    }
    int error = SSL_get_error(ssl_, result);
    // The socket blocks, so a "want" result here means that its timeout ran out.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        return Fail("Redis at " + where_ + " did not complete the TLS handshake in time (is it a TLS port?)");
    }
    if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN) {
        // A syscall error with errno at 0 means the peer simply closed the connection, so strerror
        // would have nothing useful to say.
        std::string why = errno != 0 && error == SSL_ERROR_SYSCALL ? std::strerror(errno) : "connection closed";
        ERR_clear_error();
        return Fail("Redis at " + where_ + " closed the connection during the TLS handshake (" + why +
                    "; does it want a client certificate, ?cert=PATH&key=PATH?)");
    }
    return Fail("the TLS handshake with Redis at " + where_ + " failed: " + OpenSslError() +
                " (does it want a client certificate, ?cert=PATH&key=PATH?)");
}

// Gives the extra hint added to a failed read or write. In TLS 1.3 SSL_connect can succeed before
// the server has judged the client's certificate, so a refusal may first show up here and not in
// Handshake.
std::string Link::Why(int error) const {
    std::string why = TlsFailure(error);
    if (why.empty() && !answered_ && error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        // Closed before its first answer: how a server that wants a client
        // certificate ends a handshake that came without one, when its alert
        // is lost with the connection.
        why = " (closed before any answer; does it want a client certificate, ?cert=PATH&key=PATH?)";
    }
    return why;
}

// Writes all the bytes or breaks the link. SSL_write takes an int length, so the data goes in
// pieces of at most 1 MiB: 2.5 MiB takes two full pieces and one of 512 KiB.
bool Link::SendTls(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        int chunk = static_cast<int>(std::min<size_t>(bytes.size() - sent, 1 << 20));
        int written = SSL_write(ssl_, bytes.data() + sent, chunk);
        if (written <= 0) {
            int error = SSL_get_error(ssl_, written);
            return Fail("Redis at " + where_ + (error == SSL_ERROR_WANT_WRITE ? ": writing timed out" : ": connection lost") +
                        Why(error));
        }
        sent += static_cast<size_t>(written);
    }
    return true;
}

// Reads one reply, using hiredis's reader purely as a parser. What remains in the reader after
// that reply stays there for the next call.
bool Link::ReadTls(Reply& reply) {
    char buffer[16384];
    for (;;) {
        void* raw = nullptr;
        // The reader is asked before the socket, since one read can bring several replies. If
        // three arrive together, the second and third calls return without touching the socket;
        // reading first would wait for bytes that are already here. A null reply with REDIS_OK
        // means that more bytes are needed.
        if (redisReaderGetReply(context_->reader, &raw) != REDIS_OK) {
            return Fail("Redis at " + where_ + ": unreadable answer: " + context_->reader->errstr);
        }
        if (raw != nullptr) {
            reply.reset(static_cast<redisReply*>(raw));
            // From now on a closed connection no longer suggests a missing client certificate, so
            // Why drops that hint.
            answered_ = true;
            return true;
        }
        int got = SSL_read(ssl_, buffer, sizeof buffer);
        if (got <= 0) {
            int error = SSL_get_error(ssl_, got);
            return Fail("Redis at " + where_ + (error == SSL_ERROR_WANT_READ ? ": no answer in time" : ": connection lost") +
                        Why(error));
        }
        if (redisReaderFeed(context_->reader, buffer, static_cast<size_t>(got)) != REDIS_OK) {
            return Fail("Redis at " + where_ + ": unreadable answer");
        }
    }
}

// Sends a batch without waiting for answers; the caller must then Receive as many replies as there
// were commands. On a plain link the commands gather in hiredis's output buffer, on a TLS link in
// a local string, and either way they are written after the loop.
bool Link::Send(const std::vector<Command>& commands) {
    if (broken_) {
        return false;
    }
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    std::string out;
    for (const Command& command : commands) {
        argv.clear();
        lengths.clear();
        for (const std::string& item : command) {
            argv.push_back(item.c_str());
            // Explicit lengths let an argument hold spaces, line breaks or zero bytes.
            lengths.push_back(item.size());
        }
        if (ssl_ == nullptr) {
            if (redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()) !=
                REDIS_OK) {
                return Fail("Redis at " + where_ + ": " + context_->errstr);
            }
            continue;
        }
        char* formatted = nullptr;
        int size = redisFormatCommandArgv(&formatted, static_cast<int>(argv.size()), argv.data(), lengths.data());
        if (size < 0) {
            return Fail("Redis at " + where_ + ": out of memory");
        }
        out.append(formatted, static_cast<size_t>(size));
        redisFreeCommand(formatted);
    }
    if (ssl_ != nullptr) {
        return SendTls(out);
    }
    // One call may write just part of the buffer; written turns nonzero once it is empty.
    for (int written = 0; !written;) {
        if (redisBufferWrite(context_, &written) != REDIS_OK) {
            return Fail("Redis at " + where_ + ": " + context_->errstr);
        }
    }
    return true;
}

// Gives all the replies or none: a failure halfway clears those already read. The count must match
// what was sent, because a reply left unread would be taken as the answer to a later command.
// Error replies from Redis count as replies, and the caller has to check their type.
bool Link::Receive(size_t count, std::vector<Reply>& replies) {
    replies.clear();
    if (broken_) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        Reply reply;
        if (ssl_ != nullptr) {
            if (!ReadTls(reply)) {
                replies.clear();
                return false;
            }
        } else {
            void* raw = nullptr;
            if (redisGetReply(context_, &raw) != REDIS_OK || raw == nullptr) {
                replies.clear();
                return Fail("Redis at " + where_ + ": " + context_->errstr);
            }
            reply.reset(static_cast<redisReply*>(raw));
        }
        replies.push_back(std::move(reply));
    }
    return true;
}

// Clears first, because a failed Send skips Receive and would otherwise leave a caller's old
// replies in place.
bool Link::RoundTrip(const std::vector<Command>& commands, std::vector<Reply>& replies) {
    replies.clear();
    return Send(commands) && Receive(commands.size(), replies);
}

// Sends one command and waits for its reply. Throws LinkLost when the connection fails, but hands
// back an error reply from Redis like any other, so the caller must look at the type.
Reply Link::Call(const Command& command) {
    std::vector<Reply> replies;
    if (!RoundTrip({command}, replies)) {
        throw LinkLost(error_);
    }
    return std::move(replies[0]);
}

// The first element of a ROLE answer names the role. An error reply counts as not being master,
// while a lost connection throws from Call.
bool IsMaster(Link& link) {
    Reply role = link.Call({"ROLE"});
    return role->type == REDIS_REPLY_ARRAY && role->elements > 0 && Text(role->element[0]) == "master";
}

// Asks the sentinels in the order given and returns the first usable address. The options are
// applied to the sentinel links themselves, password and database included. If none helps, it
// throws LinkLost with the reason the last one failed.
Address AskSentinels(const std::vector<Address>& sentinels, const std::string& masterName,
                     const LinkOptions& options) {
    std::string why = "no sentinel given";
    for (const auto& [host, port] : sentinels) {
        try {
            std::unique_ptr<Link> sentinel = Link::Open(host, port, options);
            Reply reply = sentinel->Call({"SENTINEL", "get-master-addr-by-name", masterName});
            if (reply->type == REDIS_REPLY_ARRAY && reply->elements == 2) {
                std::string portText = Text(reply->element[1]);
                // The port arrives as text, and atoi gives 0 for text that is no number, so the
                // range check turns that away too and the next sentinel is asked.
                int masterPort = std::atoi(portText.c_str());
                if (masterPort > 0 && masterPort <= 65535) {
                    return {Text(reply->element[0]), masterPort};
                }
            }
            why = reply->type == REDIS_REPLY_ERROR
                      ? "the sentinel at " + sentinel->Where() + " answered " + std::string(reply->str, reply->len)
                      : "the sentinel at " + sentinel->Where() + " knows no master named " + masterName;
        } catch (const StoreError& e) {
            why = e.what();
        }
    }
    throw LinkLost("no sentinel named the Redis master " + masterName + ": " + why);
}

// Lists the replicas flagged as promoted, which can point to the new master while a failover is
// still running. The first sentinel that answers with a list settles it, even if nothing in the
// list is promoted. An empty result can thus also mean that no sentinel answered; unlike
// AskSentinels, this does not throw for that.
std::vector<Address> AskSentinelsForPromoted(const std::vector<Address>& sentinels, const std::string& masterName,
                                             const LinkOptions& options) {
    for (const auto& [host, port] : sentinels) {
        std::vector<Address> replicas;
        try {
            std::unique_ptr<Link> sentinel = Link::Open(host, port, options);
            Reply reply = sentinel->Call({"SENTINEL", "replicas", masterName});
            if (reply->type != REDIS_REPLY_ARRAY) {
                continue;
            }
            // Each replica is a flat list of field names and values.
            for (size_t i = 0; i < reply->elements; ++i) {
                const redisReply* fields = reply->element[i];
                std::string ip, flags;
                int replicaPort = 0;
                // Steps over name and value pairs; f + 1 keeps a name without a value from reading
                // past the end. An entry that is not an array skips the loop, leaves ip empty and
                // is dropped below.
                for (size_t f = 0; fields->type == REDIS_REPLY_ARRAY && f + 1 < fields->elements; f += 2) {
                    std::string name = Text(fields->element[f]);
                    if (name == "ip") {
                        ip = Text(fields->element[f + 1]);
                    } else if (name == "port") {
                        replicaPort = std::atoi(Text(fields->element[f + 1]).c_str());
                    } else if (name == "flags") {
                        flags = Text(fields->element[f + 1]);
                    }
                }
                // Its other flags are no guide while the failover runs: the
                // promoted one shows as down and disconnected meanwhile.
                if (!ip.empty() && replicaPort > 0 && flags.find("promoted") != std::string::npos) {
                    replicas.emplace_back(ip, replicaPort);
                }
            }
            return replicas;
        } catch (const StoreError&) {
            continue;
        }
    }
    return {};
}

}  // namespace qb::lbsvc::redis
