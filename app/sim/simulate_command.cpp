#include "app/sim/simulate_command.h"

#include <unistd.h>

#include <chrono>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <mutex>
#include <cstdio>
#include <ostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/sim/economy_file.h"
#include "app/sim/sim_files.h"
#include "app/sim/sim_plot.h"
#include "engine/module_entries.h"
#include "engine/module_loader.h"
#include "app/sim/simulator.h"
#include "record/save_json.h"
#include "record/serializer.h"

namespace qb {

namespace {

constexpr double MAX_HOURS = 24.0 * 365.0;
constexpr long MAX_RUNS = 10000;
constexpr long MAX_JOBS = 256;
constexpr size_t PLOT_POINTS = 2048;

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> out;
    std::string part;
    for (char c : text) {
        if (c == ',') {
            out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    out.push_back(part);
    return out;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A progress bar on standard error, drawn only on a terminal and only once
// the work has taken a second.
class ProgressBar {
public:
    explicit ProgressBar(std::ostream& err) : err_(err), on_(isatty(STDERR_FILENO) == 1) {
        start_ = std::chrono::steady_clock::now();
    }
    void Update(double share) {
        if (!on_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(1)) return;
        if (drawn_ && now - last_ < std::chrono::milliseconds(100) && share < 1.0) return;
        last_ = now;
        drawn_ = true;
        const int width = 40;
        int filled = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * width));
        err_ << "\rsimulating [" << std::string(static_cast<size_t>(filled), '#')
             << std::string(static_cast<size_t>(width - filled), ' ') << "] "
             << static_cast<int>(std::floor(share * 100.0)) << "%" << std::flush;
    }
    void Done() {
        if (on_ && drawn_) err_ << "\r" << std::string(60, ' ') << "\r" << std::flush;
    }

private:
    std::ostream& err_;
    bool on_;
    bool drawn_ = false;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point start_, last_;
};

// A field of a CSV row as RFC 4180 has it: quoted, with its quotes doubled,
// when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

struct NamedEconomy {
    Economy economy;
    std::string name;  // empty: the game's own
};

// The stored text of a save given as that text or as the record's JSON,
// checked the way the game reads it.
bool SaveTextFromFile(const std::string& text, std::string& saveText, std::string& why) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) {
        why = "the file is empty";
        return false;
    }
    const std::string body = text.substr(first, last - first + 1);
    if (body.front() == '{') {
        nlohmann::ordered_json json = nlohmann::ordered_json::parse(body, nullptr, false);
        if (json.is_discarded()) {
            why = "not valid JSON";
            return false;
        }
        std::string error;
        auto data = DataFromJson(json, &error);
        if (!data) {
            why = error;
            return false;
        }
        saveText = EncodeSaveText(*data);
        return true;
    }
    std::string error;
    if (!DecodeSaveText(body, &error)) {
        why = "not a save the game can read (" + error + ")";
        return false;
    }
    saveText = body;
    return true;
}

// One header, then every run's rows with its profile in front, copied from
// where the run left them.
bool WriteCsv(const std::string& path, const std::vector<PlotProfile>& profiles, std::ostream& err) {
    AtomicFile file(path);
    std::string error;
    if (!file.Open(error)) {
        err << "quobbel: " << error << '\n';
        return false;
    }
    file.Write(std::string("economy,profile,") + SIMULATION_CSV_HEADER + "\n");
    std::string line;
    char buffer[4096];
    for (const PlotProfile& profile : profiles) {
        const std::string field =
            CsvField(profile.economy.empty() ? "default" : profile.economy) + "," + CsvField(profile.name) + ",";
        for (const RunResult& run : profile.runs) {
            std::FILE* rows = run.csvRows.get();
            if (rows == nullptr || std::fseek(rows, 0, SEEK_SET) != 0) {
                err << "quobbel: cannot write " << path << " (the rows of a run are lost)\n";
                return false;
            }
            while (std::fgets(buffer, sizeof buffer, rows) != nullptr) {
                line += buffer;
                if (line.empty() || line.back() != '\n') continue;
                file.Write(field);
                file.Write(line);
                line.clear();
            }
        }
    }
    if (!file.Commit(error)) {
        err << "quobbel: " << error << '\n';
        return false;
    }
    return true;
}

}  // namespace

