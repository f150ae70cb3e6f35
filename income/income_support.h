#pragma once

// Small helpers shared by the income components: the refusal messages, the
// tasks badge and the log (texts and shown states: element_helpers.h).

#include <charconv>
#include <string>

#include "engine/element_helpers.h"
#include "engine/number_text.h"
#include "state/game_context.h"
#include "engine/ports.h"
#include "state/game_links.h"

namespace qb::income {

inline void LogInfo(Ports& ports, const std::string& line) {
    if (ports.log != nullptr) ports.log->Info(line);
}

inline void LogWarn(Ports& ports, const std::string& line) {
    if (ports.log != nullptr) ports.log->Warn(line);
}

// A double as the log shows it: the shortest text that reads back the same
// value ("10", "61.5", "0.25").
inline std::string LogNumber(double value) {
    return ShortestText(value);
}


}  // namespace qb::income
