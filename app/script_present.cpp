#include "app/script.h"

namespace qb {

void RegisterPresentScriptCommands(ScriptRunner& /*runner*/) {}

}  // namespace qb
