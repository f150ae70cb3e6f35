/*
 * Builds and reads the JSON messages of the ranking exchange and computes the keys that sign them.
 * On the way out, RoundEarned and EarnedText bring the earnings to one decimal, a signing text is
 * assembled, Encode turns it into a hexadecimal HMAC, and ToJson writes the body. On the way in,
 * the Parse functions report bad input through their results and catch standard exceptions instead
 * of passing them on. The functions keep no changing state between calls.
 */
#include "services/leaderboard_protocol.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/crypto.h"
#include "engine/number_text.h"

namespace qb::leaderboard {

namespace {

using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

// Writes compact JSON and leaves non-ASCII text unescaped. The replace handler puts U+FFFD in
// place of invalid UTF-8; the library's default handler would throw on a name with broken bytes.
std::string Dump(const OrderedJson& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Reads one optional field; false when it is there with the wrong type.
bool ReadString(const Json& object, const char* field, std::string& out, std::string& error) {
    auto it = object.find(field);
    if (it == object.end()) {
        // A missing field counts as success and leaves out untouched, so the caller's initial
        // value stands.
        return true;
    }
    if (!it->is_string()) {
        error = std::string("field \"") + field + "\" is not a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool ReadDouble(const Json& object, const char* field, double& out, std::string& error) {
    auto it = object.find(field);
    if (it == object.end()) {
        return true;
    }
    if (!it->is_number()) {
        error = std::string("field \"") + field + "\" is not a number";
        return false;
    }
    out = it->get<double>();
    return true;
}

bool ReadInt32(const Json& object, const char* field, int32_t& out, std::string& error) {
    auto it = object.find(field);
    if (it == object.end()) {
        return true;
    }
    // The unsigned test has to come first, because is_number_integer is also true for unsigned
    // values. Read as int64_t, 18446744073709551615 would turn into -1 and pass the range check. A
    // number with a fraction part, even 3.0, falls through to the "not an integer" error.
    if (it->is_number_unsigned()) {
        auto v = it->get<uint64_t>();
        if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            out = static_cast<int32_t>(v);
            return true;
        }
    } else if (it->is_number_integer()) {
        auto v = it->get<int64_t>();
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
            out = static_cast<int32_t>(v);
            return true;
        }
    } else {
        error = std::string("field \"") + field + "\" is not an integer";
        return false;
    }
    error = std::string("field \"") + field + "\" is out of the 32-bit range";
    return false;
}

// Parsing runs with exceptions off, so bad text comes back as a discarded value. Callers must test
// error and not the returned value, which is a plain null on failure.
Json ParseObject(std::string_view text, std::string& error) {
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) {
        error = "not valid JSON";
        return Json();
    }
    if (!json.is_object()) {
        error = "not a JSON object";
        return Json();
    }
    return json;
}

// Continuation bytes have 10 as their top two bits, which is the range 0x80 to 0xBF.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

std::string ToJson(const PlayerRequest& request) {
    OrderedJson json;
    json["name"] = request.name;
    json["earned"] = request.earned;
    json["key"] = request.key;
    return Dump(json);
}

// Same body with one more field, bodyKey, which ParsePlayerRequest ignores and ParseBodyKey reads.
std::string ToJson(const PlayerRequest& request, std::string_view bodyKey) {
    OrderedJson json;
    json["name"] = request.name;
    json["earned"] = request.earned;
    json["key"] = request.key;
    json["bodyKey"] = std::string(bodyKey);
    return Dump(json);
}

std::string ToJson(const std::vector<LeaderboardPlayer>& list) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    OrderedJson json = OrderedJson::array();
    for (const LeaderboardPlayer& entry : list) {
        OrderedJson row;
        row["name"] = entry.name;
        row["earned"] = entry.earned;
        json.push_back(std::move(row));
    }
    return Dump(json);
}

// The list text is spliced in unchanged, so it must already be a valid JSON array, such as the
// result of ToJson for a list. The same list text can then serve several players without being
// built again.
std::string LeaderboardJson(std::string_view listJson, const Player& player) {
    OrderedJson json;
    json["name"] = player.name;
    json["ranking"] = player.ranking;
    json["earned"] = player.earned;
    std::string text;
    text.reserve(listJson.size() + 96);
    text.append("{\"leaderboard\":");
    text.append(listJson);
    text.append(",\"player\":");
    text.append(Dump(json));
    text.push_back('}');
    return text;
}

