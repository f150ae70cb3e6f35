// Designers' own profiles, read from TOML. Lives beside the simulate
// command: the scene library reads no files of this kind.

#include <cmath>
#include <charconv>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "app/sim/sim_files.h"
#include "app/sim/simulator.h"
#include "engine/toml_guard.h"

namespace qb {

namespace {

// Prints the shortest text that reads back as the same double, so a limit in an error message is
// the very limit the check uses: 1.0 / 60.0 is shown with all its digits, not rounded to 0.02.
std::string Exact(double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace

// Builds the profile in layers: the values of "active", then the profile named by base, then each
// key present in the text. The rules that join two fields come last and see the merged result,
// inherited values included. The first problem ends the reading with nullopt and a reason in
// `error` that starts with `source`.
std::optional<Profile> Profile::FromTomlText(const std::string& text, const std::string& source,
                                             std::string& error) {
    // Runs before the parser, so a refused character is reported with its own line and column and
    // toml::parse never sees it.
    if (auto unsafe = FindUnsafeTomlCharacter(text)) {
        error = source + ":" + std::to_string(unsafe->line) + ":" + std::to_string(unsafe->column) + ": " +
                unsafe->what;
        return std::nullopt;
    }
    toml::table table;
    try {
        table = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        std::ostringstream out;
        out << source << ":" << e.source().begin.line << ": " << e.description();
        error = out.str();
        return std::nullopt;
    }
    Profile p = *Profile::Named("active");
    p.name = "custom";
    if (auto base = table["base"].value<std::string>()) {
        auto named = Named(*base);
        if (!named) {
            error = source + ": base = \"" + *base + "\" is not a profile (active, casual, idle, daily)";
            return std::nullopt;
        }
        // Replaces the whole profile, the name set above included, so this has to come before any
        // other key is applied.
        p = *named;
    }
    static const std::set<std::string> KNOWN = {
        "name", "base", "play_minutes", "away_minutes", "turn_seconds", "buy", "merge", "open_boxes",
        "delete_when_stuck", "watch_ads", "double_offline", "boost_with_ads", "boost_with_gems",
        "claim_rewards", "spin", "spin_with_gems", "away", "sessions_per_day",
        "session_minutes", "jitter", "day_starts_hour", "day_ends_hour", "buy_tier", "gem_rows",
        "ads"};
    // A misspelt key is refused instead of being skipped and leaving the base value in place
    // unnoticed. A new key therefore needs an entry in KNOWN as well as the code that reads it.
    for (const auto& [key, node] : table) {
        if (!KNOWN.count(std::string(key.str()))) {
            error = source + ": unknown key \"" + std::string(key.str()) + "\"";
            return std::nullopt;
        }
    }
    if (table.contains("name")) {
        auto v = table["name"].value<std::string>();
        if (!v || v->empty()) {
            error = source + ": name must be a non-empty text";
            return std::nullopt;
        }
        p.name = *v;
    }
    // An absent key succeeds and leaves `out` at its inherited value. The limits are in the file's
    // own unit and `scale` converts only after the check: play_minutes = 5 passes 0 to 1e6 and is
    // stored as 300 seconds. isfinite is needed because TOML can spell nan, which passes both
    // comparisons.
    auto number = [&](const char* key, double low, double high, double& out, double scale) {
        if (!table.contains(key)) return true;
        auto v = table[key].value<double>();
        if (!v || !std::isfinite(*v) || *v < low || *v > high) {
            error = source + ": " + key + " must be a number from " + Exact(low) + " to " + Exact(high);
            return false;
        }
        out = *v * scale;
        return true;
    };
    // In toml++ value<bool> also converts an integer, so is_boolean is what turns away buy = 1.
    auto flag = [&](const char* key, bool& out) {
        if (!table.contains(key)) return true;
        auto v = table[key].value<bool>();
        if (!v || !table[key].is_boolean()) {
            error = source + ": " + key + " must be true or false";
            return false;
        }
        out = *v;
        return true;
    };
    if (!number("play_minutes", 0.0, 1e6, p.playSeconds, 60.0)) return std::nullopt;
    if (!number("away_minutes", 0.0, 1e6, p.awaySeconds, 60.0)) return std::nullopt;
    if (!number("turn_seconds", 1.0 / 60.0, 3600.0, p.turnSeconds, 1.0)) return std::nullopt;
    if (!flag("buy", p.buy) || !flag("merge", p.merge) || !flag("open_boxes", p.openBoxes) ||
        !flag("delete_when_stuck", p.deleteWhenStuck) || !flag("watch_ads", p.watchAds) ||
        !flag("double_offline", p.doubleOffline) || !flag("boost_with_ads", p.boostWithAds) ||
        !flag("boost_with_gems", p.boostWithGems) || !flag("claim_rewards", p.claimRewards) ||
        !flag("spin", p.spin) || !flag("spin_with_gems", p.spinWithGems)) {
        return std::nullopt;
    }
    if (table.contains("away")) {
        auto v = table["away"].value<std::string>();
        if (!v || (*v != "pause" && *v != "relaunch")) {
            error = source + ": away must be \"pause\" (the game left open) or \"relaunch\" (closed and started again)";
            return std::nullopt;
        }
        p.away = *v == "relaunch" ? Profile::Away::Relaunch : Profile::Away::Pause;
    }
    if (table.contains("buy_tier")) {
        auto v = table["buy_tier"].value<std::string>();
        if (!v || (*v != "highest" && *v != "lowest")) {
            error = source + ": buy_tier must be \"highest\" (the main button) or \"lowest\" (the shop's first row)";
            return std::nullopt;
        }
        p.buyTier = *v == "lowest" ? Profile::Buy::Lowest : Profile::Buy::Highest;
    }
    if (!flag("gem_rows", p.gemRows)) return std::nullopt;
    // Read after watch_ads, so it wins when both are given: watch_ads = false with ads =
    // "sometimes" ends as watchAds true and adShare 0.5.
    if (table.contains("ads")) {
        auto v = table["ads"].value<std::string>();
        if (!v || (*v != "never" && *v != "sometimes" && *v != "always")) {
            error = source + ": ads must be \"never\", \"sometimes\" (half of those offered) or \"always\"";
            return std::nullopt;
        }
        p.watchAds = *v != "never";
        p.adShare = *v == "sometimes" ? 0.5 : 1.0;
    }
    if (table.contains("sessions_per_day")) {
        auto v = table["sessions_per_day"].value<int64_t>();
        // is_integer turns away 3.0, which value<int64_t> would convert without loss.
        if (!v || !table["sessions_per_day"].is_integer() || *v < 0 || *v > 96) {
            error = source + ": sessions_per_day must be a whole number from 0 (no schedule) to 96";
            return std::nullopt;
        }
        p.sessionsPerDay = static_cast<int>(*v);
    }
    if (!number("session_minutes", 0.5, 24.0 * 60.0, p.sessionSeconds, 60.0)) return std::nullopt;
    if (!number("jitter", 0.0, 1.0, p.jitter, 1.0)) return std::nullopt;
    if (!number("day_starts_hour", 0.0, 24.0, p.dayStartHour, 1.0)) return std::nullopt;
    if (!number("day_ends_hour", 0.0, 24.0, p.dayEndHour, 1.0)) return std::nullopt;
    // Compares the merged hours, so changing just one of them can clash with the other one from
    // the base. Equal hours are refused too, and a day cannot run past midnight: 22 to 2 fails.
    if (p.dayEndHour <= p.dayStartHour) {
        error = source + ": day_ends_hour must be later than day_starts_hour";
        return std::nullopt;
    }
    if (p.awaySeconds > 0.0 && p.playSeconds == 0.0) {
        error = source + ": away_minutes needs play_minutes above 0 (a session of 0 minutes never ends)";
        return std::nullopt;
    }
    // Works on seconds, after scaling: 0.01 minutes is 0.6 s and is refused, 0.02 is 1.2 s and
    // passes.
    if (p.playSeconds > 0.0 && p.playSeconds < 1.0) {
        error = source + ": play_minutes must be 0 (never away) or at least one second";
        return std::nullopt;
    }
    return p;
}

std::optional<Profile> Profile::FromTomlFile(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadRegularFile(path, "the profile", MAX_SIM_INPUT_BYTES, text, error)) return std::nullopt;
    return FromTomlText(text, path, error);
}

}  // namespace qb
