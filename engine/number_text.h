#pragma once

// Numbers as texts and back, in the C locale's form whatever the process's
// locale: the shortest text that reads back as the same double, a fixed
// number of decimals with the exact decimal expansion, and strict parsing.
// These are std::to_chars/from_chars where the standard library has them for
// floating point; elsewhere (the browser build's library lacks them) a
// portable form that gives the same bytes, which tests hold to the standard.

#include <string>
#include <string_view>

namespace qb {

// As std::to_chars(value): "10", "61.5", "0.25", "1e+20", "inf", "-nan".
std::string ShortestText(double value);
// As std::to_chars(value, std::chars_format::fixed, decimals).
std::string FixedText(double value, int decimals);
// As std::from_chars for a double over the whole text: false (and `out`
// unchanged) unless all of it is one number in range.
bool ParseDoubleText(std::string_view text, double& out);

namespace portable {
// The forms above built on snprintf and strtod only.
std::string ShortestText(double value);
std::string FixedText(double value, int decimals);
bool ParseDoubleText(std::string_view text, double& out);
}  // namespace portable

}  // namespace qb
