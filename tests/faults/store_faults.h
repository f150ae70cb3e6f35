#pragma once

// The game as a process on a real data folder, for the fault loops: runs
// with extra environment, the stored record read back without the game.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/process.h"
#include "adapters/desktop/desktop_ports.h"
#include "record/data.h"
#include "record/save_json.h"
#include "record/serializer.h"

extern char** environ;

namespace qb::test {

namespace fs = std::filesystem;

struct GameRun {
    int code = -1;
    std::string out, err;
};

// Starts the game with `args` and `env` added to the environment; standard
// input from `input`, output into files of `io`. Returns the pid.
inline pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const fs::path& io, const std::string& input = "") {
    WriteFile(io / "stdin", input);
    std::vector<std::string> envStore;
    auto given = [&](const std::string& key) {
        for (const std::string& e : env) {
            if (e.compare(0, key.size() + 1, key + "=") == 0) return true;
        }
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "LD_PRELOAD" || given(key)) continue;
        envStore.push_back(entry);
    }
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<std::string> argStore{QB_BINARY};
    argStore.insert(argStore.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv, envp;
        for (auto& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        int in = open((io / "stdin").c_str(), O_RDONLY);
        int out = open((io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

inline GameRun Finish(pid_t pid, const fs::path& io) {
    GameRun r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    r.out = ReadFile(io / "stdout");
    r.err = ReadFile(io / "stderr");
    return r;
}

inline GameRun RunGame(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& input = "") {
    TempDir io;
    return Finish(Start(args, env, io.path, input), io.path);
}

// The record the folder's store holds now, read as the game would but
// without changing anything; nullopt when there is none or it is unreadable.
inline std::optional<Data> StoredRecord(const fs::path& folder, std::string* why = nullptr) {
    FilePrefs prefs(folder, nullptr, true);
    if (!prefs.HasKey("save")) {
        if (why) *why = "no save (" + prefs.LoadProblem() + ")";
        return std::nullopt;
    }
    return DecodeSaveText(prefs.GetString("save"), why);
}

// A game with phones on the board, so that every second earns coins.
inline Data EarningRecord() {
    Data d = Data::New();
    d.tiersOwned = std::vector<int32_t>{3, 4, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1};
    d.tutorialStage = 20;
    d.earnings = 1000;
    d.coins = 1000;
    d.username = "Faults";
    d.lastOnline = "05/03/2026 12:00:00";
    return d;
}

// The record of the last whole "dump state" line of a script's output.
inline std::optional<Data> DumpedRecord(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    std::optional<Data> last;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '{') continue;
        auto json = nlohmann::ordered_json::parse(line, nullptr, false);
        if (json.is_discarded()) continue;
        last = DataFromJson(json, nullptr);
    }
    return last;
}

}  // namespace qb::test
