// Load for the leaderboard service: registers N players, then sends signed
// PUTs from many keep-alive connections for a while and prints the rate and
// the latency percentiles. Connections are spread over the given targets.
//
//   leaderboard_load --target 127.0.0.1:8080 [--target ...] --connections 64
//                    --players 100000 --seconds 10 [--rate R]
// With --rate each connection sends on a fixed schedule and a latency counts
// from the moment the request was due, so a stall is not hidden by sending
// less during it.
// Key and suffix come from QUOBBEL_LEADERBOARD_KEY / QUOBBEL_LEADERBOARD_SUFFIX.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "services/leaderboard_protocol.h"

namespace lb = qb::leaderboard;

namespace {

struct Options {
    // Host and port pairs; connection t uses entry t modulo their number.
    std::vector<std::pair<std::string, int>> targets;
    int connections = 64;
    int players = 100000;
    double seconds = 10.0;
    double rate = 0.0;  // requests per second over all connections; 0: as fast as answered
    std::string key;
    std::string suffix;
};

// The results of one connection. Its own thread alone writes them, and main reads them after the
// join, so they need no lock.
struct Worker {
    std::vector<double> latenciesMs;
    long failures = 0;
};

// Pads to six digits so that ids sort by number: player 42 becomes "bench-000042".
std::string DeviceId(int player) {
    char id[32];
    std::snprintf(id, sizeof id, "bench-%06d", player);
    return id;
}

// Shared by the threads of both phases, so the final "resent" figure includes registration.
std::atomic<long> retries{0};

// Sends one signed report and returns true on status 200 alone. A call may put two requests on the
// wire, and the caller's latency then covers both.
bool Send(httplib::Client& client, const Options& options, int player, double earned) {
    std::string device = DeviceId(player);
    std::string name = "Player " + std::to_string(player);
    // Rounded once and used for both the key and the body, since the key is computed over the text
    // of the amount being sent.
    double sent = lb::RoundEarned(earned);
    std::string key = lb::GenerateKey(device, name, lb::EarnedText(sent), options.key, options.suffix);
    std::string path = "/leaderboard/1/" + device + "/";
    std::string body = lb::ToJson(lb::PlayerRequest{name, sent, key});
    auto result = client.Put(path.c_str(), body, "application/json");
    // No result means that the transport failed. An answer with an error status is a result, so it
    // is not sent again.
    if (!result) {
        // A kept-alive connection the service has just closed: send again
        // on a new one, as any HTTP client does.
        ++retries;
        result = client.Put(path.c_str(), body, "application/json");
    }
    if (result && result->status == 200) {
        return true;
    }
    static std::atomic<int> reported{0};
    // The counter is shared by all threads, so the whole run prints at most five failures and a
    // dead service does not flood stderr.
    if (reported++ < 5) {
        if (result) {
            std::fprintf(stderr, "failure: status %d %s\n", result->status, result->body.c_str());
        } else {
            std::fprintf(stderr, "failure: %s\n", httplib::to_string(result.error()).c_str());
        }
    }
    return false;
}

// Takes p from 0 to 1 and rounds the position down: 1000 values at 0.50 give index 499. It
// reorders the vector instead of sorting it fully, which does no harm to a later call on the same
// values.
double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Reads flags in pairs, so a last argument without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        std::string value = argv[i + 1];
        if (flag == "--target") {
            auto colon = value.rfind(':');
            options.targets.emplace_back(value.substr(0, colon), std::atoi(value.c_str() + colon + 1));
        } else if (flag == "--connections") {
            // At least 1, also when the text is not a number, because the count is used as a step
            // and a divisor below.
            options.connections = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--players") {
            options.players = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--rate") {
            options.rate = std::atof(value.c_str());
        } else if (flag == "--seconds") {
            options.seconds = std::atof(value.c_str());
        } else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }
    const char* key = std::getenv("QUOBBEL_LEADERBOARD_KEY");
    const char* suffix = std::getenv("QUOBBEL_LEADERBOARD_SUFFIX");
    // The key is required, while a suffix that is not set counts as empty.
    if (options.targets.empty() || !key) {
        std::fprintf(stderr, "usage: QUOBBEL_LEADERBOARD_KEY=... %s --target HOST:PORT [...]\n", argv[0]);
        return 2;
    }
    options.key = key;
    options.suffix = suffix ? suffix : "";

    const int n = options.connections;
    // Called inside each thread, so every connection has a client of its own. Nagle's delay is
    // turned off because it would show up in the latencies of small requests.
    auto makeClient = [&](int t) {
        const auto& [host, port] = options.targets[static_cast<size_t>(t) % options.targets.size()];
        auto client = std::make_unique<httplib::Client>(host, port);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        client->set_connection_timeout(5);
        client->set_read_timeout(10);
        return client;
    };

    // Registration: every player reports once.
    auto registerStart = std::chrono::steady_clock::now();
    std::atomic<long> registerFailures{0};
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < n; ++t) {
            threads.emplace_back([&, t] {
                auto client = makeClient(t);
                // Stepping by n shares out the players without overlap: with 64 connections,
                // number 3 takes players 3, 67, 131 and so on.
                for (int p = t; p < options.players; p += n) {
                    if (!Send(*client, options, p, static_cast<double>(p % 977) * 10.0)) {
                        ++registerFailures;
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    double registerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - registerStart).count();
    std::printf("registered %d players in %.1f s (%.0f/s), %ld failures\n", options.players, registerSeconds,
                options.players / registerSeconds, registerFailures.load());

    // Updates: each connection raises its own players' earnings a little.
    std::vector<Worker> workers(static_cast<size_t>(n));
    std::atomic<bool> stop{false};
    auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < n; ++t) {
            threads.emplace_back([&, t] {
                auto client = makeClient(t);
                Worker& worker = workers[static_cast<size_t>(t)];
                // Room reserved up front, so the vector need not grow in the middle of the
                // measurement before 200000 samples.
                worker.latenciesMs.reserve(200000);
                // Round the connection's own players, so one device is never
                // reported twice within the same moment.
                const int own = (options.players - 1 - t) / n + 1;
                // With 100 players and 64 connections, connection 3 owns 2 players (3 and 67) and
                // connection 40 owns 1. The count above is never below 1, so the modulo in the
                // loop cannot divide by zero.
                long round = 0;
                // The total rate is split over the connections: 1000 requests/s over 64
                // connections means one every 64 ms on each.
                const auto interval = options.rate > 0
                                          ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(n / options.rate))
                                          : std::chrono::steady_clock::duration::zero();
                // Spreads the first sends over one interval so that the connections do not all
                // fire together; in that example connection 16 starts 16 ms in.
                auto due = std::chrono::steady_clock::now() + interval * t / n;
                while (!stop.load(std::memory_order_relaxed)) {
                    int p = t + static_cast<int>(round % own) * n;
                    // Starts from the registered amount and adds 0.5 per round, so a player's next
                    // report is higher than the last: player 3 goes from 30 to 30.5 in round one.
                    double earned = static_cast<double>(p % 977) * 10.0 + static_cast<double>(++round) * 0.5;
                    auto before = std::chrono::steady_clock::now();
                    if (options.rate > 0) {
                        if (before < due) {
                            std::this_thread::sleep_until(due);
                        }
                        // Counts from the due time even when the thread is late. The next due time
                        // also follows the schedule and not the clock, so after a stall the
                        // overdue requests go out back to back.
                        before = due;
                        due += interval;
                    }
                    bool ok = Send(*client, options, p, earned);
                    auto after = std::chrono::steady_clock::now();
                    worker.latenciesMs.push_back(std::chrono::duration<double, std::milli>(after - before).count());
                    if (!ok) {
                        ++worker.failures;
                    }
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
        // Looked at between requests, so each thread still finishes the one it is waiting for or
        // sending. The elapsed time is taken after the joins and includes that tail.
        stop = true;
        for (auto& thread : threads) {
            thread.join();
        }
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    long failures = 0;
    for (Worker& worker : workers) {
        // Percentiles of single connections cannot be averaged into an overall one, so the raw
        // samples are merged first.
        all.insert(all.end(), worker.latenciesMs.begin(), worker.latenciesMs.end());
        failures += worker.failures;
    }
    double p50 = Percentile(all, 0.50);
    double p99 = Percentile(all, 0.99);
    // The request count and rate include failed updates, as their latencies are recorded too.
    std::printf("updates: %zu in %.1f s = %.0f requests/s, p50 %.2f ms, p99 %.2f ms, %ld failures, %ld resent\n",
                all.size(), elapsed, static_cast<double>(all.size()) / elapsed, p50, p99, failures, retries.load());
    // A failure in either phase makes the exit code 1; a request that succeeded on its second try
    // does not.
    return failures == 0 && registerFailures == 0 ? 0 : 1;
}
