#include "app/script.h"

namespace qb {

void RegisterDailyScriptCommands(ScriptRunner& /*runner*/) {}

}  // namespace qb
