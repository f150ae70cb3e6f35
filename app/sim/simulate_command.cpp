/*
 * Checks a simulation request, runs it and writes the outputs it asks for. The options become
 * economies, grid points of swept values and profiles, and each combination of the three is one
 * block of runs. Blocks are simulated one after another, and each adds to the JSON and the bound
 * checks. A block then leaves its runs for the CSV and the plot or, in a sweep, just its times to
 * one level. Files are written after the last block, and bounds are reported at the very end, so a
 * broken one does not hold back the outputs.
 */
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
#include "app/sim/sim_bounds.h"
#include "app/sim/sim_plot.h"
#include "engine/module_entries.h"
#include "engine/module_loader.h"
#include "app/sim/simulator.h"
#include "record/save_json.h"
#include "record/serializer.h"

namespace qb {

namespace {

// This and the two limits below are repeated as figures in the usage messages, 8760, 10000 and
// 256, which have to change along with them.
constexpr double MAX_HOURS = 24.0 * 365.0;
constexpr long MAX_RUNS = 10000;
constexpr long MAX_JOBS = 256;
constexpr size_t PLOT_POINTS = 2048;
constexpr size_t MAX_GRID = 1000;

// Keeps empty parts, so "a,,b" gives three and an empty text gives one. The callers refuse an
// empty part, which catches a stray comma.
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
    // The lock lets several threads report at once without mixing their output or racing on last_
    // and drawn_. Redraws are at least 100 ms apart, but a share of 1 is not held back by that
    // gap, so the bar can end full.
    void Update(double share) {
        if (!on_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(1)) return;
        if (drawn_ && now - last_ < std::chrono::milliseconds(100) && share < 1.0) return;
        last_ = now;
        drawn_ = true;
        const int width = 40;
        // The clamp keeps `filled` within 0 to 40; outside it one of the string lengths below
        // would wrap to a huge size_t. A share of 0.5 gives 20 marks.
        int filled = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * width));
        err_ << "\rsimulating [" << std::string(static_cast<size_t>(filled), '#')
             << std::string(static_cast<size_t>(width - filled), ' ') << "] "
             << static_cast<int>(std::floor(share * 100.0)) << "%" << std::flush;
    }
    void Done() {
        // The 60 blanks cover the longest line drawn for a share up to 1: 12 characters before the
        // bar, 40 in it, 2 after and 4 for "100%", 58 in all.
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

// The name grows as the request is applied: fast.toml with --set a=2 and a swept b=5 ends as "fast
// a=2 b=5", and bounds are matched against that text.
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
    // Decoded only as a test. The trimmed text itself is passed on, whereas a JSON record has to
    // be encoded anew.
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
            // Rewinds the stream from wherever the run left it. A run without rows ends the export
            // before Commit is reached.
            if (rows == nullptr || std::fseek(rows, 0, SEEK_SET) != 0) {
                err << "quobbel: cannot write " << path << " (the rows of a run are lost)\n";
                return false;
            }
            // fgets hands over at most 4095 characters, so a longer row arrives in pieces. They
            // collect in `line` until a newline ends the row, and only then is the prefix written,
            // once per row.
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

// A number as an economy file writes it: whole numbers without a point.
std::string ValueText(double v) {
    // Below 1e15 a double holds whole numbers exactly and the cast to long long cannot overflow.
    // So 5.0 becomes "5" and 0.25 stays "0.25". SetEconomyKey is given this same text for swept
    // values, so names and tables show what was applied.
    if (std::fabs(v) < 1e15 && v == std::floor(v)) return std::to_string(static_cast<long long>(v));
    char b[32];
    auto [end, ec] = std::to_chars(b, b + sizeof b, v);
    return ec == std::errc() ? std::string(b, end) : std::string("0");
}

struct SweptKey {
    std::string key;
    std::vector<double> values;
};

// The whole text has to be the number: "5x" stops short of `last` and fails. from_chars also reads
// "inf" and "nan", hence the isfinite test.
bool ParseNumber(const std::string& text, double& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, out);
    return !text.empty() && ec == std::errc() && end == last && std::isfinite(out);
}

