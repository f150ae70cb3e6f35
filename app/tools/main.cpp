// quobbel: plays the game in a window, runs it headless (fixed frame time,
// optional script), or works on the save record.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "app/scene/game_scene.h"
#include "app/play/headless_driver.h"
#include "app/tools/save_tool.h"
#include "app/play/script.h"
#include "app/sim/economy_file.h"
#include "app/sim/simulate_command.h"
#include "engine/datetime.h"
#include "adapters/desktop/deferred_audio.h"
#include "adapters/desktop/desktop_ports.h"
#include "adapters/desktop/file_notifications.h"
#include "adapters/headless/headless_ports.h"
#include "engine/module_entries.h"
#include "engine/module_loader.h"
#include "engine/quit_signal.h"
#include "adapters/sdl/sdl_window.h"

namespace {

using namespace qb;
namespace fs = std::filesystem;

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_NO_DISPLAY = 2;

struct Options {
    std::string dataDir;
    bool headless = false;
    bool memoryPrefs = false;
    double dt = 1.0 / 60.0;
    long frames = -1;
    double seconds = -1.0;
    std::string script;
    uint64_t seed = 0;
    bool seeded = false;
    std::string clock;
    std::string screenshot;
    std::string settingsFile;
    std::string economyFile;
    Economy economy = Economy::Default();
};

// A name for an economy's own data folder: FNV-1a over its full text, so the
// same numbers always find the same save.
std::string EconomyHash(const Economy& economy) {
    uint64_t h = 14695981039346656037ULL;
    for (unsigned char c : EconomyToToml(economy)) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

int Usage(const std::string& message) {
    std::cerr << "quobbel: " << message << '\n';
    return EXIT_USAGE;
}

// A headless run logs to stderr and quobbel.log like the game, and keeps the
// lines in the recording log too, where script commands can see them.
class TeeLog : public Log {
public:
    TeeLog(Log& first, Log& second) : first_(first), second_(second) {}
    void Info(const std::string& line) override {
        first_.Info(line);
        second_.Info(line);
    }
    void Warn(const std::string& line) override {
        first_.Warn(line);
        second_.Warn(line);
    }

private:
    Log& first_;
    Log& second_;
};

bool MakeDataDir(const fs::path& dir) {
    std::error_code ec;
    MakePrivateFolder(dir, ec);
    if (ec) {
        std::cerr << "quobbel: cannot create the data folder " << dir.string() << ": "
                  << ec.message() << '\n';
        return false;
    }
    return true;
}

// The quit step already saved; a flush now writes only if that one did not
// stick, and tells us whether the save is on disk.
bool ConfirmSaved(Prefs& prefs, const fs::path& dataDir) {
    if (prefs.Flush()) return true;
    std::cerr << "quobbel: the save could not be written to "
              << (dataDir / FilePrefs::FILE_NAME).string() << '\n';
    return false;
}

int RunHeadless(const Options& o, const fs::path& dataDir) {
    // Everything that can be wrong with the request is checked before the
    // scene exists, so a bad call never touches the save.
    DateTime start;
    if (!o.clock.empty()) {
        auto parsed = DateTime::ParseStamp(o.clock);
        if (!parsed) {
            return Usage("--clock \"" + Clipped(o.clock) +
                         "\" is not a time of the form \"dd/MM/yyyy HH:mm:ss\" from 01/01/0001 00:00:00 to " +
                         DateTime::MaxValue().ToStamp());
        }
        start = *parsed;
    } else {
        start = SystemTrustedClock().Now();
    }
    std::ifstream scriptFile;
    std::istream* scriptIn = nullptr;
    if (!o.script.empty()) {
        if (o.script == "-") {
            scriptIn = &std::cin;
        } else {
            scriptFile.open(o.script);
            if (!scriptFile) return Usage("cannot read the script " + o.script);
            scriptIn = &scriptFile;
        }
    }

    // The whole run fits the clock and ten years of game time.
    const double runSeconds = o.frames >= 0 ? static_cast<double>(o.frames) * o.dt : std::max(o.seconds, 0.0);
    if (std::string e = CheckRunLength(o.frames >= 0 ? "--frames" : "--seconds", runSeconds, start); !e.empty()) {
        return Usage(e);
    }
    if (o.frames >= 0 ? static_cast<double>(o.frames) > MAX_RUN_FRAMES : !CheckFrameCount("", runSeconds, o.dt).empty()) {
        return Usage(CheckFrameCount(o.frames >= 0 ? "--frames" : "--seconds", runSeconds, o.dt));
    }

    CatchQuitSignals();
    HeadlessPorts hp;
    uint64_t seed = o.seeded ? o.seed : std::random_device{}();
    hp.random.Seed(seed);
    hp.clock.Set(start);
    hp.deviceClock.Set(start);
    Ports view = hp.View();

    std::unique_ptr<SpdLog> fileLog;
    std::unique_ptr<TeeLog> tee;
    std::unique_ptr<FilePrefs> filePrefs;
    std::unique_ptr<FileNotifications> fileNotifications;
    std::unique_ptr<DataFolderLock> folderLock;
    if (o.memoryPrefs) {
        hp.log.echoToStderr = true;
    } else {
        if (!MakeDataDir(dataDir)) return EXIT_USAGE;
        std::string why;
        folderLock = DataFolderLock::Take(dataDir, why);
        if (!folderLock) return Usage(why);
        fileLog = std::make_unique<SpdLog>(dataDir);
        tee = std::make_unique<TeeLog>(*fileLog, hp.log);
        view.log = tee.get();
        filePrefs = std::make_unique<FilePrefs>(dataDir, view.log);
        view.prefs = filePrefs.get();
        fileNotifications = std::make_unique<FileNotifications>(dataDir, view.log);
        view.notifications = fileNotifications.get();
    }
    // Real HTTP, so a headless run can talk to a real server; requests go
    // only where the settings point. The settings come from --settings and
    // the environment, never from the player's own file, so a run does not
    // change with whoever starts it.
    LazyHttpClient http(view.log);
    view.http = &http;
    FileSettings settings(o.settingsFile, view.log);
    view.settings = &settings;
    view.log->Info("Headless run: seed " + std::to_string(seed) + ", clock " + start.ToStamp());

    auto scene = BuildGameScene(view, o.economy);
    scene->Boot();
    HeadlessDriver driver(*scene, hp, static_cast<float>(o.dt));

    int code = 0;
    bool quit = true;
    if (scriptIn != nullptr) {
        ScriptRunner runner;
        ScriptContext ctx{driver, std::cout};
        std::string error;
        if (!runner.Run(*scriptIn, ctx, error)) {
            std::cout.flush();
            std::cerr << error << '\n';
            // The script stopped half-way: no quit step, so no save of a run
            // that did not go as written.
            code = EXIT_USAGE;
            quit = false;
        }
    } else if (o.frames >= 0) {
        driver.Frames(o.frames);
    } else {
        driver.Wait(o.seconds);
    }
    if (quit) {
        if (!scene->HasQuit()) driver.Quit();
        if (filePrefs && !ConfirmSaved(*filePrefs, dataDir)) code = EXIT_USAGE;
    }
    std::cout.flush();
    scene.reset();
    return code;
}

// Blocks this large and larger are mapped apart and handed back when freed
// (see RunGameWindow); until the first frame is shown, only far larger ones.
constexpr size_t MAP_APART = 128 * 1024;
constexpr size_t START_MAP_APART = 32 * 1024 * 1024;
// Free heap beyond this is handed back, looked at once a second.
constexpr size_t MOST_FREE_HEAP = 1024 * 1024;

// From the first frame on: blocks are mapped apart again, and what the
// start-up left free in the heap goes back to the system, as does what it
// held and lets go later (the first frame's painted pictures, when their
// sized copies have taken their place).
class HeapKeeper {
public:
    void AfterFirstFrame() {
        const auto now = std::chrono::steady_clock::now();
        if (!settled_) {
            settled_ = true;
            mallopt(M_MMAP_THRESHOLD, MAP_APART);
        } else if (now - lastLook_ < std::chrono::seconds(1)) {
            return;
        }
        lastLook_ = now;
        if (mallinfo2().fordblks > MOST_FREE_HEAP) malloc_trim(0);
    }

private:
    bool settled_ = false;
    std::chrono::steady_clock::time_point lastLook_{};
};

int RunGameWindow(const Options& o, const fs::path& dataDir) {
    if (!DisplayAvailable()) {
        std::cerr << "quobbel: no display found (DISPLAY/WAYLAND_DISPLAY unset); "
                     "use --headless to run without a window\n";
        return EXIT_NO_DISPLAY;
    }
    // The window's workers (module load, pictures, texts, sounds) hand what
    // they make to the game's thread, which frees it into the worker's own
    // allocation arena, where nothing uses it again: one arena for the whole
    // window run keeps the peak some 6 MB lower. Headless runs and the
    // simulator's parallel scenes keep the default.
    mallopt(M_ARENA_MAX, 1);
    // Pictures, copies and canvases come and go in blocks of hundreds of
    // kilobytes. By default the allocator raises its own threshold for
    // mapping a block apart each time one is freed, after which such blocks
    // come from the heap and stay resident when freed (the first frames'
    // painted pictures, the pops' pictures between pops): a fixed threshold
    // hands them back as they go, some 4 MB off the peak of a full board.
    // That threshold holds from the first frame on. Until then the first
    // frame's pictures pass through blocks of a few hundred kilobytes (read
    // from the cache, made a texture, let go), and every page of a block
    // mapped afresh is a page fault, a third of a second start's CPU: taken
    // from the heap, a block let go is used again by the next one.
    mallopt(M_MMAP_THRESHOLD, START_MAP_APART);
    mallopt(M_TRIM_THRESHOLD, MAP_APART);
    // SDL, its fonts and the pictures; without them there is no game window.
    // Loaded and connected to the display before anything starts a thread:
    // opening the display's input method reads the locale's compose table
    // (half a megabyte) a character at a time, and each read takes the
    // stream's lock once the process has a second thread, some 8 ms on the
    // way to the first frame. The data folder, the scene and the first
    // frame's pictures and texts follow; the window opens while those
    // pictures and texts are made.
    std::string windowWhy;
    const WindowModule* windowModule = LoadModule<WindowModule>(WINDOW_MODULE, WINDOW_ENTRY, windowWhy);
    if (windowModule == nullptr) {
        std::cerr << "quobbel: " << windowWhy << '\n';
        return EXIT_USAGE;
    }
    windowModule->openVideo();
    if (!MakeDataDir(dataDir)) return EXIT_USAGE;
    CatchQuitSignals();
    // Held until the quit step's save is on disk.
    std::string why;
    std::unique_ptr<DataFolderLock> folderLock = DataFolderLock::Take(dataDir, why);
    if (!folderLock) return Usage(why);
    DesktopPorts ports(dataDir, o.settingsFile);
    if (o.seeded) ports.random.Seed(o.seed);
    // The sound starts once the first frame is up.
    DeferredAudio audio(*ports.log);
    Ports view = ports.View();
    view.audio = &audio;
    view.ads = &ports.desktopAds;

    WindowOptions window;
    window.screenshotPath = o.screenshot;
    window.frames = o.frames;
    if (!o.screenshot.empty() && window.frames < 0) window.frames = 1;
    // The first frame is drawn as soon as it is stepped.
    bool soundSettled = false;
    HeapKeeper heap;
    window.beforeEvents = [&audio, &soundSettled, &heap](long framesStepped) {
        if (framesStepped < 1) return;
        heap.AfterFirstFrame();
        audio.BeginLoading();
        soundSettled = audio.StartIfLoaded();
    };
    window.busy = [&soundSettled] { return !soundSettled; };

    auto scene = BuildGameScene(view, o.economy);
    // Booted before the window opens (the first frame's pictures are then
    // known, and made while it opens); ad reports due at the start come
    // first, as in every frame.
    ports.desktopAds.Poll(0.0);
    scene->Boot();
    int code = windowModule->runWindow(*scene, window, *ports.log, &ports.desktopAds);
    if (scene->HasQuit() && !ConfirmSaved(*ports.prefs, dataDir) && code == 0) code = EXIT_USAGE;
    scene.reset();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Quobbel, an idle merge game: merge phones, earn coins.", "quobbel"};
    app.set_version_flag("--version", std::string("quobbel ") + QUOBBEL_VERSION);
    app.fallthrough();  // `quobbel save show --data-dir DIR` as well as before `save`

    Options o;
    app.add_option("--data-dir", o.dataDir,
                   "Folder of the save, the log and the analytics "
                   "(default: $XDG_DATA_HOME/quobbel, else ~/.local/share/quobbel)");
    auto* headlessOpt = app.add_flag("--headless", o.headless, "Run without a window at a fixed frame time");
    auto* economyOpt = app.add_option("--economy", o.economyFile,
                                      "Play this economy (TOML, as `economy show` writes); its save is kept apart "
                                      "unless --data-dir is given");
    auto* memoryOpt = app.add_flag("--memory-prefs", o.memoryPrefs,
                                   "Headless: keep the save in memory; nothing is read from or written to the data folder");
    auto* dtOpt = app.add_option("--dt", o.dt, "Headless: seconds per frame (default 1/60)");
    auto* framesOpt = app.add_option("--frames", o.frames, "Run this many frames, then quit");
    auto* secondsOpt = app.add_option("--seconds", o.seconds, "Headless: run this much game time, then quit");
    auto* scriptOpt = app.add_option("--script", o.script, "Headless: drive the game with a script (- for standard input)");
    auto* seedOpt = app.add_option("--seed", o.seed, "Seed of the random source");
    auto* clockOpt = app.add_option("--clock", o.clock,
                                    "Headless: the trusted clock at start, \"dd/MM/yyyy HH:mm:ss\" (default: now)");
    auto* shotOpt = app.add_option("--screenshot", o.screenshot,
                                   "Window: write a PNG of the frame after --frames N (default 1), then quit");
    auto* settingsOpt = app.add_option("--settings", o.settingsFile,
                                       "Settings file (TOML; default: $XDG_CONFIG_HOME/quobbel/settings.toml, "
                                       "else ~/.config/quobbel/settings.toml; --headless reads only this one)");
    secondsOpt->excludes(framesOpt);
    scriptOpt->excludes(framesOpt)->excludes(secondsOpt);

    auto* economyCmd = app.add_subcommand("economy", "The numbers that shape the game's pacing");
    economyCmd->require_subcommand(1);
    auto* economyShow = economyCmd->add_subcommand("show", "Write the game's own economy as TOML on standard output");
    (void)economyShow;

    auto* save = app.add_subcommand("save", "Read, write, show and move the save record");
    save->require_subcommand(1);
    std::string decodeFile, encodeFile, exportFile, importFile;
    auto* decode = save->add_subcommand("decode", "Stored save text (Base64) to JSON on standard output");
    decode->add_option("FILE", decodeFile, "File with the save text (default: standard input)");
    auto* encode = save->add_subcommand("encode", "JSON of the record to stored save text on standard output");
    encode->add_option("FILE", encodeFile, "File with the JSON (default: standard input)");
    auto* show = save->add_subcommand("show", "The save of the data folder as JSON");
    auto* exportCmd = save->add_subcommand("export", "Write the save of the data folder to FILE: JSON when FILE ends in .json, else the stored text");
    exportCmd->add_option("FILE", exportFile, "Where to write")->required();
    auto* importCmd = save->add_subcommand("import", "Replace the save of the data folder with FILE (JSON or stored text); the old save is kept as a backup");
    importCmd->add_option("FILE", importFile, "The save to read")->required();

    SimulateRequest sim;
    auto* simulate = app.add_subcommand("simulate", "Bots play the game headless and report its pacing");
    simulate->add_option("--hours", sim.hours, "Game time to play, away time included (default 24)");
    simulate->add_option("--player", sim.player,
                         "Profile: active, casual, idle, daily or a .toml file; several with commas (default active)");
    simulate->add_option("--seed", sim.seed, "Seed of the first run (default 1)");
    simulate->add_option("--clock", sim.clock, "The trusted clock at start, \"dd/MM/yyyy HH:mm:ss\"");
    simulate->add_option("--runs", sim.runs, "Runs per profile, seeds SEED.. SEED+RUNS-1 (default 1)");
    simulate->add_option("--jobs", sim.jobs, "Runs played at once, one scene each (default: one per core)");
    simulate->add_option("--csv", sim.csv, "Write the time series (one row a game minute) as CSV");
    simulate->add_option("--json", sim.json, "Write milestones, gems, ads and the cap's loss as JSON");
    simulate->add_option("--plot", sim.plot, "Write level and income over time as SVG");
    simulate->add_option("--record", sim.record, "Write the bot's actions as a --headless --script");
    simulate->add_option("--economy", sim.economy,
                         "Play these economies (TOML, as `economy show` writes), comma-separated, side by side");
    simulate->add_option("--set", sim.set, "Change one number of every economy: KEY=VALUE (section.key)")
        ->take_all();
    simulate->add_option("--sweep", sim.sweep,
                         "Run every value of a key: KEY=LO:HI:STEP; several make a grid (a table of the time to --level)")
        ->take_all();
    simulate->add_option("--level", sim.level, "The level a sweep times (default 10)");
    simulate->add_option("--bounds", sim.bounds, "Check limits from this TOML file; exit 1 when one is broken");
    simulate->add_option("--from-save", sim.fromSave,
                         "Start every run from this save (the stored text or its JSON, as `save export` writes)");
    app.add_subcommand("notify", "Show the reminders that are due through the desktop's notification "
                                 "service and drop them from the schedule (exit 3: no service, reminders kept; "
                                 "4: the schedule is locked by another process)");
    auto* notifyCmd = app.get_subcommand("notify");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : EXIT_USAGE;
    }

    o.seeded = seedOpt->count() > 0;
    // Given but empty is a mistake (an unset variable in a script, say), not
    // a request for the default.
    if (app.get_option("--data-dir")->count() > 0 && o.dataDir.empty()) {
        return Usage("--data-dir needs a folder; \"\" is not one");
    }
    if (clockOpt->count() > 0 && o.clock.empty()) {
        return Usage("--clock needs a time of the form \"dd/MM/yyyy HH:mm:ss\"; \"\" is not one");
    }
    fs::path dataDir = o.dataDir.empty() ? DefaultDataDir() : fs::path(o.dataDir);
    if (economyOpt->count() > 0 && !simulate->parsed()) {
        if (o.economyFile.empty()) return Usage("--economy needs a TOML file; \"\" is not one");
        if (save->parsed() || economyCmd->parsed() || notifyCmd->parsed()) {
            return Usage("--economy is for playing: the window or --headless");
        }
        std::string why;
        auto economy = EconomyFromFile(o.economyFile, why);
        if (!economy) return Usage(why);
        o.economy = *economy;
        // Another economy's progress is not the player's own game: it keeps
        // its save in a folder of its own, one per economy, beside the usual one.
        if (o.dataDir.empty()) dataDir = dataDir / "economies" / EconomyHash(*economy);
    }

    try {
        if (simulate->parsed()) {
            for (auto* opt : {headlessOpt, memoryOpt, dtOpt, framesOpt, secondsOpt, scriptOpt, seedOpt,
                              clockOpt, shotOpt, economyOpt}) {
                if (opt->count() > 0) return Usage("simulate takes its own options after the word simulate, not " + opt->get_name());
            }
            return RunSimulateCommand(sim, std::cout, std::cerr);
        }
        if (economyCmd->parsed()) {
            for (auto* opt : {headlessOpt, memoryOpt, dtOpt, framesOpt, secondsOpt, scriptOpt, seedOpt,
                              clockOpt, shotOpt, settingsOpt}) {
                if (opt->count() > 0) return Usage("economy show takes no " + opt->get_name());
            }
            std::cout << EconomyToToml(Economy::Default());
            return 0;
        }
        if (save->parsed()) {
            for (auto* opt : {headlessOpt, memoryOpt, dtOpt, framesOpt, secondsOpt, scriptOpt, seedOpt,
                              clockOpt, shotOpt, settingsOpt}) {
                if (opt->count() > 0) return Usage("save commands take no " + opt->get_name() + " (only --data-dir)");
            }
            // Without FILE (or with "-") the tools read standard input.
            if (decode->parsed()) return SaveDecode(decodeFile, std::cin, std::cout, std::cerr);
            if (encode->parsed()) return SaveEncode(encodeFile, std::cin, std::cout, std::cerr);
            if (show->parsed()) return SaveShow(dataDir.string(), std::cout, std::cerr);
            if (exportCmd->parsed()) return SaveExport(dataDir.string(), exportFile, std::cerr);
            if (importCmd->parsed()) return SaveImport(dataDir.string(), importFile, std::cerr);
            return Usage("save needs one of decode, encode, show, export, import");
        }

        if (!o.settingsFile.empty()) {
            std::error_code ec;
            if (!fs::is_regular_file(o.settingsFile, ec)) return Usage("cannot read the settings file " + o.settingsFile);
        }

        if (notifyCmd->parsed()) {
            for (auto* opt : {headlessOpt, memoryOpt, dtOpt, framesOpt, secondsOpt, scriptOpt, seedOpt,
                              clockOpt, shotOpt, settingsOpt}) {
                if (opt->count() > 0) return Usage("notify takes no " + opt->get_name() + " (only --data-dir)");
            }
            return DeliverDueNotifications(dataDir, SystemDeviceClock().Now(), DesktopNotificationSender(),
                                           std::cout, std::cerr);
        }

        if (o.headless) {
            if (shotOpt->count() > 0) {
                return Usage("--screenshot needs a window; without a display use xvfb-run or "
                             "SDL_VIDEODRIVER=offscreen instead of --headless");
            }
            if (auto e = CheckFrameTime("--dt", o.dt); !e.empty()) return Usage(e);
            if (framesOpt->count() > 0 && o.frames < 0) return Usage("--frames must be 0 or more");
            if (secondsOpt->count() > 0 && !(o.seconds >= 0.0 && o.seconds <= MAX_RUN_SECONDS)) {
                return Usage(CheckRunLength("--seconds", o.seconds, DateTime::MinValue()));
            }
            if (framesOpt->count() == 0 && secondsOpt->count() == 0 && scriptOpt->count() == 0) {
                return Usage("--headless needs --frames N, --seconds S or --script FILE");
            }
            return RunHeadless(o, dataDir);
        }

        for (auto* opt : {memoryOpt, dtOpt, secondsOpt, scriptOpt, clockOpt}) {
            if (opt->count() > 0) return Usage(opt->get_name() + " needs --headless");
        }
        if (framesOpt->count() > 0 && o.frames < 1) return Usage("--frames must be 1 or more");
        // At the window's 60 frames a second, the same ten years.
        if (framesOpt->count() > 0 && static_cast<double>(o.frames) / 60.0 > MAX_RUN_SECONDS) {
            return Usage(CheckRunLength("--frames", static_cast<double>(o.frames) / 60.0, DateTime::MinValue()));
        }
        return RunGameWindow(o, dataDir);
    } catch (const std::exception& e) {
        std::cerr << "quobbel: " << e.what() << '\n';
        return EXIT_USAGE;
    }
}
