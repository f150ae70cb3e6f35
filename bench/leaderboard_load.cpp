// Load for the leaderboard service: registers N players, then sends signed
// PUTs from many keep-alive connections for a while and prints the rate and
// the latency percentiles. Connections are spread over the given targets.
//
//   leaderboard_load --target 127.0.0.1:8080 [--target ...] --connections 64
//                    --players 100000 --seconds 10 [--rate R]
// With --rate each connection sends on a fixed schedule and a latency counts
// from the moment the request was due, so a stall is not hidden by sending
// less during it. With --threads T (not with --rate) the updates come from T
// threads that each drive their share of the connections through epoll:
// thousands of connections then cost the generator their sockets rather
// than a thread each, so its own CPU does not crowd out the service's on a
// shared machine. The requests and what counts as answered are the same.
// With --get PATH the updates are GETs of PATH (no players are registered),
// and any answer counts: what the generator itself manages against an
// answer that costs the service next to nothing, such as a 404 of a path
// the service does not know.
// Key and suffix come from QUOBBEL_LEADERBOARD_KEY / QUOBBEL_LEADERBOARD_SUFFIX.
//
// Scenarios of clients that are not busy (--scenario, after the target):
//   idle N R S [K] N kept-alive connections that reported once and stay
//                  open (with K: each reports again every K seconds), then
//                  R new clients a second for S seconds, each one
//                  connection and one PUT: their latency and failures
//   connect N      N connections opened at once, each one PUT: answered,
//                  failed, and the kernel's listen drops meanwhile
//   drip N R S     N connections sending a header byte a second, beside R
//                  honest new clients a second for S seconds

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <httplib.h>

#include "services/leaderboard_protocol.h"

namespace lb = qb::leaderboard;

namespace {

struct Options {
    std::vector<std::pair<std::string, int>> targets;
    int connections = 64;
    int players = 100000;
    double seconds = 10.0;
    double rate = 0.0;  // requests per second over all connections; 0: as fast as answered
    int threads = 0;    // of the event-driven updates; 0: a thread per connection
    std::string getPath;  // GETs of this path instead of the reports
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

bool Get(httplib::Client& client, const Options& options) {
    auto result = client.Get(options.getPath.c_str());
    if (!result) {
        ++retries;
        result = client.Get(options.getPath.c_str());
    }
    return static_cast<bool>(result);
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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

// A client as plain as a phone's first request: connect, one PUT, read the
// answer, close. Returns the latency in ms, or a negative value on failure.
int Connect(const std::string& host, int port, bool blocking = true) {
    int fd = socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string PutRequest(const Options& options, int player, double earned) {
    std::string device = DeviceId(player);
    std::string name = "Player " + std::to_string(player);
    double sent = lb::RoundEarned(earned);
    std::string key = lb::GenerateKey(device, name, lb::EarnedText(sent), options.key, options.suffix);
    std::string body = lb::ToJson(lb::PlayerRequest{name, sent, key});
    return "PUT /leaderboard/1/" + device + "/ HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sends the request on fd and reads one answer; true on a 200.
bool Exchange(int fd, const std::string& request) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    std::string answer;
    char buffer[8192];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        answer.append(buffer, static_cast<size_t>(n));
        auto end = answer.find("\r\n\r\n");
        if (end == std::string::npos) {
            continue;
        }
        auto length = answer.find("Content-Length: ");
        if (length == std::string::npos) {
            length = answer.find("content-length: ");
        }
        size_t body = length == std::string::npos ? 0 : std::stoul(answer.substr(length + 16));
        if (answer.size() >= end + 4 + body) {
            return answer.rfind("HTTP/1.1 200", 0) == 0;
        }
    }
}

double OneNewClient(const std::string& host, int port, const Options& options, int player) {
    auto start = std::chrono::steady_clock::now();
    int fd = Connect(host, port);
    if (fd < 0) {
        return -1.0;
    }
    bool ok = Exchange(fd, PutRequest(options, player, 10.0));
    close(fd);
    return ok ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() : -1.0;
}

long ListenDrops() {
    std::ifstream in("/proc/net/netstat");
    std::string header, values;
    while (std::getline(in, header) && std::getline(in, values)) {
        if (header.rfind("TcpExt:", 0) != 0) {
            continue;
        }
        std::istringstream names(header), numbers(values);
        std::string name, number;
        long drops = 0;
        while (names >> name && numbers >> number) {
            if (name == "ListenDrops") {
                drops = std::atol(number.c_str());
            }
        }
        return drops;
    }
    return -1;
}

// New clients at a steady rate for a while; each latency counts from when
// the client was due, so a stall is not hidden.
void NewClients(const std::string& host, int port, const Options& options, double rate, double seconds,
                const char* label) {
    const int threads = 256;
    std::vector<std::vector<double>> latencies(threads);
    std::atomic<long> failures{0};
    const long total = static_cast<long>(rate * seconds);
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / rate));
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (long i = t; i < total; i += threads) {
                auto due = start + interval * i;
                std::this_thread::sleep_until(due);
                int fd = Connect(host, port);
                bool ok = fd >= 0 && Exchange(fd, PutRequest(options, static_cast<int>(500000 + i % 100000), 10.0));
                if (fd >= 0) {
                    close(fd);
                }
                if (ok) {
                    latencies[t].push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - due).count());
                } else {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : pool) {
        thread.join();
    }
    std::vector<double> all;
    for (auto& list : latencies) {
        all.insert(all.end(), list.begin(), list.end());
    }
    double p50 = Percentile(all, 0.50);
    double p99 = Percentile(all, 0.99);
    std::printf("%s: %ld new clients at %.0f/s: %zu answered, %ld failed, p50 %.2f ms, p99 %.2f ms\n", label, total,
                rate, all.size(), failures.load(), p50, p99);
}

