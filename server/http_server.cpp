/*
 * Accepts plain or TLS connections and runs each as a chain of asynchronous steps: wait for a
 * byte, read the header, read the body, call the handler, write the answer, then wait again or
 * close. The server and its sessions share one Registry under a mutex, and it lives on while a
 * session still holds it. A session is kept alive by the shared pointer inside its pending
 * callback; the registry has just a weak pointer to it. When the last callback goes, the session's
 * destructor takes it out of the counts. Listen starts the first accept, so the executor picker
 * must be set before it.
 */
#include "server/http_server.h"

#include <array>
#include <random>
#include <stdexcept>
#include <unordered_map>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace qb::lbsvc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Lets the registry keep plain and TLS sessions in one map, as they are different instances of the
// Session template.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    // Close now when idle (or always with force), else after the answer.
    virtual void Shutdown(bool force) = 0;
};

// The mutex guards the options, callbacks, acceptor, maps and flags; the two atomic counters are
// used without it. It is not recursive, and a session's constructor and destructor both lock it,
// so a session must not be made or lose its last reference while the mutex is held.
struct HttpServer::Registry {
    mutable std::mutex mutex;
    HttpOptions options;
    Handler handler;
    std::shared_ptr<asio::ssl::context> tls;
    std::function<void(int)> observer;
    std::function<asio::any_io_executor()> pick;
    std::unique_ptr<tcp::acceptor> acceptor;
    // Weak, so an entry does not keep its connection alive. It stays until the session is
    // destroyed, which may be a little after its socket was closed.
    std::unordered_map<uint64_t, std::weak_ptr<SessionBase>> sessions;
    // Counts admitted connections, not those let in just to be answered 503. An address at zero is
    // erased, so the map does not grow with each address ever seen.
    std::unordered_map<std::string, size_t> perAddress;
    // Raised before use and not reused, so a late Forget cannot remove another session's entry.
    uint64_t nextSession = 0;
    bool stopping = false;
    std::atomic<uint64_t> refused{0};
    std::atomic<uint64_t> requests{0};
    uint32_t idPrefix = std::random_device{}();

    // Joins the registry's random prefix and a running number, both in hex: prefix 0x1a2b and the
    // third request give "00001a2b00000003". The prefix makes ids of two processes unlikely to
    // meet.
    std::string NextRequestId() {
        char text[24];
        std::snprintf(text, sizeof text, "%08x%08llx", idPrefix,
                      static_cast<unsigned long long>(requests.fetch_add(1) + 1));
        return text;
    }

    // Called from the session's destructor. A session that was not counted must leave perAddress
    // alone, or it would free a place that another connection from that address still holds.
    void Forget(uint64_t id, const std::string& address, bool counted) {
        std::lock_guard lock(mutex);
        sessions.erase(id);
        if (counted) {
            auto it = perAddress.find(address);
            if (it != perAddress.end() && --it->second == 0) {
                perAddress.erase(it);
            }
        }
    }
};

namespace {

// An unlisted status gets an empty reason, which HTTP/1.1 allows: the status line then ends in the
// space after the number.
const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "";
    }
}

// One connection, with Stream either a bare tcp_stream or a TLS stream over one. At most one read
// or write is in flight at a time, since each step is started by the end of the one before; this
// is what lets the buffers and answer strings be plain members.
template <class Stream>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(tcp::socket socket, std::shared_ptr<asio::ssl::context> tls,
            std::shared_ptr<HttpServer::Registry> registry, uint64_t id, std::string address, bool counted,
            bool refuse)
        : tls_(std::move(tls)),
          stream_(MakeStream(std::move(socket), tls_.get())),
          registry_(std::move(registry)),
          id_(id),
          address_(std::move(address)),
          counted_(counted),
          refuse_(refuse) {
        // A private copy, so later steps read the bounds without locking. SetOptions therefore
        // does not change the deadlines of a connection already open.
        std::lock_guard lock(registry_->mutex);
        options_ = registry_->options;
    }

    ~Session() override { registry_->Forget(id_, address_, counted_); }

    void Start() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            WaitForRequest();
        } else {
            // The handshake gets the header deadline as its own; the first request's idle wait
            // starts only after it.
            beast::get_lowest_layer(stream_).expires_after(std::chrono::milliseconds(options_.headerTimeoutMs));
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) {
                                            return self->Close();
                                        }
                                        self->WaitForRequest();
                                    });
        }
    }

    void Shutdown(bool force) override {
        // Posted because Stop and CloseAll run on another thread, while the flags and the stream
        // belong to the connection's executor. Nothing closes until that executor runs.
        asio::post(beast::get_lowest_layer(stream_).get_executor(), [self = this->shared_from_this(), force] {
            self->stopping_ = true;
            if (force || !self->busy_) {
                self->Close();
            }
        });
    }

