#include "engine/toml_guard.h"

#include <vector>

namespace qb {

namespace {

struct Unsafe {
    size_t offset;
    const char* what;
};

// Where the text has a character beyond ASCII at a place where the TOML
// reader asks whether it is a space: anywhere outside quotes and comments
// (never valid TOML there), and after a backslash in a multi-line basic
// string. The packaged reader's test for such spaces reaches code that must
// never be reached for many of those characters (U+00A1 to U+0499 among
// them), so such a text is refused before the reader sees it.
//
// This follows the TOML layout only as far as it must to know where quotes
// and comments are: keys, values, arrays, inline tables and table headers.
// Past anything it does not expect, nothing counts as quoted any more, as
// the reader fails on that text anyway.
std::optional<Unsafe> FindOffset(std::string_view text) {
    // A control character is never valid TOML (a tab and line breaks aside),
    // in quotes or out, and some of them reach the reader's assertions in a
    // table header: refused wherever it stands.
    for (size_t k = 0; k < text.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return Unsafe{k, "a control character"};
    }
    enum class At { LineStart, Key, AfterKey, Value, AfterValue, Lost };
    enum class Quote { None, Basic, Literal, MultiBasic, MultiLiteral };
    const auto at = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const auto run = [&](size_t i, unsigned char quote) {
        size_t n = 0;
        while (at(i + n) == quote) ++n;
        return n;
    };
    const auto isBareKey = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    };
    // Where the reader stops reading a value that is not quoted.
    const auto endsValue = [](unsigned char c) {
        return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r') || c == ']' || c == '}' || c == ',' || c == '#';
    };
    const char* OUTSIDE = "a character beyond ASCII outside quotes and comments";
    const char* DATE = "a date or time, which no file read here holds";

    At state = At::LineStart;
    Quote quote = Quote::None;
    bool quotedKey = false;  // what the quoted text is: a key or a value
    bool comment = false;
    bool header = false, arrayHeader = false;
    std::vector<char> nested;  // '[' an array, '{' an inline table
    size_t bareStart = 0, bareEnd = 0;  // the last value written without quotes
    size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < text.size()) {
        const unsigned char c = at(i);
        if (quote != Quote::None) {
            bool ends = false;
            if (quote == Quote::Basic || quote == Quote::Literal) {
                ends = c == '\n' || c == (quote == Quote::Basic ? '"' : '\'');
                i += quote == Quote::Basic && c == '\\' ? 2 : 1;
            } else if (c == (quote == Quote::MultiBasic ? '"' : '\'')) {
                const size_t n = run(i, c);
                ends = n >= 3;
                i += n;
            } else if (quote == Quote::MultiBasic && c == '\\') {
                size_t next = i + 1;
                while (at(next) == ' ' || at(next) == '\t' || at(next) == '\r' || at(next) == '\n') ++next;
                if (at(next) >= 0x80) return Unsafe{next, "a character beyond ASCII after a backslash"};
                i = next > i + 1 ? next : i + 2;  // a line-ending backslash, or an escape
            } else {
                ++i;
            }
            if (ends) {
                quote = Quote::None;
                state = quotedKey ? At::AfterKey : At::AfterValue;
            }
            continue;
        }
        if (comment) {
            if (c != '\n') {
                ++i;
                continue;
            }
            comment = false;
        }
        if (c >= 0x80) return Unsafe{i, OUTSIDE};
        const bool inArray = !nested.empty() && nested.back() == '[';
        const bool inTable = !nested.empty() && nested.back() == '{';
        const bool space = c == ' ' || c == '\t';
        const bool lineBreak = c == '\n' || c == '\r';
        const auto startQuote = [&](bool key) {
            const size_t n = run(i, c);
            const bool multi = n >= 3;
            quote = c == '"' ? (multi ? Quote::MultiBasic : Quote::Basic) : (multi ? Quote::MultiLiteral : Quote::Literal);
            quotedKey = key;
            i += multi ? 3 : 1;
        };
        switch (state) {
            case At::Lost:
                ++i;
                break;
            case At::LineStart:
                if (space || lineBreak) {
                    ++i;
                } else if (c == '#') {
                    comment = true;
                } else if (c == '[') {
                    header = true;
                    arrayHeader = at(i + 1) == '[';
                    i += arrayHeader ? 2 : 1;
                    state = At::Key;
                } else {
                    state = At::Key;
                }
                break;
            case At::Key:
                if (space) {
                    ++i;
                } else if (c == '"' || c == '\'') {
                    startQuote(true);
                } else if (isBareKey(c)) {
                    while (isBareKey(at(i))) ++i;
                    state = At::AfterKey;
                } else if (c == '}' && inTable) {
                    nested.pop_back();
                    ++i;
                    state = At::AfterValue;
                } else if (header) {
                    // The reader asserts that a header's key begins as a key.
                    return Unsafe{i, "a character that cannot begin a key in a table header"};
                } else {
                    state = At::Lost;
                }
                break;
            case At::AfterKey:
                if (space) {
                    ++i;
                } else if (c == '.') {
                    ++i;
                    state = At::Key;
                } else if (c == '=' && !header) {
                    ++i;
                    state = At::Value;
                } else if (c == ']' && header && (!arrayHeader || at(i + 1) == ']')) {
                    i += arrayHeader ? 2 : 1;
                    header = arrayHeader = false;
                    state = At::AfterValue;
                } else {
                    state = At::Lost;
                }
                break;
            case At::Value:
                if (space || (inArray && lineBreak)) {
                    ++i;
                } else if (inArray && c == '#') {
                    comment = true;
                } else if (inArray && c == ']') {
                    nested.pop_back();
                    ++i;
                    state = At::AfterValue;
                } else if (inArray && c == '}') {
                    // The reader asserts that an array's value is not a terminator.
                    return Unsafe{i, "a closing brace where an array holds a value"};
                } else if (c == '"' || c == '\'') {
                    startQuote(false);
                } else if (c == '[' || c == '{') {
                    nested.push_back(static_cast<char>(c));
                    ++i;
                    state = c == '[' ? At::Value : At::Key;
                } else if (lineBreak) {
                    state = At::Lost;
                } else {
                    bareStart = i;
                    for (; i < text.size() && !endsValue(at(i)); ++i) {
                        if (at(i) >= 0x80) return Unsafe{i, OUTSIDE};
                        // The reader's dates and times assert on many a
                        // malformed one, and no file read here holds one.
                        if (at(i) == ':') return Unsafe{i, DATE};
                    }
                    bareEnd = i;
                    const auto digit = [&](size_t k) { return at(k) >= '0' && at(k) <= '9'; };
                    if (bareEnd >= bareStart + 5 && digit(bareStart) && digit(bareStart + 1) && digit(bareStart + 2) &&
                        digit(bareStart + 3) && at(bareStart + 4) == '-') {
                        return Unsafe{bareStart, DATE};
                    }
                    state = At::AfterValue;
                }
                break;
            case At::AfterValue:
                if (space || (inArray && lineBreak)) {
                    ++i;
                } else if ((inArray || nested.empty()) && c == '#') {
                    comment = true;
                } else if (nested.empty() && lineBreak) {
                    ++i;
                    state = At::LineStart;
                } else if ((inArray || inTable) && c == ',') {
                    ++i;
                    state = inArray ? At::Value : At::Key;
                } else if ((inArray && c == ']') || (inTable && c == '}')) {
                    nested.pop_back();
                    ++i;
                } else if (c != '"' && c != '\'' && !endsValue(c) && c != '[' && c != '{' && c != '=' &&
                           c != '.') {
                    // Written after a value and a space: only a date's time
                    // would be, and the reader's scan of it asserts.
                    if (bareEnd > bareStart && bareEnd + 1 == i && at(bareEnd) == ' ') {
                        return Unsafe{i, "a value the reader cannot take apart"};
                    }
                    bareStart = bareEnd = 0;
                    for (; i < text.size() && !endsValue(at(i)); ++i) {
                        if (at(i) >= 0x80) return Unsafe{i, OUTSIDE};
                    }
                } else {
                    state = At::Lost;
                }
                break;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<UnsafeTomlCharacter> FindUnsafeTomlCharacter(std::string_view text) {
    auto unsafe = FindOffset(text);
    if (!unsafe) return std::nullopt;
    size_t line = 1, column = 1;
    for (size_t i = 0; i < unsafe->offset; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return UnsafeTomlCharacter{unsafe->offset, line, column, unsafe->what};
}

}  // namespace qb
