// The binary loads its heavy libraries only for what a run uses: a headless
// run maps no window, sound, font, drawing, HTTP or notification library, and
// a missing or broken module is a clear message, never a crash.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
    "libSDL2",   "libSDL2_ttf", "libSDL2_mixer", "libfontconfig", "libfreetype", "libcairo",
    "libcurl",   "libnotify",   "libglib",       "libgio",        "libcrypto",   "quobbel-"};

// The environment of the test without a display, a leaderboard or the
// player's own folders; `extra` added.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "SDL_VIDEODRIVER" || key == "XDG_DATA_HOME" ||
            key.rfind("QUOBBEL_", 0) == 0) {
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

}  // namespace