private:
    static Stream MakeStream(tcp::socket socket, asio::ssl::context* tls) {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            return Stream(std::move(socket));
        } else {
            return Stream(beast::tcp_stream(std::move(socket)), *tls);
        }
    }

    // Start of each round. A stop may arrive while an answer that promised keep-alive is being
    // written; the check here closes the connection then.
    void WaitForRequest() {
        if (stopping_) {
            return Close();
        }
        busy_ = false;
        if (buffer_.size() > 0) {
            return ReadHeader();  // a pipelined request is already here
        }
        // Idle: any time up to the keep-alive bound for the first byte.
        beast::get_lowest_layer(stream_).expires_after(std::chrono::milliseconds(options_.idleTimeoutMs));
        // The first bytes are read without the parser, so that the idle deadline and the header
        // deadline stay separate. After commit the parser finds them in buffer_.
        stream_.async_read_some(buffer_.prepare(2048), [self = this->shared_from_this()](beast::error_code ec,
                                                                                        size_t n) {
            if (ec) {
                return self->Close();
            }
            self->buffer_.commit(n);
            self->ReadHeader();
        });
    }

    void ReadHeader() {
        // For a pipelined request this is when its parsing begins, not when its bytes arrived.
        started_ = std::chrono::steady_clock::now();
        // A Beast parser handles one message, so each request needs a new one. This also ends the
        // life of whatever the last message's views pointed at.
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(options_.headerLimit));
        parser_->body_limit(options_.bodyLimit);
        // One deadline for the whole header, however it trickles in.
        beast::get_lowest_layer(stream_).expires_after(std::chrono::milliseconds(options_.headerTimeoutMs));
        http::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec,
                                                                                            size_t) {
            if (ec) {
                return self->Failed(ec);
            }
            auto& header = self->parser_->get();
            // A declared length over the bound is refused with the body unread: with a bodyLimit
            // of 16384, "Content-Length: 20000" gets a 413. The connection must close after it, or
            // the unread body would be taken for the next request.
            if (auto length = self->parser_->content_length(); length && *length > self->options_.bodyLimit) {
                return self->Refuse(HttpResponse{413, R"({"error":"request body too large"})"});
            }
            if (beast::iequals(header[http::field::expect], "100-continue")) {
                // The client waits for this before it sends the body.
                static const std::string CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
                beast::get_lowest_layer(self->stream_)
                    .expires_after(std::chrono::milliseconds(self->options_.writeTimeoutMs));
                return asio::async_write(self->stream_, asio::buffer(CONTINUE),
                                         [self](beast::error_code ec, size_t) {
                                             if (ec) {
                                                 return self->Close();
                                             }
                                             self->ReadBody();
                                         });
            }
            self->ReadBody();
        });
    }

    // Goes on with the same parser, so the limits set in ReadHeader still hold. A chunked body
    // declares no length and is caught here by body_limit, once it grows too long.
    void ReadBody() {
        beast::get_lowest_layer(stream_).expires_after(std::chrono::milliseconds(options_.bodyTimeoutMs));
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                return self->Failed(ec);
            }
            self->Dispatch();
        });
    }

    void Failed(beast::error_code ec) {
        if (ec == http::error::body_limit) {
            return Refuse(HttpResponse{413, R"({"error":"request body too large"})"});
        }
        if (ec == http::error::header_limit) {
            return Refuse(HttpResponse{431, R"({"error":"request header too large"})"});
        }
        // Comparing categories picks out the parser's own errors, which mean malformed input from
        // a client that is still there. The two exceptions belong to the same category but mean
        // that the peer stopped sending.
        if (ec.category() == make_error_code(http::error::bad_target).category() && ec != http::error::end_of_stream &&
            ec != http::error::partial_message) {
            return Refuse(HttpResponse{400, R"({"error":"bad request"})"});
        }
        Close();  // a timeout, a reset, an end of stream: nobody to answer
    }

    void Dispatch() {
        // From here a stop waits for the answer; before, a half-read request
        // is dropped at once.
        busy_ = true;
        auto& message = parser_->get();
        keepAlive_ = message.keep_alive() && !refuse_;
        // A connection over the bounds is read up to this point like any other, so its client has
        // sent the whole request when the 503 arrives.
        if (refuse_) {
            return Refuse(HttpResponse{503, R"({"error":"too many connections"})"});
        }
        HttpRequest request;
        // Copies, since the parser's views die with the next ReadHeader and the handler may keep
        // the request for longer.
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.body = std::move(message.body());
        request.peer = address_;
        request.forwardedFor = std::string(message["X-Forwarded-For"]);
        request.authorization = std::string(message[http::field::authorization]);
        request.requestId = registry_->NextRequestId();
        request.started = started_;
        requestId_ = request.requestId;
        // Holds the executor and not the session, so keeping defer around does not keep the
        // connection open.
        request.defer = [executor = beast::get_lowest_layer(stream_).get_executor()](std::function<void()> work) {
            asio::post(executor, std::move(work));
        };
        Handler handler;
        {
            // Copied under the lock and called outside it, so a slow handler does not hold up
            // other connections.
            std::lock_guard lock(registry_->mutex);
            handler = registry_->handler;
        }
        // The respond callback owns a reference, so the session survives until the handler answers
        // or drops the callback, even if the socket was closed meanwhile; the write then fails and
        // ends in Close.
        auto self = this->shared_from_this();
        auto executor = beast::get_lowest_layer(stream_).get_executor();
        // Most answers are made on this connection's own thread (a store's
        // batch hands them back here first): those are written at once.
        handler(std::move(request), [self, executor](HttpResponse response) {
            asio::dispatch(executor, [self, response = std::move(response)]() mutable {
                self->Answer(std::move(response), self->keepAlive_);
            });
        });
    }

    // An answer the server makes itself, before any handler saw the request.
    void Refuse(HttpResponse response) {
        std::function<void(int)> observer;
        {
            std::lock_guard lock(registry_->mutex);
            observer = registry_->observer;
        }
        // Called without the lock, so the observer may itself call the server.
        if (observer) {
            observer(response.status);
        }
        // No keep-alive: part of the refused request may still be unread, and the next request
        // could not be found behind it.
        Answer(std::move(response), false);
    }

    void Answer(HttpResponse response, bool keepAlive) {
        // Looks at stopping_ again, as a stop may have come while the handler was working. The
        // client is then told of the close in the header.
        keepAlive = keepAlive && !stopping_;
        // The head is written by hand, as a field list would be: the same
        // bytes without an allocation per field. Both parts stay here until
        // the write is done.
        const char* reason = Reason(response.status);
        // clear keeps the capacity, so later answers on this connection can reuse it.
        answerHead_.clear();
        answerHead_.append("HTTP/1.1 ");
        answerHead_.append(std::to_string(response.status));
        answerHead_.push_back(' ');
        answerHead_.append(reason);
        answerHead_.append("\r\nContent-Type: ");
        answerHead_.append(response.contentType);
        // Empty for answers made by Refuse, which come before an id is given.
        if (!requestId_.empty()) {
            answerHead_.append("\r\nX-Request-Id: ");
            answerHead_.append(requestId_);
        }
        // HTTP/1.1 keeps a connection open by default, so just the close needs a header.
        if (!keepAlive) {
            answerHead_.append("\r\nConnection: close");
        }
        answerHead_.append("\r\nContent-Length: ");
        answerShared_ = std::move(response.shared);
        // Must equal the sum of the three parts sent below: a body of 10 bytes, a shared part of
        // 200 and a tail of 1 give 211. A wrong sum would shift where the client looks for the
        // next answer.
        const size_t length =
            response.body.size() + (answerShared_ ? answerShared_->size() : 0) + response.tail.size();
        answerHead_.append(std::to_string(length));
        answerHead_.append("\r\n\r\n");
        answerBody_ = std::move(response.body);
        answerTail_ = std::move(response.tail);
        beast::get_lowest_layer(stream_).expires_after(std::chrono::milliseconds(options_.writeTimeoutMs));
        // These point into the members and copy no text. An absent part is an empty buffer, which
        // adds nothing to the write.
        std::array<asio::const_buffer, 4> parts{asio::buffer(answerHead_), asio::buffer(answerBody_),
                                                answerShared_ ? asio::buffer(*answerShared_) : asio::const_buffer(),
                                                asio::buffer(answerTail_)};
        asio::async_write(stream_, parts, [self = this->shared_from_this(), keepAlive](beast::error_code ec, size_t) {
            // Cleared so that a refusal of the next request does not carry this one's id; the
            // shared part is released now instead of at the next answer.
            self->requestId_.clear();
            self->answerShared_.reset();
            if (ec || !keepAlive) {
                return self->Close();
            }
            self->WaitForRequest();
        });
    }

    // May be reached twice, for example by a forced shutdown and then by the read it cancels;
    // closed_ makes the second call do nothing. Closing ends the pending operation with an error,
    // its callback lets go of the session, and the destructor follows.
    void Close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(stream_).socket();
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(stream_).close();
    }

    // Before the stream, which refers to it.
    std::shared_ptr<asio::ssl::context> tls_;
    Stream stream_;
    std::shared_ptr<HttpServer::Registry> registry_;
    uint64_t id_;
    std::string address_;
    bool counted_;
    bool refuse_;
    HttpOptions options_;
    // The number is a cap on the unread bytes held, not a size reserved up front.
    beast::flat_buffer buffer_{16 * 1024};
    std::optional<http::request_parser<http::string_body>> parser_;
    std::chrono::steady_clock::time_point started_;
    std::string requestId_;
    std::string answerHead_;
    std::string answerBody_;
    std::shared_ptr<const std::string> answerShared_;
    std::string answerTail_;
    bool keepAlive_ = true;
    bool busy_ = false;
    bool stopping_ = false;
    bool closed_ = false;
};

}  // namespace

