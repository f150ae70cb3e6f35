// The curl client against a real HTTP server on 127.0.0.1: answers of every
// kind arrive through Poll() on this thread, and no Poll() ever waits.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "harness/loopback.h"
#include "harness/silent_server.h"
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "adapters/desktop/curl_http_client.h"
#include "adapters/headless/headless_ports.h"
#include "ports_fixture.h"

namespace qb::test {
namespace {

// A poll must never wait on the network; a stall would last seconds. Sanitizer
// builds are several times slower, so they get more room.
#if defined(__SANITIZE_ADDRESS__)
constexpr double POLL_STALL_GUARD_MS = 500.0;
#else
constexpr double POLL_STALL_GUARD_MS = 50.0;
#endif

// The port can be used as soon as the constructor returns and until the destructor has joined the
// thread. The handlers run on the server's side, not on the test's thread, so they only touch
// their own request and response and need no locking.
class LocalServer {
public:
    LocalServer() {
        // One request per connection: stopping never waits on a kept-alive one.
        server.set_keep_alive_max_count(1);
        // The echo puts method, X-Probe, Content-Type and body into one string, so a single
        // comparison checks what went over the wire. An absent header leaves its field empty: a
        // PUT without X-Probe comes back as "PUT||type|body".
        server.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + "|" + req.get_header_value("X-Probe") + "|" +
                                req.get_header_value("Content-Type") + "|" + req.body,
                            "text/plain");
        });
        server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("it broke", "text/plain");
        });
        server.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(10 * 1024 * 1024, 'x'), "text/plain");
        });
        // No length announced: the cap must hold while the body streams in.
        server.Get("/huge-chunked", [](const httplib::Request&, httplib::Response& res) {
            // offset is the number of bytes already handed over. With 64 KiB a call, 160 calls
            // reach 10 MiB and the next one ends the body. A client that hangs up at its cap makes
            // write() return false, which ends the stream early.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 10 * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                std::string chunk(64 * 1024, 'y');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // Binding happens before the thread starts, so the system has chosen the port and Url() is
        // valid even before the listen loop runs.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop before the listen loop has started would be lost, and the
        // join would wait for ever.
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        // stop() has to come first: listen_after_bind() returns only after it, and the join waits
        // for that return.
        server.stop();
        if (thread.joinable()) thread.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    httplib::Server server;
    int port = -1;
    std::thread thread;
};


// A port on which nothing listens.
int ClosedPort() {
    SilentServer s;
    return s.port;  // closed again when `s` goes
}

// What one request led to. calls is a counter rather than a flag, so an answer delivered twice
// shows up as 2.
struct Outcome {
    int calls = 0;
    HttpResponse response;
    double longestPollMs = 0.0;
    double seconds = 0.0;
};

// Sends one request and polls as a frame loop would until it is answered.
Outcome SendAndPoll(HttpClient& client, HttpRequest request) {
    Outcome o;
    // The callback writes into the local o, so this function has to keep polling until the request
    // is settled before it returns.
    client.Send(request, [&](const HttpResponse& r) {
        ++o.calls;
        o.response = r;
    });
    // Send may only queue the request. A callback run from inside it would reach the caller before
    // the statement that sends has finished.
    EXPECT_EQ(o.calls, 0) << "answered from inside Send";
    EXPECT_TRUE(client.Busy());
    auto start = std::chrono::steady_clock::now();
    // The 15 s limit keeps a request that is never answered from hanging the test; it then shows
    // as calls == 0. steady_clock keeps the measurement free of changes to the wall clock.
    while (client.InFlight() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
        auto before = std::chrono::steady_clock::now();
        client.Poll();
        auto after = std::chrono::steady_clock::now();
        o.longestPollMs = std::max(o.longestPollMs, std::chrono::duration<double, std::milli>(after - before).count());
        // The pause lies outside the before/after pair, so it adds to seconds but not to
        // longestPollMs.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return o;
}

TEST(CurlHttpClient, AnswersOfEveryKindArriveOnceThroughPollWithoutStallingIt) {
    LocalServer server;
    ASSERT_GT(server.port, 0);
    SilentServer silent;
    const int closedPort = ClosedPort();

    // One row of the table: the request to send and the answer it must get. For a row that is not
    // ok, status 0 means the status is not compared.
    struct Case {
        const char* name;
        std::string method;
        std::string url;
        long totalTimeoutMs;
        bool ok;
        long status;
        std::string body;          // expected exactly, when not empty
        std::string errorContains;  // when not ok
    };
    const std::vector<Case> cases = {
        {"200 with the request as sent", "PUT", server.Url("/echo"), 5000, true, 200,
         "PUT|probe 1|application/json|{\"name\":\"Zo\xc3\xab\"}", ""},
        {"500 keeps status and body", "GET", server.Url("/broken"), 5000, false, 500, "it broke", "500"},
        {"refused connection", "GET", "http://127.0.0.1:" + std::to_string(closedPort) + "/", 5000, false, 0, "",
         ""},
        {"accepted and never answered", "GET", "http://127.0.0.1:" + std::to_string(silent.port) + "/", 1500, false,
         0, "", ""},
        {"10 MB announced, 1 MB cap", "GET", server.Url("/huge"), 5000, false, 0, "", "larger than 1048576"},
        {"10 MB streamed, 1 MB cap", "GET", server.Url("/huge-chunked"), 5000, false, 200, "",
         "larger than 1048576"},
        {"not http", "GET", "file:///etc/passwd", 5000, false, 0, "", "not an http"},
    };
    RecordingLog log;
    // One client serves all the rows, so a refused, timed-out or cut-off request must leave it fit
    // for the next one, and the count of log lines at the end covers the whole run.
    CurlHttpClient client(&log);
    double longest = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.method = c.method;
        request.url = c.url;
        request.headers = {{"X-Probe", "probe 1"}, {"Content-Type", "application/json"}};
        if (c.method == "PUT") request.body = "{\"name\":\"Zo\xc3\xab\"}";
        // The silent server's row allows 1500 ms and has to finish within the 5 s bound below, so
        // its own timeout must end it. The rows with 5000 ms have to settle before their timeout
        // to meet the same bound.
        request.totalTimeoutMs = c.totalTimeoutMs;
        // 1024 * 1024 is the 1048576 that the two oversize rows look for in the error text. Their
        // bodies are ten times as large.
        request.maxResponseBytes = 1024 * 1024;
        Outcome o = SendAndPoll(client, request);
        EXPECT_EQ(o.calls, 1);
        EXPECT_EQ(client.InFlight(), 0);
        EXPECT_EQ(o.response.ok, c.ok) << o.response.error;
        // The streamed oversize row does name a status: its 200 arrives with the headers, before
        // the body outgrows the cap, and has to survive the failure.
        if (c.status != 0 || c.ok) {
            EXPECT_EQ(o.response.status, c.status);
        }
        if (!c.body.empty()) {
            EXPECT_EQ(o.response.body, c.body);
        }
        if (c.ok) {
            EXPECT_TRUE(o.response.error.empty());
        } else {
            EXPECT_FALSE(o.response.error.empty());
            // Searching for an empty text succeeds at position 0, so rows that give no
            // errorContains only require that some error is reported, whatever its wording.
            EXPECT_NE(o.response.error.find(c.errorContains), std::string::npos) << o.response.error;
        }
        // The timeout ends the silent server's request, not a frame.
        EXPECT_LT(o.seconds, 5.0);
        // A stall guard, far above what a poll takes.
        EXPECT_LT(o.longestPollMs, POLL_STALL_GUARD_MS);
        longest = std::max(longest, o.longestPollMs);
        std::cout << "[ figure ] " << c.name << ": answered after " << o.seconds * 1000.0
                  << " ms, longest poll " << o.longestPollMs << " ms\n";
    }
    RecordProperty("longest_poll_ms", std::to_string(longest));
    // Plain http is used above: said once, however many requests.
    long plain = std::count_if(log.lines.begin(), log.lines.end(),
                               [](const RecordingLog::Line& l) { return l.text.find("unencrypted") != std::string::npos; });
    EXPECT_EQ(plain, 1);
}

TEST(CurlHttpClient, RequestsRunSideBySideAndACallbackMaySendTheNext) {
    LocalServer server;
    CurlHttpClient client;
    std::vector<std::string> answers;
    HttpRequest broken;
    broken.url = server.Url("/broken");
    HttpRequest echo;
    echo.method = "PUT";
    echo.url = server.Url("/echo");
    echo.body = "first";
    // The inner Send runs while Poll() is delivering, so the client must accept new requests at
    // that moment. All the callbacks refer to locals of this test, which is sound because the wait
    // below lasts until nothing is in flight.
    client.Send(echo, [&](const HttpResponse& r) {
        answers.push_back(r.body);
        HttpRequest next = echo;
        next.body = "second";
        client.Send(next, [&](const HttpResponse& r2) { answers.push_back(r2.body); });
    });
    client.Send(broken, [&](const HttpResponse& r) { answers.push_back(std::to_string(r.status)); });
    EXPECT_EQ(client.InFlight(), 2);
    // InFlight() also counts the request sent from the callback, so the wait covers three answers
    // although only two requests were sent before it.
    ASSERT_TRUE(WaitFor([&] {
        client.Poll();
        return client.InFlight() == 0;
    }, 10.0));
    ASSERT_EQ(answers.size(), 3u);
    // The first two requests run side by side and may finish in either order, so they are searched
    // for rather than compared by position.
    EXPECT_NE(std::find(answers.begin(), answers.end(), "500"), answers.end());
    EXPECT_NE(std::find(answers.begin(), answers.end(), "PUT||application/octet-stream|first"), answers.end());
    EXPECT_EQ(answers.back(), "PUT||application/octet-stream|second");
}

TEST(CurlHttpClient, HttpsRefusesACertificateNoAuthoritySigned) {
    TempDir dir;
    ASSERT_TRUE(WriteSelfSignedCertificate(dir.path / "cert.pem", dir.path / "key.pem"));
    httplib::SSLServer server((dir.path / "cert.pem").c_str(), (dir.path / "key.pem").c_str());
    ASSERT_TRUE(server.is_valid());
    server.set_keep_alive_max_count(1);
    // A plain bool is enough: the handler writes it on the server's side, and it is read only
    // after stop() and join().
    bool reached = false;
    server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        reached = true;
        res.set_content("secret", "text/plain");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        RecordingLog log;
        CurlHttpClient client(&log);
        Outcome o = SendAndPoll(client, {.url = "https://127.0.0.1:" + std::to_string(port) + "/"});
        EXPECT_EQ(o.calls, 1);
        EXPECT_FALSE(o.response.ok);
        // The refusal must come during the handshake, before any request is sent, so neither the
        // body nor the handler's flag may show a trace of it.
        EXPECT_TRUE(o.response.body.empty());
        EXPECT_NE(o.response.error.find("certificate"), std::string::npos) << o.response.error;
        EXPECT_TRUE(log.lines.empty()) << "https is not reported as unencrypted";
    }
    server.stop();
    thread.join();
    EXPECT_FALSE(reached);
}

