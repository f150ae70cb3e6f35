/*
 * Gives tests scratch folders, whole-file reads and writes, temporary environment changes and
 * child processes. The classes undo their effect in the destructor, so declaration order decides
 * the order of cleanup. Child output goes to files, which ReadAll and WaitFor can poll while the
 * child still runs.
 */
#pragma once

// Helpers of the ports' tests: temporary folders, files, environment
// variables set for one test, and child processes with their own environment.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qb::test {

namespace fs = std::filesystem;

class TempDir {
public:
    // mkdtemp replaces the X's in the buffer itself, hence the writable string. If it fails, path
    // stays empty.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "qb-ports-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) path = made;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// A missing file reads as empty text, which lets callers poll for a file that is yet to be
// written.
inline std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// A final line break adds no empty entry: "a\nb\n" gives two lines and empty text none.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sets (or with nullopt unsets) a variable for the scope, then puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied before the change, since setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    // Empty optional means the variable was unset, which differs from set to empty text.
    std::optional<std::string> old_;
};

struct ChildRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Starts `argv` with `env` added to this process's environment, output to
// files in `dir`; returns its pid, or -1.
inline pid_t StartChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                        const fs::path& outFile, const fs::path& errFile) {
    pid_t pid = ::fork();
    // The parent returns here, also with -1 on failure. The child goes on and never returns: it
    // becomes the program or exits with 127.
    if (pid != 0) return pid;
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Uses fixed file names that each run truncates, so runs sharing a folder must not overlap. code
// stays -1 if no process could be started.
inline ChildRun RunChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const fs::path& dir) {
    ChildRun run;
    pid_t pid = StartChild(argv, env, dir / "child.out", dir / "child.err");
    if (pid < 0) return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports 128 plus its number, so SIGTERM (15) gives 143.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadAll(dir / "child.out");
    run.err = ReadAll(dir / "child.err");
    return run;
}

// True once `check` holds, polling for at most `seconds`.
template <typename Check>
bool WaitFor(Check check, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline, so check runs at least once even for zero seconds.
    return check();
}

inline std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        fs::path candidate = fs::path(dir) / name;
        // An empty PATH entry would mean the current folder and is skipped.
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

}  // namespace qb::test
