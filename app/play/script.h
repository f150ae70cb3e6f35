#pragma once

// The --script language: one command a line, '#' starts a comment. Each
// subsystem registers its own commands.

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "app/play/headless_driver.h"

namespace qb {

struct ScriptContext {
    HeadlessDriver& driver;
    std::ostream& out;
    // The current line as typed after the command's name and the one blank
    // that follows it (quotes and '#' included), for commands that take
    // free text.
    std::string rest = {};
};

// Returns an empty text on success, else what is wrong with the line.
using ScriptCommand =
    std::function<std::string(ScriptContext& ctx, const std::vector<std::string>& args)>;

class ScriptRunner {
public:
    ScriptRunner();  // registers every command of the game
    // A name is one word ("wait") or two ("dump board", "ad loaded"); a line
    // is matched against its first two words first, then its first word, and
    // the command gets the remaining words.
    void Register(const std::string& name, ScriptCommand command);
    // Runs the script; stops at the first bad line with "line N: message" in
    // `error` and returns false. Stops early (true) at `quit`.
    bool Run(std::istream& script, ScriptContext& ctx, std::string& error);
    bool QuitRequested() const { return quitRequested_; }
    void RequestQuit() { quitRequested_ = true; }

    // Splits a line into words; double quotes group words ("dd/MM/yyyy HH:mm:ss").
    static std::vector<std::string> Split(const std::string& line);

private:
    std::map<std::string, ScriptCommand> commands_;
    bool quitRequested_ = false;
};

// A command's number words: the whole word is the number, or it is refused
// ("3x", " 3" and "" are refused). ParseNumber refuses inf and nan too.
bool ParseInteger(const std::string& text, long& value);
bool ParseNumber(const std::string& text, double& value);

// The longest stretch of game time one command or run may ask for: ten years
// (of 365.25 days). Longer is a typing mistake, and would take hours to run.
constexpr double MAX_RUN_SECONDS = 10 * 365.25 * 86400;
// "" when `seconds` of game time from `now` stay within MAX_RUN_SECONDS and
// end no later than 31/12/9999 23:59:59; else the message, starting `what: `.
std::string CheckRunLength(const std::string& what, double seconds, DateTime now);
// Frames are bounded too, not only game time: a frame time of 1e-12 s would
// make one `wait 1` a trillion frames. The shortest frame a run may ask for,
// and the most frames one command or run may step (ten years at 60 a second).
constexpr double MIN_FRAME_SECONDS = 1e-4;
constexpr double MAX_RUN_FRAMES = MAX_RUN_SECONDS * 60.0;
// "" when `frameSeconds` is within MIN_FRAME_SECONDS..1; else the message.
std::string CheckFrameTime(const std::string& what, double frameSeconds);
// "" when `seconds` of game time at `frameSeconds` a frame stay within
// MAX_RUN_FRAMES frames; else the message, starting `what: `.
std::string CheckFrameCount(const std::string& what, double seconds, double frameSeconds);
// At most 80 characters of `text`, for messages that quote what was typed.
std::string Clipped(const std::string& text);

// Per-subsystem command sets, called by the ScriptRunner constructor.
void RegisterCoreScriptCommands(ScriptRunner& runner);    // wait, frames, drag, click, back, pause,
                                                          // resume, clock, dump state/elements, quit
void RegisterBoardScriptCommands(ScriptRunner& runner);   // buy, dump board
void RegisterScreenScriptCommands(ScriptRunner& runner);  // goto, ad ..., dump screen, dump shop
void RegisterPresentScriptCommands(ScriptRunner& runner);  // present, dump present
void RegisterDailyScriptCommands(ScriptRunner& runner);    // claim daily [double], dump daily
void RegisterWheelScriptCommands(ScriptRunner& runner);    // spin gems|ad, dump wheel
void RegisterTaskScriptCommands(ScriptRunner& runner);     // claim task N, dump tasks
void RegisterServiceScriptCommands(ScriptRunner& runner);  // settings, name, await http, dump ...

}  // namespace qb
