/*
 * Turns an Economy into TOML text and back through one table, in which each entry ties a section
 * and key to a writer and a checking reader. Writing walks the table in order. Reading starts from
 * the default economy, looks up each key of the file, lets its reader check and store the value,
 * and finally checks the rules between keys. SetEconomyKey takes the same path for a single key.
 * Failures come back as a message in `error`.
 */
#include "app/sim/economy_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

#include <toml++/toml.h>

#include "app/sim/sim_files.h"
#include "engine/toml_guard.h"

namespace qb {

namespace {

// The shortest text that reads back as the same float (or double).
template <class T>
std::string Shortest(T value) {
    // The shortest form of a double takes at most 24 characters, so 64 leaves ample room. The
    // value 1 comes out as "1" and gets ".0" added below, while 1e9 comes out as "1e+09" and stays
    // as it is.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0");
    // TOML tells a float by its point or exponent.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    // The bytes are taken as unsigned: with a signed char, the bytes of a UTF-8 letter would be
    // negative and fall into the control character branch. They are copied through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// One key of the file: where it lives in the economy, how it is written and
// how it is read. Each reader checks its value and names the key on failure.
struct Field {
    const char* section;
    const char* key;
    // Written after a "# " above the key, so it must stay on one line.
    const char* comment;
    std::function<std::string(const Economy&)> write;
    // On failure the string receives a phrase such as "must be a number", which the callers put
    // after the key's name.
    std::function<bool(Economy&, const toml::node&, std::string&)> read;
};

// Whole numbers are accepted too, so `base = 2` works as well as `base = 2.0`. On failure `out`
// keeps its value.
bool ReadFloat(const toml::node& node, double low, double high, float& out, std::string& why) {
    double v = 0.0;
    if (const auto* f = node.as_floating_point()) {
        v = f->get();
    } else if (const auto* i = node.as_integer()) {
        v = static_cast<double>(i->get());
    } else {
        why = "must be a number";
        return false;
    }
    // NaN compares false with both limits, so it needs the separate isfinite test. The range is
    // checked in double, before the value is narrowed to float.
    if (!std::isfinite(v) || v < low || v > high) {
        why = "must be a number from " + Shortest(low) + " to " + Shortest(high);
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

// A number with a point is refused, even 2.0. The comparison is made in 64 bits, so a huge value
// is refused instead of wrapping. Both limits must themselves fit in an int32_t for the cast below
// to keep the value.
bool ReadInt(const toml::node& node, int64_t low, int64_t high, int32_t& out, std::string& why) {
    const auto* i = node.as_integer();
    if (i == nullptr || i->get() < low || i->get() > high) {
        why = "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    out = static_cast<int32_t>(i->get());
    return true;
}

// A list of whole numbers: `exact` entries when above 0, else 1 to 1000.
bool ReadInts(const toml::node& node, size_t exact, int64_t low, int64_t high, std::vector<int32_t>& out,
              std::string& why) {
    const auto* a = node.as_array();
    const std::string size = exact > 0 ? std::to_string(exact) : std::string("1 to 1000");
    const std::string what = "must be a list of " + size + " whole numbers from " + std::to_string(low) + " to " +
                             std::to_string(high);
    if (a == nullptr || (exact > 0 && a->size() != exact) || (exact == 0 && (a->empty() || a->size() > 1000))) {
        why = what;
        return false;
    }
    std::vector<int32_t> values;
    for (const toml::node& item : *a) {
        int32_t v = 0;
        if (!ReadInt(item, low, high, v, why)) {
            // ReadInt has just described a single number; this puts back the message about the
            // whole list.
            why = what;
            return false;
        }
        values.push_back(v);
    }
    // The list is handed over only once every entry has passed, so a bad entry leaves the old list
    // in place.
    out = std::move(values);
    return true;
}

// Passes the array's own length as the exact count, so the copy fills the array exactly. N must be
// above 0, since ReadInts takes 0 to mean a free length.
template <size_t N>
bool ReadArray(const toml::node& node, int64_t low, int64_t high, std::array<int32_t, N>& out, std::string& why) {
    std::vector<int32_t> v;
    if (!ReadInts(node, N, low, high, v, why)) return false;
    std::copy(v.begin(), v.end(), out.begin());
    return true;
}

// Writes three numbers as [1, 2, 3], the form that ReadInts takes back.
std::string Ints(const int32_t* first, size_t n) {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::to_string(first[i]);
    return out + "]";
}

// Shared upper limits of the table below: BIG for rates and factors, MAX_GEMS for prices and
// rewards in gems.
constexpr double BIG = 1e9;
constexpr int64_t MAX_GEMS = 1000000;

// These macros build a Field whose writer and reader name the same member, so the two cannot drift
// apart. MEMBER is pasted after `e.`, which lets an entry such as unlockLevels[0] be used. The
// lambdas capture nothing, so LOW and HIGH must be constants, not local variables.
#define FLOAT_FIELD(SECTION, KEY, MEMBER, LOW, HIGH, COMMENT)                                         \
    Field {                                                                                           \
        SECTION, KEY, COMMENT, [](const Economy& e) { return Shortest(e.MEMBER); },                   \
            [](Economy& e, const toml::node& n, std::string& why) {                                   \
                return ReadFloat(n, LOW, HIGH, e.MEMBER, why);                                        \
            }                                                                                         \
    }
#define INT_FIELD(SECTION, KEY, MEMBER, LOW, HIGH, COMMENT)                                             \
    Field {                                                                                             \
        SECTION, KEY, COMMENT, [](const Economy& e) { return std::to_string(e.MEMBER); },               \
            [](Economy& e, const toml::node& n, std::string& why) { return ReadInt(n, LOW, HIGH, e.MEMBER, why); } \
    }
// For fixed-size arrays: the reader takes the required number of entries from the member's type.
#define ARRAY_FIELD(SECTION, KEY, MEMBER, LOW, HIGH, COMMENT)                                             \
    Field {                                                                                               \
        SECTION, KEY, COMMENT, [](const Economy& e) { return Ints(e.MEMBER.data(), e.MEMBER.size()); },   \
            [](Economy& e, const toml::node& n, std::string& why) { return ReadArray(n, LOW, HIGH, e.MEMBER, why); } \
    }
// For vectors: the 0 passed to ReadInts allows 1 to 1000 entries, so the file decides the length.
#define LIST_FIELD(SECTION, KEY, MEMBER, LOW, HIGH, COMMENT)                                              \
    Field {                                                                                               \
        SECTION, KEY, COMMENT, [](const Economy& e) { return Ints(e.MEMBER.data(), e.MEMBER.size()); },   \
            [](Economy& e, const toml::node& n, std::string& why) { return ReadInts(n, 0, LOW, HIGH, e.MEMBER, why); } \
    }

// The order here is the order of the written file. Keep the entries of a section together: the
// writer starts a header whenever the section changes, and TOML refuses a table that is defined
// twice.
const std::vector<Field>& Fields() {
    // Built on the first call and never changed afterwards, so the pointers FindField returns stay
    // valid.
    static const std::vector<Field> fields = {
        FLOAT_FIELD("income", "base", earningsBase, 0.0, BIG, "coins per second of a tier-1 object, before the factor"),
        FLOAT_FIELD("income", "growth", earningsMultiplier, 1.0, 100.0, "each tier earns this many times the one below"),
        FLOAT_FIELD("income", "tick_seconds", earningsRate, 0.05, 3600.0, "an object pays once this often"),
        Field{"income", "factor", "the board's sum becomes coins per second through this factor",
              [](const Economy& e) { return Shortest(e.incomeFactor); },
              [](Economy& e, const toml::node& n, std::string& why) {
                  // The float serves only for the check. The member is then set from the node in
                  // double precision, since 0.1 passed through a float would come back as about
                  // 0.10000000149 and no longer match what was written.
                  float f = 0.0f;
                  if (!ReadFloat(n, 0.0, BIG, f, why)) return false;
                  // ReadFloat has accepted the node, so it is an integer if it is not a floating
                  // point number, and neither pointer is null when used.
                  e.incomeFactor = n.as_floating_point() ? n.as_floating_point()->get()
                                                         : static_cast<double>(n.as_integer()->get());
                  return true;
              }},
        FLOAT_FIELD("income", "special_chance", specialChance, 0.0, 100.0, "percent of merges whose new object comes special"),
        FLOAT_FIELD("income", "special_multiplier", specialMultiplier, 1.0, 1000.0, "a special object earns this many times more"),
        FLOAT_FIELD("income", "offline_cap_hours", offlineMaxHours, 0.0, 24.0 * 365.0, "an absence pays at most this long"),
        INT_FIELD("prices", "tier1", basePriceTier1, 1, 2000000000, "the first tier's first price"),
        INT_FIELD("prices", "tier2", basePriceTier2, 1, 2000000000, "the second tier's first price"),
        FLOAT_FIELD("prices", "tier_growth", basePriceMultiplier, 1.0, 100.0, "each tier's first price is this many times the one below"),
        FLOAT_FIELD("prices", "growth", priceMultiplier, 1.0, 100.0, "each buy of a tier raises its price by this factor"),
        FLOAT_FIELD("prices", "tier1_growth", priceMultiplierTier1, 1.0, 100.0, "the same for the first tier"),
        LIST_FIELD("prices", "gems", gemPrices, 0, MAX_GEMS, "gem price by tier; tiers past the list have none"),
        FLOAT_FIELD("boxes", "interval_seconds", boxSeconds, 0.5, 86400.0, "a box falls this often"),
        LIST_FIELD("boxes", "tiers", boxTiers, 1, 29, "by highest tier: the tier (counted from 1) a box holds; a golden box one better"),
        INT_FIELD("boxes", "below_highest", boxTierBelowHighest, 0, 1000, "past the list: a box holds the tier this far below the highest"),
        INT_FIELD("boxes", "golden_below_highest", goldenBoxTierBelowHighest, 0, 1000, "and a golden box this far"),
        FLOAT_FIELD("boost", "x2_seconds", doubleRewardSeconds, 1.0, 86400.0, "the x2 boost lasts this long"),
        INT_FIELD("boost", "x2_gems", doubleRewardPrice, 0, MAX_GEMS, "its price in gems"),
        INT_FIELD("boost", "x2_max", doubleRewardMax, 1, 1000, "boosts that may be stacked"),
        ARRAY_FIELD("rewards", "daily_gems", dailyRewardGems, 0, MAX_GEMS, "the daily reward, day 1 to 7 of the streak"),
        INT_FIELD("rewards", "merge_task_required", mergeTaskRequired, 1, 100000, "merges of the day's merge task"),
        INT_FIELD("rewards", "merge_task_gems", mergeTaskReward, 0, MAX_GEMS, "its reward"),
        INT_FIELD("rewards", "ads_task_required", adsTaskRequired, 1, 1000, "ads of the day's ad task"),
        INT_FIELD("rewards", "ads_task_gems", adsTaskReward, 0, MAX_GEMS, "its reward"),
        ARRAY_FIELD("rewards", "achievement_tiers", taskLevels, 1, 30, "the tiers (from 1) with achievements"),
        ARRAY_FIELD("rewards", "achievement_merges", taskRequired, 1, 1000000, "objects of the tier to reach, step by step"),
        Field{"rewards", "achievement_gems", "gems of each step, one row per achievement tier",
              [](const Economy& e) {
                  std::string out = "[";
                  // Each row is a list of its own, which gives [[1, 2], [3, 4]] for two rows of
                  // two.
                  for (size_t i = 0; i < e.taskRewards.size(); ++i) {
                      out += (i ? ", " : "") + Ints(e.taskRewards[i].data(), e.taskRewards[i].size());
                  }
                  return out + "]";
              },
              [](Economy& e, const toml::node& n, std::string& why) {
                  const auto* a = n.as_array();
                  // The counts and the limit are spelled out in this text, while the checks use
                  // the array sizes and MAX_GEMS. Change them together.
                  const char* what = "must be a list of 7 lists of 4 whole numbers from 0 to 1000000";
                  if (a == nullptr || a->size() != e.taskRewards.size()) {
                      why = what;
                      return false;
                  }
                  // Works on a copy, so a bad third row does not leave the first two already
                  // replaced.
                  auto rows = e.taskRewards;
                  for (size_t i = 0; i < rows.size(); ++i) {
                      if (!ReadArray((*a)[i], 0, MAX_GEMS, rows[i], why)) {
                          why = what;
                          return false;
                      }
                  }
                  e.taskRewards = rows;
                  return true;
              }},
        INT_FIELD("daily_bonus", "gems", dailyBonusGems, 0, MAX_GEMS, "gems of the first start on a new day"),
        INT_FIELD("daily_bonus", "golden_boxes", dailyBonusGoldenBoxes, 0, 1000, "golden boxes with them"),
        INT_FIELD("present", "gems_price", presentGemsPrice, 0, MAX_GEMS, "the present opened for gems instead of an ad"),
        Field{"present", "coins_seconds", "coins worth this many seconds of the board's income, when it holds coins",
              [](const Economy& e) { return Shortest(e.presentCoinsSeconds); },
              [](Economy& e, const toml::node& n, std::string& why) {
                  // The same two steps as for the income factor: check through a float, then store
                  // in double precision.
                  float f = 0.0f;
                  if (!ReadFloat(n, 0.0, 1e7, f, why)) return false;
                  e.presentCoinsSeconds = n.as_floating_point() ? n.as_floating_point()->get()
                                                                : static_cast<double>(n.as_integer()->get());
                  return true;
              }},
        INT_FIELD("present", "golden_boxes", presentGoldenBoxes, 0, 1000, "golden boxes, when it holds them"),
        FLOAT_FIELD("present", "x5_seconds", presentX5Seconds, 1.0, 86400.0, "the x5 boost's length, when it holds it"),
        INT_FIELD("wheel", "gems_price", wheelGemPrice, 0, MAX_GEMS, "a spin for gems"),
        INT_FIELD("wheel", "ad_spins_per_day", wheelAdSpinsPerDay, 0, 1000, "spins for an ad each day"),
        INT_FIELD("wheel", "gems", wheelGems, 0, MAX_GEMS, "the gems sector"),
        INT_FIELD("wheel", "golden_boxes", wheelGoldenBoxes, 0, 1000, "the golden boxes sector"),
        INT_FIELD("wheel", "coins_hours_small", wheelCoinsHoursSmall, 0, 1000, "the smaller coins sector: hours of the board's income"),
        INT_FIELD("wheel", "coins_hours_large", wheelCoinsHoursLarge, 0, 1000, "the larger coins sector"),
        FLOAT_FIELD("wheel", "x2_seconds", wheelX2Seconds, 1.0, 86400.0, "the x2 sector's boost"),
        FLOAT_FIELD("wheel", "x5_seconds", wheelX5Seconds, 1.0, 86400.0, "the x5 sector's boost"),
        Field{"wheel", "chances", "how often it stops on each sector (x5, 6 h of coins, gems, x2, 2 h of coins, golden boxes)",
              [](const Economy& e) { return Ints(e.wheelWeights.data(), e.wheelWeights.size()); },
              [](Economy& e, const toml::node& n, std::string& why) {
                  // Read into a local array first, because passing the range check is not enough:
                  // six zeros are each valid but leave no sector to stop on. A single 1 among
                  // zeros is accepted. The weights follow the order of sectors in the key's
                  // comment.
                  std::array<int32_t, 6> w{};
                  if (!ReadArray(n, 0, 1000000, w, why)) return false;
                  if (std::all_of(w.begin(), w.end(), [](int32_t v) { return v == 0; })) {
                      why = "must give at least one sector a chance";
                      return false;
                  }
                  e.wheelWeights = w;
                  return true;
              }},
        INT_FIELD("unlocks", "wheel", unlockLevels[0], 1, 31, "the level the wheel opens at"),
        INT_FIELD("unlocks", "daily_reward", unlockLevels[1], 1, 31, "the level the daily reward opens at"),
        INT_FIELD("unlocks", "tasks", unlockLevels[2], 1, 31, "the level the tasks open at"),
        Field{"catalogue", "names", "the tiers' names, lowest first (their number is the save's)",
              [](const Economy& e) {
                  std::string out = "[\n";
                  // One name to a line; TOML allows line breaks inside an array and a comma after
                  // its last entry.
                  for (const ObjectInfo& o : e.catalogue.objects) out += "    " + Quoted(o.objectName) + ",\n";
                  return out + "]";
              },
              [](Economy& e, const toml::node& n, std::string& why) {
                  const auto* a = n.as_array();
                  // The economy being changed sets the count, so a file can rename tiers but not
                  // add or remove them.
                  const size_t size = e.catalogue.objects.size();
                  const std::string what = "must be a list of " + std::to_string(size) + " names in quotes";
                  if (a == nullptr || a->size() != size) {
                      why = what;
                      return false;
                  }
                  // The objects are copied whole and only their names replaced, so whatever else
                  // an object holds is kept.
                  auto objects = e.catalogue.objects;
                  for (size_t i = 0; i < size; ++i) {
                      const auto* s = (*a)[i].as_string();
                      // The limit counts bytes, not letters: a letter outside ASCII takes two or
                      // more in UTF-8.
                      if (s == nullptr || s->get().empty() || s->get().size() > 100) {
                          why = what + " of 1 to 100 bytes";
                          return false;
                      }
                      for (unsigned char c : s->get()) {
                          // This looks at the decoded string. An escape such as \n is plain text
                          // in the file and becomes a control character only after parsing.
                          if (c < 0x20 || c == 0x7f) {
                              why = "must not hold control characters";
                              return false;
                          }
                      }
                      objects[i].objectName = s->get();
                  }
                  e.catalogue.objects = objects;
                  return true;
              }},
    };
    return fields;
}

// Compares both parts by content and returns null when no entry matches, which the callers report
// as an unknown key.
const Field* FindField(const std::string& section, const std::string& key) {
    for (const Field& f : Fields()) {
        if (section == f.section && key == f.key) return &f;
    }
    return nullptr;
}

// Rules between keys, after each has passed its own check.
bool Coherent(const Economy& e, const std::string& source, std::string& error) {
    // Past the list, a box holds a tier counted down from the highest: it
    // must never count below the first.
    const int32_t listed = static_cast<int32_t>(e.boxTiers.size());
    // With 5 entries listed, the first highest tier past the list is 6. A distance of 5 then gives
    // tier 1, while 6 would give tier 0, so a distance equal to the list's length is the largest
    // allowed.
    if (e.boxTierBelowHighest > listed || e.goldenBoxTierBelowHighest > listed) {
        error = source + ": boxes.below_highest and boxes.golden_below_highest must be at most the " +
                std::to_string(listed) + " entries of boxes.tiers";
        return false;
    }
    for (int32_t tier : e.taskLevels) {
        // The key's own check only knows the fixed range 1 to 30; the catalogue's size is known
        // here. Tiers count from 1, so a tier equal to the size is the last one and passes.
        if (tier > e.catalogue.Size()) {
            error = source + ": rewards.achievement_tiers holds a tier past the catalogue's " +
                    std::to_string(e.catalogue.Size());
            return false;
        }
    }
    return true;
}

}  // namespace

std::string EconomyToToml(const Economy& economy) {
    std::string out =
        "# An economy of the game: every number that shapes its pacing. Keys left out keep the\n"
        "# game's own values; `quobbel economy show` writes them all.\n";
    // Starts empty, so the first field already differs and opens its section.
    std::string section;
    for (const Field& f : Fields()) {
        if (section != f.section) {
            section = f.section;
            out += "\n[" + section + "]\n";
        }
        out += "# " + std::string(f.comment) + "\n";
        // The writers return finished TOML values, with quotes and brackets in place, so nothing
        // is escaped here.
        out += std::string(f.key) + " = " + f.write(economy) + "\n";
    }
    return out;
}

std::optional<Economy> EconomyFromToml(const std::string& text, const std::string& source, std::string& error) {
    // Runs before the parser sees the text, and reports the place as source:line:column.
    if (auto unsafe = FindUnsafeTomlCharacter(text)) {
        error = source + ":" + std::to_string(unsafe->line) + ":" + std::to_string(unsafe->column) + ": " +
                unsafe->what;
        return std::nullopt;
    }
    toml::table root;
    try {
        root = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        std::ostringstream out;
        out << source << ":" << e.source().begin.line << ": " << e.description();
        error = out.str();
        return std::nullopt;
    }
    // Values from the file are laid over the defaults, so a key left out keeps its default. If a
    // later key fails, this half-filled object is dropped and the caller gets no economy.
    Economy economy = Economy::Default();
    // toml++ keeps a table's keys sorted, so when several keys are wrong, the one reported is the
    // first by name, not necessarily the first in the file.
    for (const auto& [sectionKey, sectionNode] : root) {
        const std::string section(sectionKey.str());
        const auto* table = sectionNode.as_table();
        bool known = false;
        // The section's name is checked before its kind, so `income = 3` is told that income must
        // be a section, while a misspelt name is reported as unknown.
        for (const Field& f : Fields()) known = known || section == f.section;
        if (!known) {
            error = source + ": unknown section [" + section + "]";
            return std::nullopt;
        }
        if (table == nullptr) {
            error = source + ": " + section + " must be a section [" + section + "]";
            return std::nullopt;
        }
        for (const auto& [key, node] : *table) {
            const std::string name = section + "." + std::string(key.str());
            const Field* field = FindField(section, std::string(key.str()));
            if (field == nullptr) {
                error = source + ": unknown key " + name;
                return std::nullopt;
            }
            std::string why;
            if (!field->read(economy, node, why)) {
                // Joins the reader's phrase to the key, as in "my.toml: prices.tier1 must be a
                // whole number from 1 to 2000000000".
                error = source + ": " + name + " " + why;
                return std::nullopt;
            }
        }
    }
    // Waits until all keys are in, because the rules compare keys with each other:
    // boxes.below_highest is read before boxes.tiers and could not be judged earlier.
    if (!Coherent(economy, source, error)) return std::nullopt;
    return economy;
}

std::optional<Economy> EconomyFromFile(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadRegularFile(path, "the economy", MAX_SIM_INPUT_BYTES, text, error)) return std::nullopt;
    // The path serves as the source name, so parse errors point at the file.
    return EconomyFromToml(text, path, error);
}

// Sets one key given as section.key, with the value in TOML syntax: lists need brackets and names
// need quotes. On failure `economy` is unchanged and `error` says why.
bool SetEconomyKey(Economy& economy, const std::string& key, const std::string& value, std::string& error) {
    const size_t dot = key.find('.');
    // Splits at the first point, so "prices.tier1" becomes "prices" and "tier1". Without a point
    // there is no section to look in, and the key counts as unknown.
    const Field* field = dot == std::string::npos ? nullptr : FindField(key.substr(0, dot), key.substr(dot + 1));
    if (field == nullptr) {
        error = "unknown key " + key + " (keys are those of `quobbel economy show`, as section.key)";
        return false;
    }
    // Checks the same text that is parsed below, with the value made into a small document under
    // the key `v`.
    if (FindUnsafeTomlCharacter("v = " + value)) {
        error = key + " = " + value + " is not a value";
        return false;
    }
    toml::table root;
    try {
        root = toml::parse("v = " + value);
    } catch (const toml::parse_error&) {
        error = key + " = " + value + " is not a value";
        return false;
    }
    // Both checks run on a copy, and the caller's economy is replaced only when they pass.
    Economy changed = economy;
    std::string why;
    // A successful parse of text that begins with "v = " has defined `v`, so the lookup is not
    // null.
    if (!field->read(changed, *root.get("v"), why)) {
        error = key + " " + why;
        return false;
    }
    // The rules between keys hold after every single change, so the order of changes can matter.
    // While boxes.below_highest is 4, cutting boxes.tiers to 3 entries is refused; lower the
    // distance first.
    if (!Coherent(changed, key, error)) return false;
    economy = changed;
    return true;
}

}  // namespace qb
