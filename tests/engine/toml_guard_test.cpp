// The guard in front of the TOML reader: what it refuses (where the packaged
// reader reaches its assertions or code that must never be reached) and
// what it lets through, with the place it names.

#include <string>

#include <gtest/gtest.h>

#include "engine/toml_guard.h"

namespace qb::test {
namespace {

TEST(TomlGuard, RefusesWhatTheReaderCannotTakeAndNamesThePlace) {
    struct Case {
        std::string text;
        const char* what;  // nullptr: passes
        size_t line, column;
    } cases[] = {
        {"a = 1\nb = \"x\"\n[t]\nc = [1, 2]\nd = { e = 3 }\n", nullptr, 0, 0},
        {"name = \"Zo\xC3\xAB\"\n# caf\xC3\xA9\n", nullptr, 0, 0},
        {"a = \"x\ny = 2\n", nullptr, 0, 0},  // unclosed: the reader says where
        {"\xC2\xA1 = 1\n", "beyond ASCII outside quotes", 1, 1},
        {"a = 1\x01\n", "a control character", 1, 6},
        {"a = \"\x7f\"\n", "a control character", 1, 6},
        {"[`t]\n", "cannot begin a key in a table header", 1, 2},
        {"[ ]\n", "cannot begin a key in a table header", 1, 3},
        {"a = [1, }\n", "a closing brace where an array holds a value", 1, 9},
        {"a = 1979-05-27T:7:32:00Z\n", "a date or time", 1, 16},
        {"a = 07:32:00\n", "a date or time", 1, 7},
        {"a = 02-------- 3\n", "a value the reader cannot take apart", 1, 16},
        {"a = { b = [ { c = 2026-01-05 } ] }\n", "a date or time", 1, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto unsafe = FindUnsafeTomlCharacter(c.text);
        if (c.what == nullptr) {
            EXPECT_FALSE(unsafe) << unsafe->what;
            continue;
        }
        ASSERT_TRUE(unsafe);
        EXPECT_NE(std::string(unsafe->what).find(c.what), std::string::npos) << unsafe->what;
        EXPECT_EQ(unsafe->line, c.line);
        EXPECT_EQ(unsafe->column, c.column);
    }
}

}  // namespace
}  // namespace qb::test
