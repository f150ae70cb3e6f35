// The binary loads its heavy libraries only for what a run uses: a headless
// run maps no window, sound, font, drawing, HTTP or notification library, and
// a missing or broken module is a clear message, never a crash.

#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/module_loader.h"
#include "record/save_json.h"
#include "harness/process.h"

namespace {

namespace fs = std::filesystem;
using qb::test::ReadFile;
using qb::test::TempDir;
using qb::test::WriteFile;

const std::string CLOCK = "05/03/2026 12:00:00";

// The libraries that only the window, its sound, the plot, HTTP, reminders or
// signing need.
const std::vector<std::string> LAZY_LIBRARIES = {
    "libSDL2",   "libSDL2_ttf", "libSDL2_mixer", "libfontconfig", "libfreetype", "libcairo", "libpixman",
    "libcurl",   "libnotify",   "libglib",       "libgio",        "libcrypto",   "quobbel-"};

// The environment of the test without a display, a leaderboard or the
// player's own folders; `extra` added.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "SDL_VIDEODRIVER" || key == "XDG_DATA_HOME" ||
            key.rfind("QUOBBEL_", 0) == 0 || extra.count(key) != 0) {
            continue;
        }
        env.push_back(entry);
    }
    for (const auto& [key, value] : extra) env.push_back(key + "=" + value);
    return env;
}