std::string ToJson(const Leaderboard& board) {
    return LeaderboardJson(ToJson(board.leaderboard), board.player);
}

Parsed<PlayerRequest> ParsePlayerRequest(std::string_view text) {
    Parsed<PlayerRequest> result;
    try {
        Json json = ParseObject(text, result.error);
        if (!result.error.empty()) {
            return result;
        }
        // Filled locally and moved into the result after all three reads succeed, so a half-read
        // request does not reach the caller.
        PlayerRequest request;
        if (ReadString(json, "name", request.name, result.error) &&
            ReadDouble(json, "earned", request.earned, result.error) &&
            ReadString(json, "key", request.key, result.error)) {
            result.value = std::move(request);
        }
    } catch (const std::exception& e) {
        result.value.reset();
        result.error = e.what();
    }
    return result;
}

// Invalid JSON, a missing field and a field of the wrong type all give the same empty string.
std::string ParseBodyKey(std::string_view text) {
    try {
        std::string error;
        Json json = ParseObject(text, error);
        std::string bodyKey;
        if (error.empty() && ReadString(json, "bodyKey", bodyKey, error)) {
            return bodyKey;
        }
    } catch (const std::exception&) {
    }
    return std::string();
}

// Both sections are optional, so an empty object parses into a default board. A present section
// must be well formed: one bad row rejects the whole answer, and value stays empty while error
// says why.
Parsed<Leaderboard> ParseLeaderboard(std::string_view text) {
    Parsed<Leaderboard> result;
    try {
        Json json = ParseObject(text, result.error);
        if (!result.error.empty()) {
            return result;
        }
        Leaderboard board;
        if (auto it = json.find("leaderboard"); it != json.end()) {
            if (!it->is_array()) {
                result.error = "field \"leaderboard\" is not an array";
                return result;
            }
            for (const Json& row : *it) {
                if (!row.is_object()) {
                    result.error = "an entry of \"leaderboard\" is not an object";
                    return result;
                }
                LeaderboardPlayer entry;
                if (!ReadString(row, "name", entry.name, result.error) ||
                    !ReadString(row, "earned", entry.earned, result.error)) {
                    return result;
                }
                board.leaderboard.push_back(std::move(entry));
            }
        }
        if (auto it = json.find("player"); it != json.end()) {
            if (!it->is_object()) {
                result.error = "field \"player\" is not an object";
                return result;
            }
            if (!ReadString(*it, "name", board.player.name, result.error) ||
                !ReadInt32(*it, "ranking", board.player.ranking, result.error) ||
                !ReadString(*it, "earned", board.player.earned, result.error)) {
                return result;
            }
        }
        result.value = std::move(board);
    } catch (const std::exception& e) {
        result.value.reset();
        result.error = e.what();
    }
    return result;
}

std::string ToSignedAscii(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Length of a well-formed sequence starting here (0: not one), and
        // how many UTF-16 units its character takes.
        size_t length = 0;
        int units = 1;
        // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
        if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 < n && IsContinuation(s[i + 1])) {
                length = 2;
            }
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 < n) {
                unsigned char c1 = s[i + 1];
                bool secondOk = c == 0xE0   ? (c1 >= 0xA0 && c1 <= 0xBF)
                                : c == 0xED ? (c1 >= 0x80 && c1 <= 0x9F)  // no surrogates
                                            : IsContinuation(c1);
                if (secondOk && IsContinuation(s[i + 2])) {
                    length = 3;
                }
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (i + 3 < n) {
                unsigned char c1 = s[i + 1];
                // After F0 the second byte starts at 0x90 to exclude overlong forms; after F4 it
                // ends at 0x8F, since Unicode stops at U+10FFFF.
                bool secondOk = c == 0xF0   ? (c1 >= 0x90 && c1 <= 0xBF)
                                : c == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F)
                                            : IsContinuation(c1);
                if (secondOk && IsContinuation(s[i + 2]) && IsContinuation(s[i + 3])) {
                    length = 4;
                    units = 2;
                }
            }
        }
        if (length == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.append(static_cast<size_t>(units), '?');
        i += length;
    }
    return out;
}