TEST(CurlHttpClient, MalformedRequestsFailAtTheNextPollAndSendNothing) {
    CurlHttpClient client;
    // The entries cover an unsupported scheme, a line break in the method, one in a header value,
    // and a space in a header name. CR LF ends a header line, so "1\r\nX-Injected: 2" would
    // otherwise go out as two headers.
    const std::vector<HttpRequest> bad = {
        {.method = "GET", .url = "ftp://127.0.0.1/"},
        {.method = "GET\r\nX: y", .url = "http://127.0.0.1:1/"},
        {.method = "GET", .url = "http://127.0.0.1:1/", .headers = {{"X-A", "1\r\nX-Injected: 2"}}},
        {.method = "GET", .url = "http://127.0.0.1:1/", .headers = {{"Bad Name", "1"}}},
    };
    int failures = 0;
    for (const auto& r : bad) {
        client.Send(r, [&](const HttpResponse& response) {
            EXPECT_FALSE(response.ok);
            EXPECT_EQ(response.status, 0);
            ++failures;
        });
    }
    EXPECT_EQ(failures, 0);
    // Rejected requests count as in flight until their failure is delivered, so a caller that
    // polls while InFlight() is above 0 still hears of them.
    EXPECT_EQ(client.InFlight(), 4);
    client.Poll();
    EXPECT_EQ(failures, 4);
    EXPECT_EQ(client.InFlight(), 0);
}

