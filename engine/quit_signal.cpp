#include "engine/quit_signal.h"

#include <csignal>
#include <initializer_list>

namespace qb {

namespace {

volatile std::sig_atomic_t quitSignalled = 0;

extern "C" void OnQuitSignal(int) { quitSignalled = 1; }

}  // namespace

void CatchQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read waiting for a script line returns, so the run
    // can stop instead of waiting for input that may never come.
    action.sa_flags = 0;
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &action, nullptr);
}

bool QuitSignalled() { return quitSignalled != 0; }

}  // namespace qb
