#pragma once

// The quobbel binary as a process, for the tests of its command line: a fresh
// temporary folder, a run with standard input fed and both outputs kept.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qb::test {

namespace fs = std::filesystem;

struct Result {
    int code = -1;
    std::string out;
    std::string err;
    bool timedOut = false;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quobbel-cli-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) std::abort();
        path = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// How a run is made beyond its arguments.
struct RunOptions {
    std::string input;                         // fed on standard input
    std::vector<std::string> env;              // KEY=VALUE added to the environment
    std::string binary;                        // empty: the game built with the tests
    double deadlineSeconds = 0;                // > 0: killed once past it (code 128 + 9, timedOut)
};

inline Result RunQuobbel(const std::vector<std::string>& args, const RunOptions& options);

// Runs the binary with `args`, feeding `input` on standard input. The display
// variables are removed, so nothing can open a window.
inline Result RunQuobbel(const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions options;
    options.input = input;
    return RunQuobbel(args, options);
}

inline Result RunQuobbel(const std::vector<std::string>& args, const RunOptions& options) {
    const std::string& input = options.input;
    TempDir io;
    fs::path inPath = io.path / "stdin", outPath = io.path / "stdout", errPath = io.path / "stderr";
    WriteFile(inPath, input);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "SDL_VIDEODRIVER" ||
            key == "XDG_DATA_HOME") {
            continue;
        }
        env.push_back(entry);
    }
    // Should a run forget --data-dir, it still stays out of the real folder.
    env.push_back("XDG_DATA_HOME=" + (io.path / "xdg").string());
    env.insert(env.end(), options.env.begin(), options.env.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{options.binary.empty() ? std::string(QB_BINARY) : options.binary};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Result r;
    int status = 0;
    if (pid > 0 && options.deadlineSeconds > 0) {
        // Polled, so that a run that hangs fails its test instead of holding it.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration<double>(options.deadlineSeconds);
        for (;;) {
            pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == pid) break;
            if (got < 0 || std::chrono::steady_clock::now() >= deadline) {
                r.timedOut = got == 0;
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

}  // namespace qb::test