// Gives the HMAC-SHA1 as 40 lowercase hexadecimal digits, or an empty string when no digest could
// be made. UpdateLeaderboard relies on that empty string to hold back an unsigned report.
std::string Encode(std::string_view input, std::string_view strKey) {
    std::string data = ToSignedAscii(input);
    std::string key = ToSignedAscii(strKey);
    std::string why;
    const std::string digest = crypto::Hmac(crypto::Digest::Sha1, key, data, why);
    if (digest.empty()) return std::string();
    static const char HEX[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    // The unsigned type matters: with a signed char, a byte of 0x80 or more would give a negative
    // index into HEX. A byte of 0xA7 becomes "a7".
    for (unsigned char byte : digest) {
        hex.push_back(HEX[byte >> 4]);
        hex.push_back(HEX[byte & 0x0F]);
    }
    return hex;
}

// Encode drops the reason for a failure, so this runs a trial HMAC to obtain it. An empty result
// means that signing works.
std::string SigningProblem() {
    std::string why;
    if (!crypto::Hmac(crypto::Digest::Sha1, "k", "", why).empty()) return std::string();
    return why.empty() ? std::string("no signature was made") : why;
}

std::string SigningText(std::string_view uid, std::string_view name, std::string_view earned,
                        std::string_view suffix) {
    std::string text;
    text.reserve(name.size() + uid.size() + suffix.size() + 4);
    text.append(name);
    text.append(uid);
    // The earned text is plain ASCII, so its bytes are its characters.
    text.append(std::to_string(earned.size()));
    text.append(suffix);
    return text;
}

std::string GenerateKey(std::string_view uid, std::string_view name, std::string_view earned,
                        std::string_view key, std::string_view suffix) {
    return Encode(SigningText(uid, name, earned, suffix), key);
}

std::string BodySigningText(std::string_view uid, std::string_view name, std::string_view earned,
                            std::string_view suffix) {
    // Plain ASCII throughout (the name as hexadecimal bytes), so every
    // character of every part counts.
    static const char HEX[] = "0123456789abcdef";
    std::string text = "body-v1\n";
    text.append(uid);
    text.push_back('\n');
    // Encode would reduce non-ASCII characters to question marks, so the name goes in as
    // hexadecimal: "é" is written as "c3a9". The digits also cannot contain the newline that
    // separates the parts.
    for (unsigned char c : name) {
        text.push_back(HEX[c >> 4]);
        text.push_back(HEX[c & 15]);
    }
    text.push_back('\n');
    text.append(earned);
    text.push_back('\n');
    text.append(suffix);
    return text;
}

std::string GenerateBodyKey(std::string_view uid, std::string_view name, std::string_view earned,
                            std::string_view key, std::string_view suffix) {
    return Encode(BodySigningText(uid, name, earned, suffix), key);
}

double RoundEarned(double value) {
    // Above this every double is already whole; the game's runtime passes
    // such values through unchanged.
    constexpr double ROUND_LIMIT = 1e16;
    // The negated comparison is also true for NaN, so NaN and the infinities return unchanged.
    if (!(std::fabs(value) < ROUND_LIMIT)) {
        return value;
    }
    return std::nearbyint(value * 10.0) / 10.0;
}

std::string EarnedText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    double rounded = RoundEarned(value);
    // A value of -0.04 rounds to negative zero, which compares equal to 0.0; the assignment drops
    // its sign.
    if (rounded == 0.0) {
        rounded = 0.0;  // no "-0.0"
    }
    // The C locale's digits whatever the process locale, and the exact
    // decimal expansion of huge values.
    return FixedText(rounded, 1);
}

// Trims all trailing slashes before adding one, so a base address gives the same result with or
// without them.
std::string LeaderboardUri(std::string_view baseAddress) {
    while (!baseAddress.empty() && baseAddress.back() == '/') {
        baseAddress.remove_suffix(1);
    }
    std::string uri(baseAddress);
    uri.push_back('/');
    uri.append(LEADERBOARD_PATH);
    return uri;
}

}  // namespace qb::leaderboard