HttpServer::HttpServer(asio::io_context& io, HttpOptions options, Handler handler)
    : io_(io), registry_(std::make_shared<Registry>()) {
    registry_->options = options;
    registry_->handler = std::move(handler);
}

// Both calls just post to the sessions, which may outlive this object and keep the registry alive
// by their own pointers.
HttpServer::~HttpServer() {
    Stop();
    CloseAll();
}

int HttpServer::Listen(const std::string& host, int port) {
    beast::error_code ec;
    // make_address takes numeric addresses and does no lookup, so "localhost" is the one name that
    // works.
    auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) {
        throw std::runtime_error("bad listen address \"" + host + "\": " + ec.message());
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto acceptor = std::make_unique<tcp::acceptor>(asio::make_strand(io_));
    acceptor->open(endpoint.protocol(), ec);
    // Each step runs only if those before it succeeded, so the error reported is the first one.
    // Address and port reuse must be set before bind to count.
    if (!ec) {
        acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        // Several processes sharing a Redis store may share one port.
        acceptor->set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true), ec);
    }
    int backlog = 0;
    {
        std::lock_guard lock(registry_->mutex);
        backlog = registry_->options.backlog;
    }
    if (!ec) {
        acceptor->bind(endpoint, ec);
    }
    if (!ec) {
        acceptor->listen(backlog, ec);
    }
    if (ec) {
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message());
    }
    // Asked of the socket, because with port 0 the system chooses the number at bind.
    int bound = acceptor->local_endpoint().port();
    {
        std::lock_guard lock(registry_->mutex);
        registry_->acceptor = std::move(acceptor);
    }
    // Outside the block above, since Accept takes the same mutex.
    Accept();
    return bound;
}