// The binary as a child whose standard input and output are pipes held by
// the test, so that it can be looked at while it waits for its script.
class Child {
public:
    Child(const std::string& binary, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env = {}) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
        errFile_ = errDir_.path / "stderr";
        std::vector<std::string> envStore = ChildEnvironment(env);
        envStore.push_back("XDG_DATA_HOME=" + (errDir_.path / "xdg").string());
        std::vector<std::string> argStore{binary};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0) _exit(127);
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err, 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Child() {
        CloseInput();
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && code_ < 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }

    void Write(const std::string& text) { ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    void CloseInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    // One line of standard output; empty once the child closed it.
    std::string ReadLine() {
        std::string line;
        char c = 0;
        while (read(out_, &c, 1) == 1) {
            if (c == '\n') return line;
            line.push_back(c);
        }
        return line;
    }
    int Wait() {
        int status = 0;
        if (code_ < 0 && waitpid(pid_, &status, 0) == pid_) {
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return code_;
    }
    // True once the child has exited (reaped; Wait() then gives its code).
    bool Exited() {
        int status = 0;
        if (code_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return code_ >= 0;
    }
    pid_t Pid() const { return pid_; }
    std::string Err() const { return ReadFile(errFile_); }

private:
    TempDir errDir_;
    fs::path errFile_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int code_ = -1;
};

// Every file mapped into the process.
std::vector<std::string> MappedFiles(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        auto slash = line.find('/');
        if (slash != std::string::npos) files.push_back(line.substr(slash));
    }
    return files;
}

std::vector<std::string> LazyLibrariesIn(const std::vector<std::string>& files) {
    std::vector<std::string> found;
    for (const auto& file : files) {
        std::string name = fs::path(file).filename().string();
        for (const auto& lib : LAZY_LIBRARIES) {
            if (name.rfind(lib, 0) == 0) found.push_back(file);
        }
    }
    return found;
}

// A copy of the binary in a folder of its own, without its modules.
fs::path LoneBinary(const TempDir& dir) {
    fs::path copy = dir.path / "bin" / "quobbel";
    fs::create_directories(copy.parent_path());
    fs::copy_file(QB_BINARY, copy);
    fs::permissions(copy, fs::perms::owner_all);
    return copy;
}

TEST(Modules, AHeadlessRunMapsNoDisplaySoundPlotHttpOrNotificationLibrary) {
    TempDir data;
    Child game(QB_BINARY, {"--headless", "--script", "-", "--clock", CLOCK, "--seed", "1", "--data-dir",
                           data.path.string()});
    // Booted, played for a while and waiting for the next line of its script.
    game.Write("wait 5\ndump state\n");
    std::string state = game.ReadLine();
    ASSERT_NE(state.find('{'), std::string::npos) << game.Err();
    std::vector<std::string> files = MappedFiles(game.Pid());
    ASSERT_FALSE(files.empty());
    bool sawStdcpp = false;
    for (const auto& f : files) sawStdcpp = sawStdcpp || f.find("libstdc++") != std::string::npos;
    EXPECT_TRUE(sawStdcpp) << "the maps were not read";
    EXPECT_EQ(LazyLibrariesIn(files), std::vector<std::string>{});
    game.Write("quit\n");
    game.CloseInput();
    EXPECT_EQ(game.Wait(), 0) << game.Err();
}

TEST(Modules, AWindowWithoutItsModuleIsAClearErrorAndExitOne) {
    TempDir dir;
    fs::path binary = LoneBinary(dir);
    const struct {
        const char* name;
        bool present;
        const char* loaderWords;
    } cases[] = {
        {"missing", false, "No such file"},
        {"not a library", true, "invalid ELF header"},
    };
    for (const auto& c : cases) {
        fs::path module = binary.parent_path() / "quobbel-window.so";
        fs::remove(module);
        if (c.present) WriteFile(module, std::string(4096, 'x'));
        TempDir data;
        // A display is named, so the game goes as far as loading the window.
        Child game(binary.string(), {"--data-dir", data.path.string(), "--frames", "1"},
                   {{"DISPLAY", ":65000"}, {"SDL_AUDIODRIVER", "dummy"}});
        game.CloseInput();
        EXPECT_EQ(game.Wait(), 1) << c.name;
        std::string err = game.Err();
        EXPECT_NE(err.find("quobbel: cannot load the window module " + module.string()), std::string::npos)
            << c.name << ": " << err;
        EXPECT_NE(err.find(c.loaderWords), std::string::npos) << c.name << ": " << err;
        // Nothing was played, so nothing was saved.
        EXPECT_FALSE(fs::exists(data.path / "preferences.json")) << c.name;
    }
}

// The window on SDL's offscreen driver: no display needed. Skipped where
// SDL has no such driver.
const std::map<std::string, std::string> OFFSCREEN = {{"SDL_VIDEODRIVER", "offscreen"},
                                                      {"SDL_AUDIODRIVER", "dummy"},
                                                      {"SDL_RENDER_DRIVER", "software"}};

bool NoOffscreenDriver(int code, const std::string& err) {
    return code == 2 && err.find("Cannot open the game window") != std::string::npos;
}

TEST(Modules, TheWindowLoadsItsSoundAfterTheFirstFrameAndNoHttpOrNotificationLibrary) {
    TempDir data;
    Child game(QB_BINARY, {"--data-dir", data.path.string(), "--frames", "600"}, OFFSCREEN);
    game.CloseInput();
    std::vector<std::string> files;
    bool soundLoaded = false;
    // Looked at until the sound is there or the run is over (ten seconds of frames).
    while (!soundLoaded && !game.Exited()) {
        files = MappedFiles(game.Pid());
        for (const auto& f : files) soundLoaded = soundLoaded || f.find("quobbel-audio.so") != std::string::npos;
        if (!soundLoaded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Seen: the rest of the run is not needed; a quit signal ends it as a close would.
    if (soundLoaded && !game.Exited()) kill(game.Pid(), SIGTERM);
    int code = game.Wait();
    if (NoOffscreenDriver(code, game.Err())) GTEST_SKIP() << "SDL has no offscreen driver";
    EXPECT_EQ(code, 0) << game.Err();
    ASSERT_TRUE(soundLoaded) << game.Err();
    for (const auto& f : LazyLibrariesIn(files)) {
        for (const char* never : {"libcurl", "libnotify", "libcrypto", "quobbel-http", "quobbel-notify", "quobbel-plot"}) {
            EXPECT_EQ(fs::path(f).filename().string().rfind(never, 0), std::string::npos) << f;
        }
    }
    EXPECT_NE(game.Err().find("First frame shown"), std::string::npos) << game.Err();
}

// Every file a window run maps from its start to its end, looked at until it
// exits. Until the child has started the game it maps what the test maps.
std::vector<std::string> MappedWhileItRuns(Child& game) {
    std::vector<std::string> seen;
    const fs::path binary = fs::canonical(QB_BINARY);
    while (!game.Exited()) {
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(game.Pid()) + "/exe", ec) != binary) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        for (const auto& f : MappedFiles(game.Pid())) {
            if (std::find(seen.begin(), seen.end(), f) == seen.end()) seen.push_back(f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return seen;
}

// The files whose names begin with `name`.
std::vector<std::string> Named(const std::vector<std::string>& files, const std::string& name) {
    std::vector<std::string> named;
    for (const auto& f : files) {
        if (fs::path(f).filename().string().rfind(name, 0) == 0) named.push_back(f);
    }
    return named;
}

bool Maps(const std::vector<std::string>& files, const std::string& name) { return !Named(files, name).empty(); }

// Whether the picture cache under `root` holds its list of pictures to paint
// ahead and every one of them.
bool EveryPictureKept(const fs::path& root) {
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(root / "quobbel" / "pictures", ec)) {
        std::ifstream list(folder.path() / "ids.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(list, line);) lines.push_back(line);
        if (lines.size() < 2) return false;
        lines.pop_back();  // the checksum
        for (const auto& id : lines) {
            if (!fs::exists(folder.path() / (id + "@1.pic"))) return false;
        }
        return true;
    }
    return false;
}

// A data folder with a game past its tutorial and an empty board: nothing
// moves, so the window has idle frames to paint ahead in.
void ImportQuietGame(const TempDir& dir, const fs::path& folder) {
    qb::Data d = qb::Data::New();
    d.tutorialStage = 3;
    d.highestTier = 9;
    const fs::path record = dir.path / "quiet.json";
    WriteFile(record, qb::DataToJson(d).dump());
    const qb::test::Result imported = qb::test::RunQuobbel({"save", "import", record.string(), "--data-dir", folder.string()});
    ASSERT_EQ(imported.code, 0) << imported.err;
}

TEST(Modules, TheWindowLoadsThePainterOnlyForPicturesItHasNotKept) {
    TempDir cache;
    std::map<std::string, std::string> env = OFFSCREEN;
    env["XDG_CACHE_HOME"] = cache.path.string();
    // A first start paints what its frames show and, on its idle frames,
    // the rest; once all of it is kept it is told to quit. A minute of
    // frames: under the sanitizers on a busy machine the painting ahead
    // has taken longer than 15 s.
    {
        TempDir data;
        ImportQuietGame(data, data.path / "game");
        Child game(QB_BINARY, {"--data-dir", (data.path / "game").string(), "--frames", "3600"}, env);
        game.CloseInput();
        bool painter = false, kept = false;
        while (!game.Exited() && !kept) {
            // Counted only once the child is the game (see MappedWhileItRuns).
            std::error_code ec;
            if (fs::read_symlink("/proc/" + std::to_string(game.Pid()) + "/exe", ec) == fs::canonical(QB_BINARY)) {
                painter = painter || Maps(MappedFiles(game.Pid()), "quobbel-pictures.so");
            }
            kept = EveryPictureKept(cache.path);
            if (!kept) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!game.Exited()) kill(game.Pid(), SIGTERM);
        const int code = game.Wait();
        if (NoOffscreenDriver(code, game.Err())) GTEST_SKIP() << "SDL has no offscreen driver";
        ASSERT_EQ(code, 0) << game.Err();
        ASSERT_TRUE(kept) << "the first start did not keep every picture";
        EXPECT_TRUE(painter) << "the first start painted without the painter's module";
    }
    // The same game again, from a data folder of its own.
    TempDir data;
    ImportQuietGame(data, data.path / "game");
    Child game(QB_BINARY, {"--data-dir", (data.path / "game").string(), "--frames", "60"}, env);
    game.CloseInput();
    const std::vector<std::string> files = MappedWhileItRuns(game);
    ASSERT_EQ(game.Wait(), 0) << game.Err();
    EXPECT_TRUE(Maps(files, "quobbel-window.so")) << "the maps were not read";
    EXPECT_EQ(Named(files, "quobbel-pictures.so"), std::vector<std::string>{});
    EXPECT_EQ(Named(files, "libcairo"), std::vector<std::string>{}) << ::testing::PrintToString(LazyLibrariesIn(files));
    EXPECT_EQ(game.Err().find("drawn blank"), std::string::npos) << game.Err();
}

TEST(Modules, WithoutTheSoundModuleTheWindowPlaysSilentWithOneWarning) {
    TempDir dir;
    fs::path binary = LoneBinary(dir);
    fs::copy_file(fs::path(QB_BINARY).parent_path() / "quobbel-window.so", binary.parent_path() / "quobbel-window.so");
    TempDir data;
    Child game(binary.string(), {"--data-dir", data.path.string(), "--frames", "120"}, OFFSCREEN);
    game.CloseInput();
    int code = game.Wait();
    std::string err = game.Err();
    if (NoOffscreenDriver(code, err)) GTEST_SKIP() << "SDL has no offscreen driver";
    EXPECT_EQ(code, 0) << err;
    size_t first = err.find("No sound: cannot load the audio module");
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("No sound:", first + 1), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(data.path / "preferences.json"));  // the quit step saved as always
}

TEST(Modules, WithoutTheHttpModuleAHeadlessRunWarnsOnceAndPlaysOn) {
    TempDir dir;
    fs::path binary = LoneBinary(dir);
    // The report is signed before it is sent: only HTTP is missing.
    fs::copy_file(fs::path(QB_BINARY).parent_path() / "quobbel-crypto.so", binary.parent_path() / "quobbel-crypto.so");
    TempDir data;
    // A leaderboard nobody listens at: the run sends to it, which needs HTTP.
    Child game(binary.string(), {"--headless", "--seconds", "5", "--clock", CLOCK, "--data-dir", data.path.string()},
               {{"QUOBBEL_LEADERBOARD_URL", "http://127.0.0.1:9/"},
                {"QUOBBEL_LEADERBOARD_KEY", "k"},
                {"QUOBBEL_LEADERBOARD_SUFFIX", "abcd"}});
    game.CloseInput();
    EXPECT_EQ(game.Wait(), 0) << game.Err();
    std::string err = game.Err();
    size_t first = err.find("No HTTP: cannot load the http module");
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("No HTTP:", first + 1), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(data.path / "preferences.json"));
}

// Where the last loaded part of a built module ends, read from its program
// headers as readelf shows them.
uintmax_t LoadedEnd(const fs::path& module) {
    const std::string bytes = ReadFile(module);
    ElfW(Ehdr) header{};
    if (bytes.size() < sizeof header) return 0;
    std::memcpy(&header, bytes.data(), sizeof header);
    uintmax_t end = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD) end = std::max<uintmax_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

// A copy of a built module cut to `bytes` (none: whole).
void CopyModule(const std::string& name, const fs::path& to, std::optional<uintmax_t> bytes = std::nullopt) {
    const fs::path from = fs::path(QB_BINARY).parent_path() / ("quobbel-" + name + ".so");
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    if (bytes) fs::resize_file(to, *bytes);
}

// A copy of a built module cut in the middle of what the loader maps (a cut
// past that, into the debugging sections of a debug build, would load).
void CopyCutModule(const std::string& name, const fs::path& to) {
    CopyModule(name, to);
    fs::resize_file(to, LoadedEnd(to) / 2);
}

TEST(ModuleFolders, TheInstallsLibraryFolderCountsOnlyBesideItsBinFolder) {
    const struct {
        const char* program;
        std::vector<fs::path> folders;
    } cases[] = {
        {"/usr/bin/quobbel", {"/usr/bin", "/usr/lib/quobbel"}},
        {"/opt/q/bin/quobbel", {"/opt/q/bin", "/opt/q/lib/quobbel"}},
        // Anywhere else only the program's own folder: /tmp/lib is anyone's.
        {"/tmp/game/quobbel", {"/tmp/game"}},
        {"/home/p/build/quobbel", {"/home/p/build"}},
        {"/bin/quobbel", {"/bin", "/lib/quobbel"}},
        {"quobbel", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(qb::ModuleFoldersOf(c.program), c.folders) << c.program;
}

TEST(ModuleFile, OnlyAWholeSharedLibraryOfThisUserIsHandedToTheLoader) {
    TempDir dir;
    const fs::path module = dir.path / "quobbel-http.so";
    CopyModule("http", module);
    std::string why;
    ASSERT_TRUE(qb::CheckModuleFile(module, why)) << why;
    const uintmax_t size = fs::file_size(module);
    const uintmax_t loadedEnd = LoadedEnd(module);
    ASSERT_GT(loadedEnd, 0u);
    ASSERT_LT(loadedEnd, size);
    const struct {
        const char* name;
        std::function<void()> spoil;
        const char* why;
    } cases[] = {
        {"cut in the middle of its loaded parts", [&] { fs::resize_file(module, loadedEnd / 2); }, "cut short"},
        {"one byte short of its last loaded part", [&] { fs::resize_file(module, loadedEnd - 1); },
         "cut short"},
        {"only its header", [&] { fs::resize_file(module, 64); }, "program headers are missing"},
        {"empty", [&] { fs::resize_file(module, 0); }, "invalid ELF header"},
        {"not a library", [&] { WriteFile(module, std::string(4096, 'x')); }, "invalid ELF header"},
        {"writable by all", [&] { fs::permissions(module, fs::perms::others_write, fs::perm_options::add); },
         "changed by every user"},
        {"a folder", [&] { fs::remove(module); fs::create_directory(module); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        fs::remove_all(module);
        CopyModule("http", module);
        c.spoil();
        why.clear();
        EXPECT_FALSE(qb::CheckModuleFile(module, why)) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
    // Past its loaded parts a module holds only what the loader never maps
    // (the section table): a copy cut there, or padded, still loads.
    for (uintmax_t cut : {loadedEnd, size + 100}) {
        fs::remove_all(module);
        CopyModule("http", module, cut);
        EXPECT_TRUE(qb::CheckModuleFile(module, why)) << cut << ": " << why;
    }
}

TEST(Modules, ALibraryFolderPlantedBesideALoneBinaryIsNeverLoaded) {
    TempDir dir;
    // Not in a bin folder: only its own folder counts.
    fs::path binary = dir.path / "game" / "quobbel";
    fs::create_directories(binary.parent_path());
    fs::copy_file(QB_BINARY, binary);
    fs::permissions(binary, fs::perms::owner_all);
    fs::create_directories(dir.path / "lib" / "quobbel");
    const fs::path planted = dir.path / "lib" / "quobbel" / "quobbel-window.so";
    WriteFile(planted, std::string(4096, 'x'));
    TempDir data;
    qb::test::RunOptions run;
    run.binary = binary.string();
    run.env = {"DISPLAY=:65000", "SDL_AUDIODRIVER=dummy"};
    run.deadlineSeconds = 60;
    qb::test::Result r = qb::test::RunQuobbel({"--data-dir", data.path.string(), "--frames", "1"}, run);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("cannot load the window module " + (binary.parent_path() / "quobbel-window.so").string() +
                         ": "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("No such file"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(planted.parent_path().string()), std::string::npos) << "looked in the planted folder: " << r.err;
}

TEST(Modules, ACutShortModuleIsAMessageNeverACrashAndTheHeadlessRunKeepsItsProgress) {
    for (const char* name : {"http", "crypto"}) {
        TempDir dir;
        fs::path binary = LoneBinary(dir);
        for (const char* other : {"http", "crypto"}) {
            const fs::path module = binary.parent_path() / ("quobbel-" + std::string(other) + ".so");
            if (std::string(other) == name) {
                CopyCutModule(other, module);
            } else {
                CopyModule(other, module);
            }
        }
        TempDir data;
        qb::test::RunOptions run;
        run.binary = binary.string();
        run.env = {"QUOBBEL_LEADERBOARD_URL=http://127.0.0.1:9/", "QUOBBEL_LEADERBOARD_KEY=k",
                   "QUOBBEL_LEADERBOARD_SUFFIX=abcd"};
        run.deadlineSeconds = 60;
        // A purchase, then time for the leaderboard's first report.
        run.input = "wait 2\nbuy 0\nwait 3\n";
        qb::test::Result r = qb::test::RunQuobbel(
            {"--headless", "--script", "-", "--clock", CLOCK, "--data-dir", data.path.string()}, run);
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_NE(r.err.find("cannot load the " + std::string(name) + " module"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err;
        const std::string saved = ReadFile(data.path / "preferences.json");
        EXPECT_FALSE(saved.empty()) << name << ": the run's progress was not saved";
    }
}

TEST(Modules, ACutShortWindowModuleIsAMessageAndExitOne) {
    TempDir dir;
    fs::path binary = LoneBinary(dir);
    CopyCutModule("window", binary.parent_path() / "quobbel-window.so");
    TempDir data;
    qb::test::RunOptions run;
    run.binary = binary.string();
    run.env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=software"};
    run.deadlineSeconds = 60;
    qb::test::Result r = qb::test::RunQuobbel({"--data-dir", data.path.string(), "--frames", "1"}, run);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("quobbel: cannot load the window module"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err;
}

// The window connects to the display before the data folder and the scene:
// a display it cannot reach is still told after the scene is booted, as
// before, and the save is left as it was.
TEST(Modules, ADisplayTheWindowCannotReachIsAMessageAndExitTwo) {
    const struct {
        const char* name;
        std::vector<std::string> env;
    } cases[] = {
        {"no such video driver", {"DISPLAY=:0", "SDL_VIDEODRIVER=nowhere", "SDL_AUDIODRIVER=dummy"}},
        {"no such X display", {"DISPLAY=127.0.0.1:987", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}},
    };
    for (const auto& c : cases) {
        TempDir data;
        qb::test::RunOptions run;
        run.env = c.env;
        run.deadlineSeconds = 60;
        qb::test::Result r = qb::test::RunQuobbel({"--data-dir", data.path.string(), "--frames", "1"}, run);
        ASSERT_FALSE(r.timedOut) << c.name;
        EXPECT_EQ(r.code, 2) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("Cannot open the game window: "), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(data.path / "preferences.json")) << c.name << ": a run without a window saved";
    }
}

TEST(Modules, ACutShortSoundModuleLeavesTheWindowPlayingSilent) {
    TempDir dir;
    fs::path binary = LoneBinary(dir);
    CopyModule("window", binary.parent_path() / "quobbel-window.so");
    CopyCutModule("audio", binary.parent_path() / "quobbel-audio.so");
    TempDir data;
    qb::test::RunOptions run;
    run.binary = binary.string();
    for (const auto& [key, value] : OFFSCREEN) run.env.push_back(key + "=" + value);
    run.deadlineSeconds = 120;
    qb::test::Result r = qb::test::RunQuobbel({"--data-dir", data.path.string(), "--frames", "120"}, run);
    ASSERT_FALSE(r.timedOut) << r.err;
    const std::string& err = r.err;
    if (NoOffscreenDriver(r.code, err)) GTEST_SKIP() << "SDL has no offscreen driver";
    EXPECT_EQ(r.code, 0) << err;
    EXPECT_NE(err.find("No sound: cannot load the audio module"), std::string::npos) << err;
    EXPECT_NE(err.find("cut short"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(data.path / "preferences.json"));
}

TEST(Modules, WithoutThePainterTheWindowPlaysOnAndSaysOnceWhyItsPicturesAreBlank) {
    TempDir dir, cache;
    fs::path binary = LoneBinary(dir);
    CopyModule("window", binary.parent_path() / "quobbel-window.so");
    std::map<std::string, std::string> env = OFFSCREEN;
    env["XDG_CACHE_HOME"] = cache.path.string();
    const struct {
        const char* what;
        bool present;
        const char* words;
    } cases[] = {
        {"missing", false, "cannot load the pictures module"},
        {"cut short", true, "cut short"},
    };
    for (const auto& c : cases) {
        fs::remove(binary.parent_path() / "quobbel-pictures.so");
        if (c.present) CopyCutModule("pictures", binary.parent_path() / "quobbel-pictures.so");
        TempDir data;
        Child game(binary.string(), {"--data-dir", data.path.string(), "--frames", "30"}, env);
        game.CloseInput();
        const int code = game.Wait();
        const std::string err = game.Err();
        if (NoOffscreenDriver(code, err)) GTEST_SKIP() << "SDL has no offscreen driver";
        EXPECT_EQ(code, 0) << c.what << ": the game plays on: " << err;
        const size_t first = err.find("drawn blank");
        EXPECT_NE(first, std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(err.find("drawn blank", first + 1), std::string::npos) << c.what << ": said once: " << err;
        EXPECT_NE(err.find(c.words), std::string::npos) << c.what << ": " << err;
        EXPECT_TRUE(fs::exists(data.path / "preferences.json")) << c.what;
    }
}

TEST(Modules, ADefaultSettingsFileThatIsAPipeDoesNotHoldTheWindowRun) {
    TempDir config, data;
    fs::create_directories(config.path / "quobbel");
    ASSERT_EQ(mkfifo((config.path / "quobbel" / "settings.toml").c_str(), 0600), 0);
    qb::test::RunOptions run;
    run.env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=software",
               "XDG_CONFIG_HOME=" + config.path.string()};
    run.deadlineSeconds = 60;
    qb::test::Result r = qb::test::RunQuobbel({"--data-dir", data.path.string(), "--frames", "30"}, run);
    ASSERT_FALSE(r.timedOut) << "the window run waited on the pipe";
    if (NoOffscreenDriver(r.code, r.err)) GTEST_SKIP() << "SDL has no offscreen driver";
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("settings.toml: cannot be opened (it is a pipe, not a file); every setting stays at its default"),
              std::string::npos)
        << r.err;
}

TEST(Modules, WithoutProcNoModuleIsLookedForOnTheLibraryPath) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers read their options and run their leak check through
    // /proc: a run without it fails at exit whatever the game does.
    GTEST_SKIP() << "the sanitizers need /proc";
#endif
    TempDir dir, data;
    // What the system loader would find by the bare name: a file that is no
    // library, so that loading it would name it.
    fs::create_directories(dir.path / "planted");
    WriteFile(dir.path / "planted" / "quobbel-crypto.so", std::string(4096, 'x'));
    const fs::path errFile = dir.path / "stderr";
    pid_t pid = fork();
    if (pid == 0) {
        // A mount namespace of its own with an empty /proc: the program
        // cannot tell where it is.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            _exit(77);
        }
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = open("/dev/null", O_RDWR);
        if (err < 0 || null < 0) _exit(127);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        std::string ld = "LD_LIBRARY_PATH=" + (dir.path / "planted").string();
        std::vector<std::string> envStore = ChildEnvironment({{"QUOBBEL_LEADERBOARD_URL", "http://127.0.0.1:9/"},
                                                              {"QUOBBEL_LEADERBOARD_KEY", "k"},
                                                              {"QUOBBEL_LEADERBOARD_SUFFIX", "abcd"}});
        envStore.push_back(ld);
        std::vector<std::string> argStore{QB_BINARY, "--headless", "--seconds", "2", "--clock", CLOCK,
                                          "--data-dir", data.path.string()};
        std::vector<char*> argv, envp;
        for (auto& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the run did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
    const std::string err = ReadFile(errFile);
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_NE(err.find("cannot load the crypto module quobbel-crypto.so: the folder of the running program is not known"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("invalid ELF header"), std::string::npos) << "the bare name was looked up: " << err;
    EXPECT_TRUE(fs::exists(data.path / "preferences.json"));
}

}  // namespace