// Cuts the text at the first "=" and the first two colons after it. A third colon lands in the
// STEP part, where ParseNumber refuses it.
bool ParseSweep(const std::string& text, SweptKey& key, std::string& why) {
    const size_t eq = text.find('=');
    const size_t c1 = text.find(':', eq == std::string::npos ? 0 : eq);
    const size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
    double lo = 0, hi = 0, step = 0;
    if (eq == std::string::npos || c2 == std::string::npos || !ParseNumber(text.substr(eq + 1, c1 - eq - 1), lo) ||
        !ParseNumber(text.substr(c1 + 1, c2 - c1 - 1), hi) || !ParseNumber(text.substr(c2 + 1), step)) {
        why = "takes KEY=LO:HI:STEP with numbers, not \"" + text + "\"";
        return false;
    }
    // The ratio is limited before it is turned into a long, so a tiny STEP cannot ask for a huge
    // count.
    if (!(step > 0.0) || hi < lo || (hi - lo) / step > 1000.0) {
        why = text + ": STEP must be above 0, HI at least LO, and at most 1000 values";
        return false;
    }
    key.key = text.substr(0, eq);
    // Counted, not summed, so that 0.1 steps land on their values.
    const long n = static_cast<long>(std::floor((hi - lo) / step + 1e-9));
    // For 0:0.3:0.1 the division gives just under 3 and the added 1e-9 lifts it over, so n is 3
    // and four values come out. A HI that is off the steps is not reached: 0:1:0.4 yields 0, 0.4
    // and 0.8.
    for (long i = 0; i <= n; ++i) key.values.push_back(lo + static_cast<double>(i) * step);
    return true;
}

struct SweepRow {
    std::vector<double> point;
    std::string economy;  // the file's name when several were given
    std::string profile;
    std::vector<double> times;  // to the level, per run; infinity: not reached
};

