#include "app/script.h"

namespace qb {

void RegisterWheelScriptCommands(ScriptRunner& /*runner*/) {}

}  // namespace qb
