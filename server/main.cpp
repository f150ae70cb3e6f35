// quobbel-leaderboard: the service the game's leaderboard talks to.

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <atomic>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "server/http_server.h"
#include "server/service.h"

namespace {

using qb::lbsvc::LogSafe;

// Splits at the last colon, so an IPv6 host may contain some: "[::1]:8080" gives "::1" and 8080.
// On false, host and port may already have been changed and must not be used.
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
        return used == listen.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

// Compares text and resolves nothing, so another spelling such as "0:0:0:0:0:0:0:1" does not count
// as loopback.
bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Used at the start and at each reload, so that a SIGHUP does not bring the per-address bound back
// behind a proxy.
qb::lbsvc::HttpOptions PublicOptions(const qb::lbsvc::Settings& settings) {
    qb::lbsvc::HttpOptions options = settings.http;
    if (settings.trustForwardedFor) {
        // Every connection comes from the proxy, which bounds its clients.
        options.maxPerAddress = 0;
    }
    return options;
}

// Returns the process exit code: 2 for a store it cannot back up, 1 when the copy fails. The 7 is
// the length of "sqlite:", so a bare prefix without a path is refused too.
int Backup(const std::string& store, const std::string& out) {
    if (store.rfind("sqlite:", 0) != 0 || store.size() <= 7) {
        spdlog::critical("backup needs --store sqlite:PATH (a Redis store is backed up by Redis itself)");
        return 2;
    }
    std::string path = store.substr(7);
    // Cuts off a query: "a.db?x=1" becomes "a.db". Without a '?' rfind gives npos and the path
    // stays whole.
    path = path.substr(0, path.rfind('?'));
    if (std::string error = qb::lbsvc::BackupSqlite(path, out); !error.empty()) {
        spdlog::critical("backup: {}", error);
        return 1;
    }
    spdlog::info("backup of {} written to {}", path, out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Signals go to one waiting thread: blocked before any thread starts,
    // so no other thread ever takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    // Threads inherit this mask, and sigwait below needs the signals blocked to collect them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a connection the peer has closed then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // Every open connection is a descriptor: take all the system allows.
    rlimit files{};
    // Raises the soft limit to the hard one, which needs no privilege. If it fails, the service
    // runs with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    CLI::App app{"The Quobbel leaderboard service"};
    std::string settingsPath;
    std::string listen;
    std::string store;
    int threads = 0;
    app.add_option("--settings", settingsPath, "TOML settings file")->check(CLI::ExistingFile);
    app.add_option("--listen", listen, "HOST:PORT to listen on (default 127.0.0.1:8080)");
    app.add_option("--store", store, "sqlite:PATH, redis[s]://HOST:PORT[/PREFIX][?db=N&ca=PATH], redis[s]-sentinel://HOST:PORT,.../MASTER[/PREFIX] or redis[s]-cluster://HOST:PORT,...[/PREFIX][?shards=K]");
    app.add_option("--threads", threads, "event-loop threads")->check(CLI::Range(1, 256));
    CLI::App* backup = app.add_subcommand("backup", "copy a live SQLite store to a file");
    backup->fallthrough();  // backup --store sqlite:PATH OUT
    std::string backupOut;
    backup->add_option("OUT", backupOut, "the copy's path")->required();
    // Returns from main by itself on --help or a bad argument, so nothing below runs then.
    CLI11_PARSE(app, argc, argv);

    // Logs go to stderr, which leaves stdout to the access log set up below.
    spdlog::set_default_logger(spdlog::stderr_logger_mt("quobbel-leaderboard"));
    // Handled before the checks further down, so a backup needs neither a leaderboard key nor a
    // valid listen address.
    if (*backup) {
        qb::lbsvc::Settings settings;
        if (std::string error = qb::lbsvc::LoadSettings(settingsPath, settings); !error.empty()) {
            spdlog::critical("bad settings: {}", error);
            return 2;
        }
        return Backup(store.empty() ? settings.store : store, backupOut);
    }
    auto access = spdlog::stdout_logger_mt("access");
    // Just the message itself, without time or level, flushed line by line so that a reader of the
    // pipe sees each entry at once.
    access->set_pattern("%v");
    access->flush_on(spdlog::level::info);

    qb::lbsvc::Settings settings;
    // Puts the command line over the file on each load, reloads included. Otherwise a SIGHUP would
    // see the file's values as changes to what was given with --listen, --store or --threads. The
    // error must be checked before the result is used.
    auto load = [&](qb::lbsvc::Settings& into) {
        std::string error = qb::lbsvc::LoadSettings(settingsPath, into);
        if (!listen.empty()) {
            into.listen = listen;
        }
        if (!store.empty()) {
            into.store = store;
        }
        if (threads > 0) {
            into.threads = threads;
        }
        return error;
    };
    if (std::string error = load(settings); !error.empty()) {
        spdlog::critical("bad settings: {}", error);
        return 2;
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
    // True when exactly one of the two is set; both empty means plain HTTP.
    if (settings.cert.empty() != settings.keyFile.empty()) {
        spdlog::critical("HTTPS needs both server.cert and server.keyfile");
        return 2;
    }
    std::string adminHost;
    int adminPort = 0;
    // The token alone decides whether there is an admin listener; without it the admin address is
    // not even parsed.
    const bool admin = !settings.adminToken.empty();
    if (admin) {
        if (!SplitListen(settings.adminListen, adminHost, adminPort)) {
            spdlog::critical("bad admin listen address \"{}\": use HOST:PORT", settings.adminListen);
            return 2;
        }
        if (!IsLoopback(adminHost) && !settings.adminAllowRemote) {
            spdlog::critical("the admin listener {} is not on loopback: set server.admin_allow_remote to allow it",
                             settings.adminListen);
            return 2;
        }
    }

    std::shared_ptr<boost::asio::ssl::context> tls;
    if (!settings.cert.empty()) {
        try {
            tls = qb::lbsvc::LoadTls(settings.cert, settings.keyFile);
        } catch (const std::exception& e) {
            spdlog::critical("{}", e.what());
            return 1;
        }
    } else if (!IsLoopback(host)) {
        spdlog::warn("plain HTTP on {}: reports travel unencrypted; give server.cert and server.keyfile "
                     "for HTTPS or listen on loopback behind a proxy", host);
    }

    std::unique_ptr<qb::lbsvc::LeaderboardStore> opened;
    try {
        opened = qb::lbsvc::OpenStore(settings.store, settings.limits.topCacheMs);
    } catch (const qb::lbsvc::StoreError& e) {
        spdlog::critical("{}", e.what());
        return 1;
    }
    // Taken now, as the store is moved into the service before this is logged.
    const std::string described = opened->Describe();

    // The listeners accept on io; every connection lives on one of the
    // per-thread loops, each run by one thread. io is made after the loops so
    // that it goes first at the end: an accept still pending there holds a
    // socket of one of the loops, which must outlive it.
    std::vector<std::unique_ptr<boost::asio::io_context>> loopContexts;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> loopWork;
    for (int i = 0; i < settings.threads; ++i) {
        loopContexts.push_back(std::make_unique<boost::asio::io_context>(1));
        // Without a guard, run() would return as soon as its loop had no connection, and later
        // ones given to that loop would hang.
        loopWork.push_back(boost::asio::make_work_guard(*loopContexts.back()));
    }
    boost::asio::io_context io(1);
    auto work = boost::asio::make_work_guard(io);
    std::atomic<size_t> nextLoop{0};
    // Deals connections out in turn: with 4 loops the picks go 0, 1, 2, 3, 0. Relaxed order is
    // enough, since just the count matters. There must be at least one loop, as the count is taken
    // modulo their number.
    auto pickLoop = [&loopContexts, &nextLoop]() -> boost::asio::any_io_executor {
        return loopContexts[nextLoop.fetch_add(1, std::memory_order_relaxed) % loopContexts.size()]->get_executor();
    };
    qb::lbsvc::LeaderboardService service(settings, std::move(opened));
    qb::lbsvc::HttpServer server(io, PublicOptions(settings), [&service](qb::lbsvc::HttpRequest&& request,
                                                                         qb::lbsvc::Respond respond) {
        service.Handle(std::move(request), std::move(respond));
    });
    // The setters come before Listen, because Listen asks the picker for the first connection's
    // loop right away.
    server.SetTls(tls);
    server.SetConnectionExecutors(pickLoop);
    server.SetObserver([&service](int status) { service.CountRefused(status); });
    service.SetConnectionCount([&server] { return server.OpenConnections(); });
    std::unique_ptr<qb::lbsvc::HttpServer> adminServer;
    try {
        // Replaced by the port really bound, so the log line is right for port 0 too.
        port = server.Listen(host, port);
        if (admin) {
            qb::lbsvc::HttpOptions adminOptions;
            adminOptions.maxConnections = 64;
            adminOptions.maxPerAddress = 0;
            // Given neither a TLS context nor a picker: it speaks plain HTTP and its connections
            // live on strands of io, apart from the public loops.
            adminServer = std::make_unique<qb::lbsvc::HttpServer>(
                io, adminOptions, [&service](qb::lbsvc::HttpRequest&& request, qb::lbsvc::Respond respond) {
                    service.HandleAdmin(std::move(request), std::move(respond));
                });
            adminPort = adminServer->Listen(adminHost, adminPort);
        }
    } catch (const std::exception& e) {
        spdlog::critical("{}", e.what());
        return 1;
    }

    // Started after both listeners are bound, so a failure above can return without threads to
    // join. With 4 loops this makes 5 threads, one of them for io.
    std::vector<std::thread> loops;
    loops.emplace_back([&io] { io.run(); });
    for (auto& context : loopContexts) {
        loops.emplace_back([&context] { context->run(); });
    }
    spdlog::info("listening on {}://{}:{} with store {}, {} event-loop threads", tls ? "https" : "http", host, port,
                 described, settings.threads);
    if (admin) {
        spdlog::info("admin listener on http://{}:{}", adminHost, adminPort);
    } else {
        spdlog::info("no admin listener (no server.admin_token)");
    }

    // The main thread does nothing but wait here. sigwait hands the signal over as a plain return
    // value, so the code below may lock, allocate and log, which a signal handler may not.
    for (;;) {
        int received = 0;
        sigwait(&signals, &received);
        if (received != SIGHUP) {
            spdlog::info("signal {}: finishing open requests and stopping", received);
            break;
        }
        // Read into a separate object and checked before anything is applied, so a bad file leaves
        // the running settings as they were.
        qb::lbsvc::Settings fresh;
        if (std::string error = load(fresh); !error.empty()) {
            spdlog::error("SIGHUP: bad settings, keeping the old ones: {}", LogSafe(error));
            continue;
        }
        if (fresh.key.empty()) {
            spdlog::error("SIGHUP: no leaderboard key in the new settings, keeping the old ones");
            continue;
        }
        // Compares with the settings of the start, since settings is not replaced by a reload.
        // This only warns; the remaining values are still applied.
        if (fresh.listen != settings.listen || fresh.store != settings.store || fresh.threads != settings.threads ||
            fresh.adminListen != settings.adminListen || fresh.cert.empty() != settings.cert.empty()) {
            spdlog::warn("SIGHUP: the listen addresses, the store, the threads and switching HTTPS on or off "
                         "take a restart; the rest is reloaded");
        }
        // Renews the certificate when HTTPS is on both now and in the new settings. Connections
        // already open keep the context they began with.
        if (tls && !fresh.cert.empty()) {
            try {
                server.SetTls(qb::lbsvc::LoadTls(fresh.cert, fresh.keyFile));
            } catch (const std::exception& e) {
                spdlog::error("SIGHUP: keeping the old certificate: {}", e.what());
                // Puts back the paths of the start, so the service is not given the ones that
                // failed to load.
                fresh.cert = settings.cert;
                fresh.keyFile = settings.keyFile;
            }
        }
        if (std::string error = service.store().ReloadCertificates(); !error.empty()) {
            spdlog::error("SIGHUP: keeping the Redis TLS files read before: {}", LogSafe(error));
        }
        service.Reload(fresh);
        // The admin listener keeps the fixed bounds it was made with.
        server.SetOptions(PublicOptions(fresh));
        spdlog::info("SIGHUP: settings reloaded (season {})", fresh.season);
    }

    // Drain: no new connections, idle ones closed now, the others after
    // their answer; whatever is still open after the grace is closed.
    server.Stop();
    if (adminServer) {
        adminServer->Stop();
    }
    // Up to one second for requests in hand. The count falls when sessions are destroyed, so the
    // loops must still be running here.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < until &&
           server.OpenConnections() + (adminServer ? adminServer->OpenConnections() : 0) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.CloseAll();
    if (adminServer) {
        adminServer->CloseAll();
    }
    // Without the guards a loop may return once its last work is done. The closes just posted
    // still need the loops, so these are not stopped yet.
    work.reset();
    loopWork.clear();
    // Up to 300 ms more for the forced closes to run, which makes about 1.3 seconds of waiting at
    // most before the loops are stopped.
    auto closed = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < closed &&
           server.OpenConnections() + (adminServer ? adminServer->OpenConnections() : 0) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Ends run() even where work is left, such as a handler that has not answered yet; without it
    // the join below could wait for that.
    io.stop();
    for (auto& context : loopContexts) {
        context->stop();
    }
    // Joined before the contexts are destroyed, as each thread is still inside its context's run()
    // until then.
    for (std::thread& loop : loops) {
        loop.join();
    }
    // The store's threads may still hold a report in a round or a commit:
    // they finish now, while the listeners and the loops its answers reach
    // are still there.
    service.Close();
    spdlog::info("stopped");
    return 0;
}
