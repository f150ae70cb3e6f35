#include "engine/ports.h"

#include "engine/number_text.h"
#include <charconv>
#include <cmath>

namespace qb {

const char* ProjectVersion() { return QUOBBEL_VERSION; }

double Settings::GetNumber(const std::string& name, double fallback) const {
    auto v = Get(name);
    if (!v || v->empty()) return fallback;
    double out = 0.0;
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

}  // namespace qb