// Starts one accept, whose callback calls this again, so one is pending at a time. The mutex also
// keeps Stop from closing the acceptor while an accept is being started.
void HttpServer::Accept() {
    std::lock_guard lock(registry_->mutex);
    if (!registry_->acceptor || registry_->stopping) {
        return;
    }
    // Chosen before a connection arrives, so a new picker takes effect one accept later. It is
    // called with the mutex held and must not call back into the server.
    asio::any_io_executor executor = registry_->pick ? registry_->pick() : asio::any_io_executor(asio::make_strand(io_));
    registry_->acceptor->async_accept(
        executor, [this, registry = registry_](beast::error_code ec, tcp::socket socket) {
            // Closing the acceptor in Stop ends the chain here; after other errors it goes on with
            // the next accept.
            if (ec == asio::error::operation_aborted) {
                return;
            }
            if (!ec) {
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                auto remote = socket.remote_endpoint(ignored);
                std::string address = ignored ? std::string("unknown") : remote.address().to_string();
                std::shared_ptr<asio::ssl::context> tls;
                uint64_t id = 0;
                bool refuse = false;
                bool counted = false;
                bool drop = false;
                {
                    std::lock_guard lock(registry->mutex);
                    const HttpOptions& options = registry->options;
                    size_t open = registry->sessions.size();
                    // Creates a zero entry for a new address. The reference is valid until the
                    // erase below, which removes the entry again if the connection was not
                    // counted.
                    size_t& mine = registry->perAddress[address];
                    // With maxConnections at 20000 the line is 20000 + 1250 + 64 = 21314. From
                    // 20000 up to there a connection gets a session and a 503; from 21314 on its
                    // socket is just closed.
                    if (open >= options.maxConnections + options.maxConnections / 16 + 64) {
                        drop = true;  // far over: not even a 503 is worth its memory
                    } else if (open >= options.maxConnections ||
                               (options.maxPerAddress > 0 && mine >= options.maxPerAddress)) {
                        refuse = true;
                    } else {
                        ++mine;
                        counted = true;
                    }
                    if (mine == 0) {
                        registry->perAddress.erase(address);
                    }
                    tls = registry->tls;
                    id = ++registry->nextSession;
                }
                if (refuse || drop) {
                    registry->refused.fetch_add(1);
                }
                if (!drop) {
                    // The session is built by the caller without the lock, which its constructor
                    // takes. It is registered before Start, so a quick end cannot run Forget ahead
                    // of the insert.
                    auto start = [&](auto session) {
                        {
                            std::lock_guard lock(registry->mutex);
                            registry->sessions.emplace(id, session);
                        }
                        session->Start();
                    };
                    if (tls) {
                        start(std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                            std::move(socket), tls, registry, id, address, counted, refuse));
                    } else {
                        start(std::make_shared<Session<beast::tcp_stream>>(std::move(socket), nullptr, registry, id,
                                                                           address, counted, refuse));
                    }
                }
            }
            Accept();
        });
}

