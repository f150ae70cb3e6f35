/*
 * Checks the exact text the leaderboard client and server exchange: signatures, amounts, JSON
 * records and the address. An amount is first written with one decimal by EarnedText, SigningText
 * joins that text's length with name, device and suffix, and GenerateKey runs the result through
 * Encode, an HMAC-SHA1 in lowercase hex. The body signature takes the whole amount and name
 * instead. The record parsers return a result that tests as true or false and carries a value or
 * an error, so the tests assert success before they use the value. No state is shared between
 * tests.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "services/leaderboard_protocol.h"

namespace qb::leaderboard {
namespace {

// The vectors are limited to ASCII because Encode replaces anything else with question marks
// before hashing, which would change the digest. Encode takes the text first and the key second,
// the reverse of the order in the table.
TEST(LeaderboardSignature, HmacSha1OfTheRfc2202VectorsWithAsciiBytes) {
    struct Case {
        std::string key;
        std::string data;
        const char* hmac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.data, c.key), c.hmac) << c.data;
    }
    // An empty key and empty text are still a valid HMAC.
    EXPECT_EQ(Encode("", ""), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

// The count follows UTF-16 units and not bytes: the two bytes of one accented letter give one
// mark, the four bytes of an emoji give two, and each byte that is not valid UTF-8 gives its own.
// Two literals are split before 5 and b because a hex escape swallows every hex digit that follows
// it.
TEST(LeaderboardSignature, EveryUtf16UnitOutsideAsciiIsOneQuestionMark) {
    struct Case {
        const char* utf8;
        const char* ascii;
    } cases[] = {
        {"Zo\xC3\xAB", "Zo?"},                 // one unit
        {"\xE2\x82\xAC" "5", "?5"},            // euro sign: one unit
        {"a\xF0\x9F\x98\x80" "b", "a??b"},     // emoji: a surrogate pair
        {"\xFF\xFE", "??"},                    // bytes that are never UTF-8
        {"\xE2\x82", "??"},                    // a cut-off sequence, byte by byte
        {"\xC0\xAF", "??"},                    // an overlong "/"
        {"\xED\xA0\x80", "???"},               // a surrogate written as UTF-8
        {"plain ~!", "plain ~!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToSignedAscii(c.utf8), c.ascii) << c.ascii;
    }
    // The replacement applies to the key as well as to the text.
    EXPECT_EQ(Encode("Zo\xC3\xAB", "k\xC3\xA9y"), Encode("Zo?", "k?y"));
}

TEST(LeaderboardSignature, SigningTextCoversNameDeviceLengthOfEarnedAndSuffix) {
    // 2.25 is written as 2.2, which has three characters, so the text ends in device-1, then 3,
    // then the suffix. The digits 13 are therefore not one number. For 1234567.25 the text
    // 1234567.2 gives the length 9.
    EXPECT_EQ(SigningText("device-1", "Ann", EarnedText(2.25), "wxyz"), "Anndevice-13wxyz");
    EXPECT_EQ(SigningText("d", "Ann", EarnedText(0.0), "wxyz"), "Annd3wxyz");
    EXPECT_EQ(SigningText("d", "Ann", EarnedText(1234567.25), "wxyz"), "Annd9wxyz");
    // Only the length is signed: 2.2 and 9.9 sign alike, 10.0 does not.
    const std::string key = "k3y";
    EXPECT_EQ(GenerateKey("d", "Ann", "2.2", key, "wxyz"), GenerateKey("d", "Ann", "9.9", key, "wxyz"));
    EXPECT_NE(GenerateKey("d", "Ann", "2.2", key, "wxyz"), GenerateKey("d", "Ann", "10.0", key, "wxyz"));
    // Ties GenerateKey to the signing text spelled out by hand. The next check does the same for a
    // name whose last letter turns into a question mark.
    EXPECT_EQ(GenerateKey("d", "Ann", "2.2", key, "wxyz"), Encode("Annd3wxyz", key));
    EXPECT_EQ(GenerateKey("d", "Zo\xC3\xAB", "2.2", key, "wxyz"), Encode("Zo?d3wxyz", key));
    // A SHA-1 digest has 20 bytes, so its hex form has 40 digits.
    EXPECT_EQ(GenerateKey("d", "Ann", "2.2", key, "wxyz").size(), 40u);
}

// Ties are judged on the value times ten: 0.15 gives 1.5, which goes to the even 2, and 1.45 gives
// 14.5, which goes to 14. Printing with one decimal is not enough, since 0.15 is stored slightly
// below itself and would come out as 0.1. Negative zero loses its sign.
TEST(LeaderboardEarned, RoundedHalvesToEvenThenWrittenWithOneDecimal) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {0.05, "0.0"},
        {0.15, "0.2"},
        {0.25, "0.2"},
        {0.35, "0.4"},
        {1.45, "1.4"},
        {2.25, "2.2"},
        {2.75, "2.8"},
        {2.2500001, "2.3"},
        {9.95, "10.0"},
        {99.95, "100.0"},
        {1234567.25, "1234567.2"},
        {1e20, "100000000000000000000.0"},
        {1e50, "100000000000000007629769841091887003294964970946560.0"},
        {1.7976931348623157e308, nullptr},  // no overflow to infinity
    };
    for (const Case& c : cases) {
        std::string text = EarnedText(c.value);
        if (c.text) {
            EXPECT_EQ(text, c.text) << c.value;
        } else {
            // The largest double has 309 digits before the point, and .0 makes 311. Multiplying it
            // by ten would overflow, so rounding must not take that path for huge values.
            EXPECT_EQ(text.size(), 311u);
            EXPECT_EQ(text.substr(0, 5), "17976");
            EXPECT_EQ(text.substr(text.size() - 2), ".0");
        }
    }
    // Exact equality is intended: the rounded value must be the very double that the literal 2.2
    // stands for, so that it prints in JSON as 2.2.
    EXPECT_EQ(RoundEarned(2.25), 2.2);
    EXPECT_EQ(RoundEarned(2.75), 2.8);
    EXPECT_EQ(RoundEarned(1e20), 1e20);
    EXPECT_EQ(EarnedText(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(EarnedText(std::numeric_limits<double>::infinity()), "Infinity");
}

TEST(LeaderboardJson, RecordsAreWrittenInWireOrder) {
    // A request carries the amount as a number, while the board below carries it as text.
    // Comparing the whole string also fixes the order of the members.
    EXPECT_EQ(ToJson(PlayerRequest{"Ann", 2.2, "abc"}), R"({"name":"Ann","earned":2.2,"key":"abc"})");
    Leaderboard board;
    board.leaderboard = {{"A", "10.0"}, {"B", "2.2"}};
    board.player = {"B", 2, "2.2"};
    EXPECT_EQ(ToJson(board),
              R"({"leaderboard":[{"name":"A","earned":"10.0"},{"name":"B","earned":"2.2"}],)"
              R"("player":{"name":"B","ranking":2,"earned":"2.2"}})");
}

TEST(LeaderboardJson, HostileNamesSurviveTheRoundTrip) {
    // The length 8 is needed for the second-last string of the first row's kind, nul, zero byte,
    // byte: without it the constructor would stop at the zero and test only the first three
    // letters.
    const std::string names[] = {
        "say \"hi\"", "back\\slash", std::string("nul\0byte", 8), "tab\tnew\nline\x01\x1f", "Zo\xC3\xAB \xF0\x9F\x98\x80",
        "</script>", "",
    };
    for (const std::string& name : names) {
        auto request = ParsePlayerRequest(ToJson(PlayerRequest{name, 12.5, "k"}));
        ASSERT_TRUE(request) << request.error;
        EXPECT_EQ(request.value->name, name);
        EXPECT_EQ(request.value->earned, 12.5);
        Leaderboard board;
        board.leaderboard = {{name, "1.0"}};
        board.player = {name, 7, "1.0"};
        auto parsed = ParseLeaderboard(ToJson(board));
        ASSERT_TRUE(parsed) << parsed.error;
        EXPECT_EQ(parsed.value->leaderboard.at(0).name, name);
        EXPECT_EQ(parsed.value->player.name, name);
        EXPECT_EQ(parsed.value->player.ranking, 7);
    }
    // Bytes that are not UTF-8 still give JSON that reads back.
    EXPECT_TRUE(ParsePlayerRequest(ToJson(PlayerRequest{"bad \xFF byte", 1.0, "k"})));
}

TEST(LeaderboardJson, MissingFieldsReadAsEmptyOrZero) {
    auto request = ParsePlayerRequest("{}");
    ASSERT_TRUE(request);
    EXPECT_EQ(request.value->name, "");
    EXPECT_EQ(request.value->earned, 0.0);
    // A whole number is accepted for the amount, and a member the parser does not know is skipped.
    auto whole = ParsePlayerRequest(R"({"earned": 5, "extra": [1]})");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole.value->earned, 5.0);
    auto board = ParseLeaderboard(R"({"leaderboard":[{}],"player":{}})");
    ASSERT_TRUE(board);
    ASSERT_EQ(board.value->leaderboard.size(), 1u);
    EXPECT_EQ(board.value->leaderboard[0].earned, "");
    EXPECT_EQ(board.value->player.ranking, 0);
    EXPECT_TRUE(ParseLeaderboard("{}"));
}

TEST(LeaderboardJson, WrongTypesAndNonJsonAreFailuresNotExceptions) {
    // A member may be absent but not null or of another type, and each failure has to come with an
    // error text.
    const char* requests[] = {
        R"({"name":5})", R"({"earned":"2.2"})", R"({"key":null})", R"([])", "not json", "", R"({"name":"a")",
    };
    for (const char* text : requests) {
        auto parsed = ParsePlayerRequest(text);
        EXPECT_FALSE(parsed) << text;
        EXPECT_FALSE(parsed.error.empty()) << text;
    }
    // Here a numeric amount is the wrong type, the opposite of a request. The ranking must be a
    // whole number that fits 32 bits, so the table tries one above the maximum and one below the
    // minimum; the minimum itself is accepted further down.
    const char* boards[] = {
        R"({"leaderboard":{}})",
        R"({"leaderboard":[1]})",
        R"({"leaderboard":[{"earned":2.2}]})",
        R"({"player":[]})",
        R"({"player":{"ranking":"3"}})",
        R"({"player":{"ranking":3.5}})",
        R"({"player":{"ranking":2147483648}})",
        R"({"player":{"ranking":-2147483649}})",
        R"({"player":{"name":true}})",
        "\"text\"",
    };
    for (const char* text : boards) {
        EXPECT_FALSE(ParseLeaderboard(text)) << text;
    }
    auto lowest = ParseLeaderboard(R"({"player":{"ranking":-2147483648}})");
    ASSERT_TRUE(lowest);
    EXPECT_EQ(lowest.value->player.ranking, std::numeric_limits<int32_t>::min());
}

TEST(LeaderboardSignature, TheBodySignatureCoversEveryCharacterAndTheGamesRequestsLeaveItOut) {
    // Same-length amounts and names that differ only outside ASCII sign
    // alike under the game's signature, never under the body signature.
    EXPECT_EQ(GenerateKey("dev", "Ann", "12.3", "k", "sfx"), GenerateKey("dev", "Ann", "99.9", "k", "sfx"));
    EXPECT_NE(GenerateBodyKey("dev", "Ann", "12.3", "k", "sfx"), GenerateBodyKey("dev", "Ann", "99.9", "k", "sfx"));
    EXPECT_EQ(GenerateKey("dev", "\xC3\xA9", "1.0", "k", "sfx"), GenerateKey("dev", "\xC3\xA8", "1.0", "k", "sfx"));
    EXPECT_NE(GenerateBodyKey("dev", "\xC3\xA9", "1.0", "k", "sfx"), GenerateBodyKey("dev", "\xC3\xA8", "1.0", "k", "sfx"));
    // Moving a letter from the name to the device id must change the body signature, so the
    // boundary between the fields is part of what is signed.
    EXPECT_NE(GenerateBodyKey("de", "vAnn", "1.0", "k", "sfx"), GenerateBodyKey("dev", "Ann", "1.0", "k", "sfx"));
    // The name goes in as hex: A is 41 and a line break is 0a, giving 410a. A line break in a name
    // therefore cannot start a new field, and names beyond ASCII stay distinct because their hex
    // digits are not replaced by question marks.
    EXPECT_EQ(BodySigningText("dev", "A\n", "1.0", "sfx"), "body-v1\ndev\n410a\n1.0\nsfx");

    PlayerRequest request{"Ann", 12.3, "abc"};
    EXPECT_EQ(ToJson(request), R"({"name":"Ann","earned":12.3,"key":"abc"})");  // the game's, unchanged
    EXPECT_EQ(ParseBodyKey(ToJson(request)), "");
    // The second argument only appends bodyKey at the end, and the request parser ignores that
    // member, so both forms of request can be read by the same code.
    std::string withBody = ToJson(request, "def");
    EXPECT_EQ(withBody, R"({"name":"Ann","earned":12.3,"key":"abc","bodyKey":"def"})");
    EXPECT_EQ(ParseBodyKey(withBody), "def");
    ASSERT_TRUE(ParsePlayerRequest(withBody));
    EXPECT_EQ(ParsePlayerRequest(withBody).value->key, "abc");
    // A bodyKey of the wrong type and text that is not JSON both read as empty, the same as a
    // request without one. A caller cannot tell these cases apart.
    EXPECT_EQ(ParseBodyKey(R"({"bodyKey":5})"), "");
    EXPECT_EQ(ParseBodyKey("not json"), "");
}

TEST(LeaderboardUri, BaseAndPathMeetWithOneSlash) {
    EXPECT_EQ(LeaderboardUri("https://example.test"), "https://example.test/leaderboard/1/");
    EXPECT_EQ(LeaderboardUri("https://example.test/"), "https://example.test/leaderboard/1/");
    // All slashes at the end of the base are dropped, not just one, and a path inside the base is
    // kept.
    EXPECT_EQ(LeaderboardUri("http://127.0.0.1:8080/api//"), "http://127.0.0.1:8080/api/leaderboard/1/");
}

}  // namespace
}  // namespace qb::leaderboard
