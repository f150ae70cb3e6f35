#pragma once

// A guard in front of the TOML reader for every file a person hands the game
// or its tools (settings, simulator profiles): the packaged reader reaches
// code that must never be reached for some characters beyond ASCII outside
// quotes, and its assertions for control characters in a table header, so
// such a text is refused before the reader sees it.

#include <cstddef>
#include <optional>
#include <string_view>

namespace qb {

struct UnsafeTomlCharacter {
    size_t offset;    // bytes into the text
    size_t line;      // from 1
    size_t column;    // from 1, in characters
    const char* what;  // what is wrong, for a message
};

// The first such character (or control character other than a tab or a line
// break, anywhere), or nothing when the reader may have the text.
std::optional<UnsafeTomlCharacter> FindUnsafeTomlCharacter(std::string_view text);

}  // namespace qb
