#pragma once

// Closing the terminal (SIGHUP), `kill` (SIGTERM) and Ctrl+C (SIGINT) all ask
// the game to stop the way closing the window does: the quit step runs and
// the save is written. The handler only raises a flag; the loops look at it.

namespace qb {

// Installs the handlers. Call before the window library starts: it keeps
// handlers that are already there.
void CatchQuitSignals();
// True once one of those signals arrived.
bool QuitSignalled();

}  // namespace qb
