// The leaderboard client on the real scene: the request it sends, its cycle,
// its view; first against the scripted HTTP client, then against a real
// local HTTP server that checks the signature itself.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness/silent_server.h"
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/play/script.h"
#include "harness/harness.h"
#include "adapters/desktop/curl_http_client.h"
#include "services/leaderboard_manager.h"
#include "services/leaderboard_protocol.h"

namespace qb::test {
namespace {

namespace lb = leaderboard;

// A made-up key of the shape the service shares (63 printable characters).
const std::string KEY = "k3y-For.Tests_only!0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH";
// Comes last in the text the signature covers. Configure and TestServer both use it, so the client
// and the local server sign alike.
const std::string SUFFIX = "wxyz";

// Builds the service's reply: rows P1, P2, P3 and so on, earning "1000", "999", "998", and a
// player at the given rank. Earnings go out as text and the ranking as a number; the wrong-typed
// case further down relies on that difference.
std::string Answer(int rank, int rows = 3) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < rows; ++i) {
        std::string name = "P";
        name += std::to_string(i + 1);
        list.push_back({{"name", name}, {"earned", std::to_string(1000 - i)}});
    }
    return nlohmann::json{{"leaderboard", list}, {"player", {{"name", "Me"}, {"ranking", rank}, {"earned", "12.5"}}}}
        .dump();
}

HttpResponse Ok(const std::string& body) { return HttpResponse{.ok = true, .status = 200, .body = body}; }

LeaderboardManager& Lb(Harness& h) { return *h.scene->FindComponent<LeaderboardManager>(); }

// Has to run before the first request goes out, 0.4 s into the scene's cycle, so the tests call it
// before any wait.
void Configure(Harness& h, const std::string& base = "https://lb.example.org/api") {
    h.ports.settings.values[settings::LEADERBOARD_URL] = base;
    h.ports.settings.values[settings::LEADERBOARD_KEY] = KEY;
    h.ports.settings.values[settings::LEADERBOARD_SUFFIX] = SUFFIX;
}

// Names the active views, joined by commas. Two views showing at once give "loading,list", which
// fails a comparison with a single name, so the tests also prove that the other views are hidden.
// With none active the result is empty.
std::string View(Harness& h) {
    LeaderboardManager& m = Lb(h);
    std::string v;
    if (m.loadingGO->ActiveSelf()) v += "loading";
    if (m.leaderboardGO->ActiveSelf()) v += v.empty() ? "list" : ",list";
    if (m.errorGO->ActiveSelf()) v += v.empty() ? "error" : ",error";
    return v;
}

int Rows(Harness& h) {
    int n = 0;
    // A destroyed row may still be among the children, so it counts as 0; otherwise three rows
    // rebuilt over three old ones could read as 6.
    for (Element* row : Lb(h).leaderboardContent->Children()) n += row->IsDestroyed() ? 0 : 1;
    return n;
}

// Scripted HTTP ----------------------------------------------------------------------------

