#pragma once

// An event-driven HTTP/1.1 server (plain or TLS) on a shared io_context:
// a connection costs a small session object, never a thread. Every phase of
// a request has its own deadline (the wait for a kept-alive connection's
// next request, its whole header from the first byte, its body, the
// answer's write), so a slow or silent client is dropped and never waited
// for. Open connections are bounded in all and per address; one over the
// bound is answered 503 and closed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

namespace qb::lbsvc {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query, as sent
    std::string body;
    std::string peer;    // the connection's remote address
    std::string forwardedFor;
    std::string authorization;
    std::string requestId;
    std::chrono::steady_clock::time_point started;
    // Runs work on the connection's own event-loop thread: a store's
    // callback (which may come in a batch on one thread) hands its
    // formatting back here.
    std::function<void(std::function<void()>)> defer;
};

// The body sent is body, then *shared (when set), then tail: a part that
// many answers have in common is sent from one copy, never copied into each.
struct HttpResponse {
    HttpResponse() = default;
    HttpResponse(int status, std::string body, std::string contentType = "application/json")
        : status(status), body(std::move(body)), contentType(std::move(contentType)) {}

    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::shared_ptr<const std::string> shared;
    std::string tail;
};

// Called once with the answer, from any thread.
using Respond = std::function<void(HttpResponse)>;
using Handler = std::function<void(HttpRequest&&, Respond)>;

struct HttpOptions {
    int backlog = 4096;
    size_t maxConnections = 20000;
    // 0: no bound per address (behind a proxy every connection is its).
    size_t maxPerAddress = 64;
    int idleTimeoutMs = 75000;   // a kept-alive connection's wait for its next request
    int headerTimeoutMs = 5000;  // from a request's first byte to the end of its header
    int bodyTimeoutMs = 5000;
    int writeTimeoutMs = 5000;
    size_t headerLimit = 8 * 1024;
    size_t bodyLimit = 16 * 1024;
};

class HttpServer {
public:
    HttpServer(boost::asio::io_context& io, HttpOptions options, Handler handler);
    ~HttpServer();

    // Binds and starts accepting; returns the port (useful with port 0).
    // Throws std::runtime_error with a message fit for the operator.
    int Listen(const std::string& host, int port);

    // New connections use this TLS context (null: plain HTTP); open ones
    // keep the one they started with.
    void SetTls(std::shared_ptr<boost::asio::ssl::context> tls);
    void SetOptions(const HttpOptions& options);
    // Where new connections live: by default a strand of the io_context the
    // server was made with; a picker may spread them over one io_context
    // per thread instead, so no two threads share one scheduler.
    void SetConnectionExecutors(std::function<boost::asio::any_io_executor()> pick);
    // Told the status of every answer the server makes itself (a malformed
    // or oversized request, a connection over the bounds): never logged
    // line by line, as a flood of them must not flood the log.
    void SetObserver(std::function<void(int status)> observer);

    // Stops accepting and closes the idle connections at once; the ones
    // with a request in hand close after their answer. Returns at once.
    void Stop();
    // Closes whatever is still open.
    void CloseAll();

    size_t OpenConnections() const;
    uint64_t RefusedConnections() const;

    struct Registry;

private:
    void Accept();

    boost::asio::io_context& io_;
    std::shared_ptr<Registry> registry_;
};

// A TLS context from PEM files; throws std::runtime_error.
std::shared_ptr<boost::asio::ssl::context> LoadTls(const std::string& cert, const std::string& key);

}  // namespace qb::lbsvc
