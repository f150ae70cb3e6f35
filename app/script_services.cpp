#include "app/script.h"

namespace qb {

void RegisterServiceScriptCommands(ScriptRunner& /*runner*/) {}

}  // namespace qb
