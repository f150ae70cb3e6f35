/*
 * Shared helpers behind the platform interfaces: numeric settings with a fallback, the check on
 * which links may be opened, and escaping of text for logs. They hold no changing state, and bad
 * input gives a fallback, false or escaped bytes, not an error.
 */
#include "engine/ports.h"
#include "engine/utf8.h"

#include "engine/number_text.h"
#include <charconv>
#include <cmath>

namespace qb {

const char* ProjectVersion() { return QUOBBEL_VERSION; }

double Settings::GetNumber(const std::string& name, double fallback) const {
    auto v = Get(name);
    if (!v || v->empty()) return fallback;
    double out = 0.0;
    // The parser accepts "inf" and "nan" as numbers, so they are turned away here.
    if (!ParseDoubleText(*v, out) || !std::isfinite(out)) return fallback;
    return out;
}

bool IsOpenableLink(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        scheme += c;
    }
    if (scheme == "mailto") return colon + 1 < url.size();
    if (scheme == "http" || scheme == "https") {
        // A host must follow: "https:" alone or "https:/x" is no web page.
        return url.compare(colon + 1, 2, "//") == 0 && colon + 3 < url.size();
    }
    return false;
}

std::string EscapeForLog(std::string_view line) {
    static const char* HEX = "0123456789abcdef";
    std::string out;
    out.reserve(line.size());
    const auto hexByte = [&](unsigned char c) {
        out += "\\x";
        out += HEX[c >> 4];
        out += HEX[c & 0xf];
    };
    size_t i = 0;
    while (i < line.size()) {
        // Unsigned, so that bytes from 0x80 up don't turn negative and pass the ASCII test below.
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x80) {
            if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c < 0x20 || c == 0x7f) {
                hexByte(c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // One UTF-8 sequence, checked as the decoder of a terminal would.
        uint32_t cp = 0;
        const size_t length = DecodeUtf8(line, i, cp);
        if (length == 0) {
            // Only this one byte is escaped and decoding resumes at the next, so valid text after
            // a broken sequence survives.
            hexByte(c);
            ++i;
            continue;
        }
        const bool control = (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
                             (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
        if (control) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(cp >> shift) & 0xf];
        } else {
            out.append(line.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace qb