void HttpServer::SetTls(std::shared_ptr<asio::ssl::context> tls) {
    std::lock_guard lock(registry_->mutex);
    registry_->tls = std::move(tls);
}

void HttpServer::SetConnectionExecutors(std::function<asio::any_io_executor()> pick) {
    std::lock_guard lock(registry_->mutex);
    registry_->pick = std::move(pick);
}

void HttpServer::SetObserver(std::function<void(int)> observer) {
    std::lock_guard lock(registry_->mutex);
    registry_->observer = std::move(observer);
}

// The connection bounds apply from the next accept and the deadlines to new sessions; the backlog
// was used once, in Listen.
void HttpServer::SetOptions(const HttpOptions& options) {
    std::lock_guard lock(registry_->mutex);
    registry_->options = options;
}

void HttpServer::Stop() {
    // Declared outside the lock: if one of these turns out to be a session's last reference, its
    // destructor needs the mutex.
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        std::lock_guard lock(registry_->mutex);
        registry_->stopping = true;
        if (registry_->acceptor) {
            beast::error_code ignored;
            registry_->acceptor->close(ignored);
        }
        for (auto& [id, weak] : registry_->sessions) {
            if (auto session = weak.lock()) {
                open.push_back(std::move(session));
            }
        }
    }
    for (auto& session : open) {
        session->Shutdown(false);
    }
}

void HttpServer::CloseAll() {
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        std::lock_guard lock(registry_->mutex);
        for (auto& [id, weak] : registry_->sessions) {
            if (auto session = weak.lock()) {
                open.push_back(std::move(session));
            }
        }
    }
    for (auto& session : open) {
        session->Shutdown(true);
    }
}

// Includes connections being answered 503 and those closed but not yet destroyed, so zero means
// that no session is left.
size_t HttpServer::OpenConnections() const {
    std::lock_guard lock(registry_->mutex);
    return registry_->sessions.size();
}

// Counts connections over the bounds, answered or dropped, but not single requests refused with
// 400, 413 or 431.
uint64_t HttpServer::RefusedConnections() const { return registry_->refused.load(); }

std::shared_ptr<asio::ssl::context> LoadTls(const std::string& cert, const std::string& key) {
    auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    // With these versions off, TLS 1.2 and newer remain.
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                     asio::ssl::context::single_dh_use);
    beast::error_code ec;
    tls->use_certificate_chain_file(cert, ec);
    if (ec) {
        throw std::runtime_error("cannot load the certificate " + cert + ": " + ec.message());
    }
    // Loaded after the certificate, so OpenSSL can check that the two belong together and report a
    // mismatch here.
    tls->use_private_key_file(key, asio::ssl::context::pem, ec);
    if (ec) {
        throw std::runtime_error("cannot load the key " + key + ": " + ec.message());
    }
    return tls;
}

}  // namespace qb::lbsvc
