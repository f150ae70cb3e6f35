// The text of the player's settings file read into settings values. Whatever
// the text, what is kept is a known setting with a value of its kind, and a
// text that cannot be read sets nothing and says so once.

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "adapters/desktop/file_settings.h"

namespace {

const std::string WHERE = "Settings fuzz.toml: ";

const std::set<std::string> FLAGS = {qb::settings::ADS_TEST_MODE};
const std::set<std::string> RATES = {qb::settings::ADS_FAILURE_RATE};
const std::set<std::string> KNOWN = {
    qb::settings::LEADERBOARD_URL, qb::settings::LEADERBOARD_KEY, qb::settings::LEADERBOARD_SUFFIX,
    qb::settings::LEADERBOARD_CA_FILE,
    qb::settings::FEEDBACK_ADDRESS, qb::settings::PRIVACY_LINK,   qb::settings::TERMS_LINK,
    qb::settings::ADS_GAME_ID,     qb::settings::ADS_TEST_MODE,  qb::settings::ADS_FAILURE_RATE,
};

bool HasControl(const std::string& s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

bool IsRate(const std::string& s) {
    double v = -1.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && v >= 0.0 && v <= 1.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qb::SettingsText read = qb::ReadSettingsText(text, WHERE);
    for (const auto& [name, value] : read.values) {
        if (!KNOWN.count(name) || HasControl(value)) std::abort();
        if (FLAGS.count(name) && value != "true" && value != "false") std::abort();
        if (RATES.count(name) && !IsRate(value)) std::abort();
    }
    for (const std::string& line : read.problems) {
        if (line.compare(0, WHERE.size(), WHERE) != 0) std::abort();
        // Only the reader's own line counts: a key may spell its words too,
        // but no line naming a key ends the way the unreadable file's does.
        static const std::string UNREADABLE_END = "); every setting stays at its default";
        const bool unreadable = line.compare(WHERE.size(), 16, "cannot be read (") == 0 &&
                                line.size() >= UNREADABLE_END.size() &&
                                line.compare(line.size() - UNREADABLE_END.size(), std::string::npos, UNREADABLE_END) == 0;
        if (unreadable && (read.problems.size() != 1 || !read.values.empty())) std::abort();
    }
    // The same text reads the same way again.
    qb::SettingsText again = qb::ReadSettingsText(text, WHERE);
    if (again.values != read.values || again.problems != read.problems) std::abort();
    return 0;
}