// Rounds to whole seconds before splitting, so 3725.4 gives 1:02:05. Hours are not wrapped into
// days: 90000 gives 25:00:00.
std::string Clock(double seconds) {
    if (!std::isfinite(seconds)) return "-";
    char b[32];
    long s = std::lround(seconds);
    std::snprintf(b, sizeof b, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return b;
}

// The sweep as a table: aligned for people, or CSV (seconds; empty when the
// percentile's runs did not reach the level).
std::string SweepTable(const std::vector<SweptKey>& keys, const std::vector<SweepRow>& rows, long level,
                       bool forPeople) {
    std::string out;
    // Text as wide as its column still gets one blank, so neighbours never touch. In CSV form each
    // field is followed by a comma, which is why p90, the last column, is appended by hand.
    auto field = [&](const std::string& text, size_t width) {
        if (forPeople) {
            out += text + std::string(text.size() < width ? width - text.size() : 1, ' ');
        } else {
            out += CsvField(text) + ",";
        }
    };
    if (forPeople) out += "time to level " + std::to_string(level) + " (h:mm:ss; - not reached)\n";
    // The width rule has to match the one used for the rows below, or headings and values drift
    // apart.
    for (const SweptKey& k : keys) field(k.key, std::max<size_t>(k.key.size() + 2, 10));
    field("economy", 12);
    field("profile", 12);
    field("reached", 10);
    field(forPeople ? "p10" : "p10_s", 12);
    field(forPeople ? "median" : "median_s", 12);
    out += forPeople ? "p90\n" : "p90_s\n";
    for (const SweepRow& row : rows) {
        for (size_t i = 0; i < keys.size(); ++i) field(ValueText(row.point[i]), std::max<size_t>(keys[i].key.size() + 2, 10));
        field(row.economy.empty() ? "default" : row.economy, 12);
        field(row.profile, 12);
        size_t reached = 0;
        for (double t : row.times) reached += std::isfinite(t) ? 1 : 0;
        field(std::to_string(reached) + "/" + std::to_string(row.times.size()), 10);
        // Runs that missed the level take part as infinity, so a percentile is infinite when too
        // few runs got there, and shows as "-" or as an empty CSV field.
        const double p10 = Percentile(row.times, 10.0), p50 = Percentile(row.times, 50.0),
                     p90 = Percentile(row.times, 90.0);
        auto seconds = [](double t) { return std::isfinite(t) ? ValueText(t) : std::string(); };
        if (forPeople) {
            field(Clock(p10), 12);
            field(Clock(p50), 12);
            out += Clock(p90) + "\n";
        } else {
            out += seconds(p10) + "," + seconds(p50) + "," + seconds(p90) + "\n";
        }
    }
    return out;
}

// The first swept key supplies the plotted values and the others go into the series label, so
// `keys` must not be empty. With a swept over 1 and 2 and b over 5 and 6, the profile active gets
// the series "active b=5" and "active b=6", each with points at a=1 and a=2.
SweepPlot SweepPicture(const std::vector<SweptKey>& keys, const std::vector<SweepRow>& rows, long level) {
    SweepPlot plot;
    plot.key = keys.front().key;
    plot.level = static_cast<int32_t>(level);
    std::map<std::string, size_t> seriesOf;
    for (const SweepRow& row : rows) {
        std::string label = row.profile + (row.economy.empty() ? "" : " / " + row.economy);
        for (size_t i = 1; i < keys.size(); ++i) label += " " + keys[i].key + "=" + ValueText(row.point[i]);
        // The size before the insertion is the index the new series will get, so emplace and
        // push_back have to stay paired. Rows of one series need not be adjacent, hence the lookup
        // by label.
        auto [it, added] = seriesOf.emplace(label, plot.series.size());
        if (added) plot.series.push_back({label, {}, {}, {}, {}});
        SweepSeries& s = plot.series[it->second];
        s.value.push_back(row.point.front());
        s.p10.push_back(Percentile(row.times, 10.0));
        s.median.push_back(Percentile(row.times, 50.0));
        s.p90.push_back(Percentile(row.times, 90.0));
    }
    return plot;
}

bool ReadBounds(const std::string& path, std::vector<Bound>& bounds, std::string& why) {
    std::string text;
    if (!ReadRegularFile(path, "the bounds", MAX_SIM_INPUT_BYTES, text, why)) return false;
    return ParseBounds(text, path, bounds, why);
}

// A bound on a feature looks its level up in the economy under test, so it follows changes to that
// unlock level. A negative limit counts as not set. Runs that missed the level count as infinity,
// which breaks a notAfter limit but satisfies a notBefore one. With notBefore at 3600 and a
// percentile of 3000, the bound is broken as too early.
bool CheckBound(const Bound& b, const std::vector<RunResult>& runs, const Economy& economy, std::string& verdict) {
    const int32_t level = b.feature >= 0 ? economy.unlockLevels[static_cast<size_t>(b.feature)] : b.level;
    std::vector<double> times;
    for (const RunResult& run : runs) {
        auto it = run.levelReached.find(level);
        times.push_back(it == run.levelReached.end() ? INFINITY : it->second);
    }
    const double t = Percentile(times, b.percentile);
    const bool early = b.notBefore >= 0.0 && t < b.notBefore;
    const bool late = b.notAfter >= 0.0 && !(t <= b.notAfter);
    verdict = b.text + (b.feature >= 0 ? " (level " + std::to_string(level) + ")" : "") + ": reached at " + Clock(t) + (std::isfinite(t) ? "" : " (not reached)");
    return !early && !late;
}

}  // namespace

