#pragma once

// The player's settings file (TOML) and the environment. No value is built
// into the game: a setting that is not given reads as not set.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ports.h"

namespace qb {

// What the text of a settings file sets: the values that pass their checks,
// and one line for each problem, begun with `where` and never holding a value.
struct SettingsText {
    std::map<std::string, std::string> values;
    std::vector<std::string> problems;
};
SettingsText ReadSettingsText(std::string_view text, const std::string& where);

class FileSettings : public Settings {
public:
    // Reads `file` if it is not empty and exists (a missing file is no
    // problem; one that is not a regular file, or too large, is a warning and
    // not read), then the environment, which wins. A bad value costs one log
    // line naming the file, the key and what is wrong, and leaves that
    // setting unset; values never appear in the log.
    FileSettings(std::filesystem::path file, Log* log);

    // A settings file is a few lines; a larger one is not read.
    static constexpr size_t MAX_FILE_BYTES = 1024 * 1024;
    // Problems of one file named in the log; the rest are counted in one line.
    static constexpr size_t MAX_PROBLEMS_LOGGED = 20;

    std::optional<std::string> Get(const std::string& name) const override;
    const std::filesystem::path& FilePath() const { return file_; }

    // Environment variables that override the file.
    static constexpr const char* ENV_LEADERBOARD_URL = "QUOBBEL_LEADERBOARD_URL";
    static constexpr const char* ENV_LEADERBOARD_KEY = "QUOBBEL_LEADERBOARD_KEY";
    static constexpr const char* ENV_LEADERBOARD_SUFFIX = "QUOBBEL_LEADERBOARD_SUFFIX";
    static constexpr const char* ENV_LEADERBOARD_CA_FILE = "QUOBBEL_LEADERBOARD_CA_FILE";

private:
    void ReadFile();
    void ReadEnvironment();
    void Problem(const std::string& line);

    std::filesystem::path file_;
    Log* log_;
    std::map<std::string, std::string> values_;
};

// $XDG_CONFIG_HOME/quobbel/settings.toml, else ~/.config/quobbel/settings.toml;
// empty when there is no home folder either.
std::filesystem::path DefaultSettingsFile();

}  // namespace qb
