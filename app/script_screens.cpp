#include "app/script.h"

namespace qb {
void RegisterScreenScriptCommands(ScriptRunner&) {}
}  // namespace qb
