/*
 * Works out cluster slots from keys, holds the Lua scripts that run inside Redis, and turns
 * hiredis replies into C++ values. Redis runs a script as one unit, so nothing it has read can
 * change before it writes. The submit script works on five keys: scores in a sorted set, names and
 * last reports in hashes, bans and seasons in sets. Its answer begins with a numeric code that
 * ReadStanding decodes, so a new code or a moved element has to change in both places. The rate
 * script keeps its bucket in a hash that expires once it would have refilled anyway.
 */
#pragma once

// What the Redis stores share: the scripts that check and update a board in
// one step, and the reading of their answers.

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>

#include <hiredis/hiredis.h>

#include "server/store.h"

namespace qb::lbsvc::redis {

// Fixed by Redis Cluster. It is a power of two (2^14), so the remainder keeps the low 14 bits of
// the CRC.
inline constexpr int SLOT_COUNT = 16384;

// The CRC16 that Redis Cluster prescribes: polynomial 0x1021, start value 0, highest bit first, no
// final inversion. The text "123456789" gives 0x31C3, a quick check after any change. A different
// variant would still compile but send keys to the wrong nodes.
inline uint16_t Crc16(const char* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        // The byte enters at the top because bits leave the register from the top. Going through
        // unsigned char keeps bytes above 0x7F from being shifted as negative numbers.
        crc ^= static_cast<uint16_t>(static_cast<unsigned char>(data[i]) << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // When the top bit is set, the polynomial is folded in after the shift. The cast drops
            // what the shift moved past 16 bits, since the arithmetic is done in int.
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
    }
    // An empty input skips the loop and gives 0.
    return crc;
}

// The slot Redis Cluster gives a key: of its hash tag when it has a
// non-empty one.
inline int KeySlot(const std::string& key) {
    // Only the first '{' and the first '}' after it count. "{b1}:names" and "{b1}:last" both hash
    // "b1" and share a slot, which a script touching several keys needs in a cluster. "{}{b1}" has
    // an empty first tag, so the whole key is hashed; "{{b1}}" hashes "{b1".
    size_t open = key.find('{');
    if (open != std::string::npos) {
        size_t close = key.find('}', open + 1);
        if (close != std::string::npos && close > open + 1) {
            return Crc16(key.data() + open + 1, close - open - 1) % SLOT_COUNT;
        }
    }
    // Reached with no '{', no '}' after it, or nothing between the two.
    return Crc16(key.data(), key.size()) % SLOT_COUNT;
}


// The submit script's text before and after the one line that adds the
// season to the board's list of seasons: the cluster store runs the same
// text for each report of a round and adds the season once for the round.
#define LUA_SUBMIT_BEFORE_SEASON                                                                                   \
    "\n"                                                                                                           \
    "local dev, name, earned = ARGV[1], ARGV[2], ARGV[3]\n"                                                        \
    "local e, now, perMinute, growth = tonumber(earned), tonumber(ARGV[4]), tonumber(ARGV[5]), tonumber(ARGV[6])\n"\
    "local signed = ARGV[7]\n"                                                                                     \
    "if redis.call('SISMEMBER', KEYS[4], dev) == 1 then\n"                                                         \
    "  return {2}\n"                                                                                               \
    "end\n"                                                                                                        \
    "local prev = redis.call('HGET', KEYS[3], dev)\n"                                                              \
    "if prev then\n"                                                                                               \
    "  local a = string.find(prev, ':', 1, true)\n"                                                                \
    "  local b = string.find(prev, ':', a + 1, true)\n"                                                            \
    "  local lastText = string.sub(prev, 1, a - 1)\n"                                                              \
    "  local pe = tonumber(lastText)\n"                                                                            \
    "  local pt, ps\n"                                                                                             \
    "  if b then\n"                                                                                                \
    "    pt = tonumber(string.sub(prev, a + 1, b - 1))\n"                                                          \
    "    ps = string.sub(prev, b + 1)\n"                                                                           \
    "  else\n"                                                                                                     \
    "    pt = tonumber(string.sub(prev, a + 1))\n"                                                                 \
    "    ps = '0'\n"                                                                                               \
    "  end\n"                                                                                                      \
    "  if ps == '1' and signed ~= '1' then\n"                                                                      \
    "    return {4}\n"                                                                                             \
    "  end\n"                                                                                                      \
    "  if e < pe then\n"                                                                                           \
    "    return {3, redis.call('ZREVRANK', KEYS[1], dev), lastText, redis.call('HGET', KEYS[2], dev) or ''}\n"     \
    "  end\n"                                                                                                      \
    "  local m = (now - pt) / 60000.0\n"                                                                           \
    "  if m < 0 then m = 0 end\n"                                                                                  \
    "  local grown = pe\n"                                                                                         \
    "  if growth > 0 then grown = pe * (1 + growth) ^ m end\n"                                                     \
    "  if e > pe and e > grown + perMinute * m then\n"                                                             \
    "    return {0, lastText}\n"                                                                                   \
    "  end\n"                                                                                                      \
    "  if ps == '1' then signed = '1' end\n"                                                                       \
    "end\n"                                                                                                        \
    "redis.call('ZADD', KEYS[1], earned, dev)\n"                                                                   \
    "redis.call('HSET', KEYS[2], dev, name)\n"                                                                     \
    "redis.call('HSET', KEYS[3], dev, earned .. ':' .. ARGV[4] .. ':' .. signed)\n"
// This part is reached only if no earlier check returned, so a refused or lower report adds no
// season. The rise check before it allows compound growth plus a flat amount per minute: with a
// last score of 1000, growth 0.1, perMinute 50 and two minutes gone, the limit is 1000 * 1.1^2 +
// 50 * 2 = 1310, so 1300 is stored and 1400 answers {0, "1000"}. An equal score is stored again
// with the new time, and an entry once signed stays signed. The rank is read after ZADD and so
// includes this report.
#define LUA_SUBMIT_AFTER_SEASON                         \
    "return {1, redis.call('ZREVRANK', KEYS[1], dev)}\n"

// KEYS: scores, names, last, bans, seasons.
// ARGV: device, name, earned, now, perMinute, growth, bodySigned, season.
// Answers {1, rank} stored; {0, last} too fast; {2} banned; {3, rank, last,
// name} lower than the entry, kept; {4} the whole-body signature missing.
inline constexpr const char* SUBMIT_SCRIPT =
    LUA_SUBMIT_BEFORE_SEASON "redis.call('SADD', KEYS[5], ARGV[8])\n" LUA_SUBMIT_AFTER_SEASON;

// Appends rows of a ZREVRANGE ... WITHSCORES answer (`top`) to `out` with
// their names from the hash `names`: id, name, score each. Both listing
// scripts start with it.
#define LUA_ROWS_WITH_NAMES                                                  \
    "\n"                                                                     \
    "local function rowsWithNames(names, top, out)\n"                        \
    "  local ids = {}\n"                                                     \
    "  for i = 1, #top, 2 do ids[#ids + 1] = top[i] end\n"                   \
    "  if #ids > 0 then\n"                                                   \
    "    local named = redis.call('HMGET', names, unpack(ids))\n"            \
    "    for i = 1, #ids do\n"                                               \
    "      out[#out + 1] = ids[i]\n"                                         \
    "      out[#out + 1] = named[i] or ''\n"                                 \
    "      out[#out + 1] = top[2 * i]\n"                                     \
    "    end\n"                                                              \
    "  end\n"                                                                \
    "  return out\n"                                                         \
    "end\n"

// Rows start..stop (0-based, inclusive) with their names: id, name, score.
inline constexpr const char* RANGE_SCRIPT = LUA_ROWS_WITH_NAMES R"lua(
return rowsWithNames(KEYS[2], redis.call('ZREVRANGE', KEYS[1], tonumber(ARGV[1]), tonumber(ARGV[2]), 'WITHSCORES'), {})
)lua";

