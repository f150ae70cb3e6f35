// The --script language, parsing only: lines split into words, matched to
// command names, their numbers and times read, messages made. The commands
// do nothing here; the game is not built.

#include <cstdint>
#include <new>
#include <sstream>
#include <string>

#include "app/play/script.h"
#include "engine/datetime.h"

namespace qb {

namespace {

// Shared handler for the registered names. It tries each word as an integer, a number, a
// plus-signed number and a stamp, in that order, and returns at the first refusal, so later words
// go unread. An empty string means no complaint.
std::string ReadWords(ScriptContext&, const std::vector<std::string>& args) {
    for (const std::string& word : args) {
        long whole = 0;
        double number = 0;
        // A word taken here skips the range check below, which sees only numbers that fail as
        // integers.
        if (ParseInteger(word, whole)) continue;
        if (ParseNumber(word, number)) {
            if (!CheckRunLength("wait", number, DateTime::MinValue()).empty()) return "out of range " + word;
            continue;
        }
        if (word.size() > 1 && word[0] == '+') {
            // The jump is measured from 3600 seconds below the latest DateTime, so one of 7200
            // would end past the range. A lone plus sign never gets here.
            if (ParseNumber(word.substr(1), number) &&
                !CheckRunLength("clock", number, DateTime::MaxValue().AddSeconds(-3600)).empty()) {
                return "clock " + word;
            }
            continue;
        }
        if (DateTime::ParseStamp(word)) continue;
        // A word of 40 characters passes and one of 41 is refused. It is quoted whole, so long
        // input makes long messages for the length check at the end.
        if (word.size() > 40) return "no element named \"" + word + "\"";
    }
    return "";
}

void RegisterAll(ScriptRunner& runner, std::initializer_list<const char*> names) {
    for (const char* name : names) runner.Register(name, ReadWords);
}

}  // namespace

// External linkage, unlike the helpers above, lets code outside this file call it.
void RegisterCoreScriptCommands(ScriptRunner& runner) {
    RegisterAll(runner, {"wait", "frames", "drag", "click", "back", "pause", "resume", "clock", "clock set",
                         "dump state", "dump elements", "quit"});
}
void RegisterBoardScriptCommands(ScriptRunner& runner) { RegisterAll(runner, {"buy", "dump board"}); }
void RegisterScreenScriptCommands(ScriptRunner& runner) {
    RegisterAll(runner, {"goto", "ad loaded", "ad failed", "ad completed", "dump screen", "dump shop"});
}
void RegisterPresentScriptCommands(ScriptRunner& runner) { RegisterAll(runner, {"present", "dump present"}); }
// One name begins another here, so input can try both the shorter and the longer match.
void RegisterDailyScriptCommands(ScriptRunner& runner) {
    RegisterAll(runner, {"claim daily", "claim daily double", "dump daily"});
}
void RegisterWheelScriptCommands(ScriptRunner& runner) { RegisterAll(runner, {"spin gems", "spin ad", "dump wheel"}); }
void RegisterTaskScriptCommands(ScriptRunner& runner) { RegisterAll(runner, {"claim task", "dump tasks"}); }
void RegisterServiceScriptCommands(ScriptRunner& runner) {
    RegisterAll(runner, {"settings", "name", "await http", "dump leaderboard", "dump notifications",
                         "dump settings"});
}

}  // namespace qb

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qb;
    // The explicit size keeps zero bytes in the script.
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    ScriptRunner runner;
    // The commands never reach the driver: only its place is needed.
    alignas(HeadlessDriver) static unsigned char driverPlace[sizeof(HeadlessDriver)];
    std::ostringstream out;
    // No HeadlessDriver is ever constructed in that storage, so a handler must not use the
    // context's driver. ReadWords leaves its context unnamed.
    ScriptContext ctx{*std::launder(reinterpret_cast<HeadlessDriver*>(driverPlace)), out};
    std::string error;
    // The result is ignored because a refused script is as acceptable as one that runs.
    runner.Run(script, ctx, error);
    if (error.size() > 400) __builtin_trap();  // a bad line is quoted in part only
    return 0;
}
