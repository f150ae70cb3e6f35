/*
 * Turns the text of a bounds file into a list of Bound values, or into one message naming the
 * place that is wrong. The text goes through a character check, the TOML parser and a check of the
 * root keys, and then each table is validated and converted in turn. The first problem ends the
 * work. The caller's list is replaced only after the last table has passed, so a failed call
 * leaves it as it was.
 */
#include "app/sim/sim_bounds.h"

#include <cmath>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "engine/toml_guard.h"

namespace qb {

bool ParseBounds(const std::string& text, const std::string& source, std::vector<Bound>& bounds, std::string& why) {
    if (auto unsafe = FindUnsafeTomlCharacter(text)) {
        why = source + ":" + std::to_string(unsafe->line) + ":" + std::to_string(unsafe->column) + ": " + unsafe->what;
        return false;
    }
    toml::table root;
    try {
        root = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        std::ostringstream out;
        out << source << ":" << e.source().begin.line << ": " << e.description();
        why = out.str();
        return false;
    }
    for (const auto& [key, node] : root) {
        if (key.str() != "bound") {
            why = source + ": unknown key " + std::string(key.str()) + " (bounds are [[bound]] tables)";
            return false;
        }
    }
    // A missing key and a single [bound] table both give a null array here, so both end in the
    // same message as an empty list.
    const auto* list = root["bound"].as_array();
    if (list == nullptr || list->empty()) {
        why = source + ": no [[bound]] tables";
        return false;
    }
    // Checking the names first makes a misspelt optional key an error; otherwise its default would
    // quietly apply.
    static const std::set<std::string> KNOWN = {"level", "feature", "not_before_minutes", "not_after_minutes", "profile",
                                                "economy", "percentile"};
    std::vector<Bound> read;
    for (size_t i = 0; i < list->size(); ++i) {
        const auto* t = (*list)[i].as_table();
        const std::string where = source + ": bound " + std::to_string(i + 1) + ": ";
        if (t == nullptr) {
            why = where + "must be a table";
            return false;
        }
        for (const auto& [key, node] : *t) {
            if (!KNOWN.count(std::string(key.str()))) {
                why = where + "unknown key " + std::string(key.str());
                return false;
            }
        }
        Bound b;
        // The position in this list is the number stored in Bound::feature, so the order must stay
        // as the header gives it, and the loop below must cover the same length.
        static const char* const FEATURES[] = {"wheel", "daily_reward", "tasks"};
        if (t->contains("feature")) {
            const auto v = (*t)["feature"].value<std::string>();
            // A value that is not a string stops the loop at once and leaves feature at -1, which
            // the next check refuses along with unknown names.
            for (int k = 0; k < 3 && v; ++k) {
                if (*v == FEATURES[k]) b.feature = k;
            }
            if (b.feature < 0 || t->contains("level")) {
                why = where + "feature must be \"wheel\", \"daily_reward\" or \"tasks\", without a level";
                return false;
            }
        } else {
            const auto level = (*t)["level"].value<int64_t>();
            // The is_integer test is needed because value<int64_t>() also converts a whole float
            // such as 9.0. The range check makes the narrowing cast below lossless.
            if (!level || !(*t)["level"].is_integer() || *level < 1 || *level > 31) {
                why = where + "level must be a whole number from 1 to 31 (or give a feature)";
                return false;
            }
            b.level = static_cast<int32_t>(*level);
        }
        // An absent key counts as success and leaves `out` at its negative "no limit" default.
        auto minutes = [&](const char* key, double& out) {
            if (!t->contains(key)) return true;
            const auto v = (*t)[key].value<double>();
            if (!v || !std::isfinite(*v) || *v < 0.0) {
                why = where + key + " must be a number of minutes, 0 or more";
                return false;
            }
            // The file gives minutes and Bound holds seconds: 10 becomes 600.
            out = *v * 60.0;
            return true;
        };
        if (!minutes("not_before_minutes", b.notBefore) || !minutes("not_after_minutes", b.notAfter)) return false;
        // A limit of 0 minutes counts as given; only two absent keys leave both values negative.
        if (b.notBefore < 0.0 && b.notAfter < 0.0) {
            why = where + "needs not_before_minutes or not_after_minutes";
            return false;
        }
        if (t->contains("percentile")) {
            const auto v = (*t)["percentile"].value<double>();
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too.
            if (!v || !(*v >= 0.0 && *v <= 100.0)) {
                why = where + "percentile must be a number from 0 to 100";
                return false;
            }
            b.percentile = *v;
        }
        for (const char* key : {"profile", "economy"}) {
            if (!t->contains(key)) continue;
            const auto v = (*t)[key].value<std::string>();
            if (!v || v->empty()) {
                why = where + key + " must be a name in quotes";
                return false;
            }
            (std::string(key) == "profile" ? b.profile : b.economy) = *v;
        }
        // Level 9 with limits of 10 and 120 minutes gives "level 9 not before 10 min and by 120
        // min". A percentile of 90 adds " (p90)", while the default 50 is not mentioned.
        std::ostringstream text;
        if (b.feature >= 0) {
            text << FEATURES[b.feature] << " opening";
        } else {
            text << "level " << b.level;
        }
        if (b.notBefore >= 0.0) text << " not before " << b.notBefore / 60.0 << " min";
        if (b.notBefore >= 0.0 && b.notAfter >= 0.0) text << " and";
        if (b.notAfter >= 0.0) text << " by " << b.notAfter / 60.0 << " min";
        if (b.percentile != 50.0) text << " (p" << b.percentile << ")";
        b.text = text.str();
        read.push_back(b);
    }
    bounds = std::move(read);
    return true;
}

}  // namespace qb