// Returns 0 when all went through and 1 for a refused option, a failed write or a broken bound.
// The options are checked ahead of the first run, so a mistake in them does not cost a long
// simulation.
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
    // Keeps seed + runs - 1 within 64 bits: with 10 runs the largest seed accepted is 9 below the
    // maximum. The subtraction relies on runs being at least 1, tested just before.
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
            // The game's own by name, to set beside a changed one.
            if (path == "default") {
                economies.push_back({Economy::Default(), "default"});
                continue;
            }
            std::string error;
            auto economy = EconomyFromFile(path, error);
            if (!economy) return usage(error);
            economies.push_back({*economy, std::filesystem::path(path).stem().string()});
        }
    }
    // Each assignment goes to all the economies. It is split at the first "=", so any further "="
    // belongs to the value.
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
    // The sweep's grid: every combination of the swept values.
    std::vector<SweptKey> swept;
    for (const std::string& text : r.sweep) {
        SweptKey key;
        std::string why;
        if (!ParseSweep(text, key, why)) return usage("--sweep " + why);
        // Each value is tried on a copy of each economy now, so a refused key or value ends the
        // command before anything is simulated.
        for (const NamedEconomy& economy : economies) {
            Economy probe = economy.economy;
            for (double v : key.values) {
                if (!SetEconomyKey(probe, key.key, ValueText(v), why)) return usage("--sweep " + why);
            }
        }
        swept.push_back(key);
    }
    // Starts from one empty point, so without a sweep there is still one pass, with nothing to
    // set. Each key multiplies the points by its number of values, the first key varying slowest:
    // 3 values and then 4 make 12 points. The limit is tested after each key, before the next can
    // multiply the grid again.
    std::vector<std::vector<double>> grid{{}};
    for (const SweptKey& key : swept) {
        std::vector<std::vector<double>> next;
        for (const auto& point : grid) {
            for (double v : key.values) {
                next.push_back(point);
                next.back().push_back(v);
            }
        }
        grid = std::move(next);
        if (grid.size() > MAX_GRID) return usage("--sweep makes more than 1000 economies; take fewer values");
    }
    if (r.level < 1 || r.level > 31) return usage("--level must be from 1 to 31");
    std::vector<Bound> bounds;
    if (!r.bounds.empty()) {
        std::string why;
        if (!ReadBounds(r.bounds, bounds, why)) return usage(why);
    }
    if (!swept.empty() && !r.record.empty()) return usage("--record keeps one run's actions: not with --sweep");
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
            // Resolves what exists of the path, so that plots/a.svg and plots/../plots/a.svg count
            // as one file even before it is made, as long as plots exists. On an error the path is
            // compared as given.
            std::string key = std::filesystem::weakly_canonical(*path, ec).string();
            if (ec) key = *path;
            if (!taken.insert(key).second) return usage(std::string(flag) + " " + *path + " is already another output");
        }
    }

    long jobs = r.jobs;
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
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
    std::vector<SweepRow> sweepRows;
    struct Block {
        NamedEconomy economy;
        Profile profile;
        std::vector<double> point;  // the swept values, in --sweep order
    };
    // The nesting is economies outermost, then grid points, then profiles. The sweep rows further
    // down work out their economy from the position in this list, so this order must not change
    // alone.
    std::vector<Block> plan;
    for (const NamedEconomy& economy : economies) {
        for (const auto& point : grid) {
            NamedEconomy e = economy;
            for (size_t i = 0; i < point.size(); ++i) {
                std::string why;
                SetEconomyKey(e.economy, swept[i].key, ValueText(point[i]), why);
                e.name += (e.name.empty() ? "" : " ") + swept[i].key + "=" + ValueText(point[i]);
            }
            for (const Profile& profile : profiles) plan.push_back({e, profile, point});
        }
    }
    const size_t blocks = plan.size();
    std::vector<std::string> broken;
    size_t kept = 0;
    if (blocks > 1) json = "[\n";
    for (size_t k = 0; k < blocks; ++k) {
        const NamedEconomy& economy = plan[k].economy;
        options.profile = plan[k].profile;
        options.economy = economy.economy;
        options.economyName = economy.name;
        // Maps a block's own progress onto the whole: with 4 blocks, the second one at half way
        // shows 0.25 + 0.125 = 0.375.
        const double base = static_cast<double>(k) / static_cast<double>(blocks);
        auto progress = [&bar, base, blocks](double share) {
            bar.Update(base + share / static_cast<double>(blocks));
        };
        // Each block gets the same first seed and number of runs, so blocks differ by their
        // profile and economy and not by the seeds passed in.
        std::vector<RunResult> runs =
            RunSimulations(options, seed, static_cast<int>(r.runs), static_cast<int>(jobs), progress);
        if (swept.empty()) {
            out << SimulationSummary(options, runs);
            if (k + 1 < blocks) out << '\n';
        }
        for (const Bound& bound : bounds) {
            // An empty profile or economy in a bound matches any block. The economy is compared
            // with the full name, --set and swept parts included.
            if (!bound.profile.empty() && bound.profile != options.profile.name) continue;
            if (!bound.economy.empty() && bound.economy != economy.name) continue;
            std::string verdict;
            if (CheckBound(bound, runs, options.economy, verdict)) {
                ++kept;
            } else {
                broken.push_back(options.profile.name + (economy.name.empty() ? "" : " / " + economy.name) + ": " +
                                 verdict);
            }
        }
        std::string one = SimulationJson(options, runs);
        if (blocks == 1) {
            json = one;
        } else {
            // Several blocks form one JSON array, a single one stays a bare object. The last
            // character of each block's text is dropped so that a comma or the closing bracket can
            // follow, so SimulationJson has to end in one character that can go, such as a
            // newline.
            json += one.substr(0, one.size() - 1) + (k + 1 < blocks ? ",\n" : "\n]\n");
        }
        // With --record there is one block of one run, as checked above, so front() is that run
        // and no later block overwrites the script.
        if (!r.record.empty()) record = std::move(runs.front().script);
        if (!swept.empty()) {
            // A sweep keeps only the times to its level, not the runs' rows.
            std::vector<double> times;
            for (const RunResult& run : runs) {
                auto it = run.levelReached.find(static_cast<int32_t>(r.level));
                times.push_back(it == run.levelReached.end() ? INFINITY : it->second);
            }
            // Recovers the economy from the block's position. With 3 grid points and 2 profiles
            // each economy covers 6 blocks, so k = 7 belongs to index 1. The name is taken without
            // the swept values, which the row already carries in its point.
            sweepRows.push_back({plan[k].point, economies[k / (grid.size() * profiles.size())].name,
                                 options.profile.name, times});
            continue;
        }
        results.push_back({options.profile.name, std::move(runs), economy.name});
    }
    bar.Done();
    // An empty path means the output was not asked for and counts as success.
    auto write = [&](const std::string& path, const std::string& text) {
        std::string why;
        if (path.empty() || WriteFileAtomically(path, text, why)) return true;
        err << "quobbel: " << why << '\n';
        return false;
    };
    // In a sweep --csv receives this table instead of the rows of each run.
    if (!swept.empty()) {
        const std::string table = SweepTable(swept, sweepRows, r.level, false);
        out << SweepTable(swept, sweepRows, r.level, true);
        if (!write(r.csv, table)) return 1;
    } else if (!r.csv.empty() && !WriteCsv(r.csv, results, err)) {
        return 1;
    }
    if (!write(r.json, json) || !write(r.record, record)) return 1;
    if (!r.plot.empty() && !swept.empty()) {
        std::string error;
        const PlotModule* plot = LoadModule<PlotModule>(PLOT_MODULE, PLOT_ENTRY, error);
        if (plot == nullptr) return usage(error);
        const std::filesystem::path target(r.plot);
        // The temporary file sits in the target's directory because a rename works only within one
        // file system; the process id keeps two commands with the same target apart. It is removed
        // when drawing or renaming fails, and an earlier plot at the target then stays as it was.
        const std::filesystem::path temp =
            target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + ".svg");
        std::error_code ec;
        if (!plot->writeSweepPlot(temp.string(), SweepPicture(swept, sweepRows, r.level), error)) {
            std::filesystem::remove(temp, ec);
            return usage("cannot write the plot " + r.plot);
        }
        std::filesystem::rename(temp, target, ec);
        if (ec) {
            std::filesystem::remove(temp, ec);
            return usage("cannot write the plot " + r.plot);
        }
    } else if (!r.plot.empty()) {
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
    // Comes after the outputs, so a broken bound still leaves the files to look into, while the
    // result of 1 tells the caller.
    if (!bounds.empty()) {
        out << "\nbounds: " << kept << " kept, " << broken.size() << " broken\n";
        for (const std::string& line : broken) out << "  broken: " << line << '\n';
        if (!broken.empty()) {
            err << "quobbel: " << broken.size() << (broken.size() == 1 ? " bound" : " bounds") << " broken\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace qb