int Scenario(const Options& options, const std::vector<std::string>& args) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    const auto& [host, port] = options.targets.front();
    auto number = [&](size_t i, double fallback) { return i < args.size() ? std::atof(args[i].c_str()) : fallback; };
    const std::string& kind = args[0];
    if (kind == "idle") {
        const int n = static_cast<int>(number(1, 10000));
        std::vector<int> held;
        int refused = 0;
        int inARow = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; i < n && inARow < 20 && std::chrono::steady_clock::now() < until; ++i) {
            int fd = Connect(host, port);
            if (fd >= 0 && Exchange(fd, PutRequest(options, 700000 + i, 5.0))) {
                held.push_back(fd);
                inARow = 0;
            } else {
                ++refused;
                ++inARow;  // after 20 in a row the service takes no more: measure what it does now
                if (fd >= 0) {
                    close(fd);
                }
            }
        }
        std::printf("idle: %zu kept-alive connections opened and answered, %d not answered\n", held.size(), refused);
        // With a resend interval the held connections stay in use, as a
        // game's does: one PUT each that often, on the same connection.
        const double resend = number(4, 0);
        std::atomic<bool> stop{false};
        std::atomic<long> resent{0}, lost{0};
        std::vector<std::thread> keepers;
        if (resend > 0) {
            const int keeperCount = 16;
            for (int k = 0; k < keeperCount; ++k) {
                keepers.emplace_back([&, k] {
                    auto next = std::chrono::steady_clock::now();
                    while (!stop) {
                        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(resend));
                        for (size_t i = k; i < held.size() && !stop; i += keeperCount) {
                            if (held[i] >= 0 && !Exchange(held[i], PutRequest(options, 700000 + static_cast<int>(i), 5.0))) {
                                close(held[i]);
                                held[i] = -1;
                                ++lost;
                            } else {
                                ++resent;
                            }
                        }
                        std::this_thread::sleep_until(next);
                    }
                });
            }
        }
        NewClients(host, port, options, number(2, 1000), number(3, 5), "idle");
        stop = true;
        for (auto& keeper : keepers) {
            keeper.join();
        }
        if (resend > 0) {
            std::printf("idle: the held connections sent %ld reports meanwhile, %ld connections lost\n", resent.load(),
                        lost.load());
        }
        for (int fd : held) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return 0;
    }
    if (kind == "connect") {
        const int n = static_cast<int>(number(1, 1000));
        long dropsBefore = ListenDrops();
        std::atomic<int> answered{0}, failed{0};
        std::vector<std::thread> threads;
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        for (int t = 0; t < n; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                while (!go) {
                    std::this_thread::yield();
                }
                (OneNewClient(host, port, options, 800000 + t) >= 0 ? answered : failed)++;
            });
        }
        while (ready < n) {
            std::this_thread::yield();
        }
        auto start = std::chrono::steady_clock::now();
        go = true;
        for (auto& thread : threads) {
            thread.join();
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("connect: %d at once: %d answered, %d failed, listen drops %ld, all done in %.2f s\n", n,
                    answered.load(), failed.load(), ListenDrops() - dropsBefore, seconds);
        return 0;
    }
    if (kind == "drip") {
        const int n = static_cast<int>(number(1, 300));
        std::vector<int> drip;
        for (int i = 0; i < n; ++i) {
            int fd = Connect(host, port);
            if (fd >= 0) {
                drip.push_back(fd);
            }
        }
        std::atomic<bool> stop{false};
        std::thread dripper([&] {
            const std::string header = "PUT /leaderboard/1/drip/ HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(4000, 'a');
            for (size_t k = 0; !stop && k < header.size(); ++k) {
                for (int& fd : drip) {
                    if (fd >= 0 && send(fd, header.data() + k, 1, MSG_NOSIGNAL) != 1) {
                        close(fd);
                        fd = Connect(host, port);  // dropped: the attacker comes back
                    }
                }
                for (int i = 0; i < 10 && !stop; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        });
        NewClients(host, port, options, number(2, 200), number(3, 10), "drip");
        stop = true;
        dripper.join();
        for (int fd : drip) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return 0;
    }
    std::fprintf(stderr, "unknown scenario %s\n", kind.c_str());
    return 2;
}

// One kept-alive connection of the event-driven updates: its players are
// t, t + n, ... as in the thread-per-connection client.
struct Stream {
    int fd = -1;
    int t = 0;
    int own = 1;
    long round = 0;
    std::string out;  // what is still to be sent of the request
    size_t sent = 0;
    std::string in;
    std::chrono::steady_clock::time_point started;
};

// Connects a stream (blocking, then non-blocking) and adds it to epoll.
bool Open(Stream& stream, const std::pair<std::string, int>& target, int epoll) {
    stream.fd = Connect(target.first, target.second);
    if (stream.fd < 0) {
        return false;
    }
    fcntl(stream.fd, F_SETFL, fcntl(stream.fd, F_GETFL) | O_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &stream;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, stream.fd, &event) == 0;
}

// Writes what is left of the request; asks for EPOLLOUT while some is.
bool Flush(Stream& stream, int epoll) {
    while (stream.sent < stream.out.size()) {
        ssize_t n = send(stream.fd, stream.out.data() + stream.sent, stream.out.size() - stream.sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            epoll_event event{};
            event.events = EPOLLIN | EPOLLOUT;
            event.data.ptr = &stream;
            return epoll_ctl(epoll, EPOLL_CTL_MOD, stream.fd, &event) == 0;
        }
        if (n <= 0) {
            return false;
        }
        stream.sent += static_cast<size_t>(n);
    }
    return true;
}

// How much of `in` one whole answer takes (0: not all there yet), and
// whether it was a 200 (or, with anyStatus, an HTTP answer at all).
size_t WholeAnswer(const std::string& in, bool anyStatus, bool& ok) {
    auto end = in.find("\r\n\r\n");
    if (end == std::string::npos) {
        return 0;
    }
    auto length = in.find("Content-Length: ");
    if (length == std::string::npos || length > end) {
        length = in.find("content-length: ");
    }
    size_t body = length == std::string::npos || length > end ? 0 : std::stoul(in.substr(length + 16));
    if (in.size() < end + 4 + body) {
        return 0;
    }
    ok = in.rfind(anyStatus ? "HTTP/1.1 " : "HTTP/1.1 200", 0) == 0;
    return end + 4 + body;
}

// The updates of connections first, first + threads, ... on this thread.
void EventUpdates(const Options& options, int first, std::vector<Worker>& workers, const std::atomic<bool>& stop) {
    const int n = options.connections;
    int epoll = epoll_create1(0);
    std::vector<Stream> streams;
    for (int t = first; t < n; t += options.threads) {
        streams.emplace_back();
        streams.back().t = t;
        streams.back().own = (options.players - 1 - t) / n + 1;
    }
    auto target = [&](const Stream& stream) {
        return options.targets[static_cast<size_t>(stream.t) % options.targets.size()];
    };
    // The next report of a stream, as the thread-per-connection client
    // sends it: its own players in turn, each a little higher.
    auto next = [&](Stream& stream) {
        int p = stream.t + static_cast<int>(stream.round % stream.own) * n;
        double earned = static_cast<double>(p % 977) * 10.0 + static_cast<double>(++stream.round) * 0.5;
        stream.out = options.getPath.empty() ? PutRequest(options, p, earned)
                                             : "GET " + options.getPath + " HTTP/1.1\r\nHost: bench\r\n\r\n";
        stream.sent = 0;
        stream.started = std::chrono::steady_clock::now();
        return Flush(stream, epoll);
    };
    // A connection the service closed: the same request on a new one.
    auto reopen = [&](Stream& stream) {
        epoll_ctl(epoll, EPOLL_CTL_DEL, stream.fd, nullptr);
        close(stream.fd);
        stream.in.clear();
        stream.sent = 0;
        ++retries;
        return Open(stream, target(stream), epoll) && Flush(stream, epoll);
    };
    auto fail = [&](Stream& stream) {
        Worker& worker = workers[static_cast<size_t>(stream.t)];
        ++worker.failures;
        if (stream.fd >= 0) {
            epoll_ctl(epoll, EPOLL_CTL_DEL, stream.fd, nullptr);
            close(stream.fd);
            stream.fd = -1;
        }
    };
    for (Stream& stream : streams) {
        workers[static_cast<size_t>(stream.t)].latenciesMs.reserve(200000);
        if (!Open(stream, target(stream), epoll) || !next(stream)) {
            fail(stream);
        }
    }
    std::vector<epoll_event> events(256);
    char buffer[16384];
    while (!stop.load(std::memory_order_relaxed)) {
        int ready = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 100);
        for (int e = 0; e < ready; ++e) {
            Stream& stream = *static_cast<Stream*>(events[e].data.ptr);
            if (stream.fd < 0) {
                continue;
            }
            if (events[e].events & EPOLLOUT) {
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.ptr = &stream;
                epoll_ctl(epoll, EPOLL_CTL_MOD, stream.fd, &event);
                if (!Flush(stream, epoll)) {
                    fail(stream);
                    continue;
                }
            }
            if (!(events[e].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
                continue;
            }
            ssize_t got = recv(stream.fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                continue;
            }
            if (got <= 0) {
                if (!stream.in.empty() || !reopen(stream)) {
                    fail(stream);
                }
                continue;
            }
            stream.in.append(buffer, static_cast<size_t>(got));
            bool ok = false;
            size_t whole = WholeAnswer(stream.in, !options.getPath.empty(), ok);
            if (whole == 0) {
                continue;
            }
            stream.in.erase(0, whole);
            Worker& worker = workers[static_cast<size_t>(stream.t)];
            worker.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stream.started).count());
            if (!ok) {
                ++worker.failures;
            }
            if (!stop.load(std::memory_order_relaxed) && !next(stream)) {
                fail(stream);
            }
        }
    }
    for (Stream& stream : streams) {
        if (stream.fd >= 0) {
            close(stream.fd);
        }
    }
    close(epoll);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    std::vector<std::string> scenario;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        std::string value = argv[i + 1];
        if (flag == "--scenario") {
            scenario.assign(argv + i + 1, argv + argc);
            break;
        }
        if (flag == "--target") {
            auto colon = value.rfind(':');
            options.targets.emplace_back(value.substr(0, colon), std::atoi(value.c_str() + colon + 1));
        } else if (flag == "--connections") {
            options.connections = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--players") {
            options.players = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--rate") {
            options.rate = std::atof(value.c_str());
        } else if (flag == "--seconds") {
            options.seconds = std::atof(value.c_str());
        } else if (flag == "--get") {
            options.getPath = value;
        } else if (flag == "--threads") {
            options.threads = std::max(0, std::atoi(value.c_str()));
        } else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }
    const char* key = std::getenv("QUOBBEL_LEADERBOARD_KEY");
    const char* suffix = std::getenv("QUOBBEL_LEADERBOARD_SUFFIX");
    if (options.targets.empty() || !key) {
        std::fprintf(stderr, "usage: QUOBBEL_LEADERBOARD_KEY=... %s --target HOST:PORT [...]\n", argv[0]);
        return 2;
    }
    if (options.threads > 0 && options.rate > 0) {
        std::fprintf(stderr, "--threads drives connections as fast as they are answered: leave out --rate\n");
        return 2;
    }
    options.key = key;
    options.suffix = suffix ? suffix : "";
    if (!scenario.empty()) {
        return Scenario(options, scenario);
    }

    const int n = options.connections;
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
    if (options.getPath.empty()) {
        std::vector<std::thread> threads;
        for (int t = 0; t < n; ++t) {
            threads.emplace_back([&, t] {
                auto client = makeClient(t);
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
    if (options.getPath.empty()) {
        std::printf("registered %d players in %.1f s (%.0f/s), %ld failures\n", options.players, registerSeconds,
                    options.players / registerSeconds, registerFailures.load());
    }

    // Updates: each connection raises its own players' earnings a little.
    std::vector<Worker> workers(static_cast<size_t>(n));
    std::atomic<bool> stop{false};
    const double cpuBefore = OwnCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    if (options.threads > 0) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<std::thread> threads;
        for (int first = 0; first < std::min(options.threads, n); ++first) {
            threads.emplace_back([&, first] { EventUpdates(options, first, workers, stop); });
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
        stop = true;
        for (auto& thread : threads) {
            thread.join();
        }
    } else {
        std::vector<std::thread> threads;
        for (int t = 0; t < n; ++t) {
            threads.emplace_back([&, t] {
                auto client = makeClient(t);
                Worker& worker = workers[static_cast<size_t>(t)];
                worker.latenciesMs.reserve(200000);
                // Round the connection's own players, so one device is never
                // reported twice within the same moment.
                const int own = (options.players - 1 - t) / n + 1;
                long round = 0;
                const auto interval = options.rate > 0
                                          ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(n / options.rate))
                                          : std::chrono::steady_clock::duration::zero();
                auto due = std::chrono::steady_clock::now() + interval * t / n;
                while (!stop.load(std::memory_order_relaxed)) {
                    int p = t + static_cast<int>(round % own) * n;
                    double earned = static_cast<double>(p % 977) * 10.0 + static_cast<double>(++round) * 0.5;
                    auto before = std::chrono::steady_clock::now();
                    if (options.rate > 0) {
                        if (before < due) {
                            std::this_thread::sleep_until(due);
                        }
                        before = due;
                        due += interval;
                    }
                    bool ok = options.getPath.empty() ? Send(*client, options, p, earned) : Get(*client, options);
                    auto after = std::chrono::steady_clock::now();
                    worker.latenciesMs.push_back(std::chrono::duration<double, std::milli>(after - before).count());
                    if (!ok) {
                        ++worker.failures;
                    }
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
        stop = true;
        for (auto& thread : threads) {
            thread.join();
        }
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = OwnCpuSeconds() - cpuBefore;
    std::vector<double> all;
    long failures = 0;
    for (Worker& worker : workers) {
        all.insert(all.end(), worker.latenciesMs.begin(), worker.latenciesMs.end());
        failures += worker.failures;
    }
    double p50 = Percentile(all, 0.50);
    double p99 = Percentile(all, 0.99);
    std::printf("updates: %zu in %.1f s = %.0f requests/s, p50 %.2f ms, p99 %.2f ms, %ld failures, %ld resent\n",
                all.size(), elapsed, static_cast<double>(all.size()) / elapsed, p50, p99, failures, retries.load());
    // Whether the generator itself is the limit: what it used of the machine.
    std::printf("generator CPU over the updates: %.2f s (%.1f us a request)\n", cpu,
                all.empty() ? 0.0 : cpu * 1e6 / static_cast<double>(all.size()));
    return failures == 0 && registerFailures == 0 ? 0 : 1;
}