TEST(ScriptedHttpClient, AnswersWaitForThePollAndComeInOrder) {
    ScriptedHttpClient http;
    std::vector<std::string> got;
    http.Send({.method = "PUT", .url = "http://a/1", .body = "x"}, [&](const HttpResponse& r) {
        got.push_back("1:" + r.body);
        // An answer given from inside a callback waits for the next poll.
        http.Send({.url = "http://a/3"}, [&](const HttpResponse& r3) { got.push_back("3:" + r3.error); });
        // Request 1 is already settled and 2 was sent before 3, so this answer goes to 2. It gives
        // "2:0" at the second poll.
        http.Answer({.ok = false, .status = 0, .body = "", .error = "refused"});
    });
    http.Send({.url = "http://a/2"}, [&](const HttpResponse& r) { got.push_back("2:" + std::to_string(r.status)); });
    ASSERT_EQ(http.requests.size(), 2u);
    EXPECT_EQ(http.requests[0].method, "PUT");
    EXPECT_EQ(http.requests[0].body, "x");
    EXPECT_TRUE(http.Answer({.ok = true, .status = 200, .body = "one"}));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(http.InFlight(), 2);
    http.Poll();
    EXPECT_EQ(got, (std::vector<std::string>{"1:one"}));
    // The inner Answer settled request 2 (the oldest open one), not request 3.
    http.Poll();
    EXPECT_EQ(got, (std::vector<std::string>{"1:one", "2:0"}));
    // Request 3 has been sent but not answered, and polling alone does not settle it.
    EXPECT_EQ(http.Waiting(), 1);
    EXPECT_TRUE(http.Answer({.error = "later"}));
    // With no open request left, Answer reports false instead of keeping the answer for a later
    // request.
    EXPECT_FALSE(http.Answer({}));
    http.Poll();
    EXPECT_EQ(got.back(), "3:later");
    EXPECT_FALSE(http.Busy());
}

}  // namespace
}  // namespace qb::test
