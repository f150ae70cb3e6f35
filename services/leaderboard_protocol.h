#pragma once

// The leaderboard's wire records, their JSON, the signature and the earned
// text. The game and the leaderboard service both build on this one module,
// so the two sides cannot drift apart. No engine, no SDL.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::leaderboard {

// Request body of the PUT.
struct PlayerRequest {
    std::string name;
    double earned = 0.0;
    std::string key;
};

struct LeaderboardPlayer {
    std::string name;
    std::string earned;
};

struct Player {
    std::string name;
    int32_t ranking = 0;
    std::string earned;
};

// Answer body.
struct Leaderboard {
    std::vector<LeaderboardPlayer> leaderboard;
    Player player;
};

// A parse result: the record, or why the text is not one.
template <class T>
struct Parsed {
    std::optional<T> value;
    std::string error;

    explicit operator bool() const { return value.has_value(); }
};

// JSON text with the fields in wire order. Names that are not valid UTF-8
// have their bad bytes replaced, so the text is always valid JSON.
std::string ToJson(const PlayerRequest& request);
// The request with one more field, "bodyKey": the signature over the whole
// body (GenerateBodyKey). The game's own requests leave it out.
std::string ToJson(const PlayerRequest& request, std::string_view bodyKey);
std::string ToJson(const Leaderboard& board);
// The two parts of a Leaderboard's JSON, for a peer that reuses the list:
// ToJson(board) == LeaderboardJson(ToJson(board.leaderboard), board.player).
std::string ToJson(const std::vector<LeaderboardPlayer>& list);
std::string LeaderboardJson(std::string_view listJson, const Player& player);

// Missing fields read as empty or 0; a field of the wrong JSON type, or text
// that is not JSON, is a failure. Never throws.
Parsed<PlayerRequest> ParsePlayerRequest(std::string_view text);
// The request's "bodyKey", empty when it has none (or is not a request).
std::string ParseBodyKey(std::string_view text);
Parsed<Leaderboard> ParseLeaderboard(std::string_view text);

// The text as the signature sees it: UTF-8 decoded to UTF-16 units, every
// unit outside ASCII becomes "?" (a character beyond the basic plane is two
// units, so two "?"), and every byte that is not valid UTF-8 becomes "?".
std::string ToSignedAscii(std::string_view utf8);

// HMAC-SHA1 of input under strKey, both taken as ToSignedAscii bytes, as 40
// lower-case hexadecimal digits.
std::string Encode(std::string_view input, std::string_view strKey);
// Why Encode gives nothing (the signing library cannot be loaded, say);
// empty when it can sign.
std::string SigningProblem();

// The text that is signed: name + device id + the number of characters of
// the earned text + suffix. Only the length of the earned text is covered,
// so a service has to bound the amounts itself.
std::string SigningText(std::string_view uid, std::string_view name, std::string_view earned,
                        std::string_view suffix);
std::string GenerateKey(std::string_view uid, std::string_view name, std::string_view earned,
                        std::string_view key, std::string_view suffix);

// Earnings rounded to one decimal, halves to even, the way the game has
// always sent them: value * 10 rounded to an integer (ties to even) and
// divided by 10 again. Values of 1e16 and more are already whole and pass
// through unchanged (which also keeps value * 10 from overflowing).
double RoundEarned(double value);

// The signature over everything a report says: device id, every byte of
// the name, the whole earned text and the suffix. A peer that sends it as
// "bodyKey" has a captured report refused when its amount is changed, even
// to one of the same length.
std::string BodySigningText(std::string_view uid, std::string_view name, std::string_view earned,
                            std::string_view suffix);
std::string GenerateBodyKey(std::string_view uid, std::string_view name, std::string_view earned,
                            std::string_view key, std::string_view suffix);

// RoundEarned(value) written with one decimal: "." as separator, no grouping,
// no exponent, every integer digit of a huge value. 0 gives "0.0".
std::string EarnedText(double value);

// The request address: base + "leaderboard/1/", exactly one "/" between them.
std::string LeaderboardUri(std::string_view baseAddress);

inline constexpr std::string_view LEADERBOARD_PATH = "leaderboard/1/";
// The longest name the service keeps, in characters (code points); the name
// entry takes no more.
inline constexpr size_t NAME_MAX_LENGTH = 24;

}  // namespace qb::leaderboard
