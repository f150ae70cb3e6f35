#pragma once

// The redis-server children of the tests: found where Debian puts them,
// started quietly on loopback ports none of them shares, awaited, and killed
// and reaped by their owner. Every child dies with the test process too.

#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/harness/loopback.h"

namespace qb::lbsvc {

inline std::string FindRedisProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
        std::string path = dir + name;
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return std::string();
}

inline pid_t SpawnQuietly(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Runs a program to its end: whether it exited 0.
inline bool RunQuietly(const std::vector<std::string>& args) {
    pid_t pid = SpawnQuietly(args);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// kill -9, at once.
inline void KillAndReap(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

template <class F>
bool WaitUntil(F&& done, std::chrono::milliseconds within = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Free loopback ports, none handed out twice by one picker.
class PortPicker {
public:
    int Next() {
        for (;;) {
            int port = qb::test::FreeLoopbackPort();
            if (std::find(taken_.begin(), taken_.end(), port) == taken_.end()) {
                taken_.push_back(port);
                return port;
            }
        }
    }

private:
    std::vector<int> taken_;
};

// A folder of its own under /tmp for servers' files, removed with its owner.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDir() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace qb::lbsvc
