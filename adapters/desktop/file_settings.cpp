/*
 * Turns TOML text and four environment variables into one map from setting names to checked text,
 * which Get looks up. ReadFile loads the text and hands it to ReadSettings, which parses it,
 * flattens tables to dotted names and runs Check on each value by the kind that KNOWN gives it. A
 * value that fails leaves a problem line instead of an entry and does not cost the other settings,
 * while text that cannot be parsed yields no values. The constructor reads the file first, since
 * the variables overwrite what it set.
 */
#include "adapters/desktop/file_settings.h"

#include "adapters/desktop/safe_file.h"
#include "engine/toml_guard.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <toml++/toml.h>
#include <algorithm>
#include <vector>

namespace qb {

namespace fs = std::filesystem;

namespace {

// Decides which check a value must pass; what is stored is text for each kind, so Flag and Rate
// are converted.
enum class Kind { Text, WebLink, MailAddress, Flag, Rate };

struct Known {
    const char* name;
    Kind kind;
};

// The one list of accepted names. A name that is not here is reported and ignored, and IsSection
// derives the section names from these entries, so a new setting in the file needs only a line
// here.
constexpr Known KNOWN[] = {
    {settings::LEADERBOARD_URL, Kind::WebLink},  {settings::LEADERBOARD_KEY, Kind::Text},
    {settings::LEADERBOARD_SUFFIX, Kind::Text},  {settings::LEADERBOARD_CA_FILE, Kind::Text},
    {settings::FEEDBACK_ADDRESS, Kind::MailAddress},
    {settings::PRIVACY_LINK, Kind::WebLink},     {settings::TERMS_LINK, Kind::WebLink},
    {settings::ADS_GAME_ID, Kind::Text},         {settings::ADS_TEST_MODE, Kind::Flag},
    {settings::ADS_FAILURE_RATE, Kind::Rate},
};

const Known* Find(const std::string& name) {
    for (const auto& k : KNOWN) {
        if (name == k.name) return &k;
    }
    return nullptr;
}

// The dot is part of the comparison, so only a whole first part matches: "leaderboard" is a
// section of "leaderboard.url", but "leader" is not.
bool IsSection(const std::string& name) {
    for (const auto& k : KNOWN) {
        std::string n = k.name;
        if (n.compare(0, name.size() + 1, name + ".") == 0) return true;
    }
    return false;
}

bool HasControl(const std::string& s) {
    // Unsigned, because a UTF-8 byte from 0x80 up could be negative as plain char and would then
    // count as below 0x20.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

bool IsWebLink(const std::string& s) {
    if (s.empty() || HasControl(s) || s.find(' ') != std::string::npos) return false;
    std::string lower;
    for (char c : s.substr(0, 8)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    size_t start = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
    return start > 0 && s.size() > start && s[start] != '/';
}

// The feedback address goes into a mail link before "?subject=": anything
// that would end the address there or add a field is not an address.
bool IsMailAddress(const std::string& s) {
    auto at = s.find('@');
    // Needs at least one character on both sides of the first @: in "a@" the index is 1, and 1 + 1
    // reaches the size 2.
    if (at == std::string::npos || at == 0 || at + 1 >= s.size()) return false;
    for (unsigned char c : s) {
        if (c <= 0x20 || c == 0x7f || c == '?' || c == '&' || c == '#' || c == '/' || c == ':') return false;
    }
    return true;
}

// Shortest text that reads back as the same double.
std::string NumberText(double v) {
    // to_chars ignores the locale, so 0.25 becomes "0.25" even where the decimal sign is a comma.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// The value as text when it fits the kind; else nullopt and `why`.
std::optional<std::string> Check(Kind kind, const toml::node& node, std::string& why) {
    switch (kind) {
        case Kind::Text:
        case Kind::WebLink:
        case Kind::MailAddress: {
            const auto* s = node.as_string();
            if (s == nullptr) {
                why = "must be text in quotes";
                return std::nullopt;
            }
            const std::string& v = s->get();
            if (kind == Kind::Text && HasControl(v)) {
                why = "must not contain control characters";
                return std::nullopt;
            }
            if (kind == Kind::WebLink && !IsWebLink(v)) {
                why = "must be an address starting with http:// or https://";
                return std::nullopt;
            }
            if (kind == Kind::MailAddress && !IsMailAddress(v)) {
                why = "must be a mail address such as name@example.org";
                return std::nullopt;
            }
            return v;
        }
        case Kind::Flag: {
            const auto* b = node.as_boolean();
            if (b == nullptr) {
                why = "must be true or false";
                return std::nullopt;
            }
            return std::string(b->get() ? "true" : "false");
        }
        case Kind::Rate: {
            double v = 0.0;
            // TOML keeps integers and floats apart, so a plain 0 or 1 arrives as an integer and
            // has to be accepted separately; 1 is stored as "1".
            if (const auto* f = node.as_floating_point()) {
                v = f->get();
            } else if (const auto* i = node.as_integer()) {
                v = static_cast<double>(i->get());
            } else {
                why = "must be a number from 0 to 1";
                return std::nullopt;
            }
            // Written as a negation so that nan, which TOML allows, is refused too: each
            // comparison with it is false.
            if (!(v >= 0.0 && v <= 1.0)) {
                why = "must be a number from 0 to 1";
                return std::nullopt;
            }
            return NumberText(v);
        }
    }
    return std::nullopt;
}

// The settings in `text`, checked setting by setting. `source` names the
// file for the TOML reader.
SettingsText ReadSettings(std::string_view text, std::string source, const std::string& where) {
    SettingsText read;
    auto unreadable = [&](size_t line, size_t column, std::string_view what) {
        read.problems.push_back(where + "cannot be read (line " + std::to_string(line) + ", column " +
                                std::to_string(column) + ": " + std::string(what) +
                                "); every setting stays at its default");
    };
    // Runs before the parser sees the text; one hit gives up the whole text, not just the setting
    // it stands in.
    if (auto unsafe = FindUnsafeTomlCharacter(text)) {
        unreadable(unsafe->line, unsafe->column, unsafe->what);
        return read;
    }
    // Must outlive `leaves`, which holds pointers to nodes inside this table.
    toml::table root;
    try {
        root = toml::parse(text, std::move(source));
    } catch (const toml::parse_error& e) {
        unreadable(e.source().begin.line, e.source().begin.column, e.description());
        return read;
    } catch (const std::exception& e) {
        read.problems.push_back(where + "cannot be read (" + e.what() + "); every setting stays at its default");
        return read;
    }

    // Flatten to dotted names: [leaderboard] url = ... is "leaderboard.url".
    std::vector<std::pair<std::string, const toml::node*>> leaves;
    for (const auto& [key, node] : root) {
        std::string top(key.str());
        if (const auto* section = node.as_table()) {
            // Only one level is opened. A table nested deeper becomes a leaf itself and ends as an
            // unknown name or a value of the wrong type.
            for (const auto& [subKey, subNode] : *section) {
                leaves.emplace_back(top + "." + std::string(subKey.str()), &subNode);
            }
        } else if (IsSection(top)) {
            // A plain value under a section's name gets this message rather than "not a known
            // setting", which would mislead.
            read.problems.push_back(where + top + " must be a section [" + top +
                                    "]; its settings stay at their defaults");
        } else {
            leaves.emplace_back(top, &node);
        }
    }
    for (const auto& [name, node] : leaves) {
        const Known* known = Find(name);
        if (known == nullptr) {
            read.problems.push_back(where + name + " is not a known setting; ignored");
            continue;
        }
        std::string why;
        if (auto v = Check(known->kind, *node, why)) {
            read.values[name] = *v;
        } else {
            read.problems.push_back(where + name + " " + why + "; it stays at its default");
        }
    }
    return read;
}

}  // namespace

// Returns the full list of problems; the limit on how many are named applies only in
// FileSettings::ReadFile.
SettingsText ReadSettingsText(std::string_view text, const std::string& where) {
    return ReadSettings(text, std::string(), where);
}

FileSettings::FileSettings(fs::path file, Log* log) : file_(std::move(file)), log_(log) {
    ReadFile();
    ReadEnvironment();
}

// nullopt means not set, which differs from a text setting that the file gives as empty.
std::optional<std::string> FileSettings::Get(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FileSettings::Problem(const std::string& line) {
    if (log_ != nullptr) log_->Warn(line);
}

void FileSettings::ReadFile() {
    // DefaultSettingsFile returns an empty path when it finds no home folder; then only the
    // environment counts.
    if (file_.empty()) return;
    const std::string where = "Settings " + file_.string() + ": ";
    std::string text, why;
    switch (ReadDataFile(file_, MAX_FILE_BYTES, text, why)) {
        case FileRead::Missing:
            return;  // no file is no problem
        case FileRead::Failed:
            Problem(where + why + "; every setting stays at its default");
            return;
        case FileRead::Read:
            break;
    }
    SettingsText read = ReadSettings(text, file_.string(), where);
    // A file of nothing but mistakes must not flood the log: the first few
    // are named, the rest counted.
    const size_t named = std::min(read.problems.size(), MAX_PROBLEMS_LOGGED);
    for (size_t i = 0; i < named; ++i) Problem(read.problems[i]);
    if (read.problems.size() > named) {
        Problem(where + std::to_string(read.problems.size() - named) + " more problems not listed");
    }
    // Replaces the whole map, so running this after ReadEnvironment would lose the overrides.
    values_ = std::move(read.values);
}

void FileSettings::ReadEnvironment() {
    const std::pair<const char*, const char*> vars[] = {
        {ENV_LEADERBOARD_URL, settings::LEADERBOARD_URL},
        {ENV_LEADERBOARD_KEY, settings::LEADERBOARD_KEY},
        {ENV_LEADERBOARD_SUFFIX, settings::LEADERBOARD_SUFFIX},
        {ENV_LEADERBOARD_CA_FILE, settings::LEADERBOARD_CA_FILE},
    };
    for (const auto& [var, name] : vars) {
        const char* value = std::getenv(var);
        // An empty variable counts as not set, as shells make that easy by mistake.
        if (value == nullptr || *value == '\0') continue;
        std::string v = value;
        // Not tested for null: each name in `vars` must also be in KNOWN. Only web links and
        // control characters are checked below, so a variable of another kind would need its own
        // check here.
        const Known* known = Find(name);
        if (known->kind == Kind::WebLink && !IsWebLink(v)) {
            Problem(std::string("Settings: the environment variable ") + var +
                    " must be an address starting with http:// or https://; ignored");
            // A refused variable does not unset anything: the value from the file, if there is
            // one, stays in force.
            continue;
        }
        if (HasControl(v)) {
            Problem(std::string("Settings: the environment variable ") + var +
                    " must not contain control characters; ignored");
            continue;
        }
        values_[name] = v;
    }
}

fs::path DefaultSettingsFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is to be ignored, as if unset.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "quobbel" / "settings.toml";
    const char* home = std::getenv("HOME");
    std::string homeDir = home && *home ? home : "";
    if (homeDir.empty()) {
        // The user database is asked only when HOME is unset or empty. The name is copied at once,
        // as getpwuid's result may be overwritten by a later call.
        if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) homeDir = pw->pw_dir;
    }
    if (homeDir.empty()) return {};
    return fs::path(homeDir) / ".config" / "quobbel" / "settings.toml";
}

}  // namespace qb
