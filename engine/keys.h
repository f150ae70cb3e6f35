#pragma once

#include <optional>
#include <string>

namespace qb {

// The keys the game plays with; the window maps its own key codes to these.
enum class Key { Left, Right, Up, Down, Enter, Delete, Tab, ShiftTab, Space, Escape };

// A key press reaches the key handlers, newest first, until one takes it.
class KeyHandler {
public:
    virtual ~KeyHandler() = default;
    virtual bool OnKey(Key key) = 0;  // true: taken
};

// "LEFT", "SHIFT_TAB", ... as scripts spell them; nullopt for other words.
std::optional<Key> KeyFromName(const std::string& name);
const char* KeyName(Key key);

}  // namespace qb