TEST(LeaderboardRequest, SignedBodyAtTheDevicePathWithTheRoundedEarnings) {
    // The body and the signature see the same values differently, so each case spells out both
    // forms. The length is text because it is joined to the signed string as characters:
    // "1234567.2" contributes "9".
    struct Case {
        double earnings;
        const char* name;
        const char* earnedJson;  // as the body carries it
        const char* signedName;  // as the signature sees it
        const char* length;      // of the earned text
    };
    const Case cases[] = {
        {2.25, "Zo\xC3\xAB", "2.2", "Zo?", "3"},
        {2.75, "Bob", "2.8", "Bob", "3"},
        {0.0, "a \"b\" \\ c\n", "0.0", "a \"b\" \\ c\n", "3"},
        {1234567.25, "\xF0\x9F\x93\xB1 x", "1234567.2", "?? x", "9"},
    };
    for (const Case& c : cases) {
        Harness h;
        Configure(h);
        h.Dm().data.earnings = c.earnings;
        h.Dm().UpdateUsername(c.name);
        // Half a second takes in the first request at 0.4 s and stops well short of the next one a
        // minute later, so exactly one is expected, carrying the name and earnings set above.
        h.Wait(0.5);
        ASSERT_EQ(h.ports.http.requests.size(), 1u) << c.name;
        const HttpRequest& r = h.ports.http.requests[0];
        EXPECT_EQ(r.method, "PUT");
        EXPECT_EQ(r.url, "https://lb.example.org/api/leaderboard/1/headless-device/");
        // Joined by hand rather than through GenerateKey, so a change in the order of the parts
        // shows up here. The first case signs "Zo?", "headless-device", "3" and the suffix, in
        // that order.
        std::string key = lb::Encode(std::string(c.signedName) + "headless-device" + c.length + SUFFIX, KEY);
        // Compared as raw text, not as parsed JSON: the field order, the absence of spaces and the
        // unquoted earnings with one decimal are all part of what is expected.
        EXPECT_EQ(r.body, std::string("{\"name\":") + nlohmann::json(c.name).dump() + ",\"earned\":" + c.earnedJson +
                              ",\"key\":\"" + key + "\"}");
        EXPECT_TRUE(nlohmann::json::accept(r.body));
        // The key may sign a request but must not turn up in a log line.
        for (const auto& line : h.ports.log.lines) EXPECT_EQ(line.text.find(KEY), std::string::npos);
    }
}

TEST(LeaderboardRequest, BaseAddressWithOrWithoutItsSlashGivesOnePath) {
    // Adding a slash blindly would give "org//leaderboard" for the first address, and adding none
    // would give "orgleaderboard" for the second.
    for (const char* base : {"https://lb.example.org/", "https://lb.example.org"}) {
        Harness h;
        Configure(h, base);
        h.Wait(0.5);
        ASSERT_EQ(h.ports.http.requests.size(), 1u);
        EXPECT_EQ(h.ports.http.requests[0].url, "https://lb.example.org/leaderboard/1/headless-device/");
    }
}

TEST(LeaderboardCycle, FirstRequestAfterFourTenthsThenEveryMinuteOneAtATime) {
    Harness h;
    Configure(h);
    EXPECT_EQ(View(h), "loading");
    // 0.3 s and then 0.15 s more put the checks at 0.3 and 0.45 s, on either side of the first
    // tick at 0.4 s.
    h.Wait(0.3);
    EXPECT_TRUE(h.ports.http.requests.empty());
    h.Wait(0.15);
    ASSERT_EQ(h.ports.http.requests.size(), 1u);
    EXPECT_TRUE(h.ports.log.Contains("UpdatingLeaderboard"));

    // Unanswered: the next tick is skipped rather than stacking requests.
    h.Wait(60.0);
    EXPECT_EQ(h.ports.http.requests.size(), 1u);
    EXPECT_EQ(Lb(h).TicksSkipped(), 1);
    // The frame after the answer is what lets the manager take it in and clear its in-flight
    // state. The tick at about 120.4 s can then send the second request, while the one at 60.4 s
    // was skipped.
    ASSERT_TRUE(h.ports.http.Answer(Ok(Answer(7))));
    h.Frames(1);
    EXPECT_FALSE(Lb(h).RequestInFlight());
    h.Wait(60.0);
    EXPECT_EQ(h.ports.http.requests.size(), 2u);
}

