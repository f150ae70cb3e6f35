/*
 * Translates between keys and their spellings by searching one table in both directions, so the
 * two cannot disagree.
 */
#include "engine/keys.h"

#include <array>
#include <utility>

namespace qb {
namespace {

constexpr std::array<std::pair<Key, const char*>, 10> NAMES = {{
    {Key::Left, "LEFT"},
    {Key::Right, "RIGHT"},
    {Key::Up, "UP"},
    {Key::Down, "DOWN"},
    {Key::Enter, "ENTER"},
    {Key::Delete, "DELETE"},
    {Key::Tab, "TAB"},
    {Key::ShiftTab, "SHIFT_TAB"},
    {Key::Space, "SPACE"},
    {Key::Escape, "ESCAPE"},
}};

}  // namespace

std::optional<Key> KeyFromName(const std::string& name) {
    for (const auto& [key, text] : NAMES) {
        // The match is exact, case included: "left" gives nullopt.
        if (name == text) return key;
    }
    return std::nullopt;
}

const char* KeyName(Key key) {
    for (const auto& [k, text] : NAMES) {
        if (k == key) return text;
    }
    // Reached by a key without a row in NAMES; KeyFromName does not accept this text back.
    return "?";
}

}  // namespace qb
