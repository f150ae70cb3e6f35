#include "app/script.h"

namespace qb {

void RegisterTaskScriptCommands(ScriptRunner& /*runner*/) {}

}  // namespace qb