// KEYS: scores, names, last. ARGV: device.
inline constexpr const char* REMOVE_SCRIPT = R"lua(
local removed = redis.call('ZREM', KEYS[1], ARGV[1])
redis.call('HDEL', KEYS[2], ARGV[1])
redis.call('HDEL', KEYS[3], ARGV[1])
return removed
)lua";

// A token bucket. KEYS: the bucket. ARGV: per second, burst, now (ms).
inline constexpr const char* RATE_SCRIPT = R"lua(
local rate, burst, now = tonumber(ARGV[1]), tonumber(ARGV[2]), tonumber(ARGV[3])
local b = redis.call('HMGET', KEYS[1], 't', 'l')
local tokens, last = tonumber(b[1]) or burst, tonumber(b[2]) or now
local elapsed = (now - last) / 1000.0
if elapsed < 0 then elapsed = 0 end
tokens = math.min(burst, tokens + elapsed * rate)
local ok = 0
if tokens >= 1 then
  tokens = tokens - 1
  ok = 1
end
redis.call('HSET', KEYS[1], 't', tostring(tokens), 'l', tostring(now))
redis.call('PEXPIRE', KEYS[1], math.ceil(burst / rate * 1000) + 1000)
return ok
)lua";

// Writes the shortest text that reads back as exactly the same double, whatever the locale. That
// form fits well within 64 bytes.
inline std::string DoubleText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars adds no terminating zero, so the string is cut at the end pointer.
    return std::string(buffer, end);
}