TEST(LeaderboardView, RankPassedPlayersAndTheAnswersThatArriveWhileClosed) {
    Harness h;
    Configure(h);
    h.Wait(0.5);
    // Closed screen: stored, the rows not built yet.
    ASSERT_TRUE(h.ports.http.Answer(Ok(Answer(80))));
    h.Frames(1);
    EXPECT_EQ(View(h), "list");
    ASSERT_TRUE(Lb(h).currentLeaderboard.has_value());
    EXPECT_EQ(Lb(h).currentLeaderboard->player.ranking, 80);
    EXPECT_EQ(Rows(h), 0);
    EXPECT_EQ(Lb(h).startingPosition, 0);

    // Opened: the answer the game holds is shown at once, and it is the
    // first one the player sees, so the passed players count from it.
    ASSERT_TRUE(h.Click("LeaderboardButton"));
    EXPECT_EQ(View(h), "list");
    EXPECT_EQ(Rows(h), 3);
    EXPECT_EQ(h.TextOf("LeaderboardRankText"), "80");
    EXPECT_EQ(Lb(h).startingPosition, 80);
    EXPECT_EQ(h.TextOf("LeaderboardPassedText"), "");
    auto answer = [&h](int rank) {
        h.Wait(60.0);
        EXPECT_EQ(View(h), "loading");
        ASSERT_TRUE(h.ports.http.Answer(Ok(Answer(rank))));
        h.Frames(1);
    };
    answer(50);
    EXPECT_EQ(View(h), "list");
    EXPECT_EQ(Rows(h), 3);
    EXPECT_EQ(h.TextOf("LeaderboardRow1Position"), "1");
    EXPECT_EQ(h.TextOf("LeaderboardRow1Name"), "P1");
    EXPECT_EQ(h.TextOf("LeaderboardRow3Earned"), "998");
    EXPECT_EQ(h.TextOf("LeaderboardRankText"), "50");
    EXPECT_EQ(h.TextOf("LeaderboardOwnPosition"), "50");
    EXPECT_EQ(h.TextOf("LeaderboardOwnName"), "Me");
    EXPECT_EQ(h.TextOf("LeaderboardOwnEarned"), "12.5");
    EXPECT_EQ(h.TextOf("LeaderboardPassedText"), "You passed 30 players this session");

    answer(40);
    EXPECT_EQ(h.TextOf("LeaderboardPassedText"), "You passed 40 players this session");
    EXPECT_EQ(Rows(h), 3);  // rebuilt, not appended
    answer(95);
    EXPECT_EQ(h.TextOf("LeaderboardPassedText"), "You passed -15 players this session");
    EXPECT_EQ(Lb(h).passedXPlayers, -15);

    // Closed and opened again with nothing new: the view is left as it is.
    ASSERT_TRUE(h.Click("LeaderboardCloseButton"));
    const size_t builds = std::count_if(h.ports.log.lines.begin(), h.ports.log.lines.end(),
                                        [](const auto& line) { return line.text == "UpdatingUI"; });
    ASSERT_TRUE(h.Click("LeaderboardButton"));
    EXPECT_EQ(std::count_if(h.ports.log.lines.begin(), h.ports.log.lines.end(),
                            [](const auto& line) { return line.text == "UpdatingUI"; }),
              static_cast<long>(builds));
    EXPECT_EQ(h.TextOf("LeaderboardPassedText"), "You passed -15 players this session");
}

// Opened while the first request is still open: the loading sign, then the
// answer as it comes.
TEST(LeaderboardView, OpenedWhileARequestIsOpenShowsLoadingThenTheAnswer) {
    Harness h;
    Configure(h);
    h.Wait(0.5);
    ASSERT_TRUE(h.Click("LeaderboardButton"));
    EXPECT_EQ(View(h), "loading");
    EXPECT_TRUE(h.Shown("LeaderboardLoading"));
    ASSERT_TRUE(h.ports.http.Answer(Ok(Answer(9))));
    h.Frames(1);
    EXPECT_EQ(View(h), "list");
    EXPECT_EQ(h.TextOf("LeaderboardRankText"), "9");
    EXPECT_EQ(Lb(h).startingPosition, 9);
}

TEST(LeaderboardView, AFailureAfterASuccessShowsTheErrorAndKeepsTheStoredAnswer) {
    Harness h;
    Configure(h);
    ASSERT_TRUE(h.Click("LeaderboardButton"));
    h.Wait(0.5);
    ASSERT_TRUE(h.ports.http.Answer(Ok(Answer(12))));
    h.Frames(1);
    h.Wait(60.0);
    EXPECT_EQ(View(h), "loading");
    ASSERT_TRUE(h.ports.http.Answer(HttpResponse{.status = 503, .body = "busy", .error = "HTTP 503"}));
    h.Frames(1);
    EXPECT_EQ(View(h), "error");
    EXPECT_EQ(h.TextOf("LeaderboardErrorText"), LeaderboardManager::RETRY_TEXT);
    EXPECT_EQ(Lb(h).currentLeaderboard->player.ranking, 12);
    EXPECT_EQ(h.TextOf("LeaderboardRankText"), "12");
    EXPECT_TRUE(h.ports.log.Contains("Error HTTP 503"));
    EXPECT_TRUE(h.ports.log.Contains("Error busy"));
}

