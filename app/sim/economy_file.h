#pragma once

// An economy as a designer's TOML file: what `quobbel economy show` writes
// and `--economy FILE` reads. Every key is named in a message when it is
// unknown or its value does not fit; a file that does not read leaves
// nothing half applied.

#include <optional>
#include <string>

#include "rules/economy.h"

namespace qb {

// The whole economy as TOML, every key present; reads back as the same value.
std::string EconomyToToml(const Economy& economy);

// An economy from TOML text: keys not given keep the game's own values.
// Nothing, with the reason in `error` (the source and the key), when a key is
// unknown or a value is bad.
std::optional<Economy> EconomyFromToml(const std::string& text, const std::string& source, std::string& error);
std::optional<Economy> EconomyFromFile(const std::string& path, std::string& error);

// Sets one key ("prices.growth = 1.09" as key and value text) on `economy`;
// false with the reason in `error`. The value is read as TOML.
bool SetEconomyKey(Economy& economy, const std::string& key, const std::string& value, std::string& error);

}  // namespace qb
