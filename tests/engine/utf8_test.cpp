// The one UTF-8 check that the text entry, the record, the settings file and
// the leaderboard service all use.
#include <gtest/gtest.h>

#include <string>

#include "engine/utf8.h"

namespace qb::test {
namespace {

TEST(Utf8, WholeShortestFormCharactersOnly) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"Player_123456", true},
        {"caf\xC3\xA9", true},                       // two bytes
        {"\xE2\x82\xAC", true},                       // three
        {"\xF0\x9F\x93\xB1", true},                   // four
        {"\xF4\x8F\xBF\xBF", true},                   // U+10FFFF
        {"\xF4\x90\x80\x80", false},                  // past U+10FFFF
        {"\xC0\xAF", false},                          // overlong
        {"\xE0\x80\xAF", false},                      // overlong
        {"\xED\xA0\x80", false},                      // a surrogate
        {"\xC3", false},                              // cut short
        {"abc\xE2\x82", false},                       // cut short at the end
        {"\x80", false},                              // a lone continuation
        {"12345678abcdefgh\xFF", false},              // past the ASCII fast path
        {"12345678\xC3\xA9" "abcdefgh", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
    uint32_t cp = 0;
    EXPECT_EQ(DecodeUtf8("\xE2\x82\xAC", 0, cp), 3u);
    EXPECT_EQ(cp, 0x20ACu);
    EXPECT_EQ(DecodeUtf8("a\xC3", 1, cp), 0u);
}

}  // namespace
}  // namespace qb::test