// Reads a number from the start of the text, whatever the locale. Text that does not start with a
// number, the empty one included, leaves the 0.0 in place; "12.5x" gives 12.5. A caller cannot
// tell a real zero from unreadable text.
inline double ParseDouble(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Frees a whole reply tree, nested elements included. A pointer taken from reply->element is
// therefore good only as long as the outer Reply lives, and must not get a Reply of its own.
struct ReplyDeleter {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

// Copies by length, so a value holding zero bytes stays whole. Other reply types, such as nil,
// integer or status, give an empty string; a missing name and an empty one look the same here.
inline std::string Text(const redisReply* r) {
    return r->type == REDIS_REPLY_STRING ? std::string(r->str, r->len) : std::string();
}

// Decodes the submit script's answer. The report is needed as well, since the script does not send
// back a score and name it has just stored. An answer of another shape throws rather than passing
// for a standing.
inline Standing ReadStanding(const redisReply* reply, const Report& report) {
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 1 ||
        reply->element[0]->type != REDIS_REPLY_INTEGER) {
        throw StoreError("Redis: unexpected answer from the leaderboard script");
    }
    Standing standing;
    switch (reply->element[0]->integer) {
        case 0:
            standing.status = SubmitStatus::RISE_TOO_FAST;
            // Scores come back as text because Redis cuts a Lua number in a reply down to an
            // integer: 12.75 would arrive as 12.
            standing.lastEarned = reply->elements > 1 ? ParseDouble(Text(reply->element[1])) : 0.0;
            return standing;
        case 2: standing.status = SubmitStatus::BANNED; return standing;
        case 4: standing.status = SubmitStatus::SIGNATURE_REQUIRED; return standing;
        // The entry's own score and name are returned here, not the report's, because the higher
        // old entry stayed on the board.
        case 3:
            if (reply->elements < 4) {
                break;
            }
            standing.status = SubmitStatus::KEPT_BEST;
            // ZREVRANK counts from 0 at the highest score, while a Standing counts from 1: an
            // answer of 0 becomes rank 1.
            standing.rank = reply->element[1]->integer + 1;
            standing.lastEarned = ParseDouble(Text(reply->element[2]));
            standing.name = Text(reply->element[3]);
            return standing;
        // Sets no status, so a stored report carries the one a fresh Standing starts with.
        // Changing that default would change what this case means.
        case 1:
            if (reply->elements < 2) {
                break;
            }
            standing.rank = reply->element[1]->integer + 1;
            standing.lastEarned = report.earned;
            standing.name = report.name;
            return standing;
        default: break;
    }
    // Unknown codes and answers too short for their code both end up here through break.
    throw StoreError("Redis: unexpected answer from the leaderboard script");
}

}  // namespace qb::lbsvc::redis
