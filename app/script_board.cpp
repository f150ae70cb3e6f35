#include "app/script.h"

namespace qb {
void RegisterBoardScriptCommands(ScriptRunner&) {}
}  // namespace qb