TEST(LeaderboardView, AHugeListShowsItsFirstHundredRows) {
    Harness h;
    Configure(h);
    ASSERT_TRUE(h.Click("LeaderboardButton"));
    h.Wait(0.5);
    // 5000 rows arrive and all are stored; the limit applies only to the rows built on screen. The
    // player's own rank, 500, lies beyond the last row shown and still appears.
    ASSERT_TRUE(h.ports.http.Answer(Ok(Answer(500, 5000))));
    h.Frames(1);
    EXPECT_EQ(Rows(h), static_cast<int>(LeaderboardManager::MAX_ROWS));
    EXPECT_EQ(h.TextOf("LeaderboardRow100Position"), "100");
    EXPECT_EQ(Lb(h).currentLeaderboard->leaderboard.size(), 5000u);
    EXPECT_EQ(h.TextOf("LeaderboardRankText"), "500");
}

TEST(LeaderboardView, WithoutAnAddressTheErrorViewAndOneLogLine) {
    Harness h;
    h.ports.settings.values[settings::LEADERBOARD_KEY] = KEY;
    h.ports.settings.values[settings::LEADERBOARD_SUFFIX] = SUFFIX;
    h.Wait(0.5 + 3 * 60.0);
    EXPECT_EQ(View(h), "error");
    // It says plainly that there is nothing to wait for.
    EXPECT_EQ(h.TextOf("LeaderboardErrorText"), LeaderboardManager::NOT_SET_UP_TEXT);
    EXPECT_TRUE(h.ports.http.requests.empty());
    int lines = 0;
    for (const auto& line : h.ports.log.lines) {
        lines += line.text.find("Leaderboard off") != std::string::npos ? 1 : 0;
        EXPECT_EQ(line.text.find(KEY), std::string::npos);
    }
    EXPECT_EQ(lines, 1);
}

