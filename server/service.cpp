/*
 * Answers a leaderboard's HTTP requests and loads the settings it runs on. Handle takes public
 * requests and HandleAdmin those of the admin listener; both wrap the responder with Logged, so
 * that sending the answer also counts and logs it. Reports go through PutWith, which checks the
 * request and hands it to the store, and the answer may come later on another thread. Reads go
 * through Route or RouteAdmin, on a thread pool when the store blocks. Each request keeps one
 * immutable settings snapshot, which Reload replaces under a mutex. Close must come last, since it
 * waits for the pool and destroys the store.
 */
#include "server/service.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <map>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <toml++/toml.h>

#include "engine/utf8.h"
#include "services/leaderboard_protocol.h"

namespace qb::lbsvc {

namespace lb = qb::leaderboard;

namespace {

// The clock used when the constructor is given none. PutWith reads it for the request budget and
// again for the time of a report, so both are in milliseconds since the epoch.
int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Builds an answer that is all in its body, with no shared list and no tail. The message may quote
// bytes a client sent, as the parse error in PutWith can.
Answer Error(int status, const std::string& message) {
    nlohmann::json json;
    json["error"] = message;
    // By default dump throws on text that is not valid UTF-8. The replace handler writes the
    // replacement character instead, so an error answer can be built for any input.
    return Answer{status, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}


// Control (Cc) and format (Cf) characters, and the line and paragraph
// separators: nothing a player sees, but they reorder or hide what others
// see around a name.
bool Invisible(uint32_t c) {
    static const std::pair<uint32_t, uint32_t> RANGES[] = {
        {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
        {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
        {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    // Both ends of a range belong to it, so a single character is written as a range with equal
    // ends. The scan reads the whole table when nothing matches, so the order of the ranges does
    // not matter.
    for (const auto& [first, last] : RANGES) {
        if (c >= first && c <= last) {
            return true;
        }
    }
    return false;
}

// Copies typed values out of a parsed file and remembers the first problem. A missing table or key
// leaves the target as it was, which is how defaults survive. After the first error the later
// reads change nothing, so the caller can read every key in a row and test error once at the end.
// The path and root are references and must outlive the reader.
struct SettingsReader {
    const std::string& path;
    const toml::table& root;
    std::string error;

    template <class T>
    void Text(const char* table, const char* key, T& out) {
        const toml::node* node = Find(table, key);
        // Find itself may set the error, when the section is not a table, so the error is tested
        // after the call and not before it.
        if (!node || !error.empty()) {
            return;
        }
        if (auto v = node->value<std::string>(); v && node->is_string()) {
            out = *v;
        } else {
            Fail(table, key, "must be a text");
        }
    }

    void Flag(const char* table, const char* key, bool& out) {
        const toml::node* node = Find(table, key);
        if (!node || !error.empty()) {
            return;
        }
        // The type is checked first because value can also convert from a number, and a flag
        // should be written as true or false.
        if (!node->is_boolean()) {
            Fail(table, key, "must be true or false");
            return;
        }
        out = *node->value<bool>();
    }

    void Number(const char* table, const char* key, double& out, double minimum) {
        const toml::node* node = Find(table, key);
        if (!node || !error.empty()) {
            return;
        }
        auto v = node->value<double>();
        // A whole number is accepted as well, so 5 and 5.0 mean the same here. The explicit type
        // test keeps out a boolean, which the library would convert to a number. The finite test
        // is needed because TOML can write inf and nan, and nan would pass the comparison with
        // minimum.
        if (!v || !(node->is_floating_point() || node->is_integer()) || !std::isfinite(*v) || *v < minimum) {
            Fail(table, key, "must be a finite number of at least " + std::to_string(minimum));
            return;
        }
        out = *v;
    }

    template <class T>
    void Whole(const char* table, const char* key, T& out, int64_t minimum, int64_t maximum) {
        const toml::node* node = Find(table, key);
        if (!node || !error.empty()) {
            return;
        }
        auto v = node->value<int64_t>();
        // Without the is_integer test the library would turn 4.0 into 4 and true into 1. Both are
        // refused here.
        if (!v || !node->is_integer() || *v < minimum || *v > maximum) {
            Fail(table, key, "must be a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
            return;
        }
        // The cast does not check anything, so the maximum passed by the caller must fit into T.
        out = static_cast<T>(*v);
    }

    // Returns null both for a missing value and for a section of the wrong kind, but only the
    // second is an error. With "server = 3" in the file, the first read from that section fails
    // with "server must be a table".
    const toml::node* Find(const char* table, const char* key) {
        const toml::node* section = root.get(table);
        if (!section) {
            return nullptr;
        }
        if (!section->is_table()) {
            Fail(table, "", "must be a table");
            return nullptr;
        }
        return section->as_table()->get(key);
    }

    void Fail(const char* table, const std::string& key, const std::string& what) {
        // Only the first message is kept, because the reads go on after a failure and a later one
        // must not hide it. An empty key names the table alone.
        if (error.empty()) {
            error = path + ": " + table + (key.empty() ? "" : "." + key) + " " + what;
        }
    }
};

// The names LoadSettings accepts. A new setting needs both an entry here and a read in
// LoadSettings: without the entry the file is refused, and without the read the value is accepted
// but has no effect.
const std::unordered_map<std::string, std::vector<std::string>>& KnownKeys() {
    static const std::unordered_map<std::string, std::vector<std::string>> KEYS = {
        {"leaderboard", {"key", "suffix"}},
        {"server",
         {"listen", "store", "cert", "keyfile", "threads", "trust_forwarded_for", "season", "admin_listen",
          "admin_token", "admin_allow_remote", "access_log", "max_connections", "max_connections_per_address",
          "idle_timeout_ms", "header_timeout_ms", "body_timeout_ms"}},
        {"limits",
         {"top", "max_earned", "max_rise_per_minute", "max_growth_per_minute", "name_length",
          "requests_per_second", "burst", "top_cache_ms"}},
    };
    return KEYS;
}

}  // namespace

// Fills settings from the file and then from the environment, and returns an empty string on
// success or a message for the operator. An empty path skips the file. Values not named anywhere
// keep what the caller put in. On failure some fields may already be changed, as each read writes
// straight into settings.
std::string LoadSettings(const std::string& path, Settings& settings) {
    if (!path.empty()) {
        toml::table root;
        try {
            root = toml::parse_file(path);
        } catch (const toml::parse_error& e) {
            return path + ": " + std::string(e.description()) + " (line " +
                   std::to_string(e.source().begin.line) + ")";
        } catch (const std::exception& e) {
            return path + ": " + e.what();
        }
        // Names are checked before any value is read, so a misspelled key stops the load instead
        // of silently leaving a default in force.
        for (auto&& [table, node] : root) {
            auto known = KnownKeys().find(std::string(table.str()));
            if (known == KnownKeys().end()) {
                return path + ": unknown table or key \"" + std::string(table.str()) + "\"";
            }
            // A known name that is not a table, such as "limits = 1", passes this loop and is
            // refused by the reader's Find below.
            if (const toml::table* section = node.as_table()) {
                for (auto&& [key, value] : *section) {
                    const auto& names = known->second;
                    if (std::find(names.begin(), names.end(), std::string(key.str())) == names.end()) {
                        return path + ": unknown key \"" + known->first + "." + std::string(key.str()) + "\"";
                    }
                }
            }
        }
        SettingsReader read{path, root, {}};
        read.Text("leaderboard", "key", settings.key);
        read.Text("leaderboard", "suffix", settings.suffix);
        read.Text("server", "listen", settings.listen);
        read.Text("server", "store", settings.store);
        read.Text("server", "cert", settings.cert);
        read.Text("server", "keyfile", settings.keyFile);
        read.Whole("server", "threads", settings.threads, 1, 256);
        read.Flag("server", "trust_forwarded_for", settings.trustForwardedFor);
        read.Text("server", "season", settings.season);
        read.Text("server", "admin_listen", settings.adminListen);
        read.Text("server", "admin_token", settings.adminToken);
        read.Flag("server", "admin_allow_remote", settings.adminAllowRemote);
        read.Flag("server", "access_log", settings.accessLog);
        read.Whole("server", "max_connections", settings.http.maxConnections, 1, 1000000);
        // The lower end is 0 here but 1 for the total number of connections, so a file may set
        // this one to zero but not the other.
        read.Whole("server", "max_connections_per_address", settings.http.maxPerAddress, 0, 1000000);
        read.Whole("server", "idle_timeout_ms", settings.http.idleTimeoutMs, 100, 3600000);
        read.Whole("server", "header_timeout_ms", settings.http.headerTimeoutMs, 100, 600000);
        read.Whole("server", "body_timeout_ms", settings.http.bodyTimeoutMs, 100, 600000);
        Limits& limits = settings.limits;
        read.Whole("limits", "top", limits.topCount, 0, 1000);
        read.Number("limits", "max_earned", limits.maxEarned, 0.0);
        read.Number("limits", "max_rise_per_minute", limits.maxRisePerMinute, 0.0);
        read.Number("limits", "max_growth_per_minute", limits.maxGrowthPerMinute, 0.0);
        read.Whole("limits", "name_length", limits.nameLength, 1, 1000);
        read.Number("limits", "requests_per_second", limits.requestsPerSecond, 0.0);
        // The burst is at least 1 while the rate may be 0, so a budget can hold at least one whole
        // request.
        read.Number("limits", "burst", limits.burst, 1.0);
        read.Whole("limits", "top_cache_ms", limits.topCacheMs, 0, 60000);
        if (!read.error.empty()) {
            return read.error;
        }
        // Route and RouteAdmin refuse any season that fails the same test, so reports stored under
        // such a name could not be read back or reset through them.
        if (!ValidSeason(settings.season)) {
            return path + ": server.season must be 1 to 64 letters, digits, '-', '_' or '.'";
        }
    }
    // The environment is read after the file, so it wins over it. A variable that is set but empty
    // counts as not set, and cannot blank a value from the file.
    if (const char* key = std::getenv("QUOBBEL_LEADERBOARD_KEY"); key && *key) {
        settings.key = key;
    }
    if (const char* suffix = std::getenv("QUOBBEL_LEADERBOARD_SUFFIX"); suffix && *suffix) {
        settings.suffix = suffix;
    }
    if (const char* token = std::getenv("QUOBBEL_LEADERBOARD_ADMIN_TOKEN"); token && *token) {
        settings.adminToken = token;
    }
    return std::string();
}

// Makes the name that is stored and shown out of the one a player sent. The first pass drops bytes
// that are not UTF-8 and invisible characters, and the rest trims spaces and cuts the length. The
// result is empty when nothing visible is left. It must not be used for checking a signature,
// which covers the name as sent.
std::string CleanName(std::string_view name, size_t maxLength) {
    std::string kept;
    kept.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        uint32_t codePoint = 0;
        size_t length = DecodeUtf8(name, i, codePoint);
        if (length == 0) {
            ++i;  // a stray byte: dropped
            continue;
        }
        if (!Invisible(codePoint)) {
            kept.append(name.substr(i, length));
        }
        i += length;
    }
    // Trim, cut to maxLength characters, trim the cut end again.
    size_t begin = kept.find_first_not_of(' ');
    // Nothing but spaces is left, or nothing at all.
    if (begin == std::string::npos) {
        return std::string();
    }
    std::string out;
    size_t characters = 0;
    // The limit counts code points, not bytes, so a cut never splits a multi-byte character. kept
    // holds only sequences that were decoded whole in the first pass.
    for (size_t i = begin; i < kept.size() && characters < maxLength; ++characters) {
        uint32_t codePoint = 0;
        size_t length = DecodeUtf8(kept, i, codePoint);
        out.append(kept, i, length);
        i += length;
    }
    // The cut can leave a space at the end: "Al ice" with a limit of 3 gives "Al " and then "Al".
    // For an empty string find_last_not_of returns npos, and adding 1 wraps it to 0, so erase has
    // nothing to remove.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// Allows 1 to 128 ASCII letters, digits, '-', '_' and '.'. The alphabet has no '/', '?' or '&', so
// an id is always one path part, and no control characters or quotes, so it can go into a log line
// without LogSafe.
bool ValidDeviceId(std::string_view deviceId) {
    if (deviceId.empty() || deviceId.size() > 128) {
        return false;
    }
    for (char c : deviceId) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// A season follows the rules of a device id but may be only half as long. The empty string is
// refused by the second test.
bool ValidSeason(std::string_view season) { return season.size() <= 64 && ValidDeviceId(season); }

// Makes text fit for one log line. Control characters become a backslash, an x and two hex digits,
// so a line feed turns into \x0a and cannot start a new line. The backslash is escaped too,
// otherwise a text that already contains \x0a would look the same as a real line feed. Bytes from
// 0x80 up pass through, which keeps UTF-8 readable.
std::string LogSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// The address used for the request budget and for the access log. The forwarded list is used only
// when the settings say so, because a client can send that header itself.
std::string ClientAddress(const HttpRequest& request, bool trustForwardedFor) {
    if (trustForwardedFor && !request.forwardedFor.empty()) {
        const std::string& forwarded = request.forwardedFor;
        // Each proxy appends the address it saw, so the last entry comes from the proxy nearest to
        // this server. From "a, b" the result is "b". If the last entry is blank, as in "a, ", the
        // address of the connection is used.
        size_t comma = forwarded.rfind(',');
        std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
        size_t begin = last.find_first_not_of(' ');
        size_t end = last.find_last_not_of(' ');
        if (begin != std::string::npos) {
            return last.substr(begin, end - begin + 1);
        }
    }
    return request.peer;
}

// UTC time with milliseconds. For 1500 ms after the epoch the cached part is the text for second
// 1, and the end is ".500Z".
std::string IsoTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    // The date and time of day change once a second: each thread keeps the
    // last second's text (gmtime takes a lock shared by the process).
    thread_local std::time_t lastSeconds = -1;
    thread_local char lastText[64];
    // The starting value of -1 differs from the present second, so the first call on a thread
    // fills lastText before it is used.
    if (seconds != lastSeconds) {
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        std::snprintf(lastText, sizeof lastText, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                      utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
        lastSeconds = seconds;
    }
    char text[80];
    std::snprintf(text, sizeof text, "%s.%03dZ", lastText, static_cast<int>(ms % 1000));
    return text;
}

// Text as a JSON string the way the JSON library writes it with every
// character outside printable ASCII escaped; most texts of a log line are
// plain and are copied as they are.
void AppendJsonText(std::string& out, std::string_view text) {
    // The test holds whether char is signed or not: a byte from 0x80 up is either negative, and so
    // below 0x20, or above 0x7f.
    bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (plain) {
        out.push_back('"');
        out.append(text);
        out.push_back('"');
        return;
    }
    out.append(nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
}

// The game's answer, byte for byte as the protocol writes it, around the
// best list's text that all answers share until the list changes.
Answer BoardAnswer(std::shared_ptr<const std::string> listJson, const lb::Player& player) {
    // The answer is body, shared and tail joined in that order. The list stays in one shared
    // string, so a report's answer costs only the few bytes around it.
    Answer answer;
    answer.body = "{\"leaderboard\":";
    answer.shared = std::move(listJson);
    const bool plain = std::all_of(player.name.begin(), player.name.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        // The protocol's own writer for what needs escaping; its text ends
        // with the same list.
        std::string whole = lb::LeaderboardJson(*answer.shared, player);
        // The protocol's text starts with the same 15 characters as body, followed by the list.
        // With a list of 200 characters the tail therefore starts at 215. If the start of either
        // text changes, this cut is wrong.
        const size_t after = answer.body.size() + answer.shared->size();
        answer.tail = whole.substr(after);
        return answer;
    }
    // Written by hand for the common case. The name needs no escaping, as plain has just shown,
    // and the last two braces close the player and the whole object.
    std::string& tail = answer.tail;
    tail.reserve(64 + player.name.size() + player.earned.size());
    tail.append(",\"player\":{\"name\":\"");
    tail.append(player.name);
    tail.append("\",\"ranking\":");
    tail.append(std::to_string(player.ranking));
    tail.append(",\"earned\":");
    AppendJsonText(tail, player.earned);
    tail.append("}}");
    return answer;
}

// One access log line: a JSON object with its fields in a fixed order.
std::string AccessLine(std::string_view id, std::string_view listener, std::string_view method, std::string_view route,
                       std::string_view path, int status, double ms, std::string_view remote) {
    std::string line;
    // Room for the fixed parts and short values; only the path is likely to be long. A longer line
    // still works but has to grow.
    line.reserve(160 + path.size());
    line.append("{\"ts\":\"");
    line.append(IsoTime(std::chrono::system_clock::now()));
    line.append("\",\"id\":");
    AppendJsonText(line, id);
    line.append(",\"listener\":");
    AppendJsonText(line, listener);
    line.append(",\"method\":");
    AppendJsonText(line, method);
    line.append(",\"route\":");
    AppendJsonText(line, route);
    line.append(",\"path\":");
    AppendJsonText(line, path);
    line.append(",\"status\":");
    line.append(std::to_string(status));
    line.append(",\"ms\":");
    char number[64];
    // Gives the shortest digits that read back as the same number, without an exponent and without
    // regard to the locale. The text has no terminating zero, so its length comes from
    // written.ptr. 1.234 becomes "1.234" and 2.0 becomes "2", which gets its ".0" below.
    auto written = std::to_chars(number, number + sizeof number, ms, std::chars_format::fixed);
    std::string_view digits(number, static_cast<size_t>(written.ptr - number));
    line.append(digits);
    if (digits.find('.') == std::string_view::npos) {
        line.append(".0");  // a number with a fraction, as the library writes one
    }
    line.append(",\"remote\":");
    AppendJsonText(line, remote);
    line.push_back('}');
    return line;
}

// The path split at "/", and the query's values.
struct Target {
    std::vector<std::string> parts;
    std::unordered_map<std::string, std::string> query;
    bool trailingSlash = false;
};

// Nothing is percent-decoded. For "/leaderboard/1/abc/?a=1&b" the parts are "leaderboard", "1" and
// "abc", trailingSlash is true, and the query holds a as "1" and b as empty.
Target ParseTarget(const std::string& target) {
    Target parsed;
    std::string path = target;
    if (auto q = path.find('?'); q != std::string::npos) {
        std::string query = path.substr(q + 1);
        path.resize(q);
        size_t start = 0;
        // The start may equal the size, as after the '&' in "a&". The pair is then empty and
        // ignored, and the loop ends because no further '&' is found.
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            std::string pair = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (auto eq = pair.find('='); eq != std::string::npos) {
                // Only the first '=' separates, so a value may contain more of them. When a name
                // comes twice the later value wins.
                parsed.query[pair.substr(0, eq)] = pair.substr(eq + 1);
            } else if (!pair.empty()) {
                parsed.query[pair] = "";
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    // Kept apart because the loop below adds no empty part for a slash at the end. Handle needs it
    // to recognise a report, whose path ends with one.
    parsed.trailingSlash = !path.empty() && path.back() == '/';
    // Skips the leading slash. Two slashes in a row inside the path do give an empty part, so
    // "/a//b" has three parts and matches no shorter route.
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        parsed.parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parsed;
}

// A whole number from the query, or fallback when missing; false when bad.
bool QueryNumber(const Target& target, const char* name, int64_t fallback, int64_t minimum, int64_t maximum,
                 int64_t& out) {
    auto it = target.query.find(name);
    // A name with an empty value counts as missing, so "limit=" gives the fallback.
    if (it == target.query.end() || it->second.empty()) {
        out = fallback;
        return true;
    }
    const std::string& text = it->second;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used up, so "10x" is refused, as is a number too large for 64 bits.
    // On false, out may hold a number outside the range and must not be used.
    return ec == std::errc() && end == text.data() + text.size() && out >= minimum && out <= maximum;
}

HttpResponse Json(int status, const nlohmann::ordered_json& json) {
    return HttpResponse{status, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// Moves all three pieces across. The list itself is not copied, only the pointer to it changes
// hands.
HttpResponse FromAnswer(Answer answer) {
    HttpResponse response{answer.status, std::move(answer.body)};
    response.shared = std::move(answer.shared);
    response.tail = std::move(answer.tail);
    return response;
}

// The device id is included only for admin answers. Players can see each other's rank, name and
// amount, but not the id under which another device reports.
nlohmann::ordered_json Rows(const Page& page, bool withDevice) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const BoardRow& row : page.rows) {
        nlohmann::ordered_json item;
        item["rank"] = row.rank;
        if (withDevice) {
            item["deviceId"] = row.deviceId;
        }
        item["name"] = row.name;
        item["earned"] = lb::EarnedText(row.earned);
        rows.push_back(std::move(item));
    }
    return rows;
}

// Upper ends in seconds. They must stay in rising order, because Logged stops at the first one
// that is not exceeded and MetricsText adds the buckets up from left to right.
constexpr double LATENCY_BOUNDS[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0, 2.5};
constexpr size_t LATENCY_BUCKETS = sizeof LATENCY_BOUNDS / sizeof LATENCY_BOUNDS[0];

}  // namespace

// These texts are the labels in the metrics and must match the names set in Handle, HandleAdmin
// and CountRefused. "unknown" has to stay last, since IndexOf returns the last entry for a name it
// does not find.
constexpr const char* ROUTES[] = {"put", "top", "around", "healthz", "metrics", "admin", "refused", "unknown"};
// A status that is not listed is counted in the extra last column, which MetricsText labels
// "other".
constexpr int STATUSES[] = {200, 400, 401, 403, 404, 405, 409, 413, 422, 429, 431, 500, 503};
// Must contain each text passed to Reject. A reason that is missing here would be counted under
// the last entry.
constexpr const char* REASONS[] = {"rate_limited",  "bad_device_id",   "bad_body",          "bad_signature",
                                   "out_of_range",  "rise_too_fast",   "banned",            "signature_required",
                                   "lower_than_best", "store_unavailable"};
constexpr size_t ROUTE_COUNT = std::size(ROUTES);
constexpr size_t STATUS_COUNT = std::size(STATUSES);
constexpr size_t REASON_COUNT = std::size(REASONS);

template <size_t N>
size_t IndexOf(const char* const (&names)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i) {
        if (name == names[i]) {
            return i;
        }
    }
    return N - 1;
}

// Counters only, so answering never waits for a lock here.
struct LeaderboardService::Metrics {
    // One row for each route and one column for each status.
    std::atomic<uint64_t> requests[ROUTE_COUNT][STATUS_COUNT + 1] = {};  // the last: any other status
    std::atomic<uint64_t> rejected[REASON_COUNT] = {};
    // Each request adds to one bucket only, and the sums the histogram needs are made in
    // MetricsText. The last bucket takes what is slower than the highest bound.
    std::atomic<uint64_t> latency[LATENCY_BUCKETS + 1] = {};
    // The total is kept in whole microseconds so that it can be an integer counter; MetricsText
    // turns it back into seconds.
    std::atomic<uint64_t> latencyMicros{0};
    std::atomic<uint64_t> latencyCount{0};
};

// Threads on which store calls may wait. The number also bounds how many of these calls run at
// once; further work queues in the pool.
struct LeaderboardService::Pool {
    boost::asio::thread_pool threads{32};
};

// The store must not be null, as it is asked at once whether it blocks. spdlog::get returns null
// for a logger that is not registered, so the "access" logger has to exist before the service is
// built, or no access lines are written.
LeaderboardService::LeaderboardService(Settings settings, std::unique_ptr<LeaderboardStore> store, Clock clock)
    : settings_(std::make_shared<const Settings>(std::move(settings))),
      store_(std::move(store)),
      clock_(clock ? std::move(clock) : Clock(WallClockMs)),
      metrics_(std::make_unique<Metrics>()),
      access_(spdlog::get("access")) {
    if (store_->Blocking()) {
        pool_ = std::make_unique<Pool>();
    }
}

LeaderboardService::~LeaderboardService() { Close(); }

void LeaderboardService::Close() {
    // Work in the pool uses store_, so it has to finish before the store goes. join waits for what
    // is queued as well. After this the service can take no more requests. The destructor calls
    // Close again, and reset on a null pointer then does nothing.
    if (pool_) {
        pool_->threads.join();
    }
    // Before the other members go: the store's own threads may still be
    // answering a report of the last moment, and an answer counts in the
    // metrics and writes the access log.
    store_.reset();
}

// The lock covers only the copy of the pointer. The settings behind it never change, so the caller
// can read them without a lock, and they live as long as the pointer is held, even across a
// Reload.
std::shared_ptr<const Settings> LeaderboardService::Current() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

Settings LeaderboardService::CurrentSettings() const { return *Current(); }

// Takes over the values that can change while running and keeps the rest, among them the listen
// addresses, the store and the thread count. Requests already under way finish with the snapshot
// they started with. A new setting has to be added here, or a reload ignores it.
void LeaderboardService::Reload(const Settings& fresh) {
    // Starts from a copy, because other threads may be reading the present object.
    auto next = std::make_shared<Settings>(*Current());
    next->key = fresh.key;
    next->suffix = fresh.suffix;
    next->season = fresh.season;
    next->limits = fresh.limits;
    next->accessLog = fresh.accessLog;
    next->trustForwardedFor = fresh.trustForwardedFor;
    next->adminToken = fresh.adminToken;
    next->http = fresh.http;
    next->cert = fresh.cert;
    next->keyFile = fresh.keyFile;
    std::lock_guard lock(settingsMutex_);
    settings_ = std::move(next);
}

// Set without a lock, so this has to happen before a request can reach MetricsText.
void LeaderboardService::SetConnectionCount(std::function<size_t()> count) { connectionCount_ = std::move(count); }

// Without a pool the work runs on the calling thread and is done when Run returns. With one, Run
// returns at once, so the work must own whatever it uses.
void LeaderboardService::Run(std::function<void()> work) {
    if (pool_) {
        boost::asio::post(pool_->threads, std::move(work));
    } else {
        work();
    }
}

// Counts an answer that did not pass through Logged, so it adds no latency and no access line.
void LeaderboardService::CountRefused(int status) {
    size_t index = 0;
    while (index < STATUS_COUNT && STATUSES[index] != status) {
        ++index;
    }
    // Relaxed order is enough for all these counters: each stands alone, and no other data is
    // published through them.
    metrics_->requests[IndexOf(ROUTES, "refused")][index].fetch_add(1, std::memory_order_relaxed);
}

void LeaderboardService::Reject(const char* reason) {
    metrics_->rejected[IndexOf(REASONS, reason)].fetch_add(1, std::memory_order_relaxed);
}

// Takes the settings once, so that every check of this report uses the same values even if Reload
// runs meanwhile.
void LeaderboardService::HandlePut(const std::string& deviceId, std::string_view body, const std::string& remote,
                                   std::function<void(Answer)> done,
                                   std::function<void(std::function<void()>)> defer) {
    PutWith(Current(), deviceId, body, remote, std::move(done), std::move(defer));
}

// Checks one report, hands it to the store and calls done with the answer, either before returning
// or later from the store. The checks run in the order budget, device id, body, signatures, range;
// the first that fails answers and ends it. The body need only live until this returns, but the
// service must live until done has been called.
void LeaderboardService::PutWith(const std::shared_ptr<const Settings>& settings, const std::string& deviceId,
                                 std::string_view body, const std::string& remote, std::function<void(Answer)> done,
                                 std::function<void(std::function<void()>)> defer) {
    const Limits& limits = settings->limits;
    // Captures done by reference, so it must not be used after finish has moved done out further
    // down.
    auto refuse = [&](const char* reason, int status, const std::string& message) {
        Reject(reason);
        done(Error(status, message));
    };
    bool allowed = true;
    try {
        // The budget comes first, so malformed and badly signed requests use it up too, and the
        // costlier parsing and hashing are not done for a client over its limit.
        allowed = store_->AllowRequest(remote, limits.requestsPerSecond, limits.burst, clock_());
    } catch (const StoreError& e) {
        spdlog::error("store: {}", LogSafe(e.what()));
        return refuse("store_unavailable", 503, "leaderboard store unavailable");
    }
    if (!allowed) {
        return refuse("rate_limited", 429, "too many requests");
    }
    if (!ValidDeviceId(deviceId)) {
        return refuse("bad_device_id", 400, "bad device id");
    }
    auto parsed = lb::ParsePlayerRequest(body);
    if (!parsed) {
        return refuse("bad_body", 400, "bad request body: " + parsed.error);
    }
    const lb::PlayerRequest& request = *parsed.value;
    // Signed exactly as the game signs: over the name as sent.
    const std::string earnedText = lb::EarnedText(request.earned);
    // CRYPTO_memcmp takes the same time wherever the first difference is, so the time of an answer
    // does not tell how much of a guessed key was right. It reads equally many bytes from both,
    // which is why the sizes are compared first.
    auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
    };
    if (!same(request.key, lb::GenerateKey(deviceId, request.name, earnedText, settings->key, settings->suffix))) {
        return refuse("bad_signature", 401, "bad signature");
    }
    // The newer signature covers the whole amount, not only its length.
    const std::string bodyKey = body.find("\"bodyKey\"") != std::string_view::npos ? lb::ParseBodyKey(body) : "";
    // A missing or empty second signature is not refused here. The store is told with the report
    // and can answer SIGNATURE_REQUIRED.
    const bool bodySigned = !bodyKey.empty();
    if (bodySigned &&
        !same(bodyKey, lb::GenerateBodyKey(deviceId, request.name, earnedText, settings->key, settings->suffix))) {
        return refuse("bad_signature", 401, "bad signature");
    }
    // Not-a-number makes both comparisons false, so it needs the isfinite test to be caught.
    if (!std::isfinite(request.earned) || request.earned < 0.0 || request.earned > limits.maxEarned) {
        return refuse("out_of_range", 422, "earned is out of range");
    }
    // The name is cleaned only now, after the signatures were checked over the name as sent.
    Report report{deviceId, CleanName(request.name, limits.nameLength), lb::RoundEarned(request.earned), clock_(),
                  settings->season, bodySigned};
    // Turns the store's result into the answer. It holds no reference to locals of PutWith,
    // because it may run after PutWith has returned.
    auto finish = [this, done = std::move(done)](Standing standing, std::exception_ptr error) {
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    spdlog::error("store: {}", LogSafe(e.what()));
                }
                Reject("store_unavailable");
                return done(Error(503, "leaderboard store unavailable"));
            }
            switch (standing.status) {
                case SubmitStatus::RISE_TOO_FAST:
                    Reject("rise_too_fast");
                    return done(Error(409, "earned rose faster than allowed since the last report"));
                case SubmitStatus::BANNED:
                    Reject("banned");
                    return done(Error(403, "this device may not report"));
                case SubmitStatus::SIGNATURE_REQUIRED:
                    Reject("signature_required");
                    return done(Error(401, "bad signature"));
                // A report below the best is counted as rejected, yet the player still gets the
                // board and their standing, as for an accepted one.
                case SubmitStatus::KEPT_BEST:
                    Reject("lower_than_best");
                    break;
                case SubmitStatus::ACCEPTED:
                    break;
            }
            // The protocol's rank has 32 bits and the store's has 64, so a larger rank is held at
            // the maximum instead of wrapping to a negative number.
            lb::Player player{standing.name, static_cast<int32_t>(std::min<int64_t>(standing.rank, INT32_MAX)),
                              lb::EarnedText(standing.lastEarned)};
            done(BoardAnswer(TopJson(standing.top), player));
    };
    store_->SubmitAsync(report, RiseBound(limits.maxRisePerMinute, limits.maxGrowthPerMinute), limits.topCount,
                        [finish = std::move(finish), defer = std::move(defer)](Standing standing,
                                                                              std::exception_ptr error) mutable {
                            // Without defer the answer is made on whichever thread the store calls
                            // back on.
                            if (!defer) {
                                return finish(std::move(standing), error);
                            }
                            // The caller's defer decides where the answer is made. The standing is
                            // moved along, since the store's call will be over by then.
                            defer([finish = std::move(finish), standing = std::move(standing), error]() mutable {
                                finish(std::move(standing), error);
                            });
                        });
}

// A blocking form of HandlePut. The promise is a local captured by reference, which works because
// get does not return before done has been called. It must not be called on a thread the store
// needs for its answer.
Answer LeaderboardService::Put(const std::string& deviceId, std::string_view body, const std::string& remote) {
    std::promise<Answer> promise;
    auto future = promise.get_future();
    HandlePut(deviceId, body, remote, [&promise](Answer answer) { promise.set_value(std::move(answer)); });
    return future.get();
}

std::shared_ptr<const std::string> LeaderboardService::TopJson(const TopList& top) {
    // The store hands out the same list until it changes; the one kept here
    // keeps its address from being reused meanwhile.
    {
        std::lock_guard lock(topMutex_);
        // Compares the pointers, not the contents, so an unchanged list costs one comparison. The
        // second test covers the time before the first text has been made.
        if (top == lastTop_ && lastTopJson_) {
            return lastTopJson_;
        }
    }
    std::vector<lb::LeaderboardPlayer> list;
    list.reserve(top->size());
    for (const RankedPlayer& entry : *top) {
        list.push_back(lb::LeaderboardPlayer{entry.name, lb::EarnedText(entry.earned)});
    }
    // The text is made outside the lock, so other threads do not wait for it. Two threads may
    // build the same text at once; the later one is kept and both are right.
    auto json = std::make_shared<const std::string>(lb::ToJson(list));
    std::lock_guard lock(topMutex_);
    lastTop_ = top;
    lastTopJson_ = json;
    return json;
}

// Wraps respond so that sending the answer also updates the metrics and writes the access line.
// What it needs from the request is copied here, because the caller moves the request away
// afterwards. The route is a shared pointer, since Handle fills in the name only after this call;
// it is read when the answer is sent.
Respond LeaderboardService::Logged(const HttpRequest& request, const char* listener,
                                   std::shared_ptr<const Settings> settings, std::shared_ptr<std::string> route,
                                   Respond respond) {
    return [this, listener, route = std::move(route), respond = std::move(respond), method = request.method,
            target = request.target, id = request.requestId, started = request.started,
            remote = ClientAddress(request, settings->trustForwardedFor),
            accessLog = settings->accessLog](HttpResponse response) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        Metrics& m = *metrics_;
        size_t status = 0;
        while (status < STATUS_COUNT && STATUSES[status] != response.status) {
            ++status;
        }
        m.requests[IndexOf(ROUTES, *route)][status].fetch_add(1, std::memory_order_relaxed);
        size_t bucket = 0;
        // Finds the first bound that is not exceeded: 0.003 s passes 0.0005, 0.001 and 0.0025 and
        // lands in the bucket up to 0.005. Above 2.5 s the index stops at the extra last bucket.
        while (bucket < LATENCY_BUCKETS && seconds > LATENCY_BOUNDS[bucket]) {
            ++bucket;
        }
        m.latency[bucket].fetch_add(1, std::memory_order_relaxed);
        m.latencyMicros.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
        m.latencyCount.fetch_add(1, std::memory_order_relaxed);
        if (access_ && accessLog) {
            // The query is left out of the log. Without a '?' find returns npos, and substr then
            // takes the whole target.
            std::string_view path(target);
            access_->info(AccessLine(id, listener, method, *route, path.substr(0, path.find('?')), response.status,
                                     std::round(seconds * 1e6) / 1000.0, remote));
        }
        respond(std::move(response));
    };
}

// Entry for the public listener. It names the route for the metrics, sends reports to PutWith, and
// passes everything else to Route through Run.
void LeaderboardService::Handle(HttpRequest&& request, Respond respond) {
    auto route = std::make_shared<std::string>("unknown");
    auto settings = Current();
    Respond logged = Logged(request, "public", settings, route, std::move(respond));
    // Route decides the name first, so even a refused request is counted by it.
    Target target = ParseTarget(request.target);
    const auto& p = target.parts;
    const bool board = p.size() >= 2 && p[0] == "leaderboard" && p[1] == "1";
    // A report is a PUT to /leaderboard/1/{deviceId}/ with the slash at the end. Without the slash
    // it goes on to Route, which answers 404.
    if (request.method == "PUT" && board && p.size() == 3 && target.trailingSlash) {
        *route = "put";
        // Takes logged over, so the code after this branch must not be reached, and both ways out
        // of it end in the return.
        auto put = [this, settings, logged = std::move(logged)](const HttpRequest& request, const std::string& device) {
            PutWith(settings, device, request.body, ClientAddress(request, settings->trustForwardedFor),
                    [logged](Answer answer) { logged(FromAnswer(std::move(answer))); }, request.defer);
        };
        // A store that only queues the report (and need not be asked about
        // the budget) takes it from the event loop itself: a hand-over to
        // the pool and back would cost more than the checks.
        if (!pool_ || store_->PutWithoutWaiting(settings->limits.requestsPerSecond)) {
            put(request, p[2]);
        } else {
            // The request moves into the work because the body is only viewed, not copied, by
            // PutWith. The device id is copied, as p refers to a target that ends with this
            // function.
            Run([put = std::move(put), request = std::move(request), device = p[2]]() mutable { put(request, device); });
        }
        return;
    }
    // Only the shape of the path decides here, not the method, so a POST to a top list is counted
    // as "top" although Route answers it with 404. The name is set before Run, so that no other
    // thread is reading it yet.
    if (p.size() == 1 && (p[0] == "healthz" || p[0] == "metrics")) {
        *route = p[0];
    } else if (board && p.size() == 4 && p[3] == "top") {
        *route = "top";
    } else if (board && p.size() == 5 && p[3] == "around") {
        *route = "around";
    }
    Run([this, request = std::move(request), settings, logged = std::move(logged)]() mutable {
        Route(request, settings, logged);
    });
}

// Answers health, metrics and the two public reads. The target is parsed again, because this runs
// after Handle has returned and is also called from RouteAdmin. A path with the wrong shape or
// method falls through to the 404, except that health and metrics answer 405.
void LeaderboardService::Route(HttpRequest& request, const std::shared_ptr<const Settings>& settings,
                               Respond respond) {
    Target target = ParseTarget(request.target);
    const auto& p = target.parts;
    try {
        if (p.size() == 1 && p[0] == "healthz") {
            if (request.method != "GET") {
                return respond(FromAnswer(Error(405, "method not allowed")));
            }
            // An unhealthy store gives 503 and not just a different text, so a load balancer can
            // go by the status alone.
            bool healthy = store_->Healthy();
            nlohmann::ordered_json json;
            json["status"] = healthy ? "ok" : "unavailable";
            json["store"] = store_->Describe();
            return respond(Json(healthy ? 200 : 503, json));
        }
        if (p.size() == 1 && p[0] == "metrics") {
            if (request.method != "GET") {
                return respond(FromAnswer(Error(405, "method not allowed")));
            }
            // The content type names the Prometheus text format that MetricsText writes.
            return respond(HttpResponse{200, MetricsText(), "text/plain; version=0.0.4"});
        }
        const bool board = p.size() >= 4 && p[0] == "leaderboard" && p[1] == "1";
        if (board && request.method == "GET" && p.size() == 4 && p[3] == "top") {
            if (!ValidSeason(p[2])) {
                return respond(FromAnswer(Error(400, "bad season")));
            }
            int64_t offset = 0;
            int64_t limit = 0;
            // The offset may be at most half of the 64-bit range, so adding a limit of up to 1000
            // to it cannot overflow.
            if (!QueryNumber(target, "offset", 0, 0, INT64_MAX / 2, offset) ||
                !QueryNumber(target, "limit", 50, 1, 1000, limit)) {
                return respond(FromAnswer(Error(400, "offset must be 0 or more and limit 1 to 1000")));
            }
            Page page = store_->Top(p[2], offset, limit);
            nlohmann::ordered_json json;
            json["season"] = p[2];
            json["total"] = page.total;
            json["offset"] = offset;
            json["leaderboard"] = Rows(page, false);
            return respond(Json(200, json));
        }
        if (board && request.method == "GET" && p.size() == 5 && p[3] == "around") {
            if (!ValidSeason(p[2]) || !ValidDeviceId(p[4])) {
                return respond(FromAnswer(Error(400, "bad season or device id")));
            }
            int64_t count = 0;
            if (!QueryNumber(target, "count", 5, 0, 100, count)) {
                return respond(FromAnswer(Error(400, "count must be 0 to 100")));
            }
            Page page = store_->Around(p[2], p[4], count);
            if (page.rows.empty()) {
                return respond(FromAnswer(Error(404, "no entry for this device in this season")));
            }
            nlohmann::ordered_json json;
            json["season"] = p[2];
            json["total"] = page.total;
            json["leaderboard"] = Rows(page, false);
            // The rows go out without device ids, so the asking device's own row is repeated under
            // "player" for the client to find it.
            for (const BoardRow& row : page.rows) {
                if (row.deviceId == p[4]) {
                    json["player"] = {{"rank", row.rank}, {"name", row.name}, {"earned", lb::EarnedText(row.earned)}};
                }
            }
            return respond(Json(200, json));
        }
        (void)settings;
        return respond(FromAnswer(Error(404, "not found")));
    } catch (const StoreError& e) {
        spdlog::error("store: {}", LogSafe(e.what()));
        return respond(FromAnswer(Error(503, "leaderboard store unavailable")));
    }
}

// Entry for the admin listener. All its requests are counted as "admin", health and metrics
// included.
void LeaderboardService::HandleAdmin(HttpRequest&& request, Respond respond) {
    auto route = std::make_shared<std::string>("admin");
    auto settings = Current();
    Respond logged = Logged(request, "admin", settings, route, std::move(respond));
    Run([this, request = std::move(request), settings, logged = std::move(logged)]() mutable {
        RouteAdmin(request, settings, logged);
    });
}

void LeaderboardService::RouteAdmin(HttpRequest& request, const std::shared_ptr<const Settings>& settings,
                                    Respond respond) {
    Target target = ParseTarget(request.target);
    const auto& p = target.parts;
    // Answered before the token is looked at, so monitoring needs no token.
    if (p.size() == 1 && (p[0] == "healthz" || p[0] == "metrics")) {
        return Route(request, settings, std::move(respond));
    }
    const std::string expected = "Bearer " + settings->adminToken;
    const std::string& given = request.authorization;
    // An empty token in the settings closes the admin routes; otherwise a bare "Bearer " would
    // match. The lengths must be equal before CRYPTO_memcmp, which reads expected.size() bytes
    // from both texts.
    if (settings->adminToken.empty() || given.size() != expected.size() ||
        CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0) {
        return respond(FromAnswer(Error(401, "admin token required")));
    }
    try {
        // /admin/bans/{deviceId}: PUT bans, DELETE lifts the ban.
        if (p.size() == 3 && p[0] == "admin" && p[1] == "bans" && (request.method == "PUT" || request.method == "DELETE")) {
            // Once this has passed, the id can be logged as it is.
            if (!ValidDeviceId(p[2])) {
                return respond(FromAnswer(Error(400, "bad device id")));
            }
            bool ban = request.method == "PUT";
            store_->Ban(p[2], ban);
            spdlog::info("admin: device {} {}", p[2], ban ? "banned" : "unbanned");
            // A list of pairs that each start with a text becomes a JSON object, not an array.
            return respond(Json(200, {{"deviceId", p[2]}, {"banned", ban}}));
        }
        // "bans" is excluded as a season name, so a wrong request below /admin/bans, such as a
        // POST to /admin/bans/reset, cannot act on a season.
        if (p.size() >= 3 && p[0] == "admin" && p[1] != "bans") {
            const std::string& season = p[1];
            if (!ValidSeason(season)) {
                return respond(FromAnswer(Error(400, "bad season")));
            }
            // DELETE /admin/{season}/entries/{deviceId}
            if (p.size() == 4 && p[2] == "entries" && request.method == "DELETE" && ValidDeviceId(p[3])) {
                bool removed = store_->Remove(season, p[3]);
                spdlog::info("admin: entry of {} in season {} {}", p[3], season, removed ? "removed" : "not found");
                // The body has the same form either way, so removing an entry twice gives 404 with
                // "removed" false the second time.
                return respond(Json(removed ? 200 : 404, {{"deviceId", p[3]}, {"removed", removed}}));
            }
            // GET /admin/{season}/around/{deviceId}?count=
            if (p.size() == 4 && p[2] == "around" && request.method == "GET" && ValidDeviceId(p[3])) {
                int64_t count = 0;
                // Admins may ask for up to 1000, the public route only for up to 100.
                if (!QueryNumber(target, "count", 5, 0, 1000, count)) {
                    return respond(FromAnswer(Error(400, "count must be 0 to 1000")));
                }
                Page page = store_->Around(season, p[3], count);
                nlohmann::ordered_json json;
                json["season"] = season;
                json["total"] = page.total;
                json["leaderboard"] = Rows(page, true);
                return respond(Json(page.rows.empty() ? 404 : 200, json));
            }
            // POST /admin/{season}/reset
            if (p.size() == 3 && p[2] == "reset" && request.method == "POST") {
                int64_t removed = store_->Reset(season);
                spdlog::info("admin: season {} reset, {} entries removed", season, removed);
                return respond(Json(200, {{"season", season}, {"removed", removed}}));
            }
        }
        return respond(FromAnswer(Error(404, "not found")));
    } catch (const StoreError& e) {
        spdlog::error("store: {}", LogSafe(e.what()));
        return respond(FromAnswer(Error(503, "leaderboard store unavailable")));
    }
}

// Writes the counters and gauges in the Prometheus text format, one sample on each line. It asks
// the store for its size, so it can wait like any other store call.
std::string LeaderboardService::MetricsText() {
    std::string out;
    auto line = [&out](const std::string& text) {
        out += text;
        out += '\n';
    };
    auto number = [](double value) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", value);
        return std::string(text);
    };
    const std::string season = Current()->season;
    // Stays at -1 when the store fails. The board size is then left out at the end, while the
    // other metrics are still written, which is when they matter most.
    int64_t size = -1;
    try {
        size = store_->Size(season);
    } catch (const StoreError&) {
    }
    {
        Metrics& m = *metrics_;
        line("# HELP quobbel_leaderboard_requests_total Requests answered, by route and status.");
        line("# TYPE quobbel_leaderboard_requests_total counter");
        for (size_t r = 0; r < ROUTE_COUNT; ++r) {
            for (size_t s = 0; s <= STATUS_COUNT; ++s) {
                // Pairs of route and status that never occurred are left out, so a series first
                // appears with its first request. The rejected reasons below are written even at
                // zero.
                if (uint64_t count = m.requests[r][s].load(); count > 0) {
                    line(std::string("quobbel_leaderboard_requests_total{route=\"") + ROUTES[r] + "\",status=\"" +
                         (s < STATUS_COUNT ? std::to_string(STATUSES[s]) : std::string("other")) + "\"} " +
                         std::to_string(count));
                }
            }
        }
        line("# HELP quobbel_leaderboard_request_duration_seconds From a request's first byte to its answer.");
        line("# TYPE quobbel_leaderboard_request_duration_seconds histogram");
        uint64_t cumulative = 0;
        for (size_t i = 0; i <= LATENCY_BUCKETS; ++i) {
            // The format wants each bucket to include all smaller ones: counts of 4, 1 and 0 are
            // written as 4, 5 and 5. The "+Inf" bucket is then the sum of them all.
            cumulative += m.latency[i].load();
            std::string bound = i < LATENCY_BUCKETS ? number(LATENCY_BOUNDS[i]) : "+Inf";
            line("quobbel_leaderboard_request_duration_seconds_bucket{le=\"" + bound + "\"} " +
                 std::to_string(cumulative));
        }
        line("quobbel_leaderboard_request_duration_seconds_sum " + number(static_cast<double>(m.latencyMicros.load()) / 1e6));
        line("quobbel_leaderboard_request_duration_seconds_count " + std::to_string(m.latencyCount.load()));
        line("# HELP quobbel_leaderboard_rejected_reports_total Reports not stored, by reason.");
        line("# TYPE quobbel_leaderboard_rejected_reports_total counter");
        for (size_t i = 0; i < REASON_COUNT; ++i) {
            line(std::string("quobbel_leaderboard_rejected_reports_total{reason=\"") + REASONS[i] + "\"} " +
                 std::to_string(m.rejected[i].load()));
        }
    }
    line("# HELP quobbel_leaderboard_open_connections Open client connections.");
    line("# TYPE quobbel_leaderboard_open_connections gauge");
    // Shows 0 until SetConnectionCount has supplied a source.
    line("quobbel_leaderboard_open_connections " + std::to_string(connectionCount_ ? connectionCount_() : 0));
    line("# HELP quobbel_leaderboard_commit_queue_depth Reports waiting for their commit.");
    line("# TYPE quobbel_leaderboard_commit_queue_depth gauge");
    line("quobbel_leaderboard_commit_queue_depth " + std::to_string(store_->QueueDepth()));
    line("# HELP quobbel_leaderboard_commit_batch_size Changes in the last commit.");
    line("# TYPE quobbel_leaderboard_commit_batch_size gauge");
    line("quobbel_leaderboard_commit_batch_size " + std::to_string(store_->LastBatchSize()));
    line("# HELP quobbel_leaderboard_board_size Entries on the current season's board.");
    line("# TYPE quobbel_leaderboard_board_size gauge");
    // Zero is a real size and is written, as after a reset; only the -1 of a failed call is not.
    if (size >= 0) {
        line("quobbel_leaderboard_board_size{season=\"" + season + "\"} " + std::to_string(size));
    }
    return out;
}

}  // namespace qb::lbsvc
