// quobbel-leaderboard: the service the game's leaderboard talks to.

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

#include <CLI/CLI.hpp>
#include <httplib.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "server/service.h"

namespace {

// Splits at the last colon, so the colons of an IPv6 host stay in the host: "[::1]:8080" gives
// host "::1" and port 8080. An empty host, as in ":8080", is refused.
bool SplitListen(const std::string& listen, std::string& host, int& port) {
    auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    try {
        size_t used = 0;
        port = std::stoi(listen.substr(colon + 1), &used);
        // stoi stops at the first character that is no digit, so the count of characters used must
        // cover the whole rest: "80x" uses 2 of 3 and is refused. An empty or overflowing number
        // throws and ends in the catch.
        return used == listen.size() - colon - 1 && port > 0 && port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

// Compares the text only and resolves no names; main uses the answer just to decide on the plain
// HTTP warning.
bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace

// Builds the service in steps that each end the process on failure: status 2 for bad settings, 1
// when the store, the certificate, the port or the listening fails.
int main(int argc, char** argv) {
    // Signals go to one waiting thread: blocked before any thread starts
    // (the store starts one), so no other thread ever takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Without this, writing to a connection the client has closed could end the whole process;
    // ignored, the write just returns an error.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app{"The Quobbel leaderboard service"};
    std::string settingsPath;
    std::string listen;
    std::string store;
    int threads = 0;
    app.add_option("--settings", settingsPath, "TOML settings file")->check(CLI::ExistingFile);
    app.add_option("--listen", listen, "HOST:PORT to listen on (default 127.0.0.1:8080)");
    app.add_option("--store", store, "sqlite:PATH or redis://HOST:PORT[/PREFIX]");
    app.add_option("--threads", threads, "worker threads (one per open connection)")->check(CLI::Range(1, 1024));
    CLI11_PARSE(app, argc, argv);

    spdlog::set_default_logger(spdlog::stderr_logger_mt("quobbel-leaderboard"));
    // Access lines go to stdout as bare messages, flushed one by one, while the service's own log
    // goes to stderr.
    auto access = spdlog::stdout_logger_mt("access");
    access->set_pattern("%v");
    access->flush_on(spdlog::level::info);

    qb::lbsvc::Settings settings;
    if (std::string error = qb::lbsvc::LoadSettings(settingsPath, settings); !error.empty()) {
        spdlog::critical("bad settings: {}", error);
        return 2;
    }
    // Options override the loaded settings, so this must follow LoadSettings. An empty text or 0
    // threads means the option was not given.
    if (!listen.empty()) {
        settings.listen = listen;
    }
    if (!store.empty()) {
        settings.store = store;
    }
    if (threads > 0) {
        settings.threads = threads;
    }
    if (settings.key.empty()) {
        spdlog::critical(
            "no leaderboard key: set QUOBBEL_LEADERBOARD_KEY or leaderboard.key in the settings file; "
            "refusing to start");
        return 2;
    }
    if (settings.suffix.empty()) {
        spdlog::warn("no signing suffix (QUOBBEL_LEADERBOARD_SUFFIX or leaderboard.suffix): signing without one");
    }
    std::string host;
    int port = 0;
    if (!SplitListen(settings.listen, host, port)) {
        spdlog::critical("bad listen address \"{}\": use HOST:PORT", settings.listen);
        return 2;
    }
    if (settings.cert.empty() != settings.keyFile.empty()) {
        spdlog::critical("HTTPS needs both server.cert and server.keyfile");
        return 2;
    }

    std::unique_ptr<qb::lbsvc::LeaderboardStore> opened;
    try {
        opened = qb::lbsvc::OpenStore(settings.store, settings.limits.topCacheMs);
    } catch (const qb::lbsvc::StoreError& e) {
        spdlog::critical("{}", e.what());
        return 1;
    }
    // Taken now because `opened` is moved into the service below, while the start-up log line
    // still needs the text.
    std::string described = opened->Describe();

    std::unique_ptr<httplib::Server> server;
    const bool https = !settings.cert.empty();
    if (https) {
        server = std::make_unique<httplib::SSLServer>(settings.cert.c_str(), settings.keyFile.c_str());
        if (!server->is_valid()) {
            spdlog::critical("cannot load the certificate {} or key {}", settings.cert, settings.keyFile);
            return 1;
        }
    } else {
        server = std::make_unique<httplib::Server>();
        if (!IsLoopback(host)) {
            spdlog::warn("plain HTTP on {}: reports travel unencrypted; give server.cert and server.keyfile "
                         "for HTTPS or listen on loopback behind a proxy", host);
        }
    }
    const size_t workers = static_cast<size_t>(settings.threads);
    // The server calls this factory when it starts listening and owns the pool it gets back.
    server->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };

    qb::lbsvc::LeaderboardService service(settings, std::move(opened));
    service.Install(*server);

    // Binding apart from listening reports a taken port before the signal thread exists, and lets
    // the log say "listening" only once the port is held.
    if (!server->bind_to_port(host, port)) {
        spdlog::critical("cannot listen on {}:{}", host, port);
        return 1;
    }
    // The thread inherits the blocked mask, which sigwait needs. Its stop() call is what makes
    // listen_after_bind return in the main thread.
    std::thread stopper([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        spdlog::info("signal {}: finishing open requests and stopping", received);
        server->stop();
    });
    spdlog::info("listening on {}://{}:{} with store {}, {} workers", https ? "https" : "http", host, port,
                 described, workers);
    bool ok = server->listen_after_bind();
    if (stopper.joinable()) {
        // listen_after_bind only returns early on an error; wake the waiter.
        if (server->is_running() || !ok) {
            pthread_kill(stopper.native_handle(), SIGTERM);
        }
        // Destroying a std::thread that is still joinable would terminate the process, and this
        // one uses `server` by reference, so it must end before main returns.
        stopper.join();
    }
    spdlog::info("stopped");
    return ok ? 0 : 1;
}