// A device without an identifier (no random source, no cryptography) would
// send an unsigned report only to have it refused: none is sent, one warning.
TEST(LeaderboardView, WithoutADeviceIdentifierNothingIsSentAndOneWarning) {
    Harness h;
    Configure(h);
    h.ports.device.deviceId.clear();
    h.Wait(0.5 + 3 * 60.0);
    EXPECT_EQ(View(h), "error");
    EXPECT_TRUE(h.ports.http.requests.empty());
    int lines = 0;
    for (const auto& line : h.ports.log.lines) {
        // Matches the reason as well, so the message for a missing address would not be counted
        // here.
        lines += line.text.find("Leaderboard off: no device identifier") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
}

// A real local server -------------------------------------------------------------------------

// No frame may wait on the network: a frame that took this long did. A stall
// would last seconds (a timeout); sanitizer builds run frames several times
// slower, so they get more room.
#if defined(__SANITIZE_ADDRESS__)
constexpr double STALL_GUARD_MS = 500.0;
#else
constexpr double STALL_GUARD_MS = 50.0;
#endif

// Checks each PUT's signature as a service would, and answers the next rank
// queued (or what `answer` makes of the request).
class TestServer {
public:
    TestServer() {
        // The pattern captures the device from the path, which the signature check needs because
        // the body does not carry it. The "/api" prefix must agree with Base().
        server.Put(R"(/api/leaderboard/1/([^/]+)/)", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on the server's threads while the test reads the counters from its
            // own. The lock is held to the end, so `answer` runs under it and must not lock the
            // mutex again.
            std::lock_guard<std::mutex> lock(mutex);
            ++received;
            auto request = lb::ParsePlayerRequest(req.body);
            std::string device = req.matches[1];
            // The parsed request is tested first, since its value is dereferenced right after. The
            // content type only has to begin with the JSON type, which lets a charset follow. The
            // key is recomputed from the parsed name and earnings, so a body that differs from
            // what was signed is refused.
            bool valid = request && req.get_header_value("Content-Type").find("application/json") == 0 &&
                         request.value->key == lb::GenerateKey(device, request.value->name,
                                                               lb::EarnedText(request.value->earned), KEY, SUFFIX);
            if (!valid) {
                ++badSignatures;
                res.status = 401;
                return;
            }
            lastDevice = device;
            lastName = request.value->name;
            if (answer) {
                answer(res);
                return;
            }
            // With the queue used up the rank is 1, so requests beyond those a test planned still
            // get a valid answer.
            int rank = ranks.empty() ? 1 : ranks.front();
            if (!ranks.empty()) ranks.pop_front();
            res.set_content(Answer(rank), "application/json");
        });
        // Binding before the thread starts makes the port known, so Base() is usable as soon as
        // the constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop before the listen loop has started would be lost, and the
        // join would wait for ever.
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() {
        // Stopping ends the listen loop, which lets the join return. The join must come before the
        // members go, because the thread still uses `server`.
        server.stop();
        thread.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/api"; }

    httplib::Server server;
    int port = -1;
    std::thread thread;
    // Guards the fields below once requests arrive. Tests fill `ranks` and `answer` without it,
    // before the client sends anything.
    std::mutex mutex;
    std::deque<int> ranks;
    std::function<void(httplib::Response&)> answer;
    int received = 0;
    int badSignatures = 0;
    std::string lastDevice, lastName;
};


// A scene whose leaderboard talks over the real HTTP client.
struct RealHttp {
    RealHttp() : client(nullptr), h(Options(&client)) {}
    // Start-up is left to the test, so the local server's address is in the settings before
    // Boot().
    static HarnessOptions Options(HttpClient* http) {
        HarnessOptions o;
        o.boot = false;
        o.http = http;
        return o;
    }
    // Declared ahead of the harness, which holds its address: members are built in this order and
    // destroyed in reverse, so the client outlives the scene.
    CurlHttpClient client;
    Harness h;
};

// Frames until the client has no request open (at most `limit` seconds of
// wall time), paced lightly; the longest frame in milliseconds.
double AwaitHttp(Harness& h, HttpClient& client, double limit = 10.0) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    double longest = 0.0;
    while (client.Busy() && Clock::now() - start < std::chrono::duration<double>(limit)) {
        auto t0 = Clock::now();
        h.Frames(1);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // Gives the network real time to progress. The sleep lies outside the measured span, so it
        // does not lengthen the longest frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A fatal ASSERT would not compile in a function that returns a value, so a timeout is
    // recorded and the caller carries on.
    EXPECT_FALSE(client.Busy()) << "still waiting after " << limit << " s";
    return longest;
}

TEST(LeaderboardServer, SignedPutReachesTheServerAndItsRanksAreShown) {
    TestServer server;
    server.ranks = {50, 40};
    RealHttp r;
    Configure(r.h, server.Base());
    r.h.Boot();
    r.h.Dm().UpdateUsername("Zo\xC3\xAB");
    r.h.Dm().data.earnings = 2.25;
    ASSERT_TRUE(r.h.Click("LeaderboardButton"));
    r.h.Wait(0.5);
    AwaitHttp(r.h, r.client);
    {
        // The inner block releases the lock before more frames run; held any longer, it would
        // block the handler of the second request.
        std::lock_guard<std::mutex> lock(server.mutex);
        EXPECT_EQ(server.received, 1);
        EXPECT_EQ(server.badSignatures, 0);
        EXPECT_EQ(server.lastDevice, "headless-device");
        EXPECT_EQ(server.lastName, "Zo\xC3\xAB");
    }
    EXPECT_EQ(View(r.h), "list");
    EXPECT_EQ(r.h.TextOf("LeaderboardRankText"), "50");
    EXPECT_EQ(Rows(r.h), 3);

    r.h.Wait(60.0);
    AwaitHttp(r.h, r.client);
    EXPECT_EQ(r.h.TextOf("LeaderboardRankText"), "40");
    EXPECT_EQ(r.h.TextOf("LeaderboardPassedText"), "You passed 10 players this session");
}

TEST(LeaderboardServer, EveryKindOfFailureEndsInTheErrorViewWithoutStallingAFrame) {
    struct Case {
        const char* what;
        std::function<void(httplib::Response&)> answer;  // null: the case brings its own address
    };
    // Between brackets these 10,485,760 spaces are still valid JSON, an empty array, so bad syntax
    // is not what makes the case fail. The lambda below refers to this string, so it has to
    // outlive the cases.
    const std::string huge(10 * 1024 * 1024, ' ');
    // The 500 case carries a well-formed reply, so only its status can turn it into an error. In
    // the wrong-typed case the ranking is "3" in quotes instead of a number.
    const Case cases[] = {
        {"500", [](httplib::Response& res) { res.status = 500; res.set_content(Answer(3), "application/json"); }},
        {"malformed JSON", [](httplib::Response& res) { res.set_content("{\"leaderboard\": [", "application/json"); }},
        {"wrong-typed field",
         [](httplib::Response& res) {
             res.set_content(R"({"leaderboard":[],"player":{"name":"Me","ranking":"3","earned":"1.0"}})",
                             "application/json");
         }},
        {"10 MB body", [&huge](httplib::Response& res) { res.set_content("[" + huge + "]", "application/json"); }},
        {"refused connection", nullptr},
        {"never answers", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server;
        server.answer = c.answer;
        SilentServer silent;
        std::string base = server.Base();
        // The label also selects the address, so renaming a case means changing it here too.
        if (std::string(c.what) == "refused connection") {
            int closed;
            {
                // Takes a port and gives it up again at the end of the block, leaving a number on
                // which nothing listens.
                SilentServer gone;
                closed = gone.port;
            }
            base = "http://127.0.0.1:" + std::to_string(closed) + "/api";
        } else if (std::string(c.what) == "never answers") {
            base = "http://127.0.0.1:" + std::to_string(silent.port) + "/api";
        }
        // Declared after both servers and so destroyed before them: the client is gone by the time
        // they shut down.
        RealHttp r;
        Configure(r.h, base);
        r.h.Boot();
        ASSERT_TRUE(r.h.Click("LeaderboardButton"));
        r.h.Wait(0.5);
        ASSERT_EQ(Lb(r.h).RequestsSent(), 1);
        // Frames go on while the request is open; none of them waits on it.
        double longest = AwaitHttp(r.h, r.client);
        EXPECT_LT(longest, STALL_GUARD_MS);
        EXPECT_EQ(View(r.h), "error");
        EXPECT_FALSE(Lb(r.h).currentLeaderboard.has_value());
        EXPECT_EQ(Rows(r.h), 0);
        EXPECT_TRUE(r.h.ports.log.Contains("Error "));
        // A next tick goes out again: nothing is left hanging.
        r.h.Wait(60.0);
        EXPECT_EQ(Lb(r.h).RequestsSent(), 2);
        // Lets the second request end too before the case is torn down.
        AwaitHttp(r.h, r.client);
    }
}

// The script's `await http` runs frames until the answer is in.
TEST(LeaderboardServer, ScriptAwaitsTheAnswerAndDumpsTheView) {
    TestServer server;
    server.ranks = {7};
    RealHttp r;
    Configure(r.h, server.Base());
    r.h.Boot();
    ScriptRunner runner;
    std::ostringstream out;
    ScriptContext ctx{*r.h.driver, out};
    // The screen opens first, so the answer sets the starting rank; the wait passes the tick at
    // 0.4 s, and the dump follows only once the answer is in. Start and rank are then both 7,
    // which leaves the passed text empty.
    std::istringstream in("goto leaderboard\nwait 0.5\nawait http\ndump leaderboard\n");
    std::string error;
    ASSERT_TRUE(runner.Run(in, ctx, error)) << error;
    EXPECT_NE(out.str().find("leaderboard view=list requests=1 skipped=0 in_flight=no\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("rank=\"7\" passed=\"\" starting=7"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("row 3 position=\"3\" name=\"P3\" earned=\"998\"\n"), std::string::npos)
        << out.str();
}

}  // namespace
}  // namespace qb::test