int RunSimulateCommand(const SimulateRequest& r, std::ostream& out, std::ostream& err) {
    auto usage = [&](const std::string& message) {
        err << "quobbel: " << message << '\n';
        return 1;
    };
    if (!std::isfinite(r.hours) || r.hours <= 0.0 || r.hours > MAX_HOURS) {
        return usage("--hours must be more than 0 and at most 8760 (a year)");
    }
    uint64_t seed = 0;
    {
        const char* first = r.seed.data();
        const char* last = first + r.seed.size();
        auto [end, ec] = std::from_chars(first, last, seed);
        if (r.seed.empty() || ec != std::errc() || end != last) {
            return usage("--seed must be a whole number from 0 to 18446744073709551615, not \"" + r.seed + "\"");
        }
    }
    if (r.runs < 1 || r.runs > MAX_RUNS) return usage("--runs must be from 1 to 10000");
    if (seed > UINT64_MAX - static_cast<uint64_t>(r.runs - 1)) {
        return usage("--seed plus --runs goes past the largest seed");
    }
    if (r.jobs != -1 && (r.jobs < 1 || r.jobs > MAX_JOBS)) return usage("--jobs must be from 1 to 256");
    SimulationOptions options;
    options.hours = r.hours;
    options.seed = seed;
    if (!r.clock.empty()) {
        auto start = DateTime::ParseStamp(r.clock);
        if (!start) return usage("--clock \"" + r.clock + "\" is not of the form \"dd/MM/yyyy HH:mm:ss\"");
        options.start = *start;
    }
    std::vector<Profile> profiles;
    for (const std::string& word : SplitCommas(r.player)) {
        if (word.empty()) return usage("--player needs a profile: active, casual, idle, daily or a .toml file");
        if (auto named = Profile::Named(word)) {
            profiles.push_back(*named);
            continue;
        }
        if (!EndsWith(word, ".toml")) {
            return usage("--player \"" + word + "\" is not a profile (active, casual, idle, daily or a .toml file)");
        }
        std::string error;
        auto custom = Profile::FromTomlFile(word, error);
        if (!custom) return usage(error);
        profiles.push_back(*custom);
    }
    // The economies, each beside the others in one report.
    std::vector<NamedEconomy> economies;
    if (r.economy.empty()) {
        economies.push_back({Economy::Default(), ""});
    } else {
        for (const std::string& path : SplitCommas(r.economy)) {
            if (path.empty()) return usage("--economy needs TOML files, comma-separated");
            std::string error;
            auto economy = EconomyFromFile(path, error);
            if (!economy) return usage(error);
            economies.push_back({*economy, std::filesystem::path(path).stem().string()});
        }
    }
    for (const std::string& assignment : r.set) {
        const size_t eq = assignment.find('=');
        if (eq == std::string::npos) return usage("--set takes KEY=VALUE, not \"" + assignment + "\"");
        for (NamedEconomy& economy : economies) {
            std::string error;
            if (!SetEconomyKey(economy.economy, assignment.substr(0, eq), assignment.substr(eq + 1), error)) {
                return usage("--set " + error);
            }
        }
        for (NamedEconomy& economy : economies) {
            economy.name += (economy.name.empty() ? "" : " ") + assignment;
        }
    }
    if (!r.record.empty() && (r.runs != 1 || profiles.size() != 1 || economies.size() != 1)) {
        return usage("--record keeps the actions of one run: use it with one --player, one --economy and --runs 1");
    }
    if (!r.record.empty() && profiles.front().away == Profile::Away::Relaunch) {
        return usage("--record writes a script, which pauses and resumes the game: it cannot replay a profile "
                     "whose player closes the game (away = \"relaunch\")");
    }
    if (!r.fromSave.empty()) {
        std::string text, why;
        if (!ReadRegularFile(r.fromSave, "the save", MAX_SIM_INPUT_BYTES * 8, text, why)) return usage(why);
        // A save of any kind the game reads: its own text, or the record as
        // JSON (what `quobbel save` shows), made into the game's text.
        std::string saveText;
        if (!SaveTextFromFile(text, saveText, why)) return usage("--from-save " + r.fromSave + ": " + why);
        options.saveText = saveText;
    }
    if (!r.plot.empty() && !EndsWith(r.plot, ".svg")) return usage("--plot writes SVG: its file must end in .svg");
    // Every output is checked before any is made: a refused run leaves
    // nothing behind, and no two outputs share a file.
    {
        const std::pair<const char*, const std::string*> outputs[] = {
            {"--csv", &r.csv}, {"--json", &r.json}, {"--plot", &r.plot}, {"--record", &r.record}};
        std::set<std::string> taken;
        for (const auto& [flag, path] : outputs) {
            if (path->empty()) continue;
            std::string why;
            if (!CanCreateFile(*path, why)) return usage(std::string(flag) + " " + *path + " cannot be written: " + why);
            std::error_code ec;
            std::string key = std::filesystem::weakly_canonical(*path, ec).string();
            if (ec) key = *path;
            if (!taken.insert(key).second) return usage(std::string(flag) + " " + *path + " is already another output");
        }
    }

    long jobs = r.jobs;
    if (jobs == -1) {
        jobs = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    }
    jobs = std::min(jobs, r.runs);
    options.recordScript = !r.record.empty();
    // A year of rows per run stays on disk until written out, not in memory.
    options.thinSamplesTo = PLOT_POINTS;

    ProgressBar bar(err);
    std::vector<PlotProfile> results;
    std::string record, json;
    const size_t blocks = profiles.size() * economies.size();
    if (blocks > 1) json = "[\n";
    for (size_t k = 0; k < blocks; ++k) {
        const NamedEconomy& economy = economies[k / profiles.size()];
        options.profile = profiles[k % profiles.size()];
        options.economy = economy.economy;
        options.economyName = economy.name;
        const double base = static_cast<double>(k) / static_cast<double>(blocks);
        auto progress = [&bar, base, blocks](double share) {
            bar.Update(base + share / static_cast<double>(blocks));
        };
        std::vector<RunResult> runs =
            RunSimulations(options, seed, static_cast<int>(r.runs), static_cast<int>(jobs), progress);
        out << SimulationSummary(options, runs);
        if (k + 1 < blocks) out << '\n';
        std::string one = SimulationJson(options, runs);
        if (blocks == 1) {
            json = one;
        } else {
            json += one.substr(0, one.size() - 1) + (k + 1 < blocks ? ",\n" : "\n]\n");
        }
        if (!r.record.empty()) record = std::move(runs.front().script);
        results.push_back({options.profile.name, std::move(runs), economy.name});
    }
    bar.Done();
    auto write = [&](const std::string& path, const std::string& text) {
        std::string why;
        if (path.empty() || WriteFileAtomically(path, text, why)) return true;
        err << "quobbel: " << why << '\n';
        return false;
    };
    if (!r.csv.empty() && !WriteCsv(r.csv, results, err)) return 1;
    if (!write(r.json, json) || !write(r.record, record)) return 1;
    if (!r.plot.empty()) {
        std::string error;
        // cairo is loaded only for a plot.
        const PlotModule* plot = LoadModule<PlotModule>(PLOT_MODULE, PLOT_ENTRY, error);
        if (plot == nullptr) return usage(error);
        // Drawn beside its place and renamed there when whole.
        const std::filesystem::path target(r.plot);
        const std::filesystem::path temp =
            target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + ".svg");
        std::error_code ec;
        if (!plot->writePlot(temp.string(), results, r.hours, error)) {
            std::filesystem::remove(temp, ec);
            return usage("cannot write the plot " + r.plot);
        }
        std::filesystem::rename(temp, target, ec);
        if (ec) {
            std::filesystem::remove(temp, ec);
            return usage("cannot write the plot " + r.plot);
        }
    }
    return 0;
}

}  // namespace qb
