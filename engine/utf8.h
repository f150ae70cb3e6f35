#pragma once

// The one check of UTF-8 text: whole, shortest-form characters, no
// surrogates, nothing past U+10FFFF. Header-only, so that the leaderboard
// service, which links no engine, checks names the way the game does.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qb {

// Decodes the character at text[i]: its length in bytes, 0 when the bytes
// there are not a well-formed character.
inline size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& codePoint) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    const size_t length = c < 0x80                  ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) return 0;
    codePoint = length == 1 ? c : c & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3Fu);
    }
    static constexpr uint32_t MINIMUM[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < MINIMUM[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

inline bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        // Most texts are plain ASCII: eight bytes at a time while none of
        // them has its high bit set.
        uint64_t word;
        if (n - i >= sizeof word) {
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += sizeof word;
                continue;
            }
        }
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(text, i, codePoint);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace qb
