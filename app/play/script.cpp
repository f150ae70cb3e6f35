#include "app/play/script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <exception>
#include <istream>

#include <nlohmann/json.hpp>

#include "engine/number_text.h"
#include "engine/quit_signal.h"

namespace qb {

namespace {

// Words of a line up to an unquoted '#'. Double quotes group words and may
// give an empty word (""); there are no escapes. False when a quote is not
// closed.
bool SplitWords(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (c == '#') {
            break;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return !quoted;
}

// The line after its first `count` words and one blank, as typed; a
// trailing carriage return is not part of it.
std::string RestAfterWords(const std::string& line, size_t count) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0;
    for (size_t w = 0; w < count; ++w) {
        while (i < line.size() && blank(line[i])) ++i;
        while (i < line.size() && !blank(line[i])) ++i;
    }
    if (i < line.size() && blank(line[i])) ++i;
    std::string rest = line.substr(i);
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    return rest;
}

}  // namespace

std::string Clipped(const std::string& text) {
    constexpr size_t MAX_QUOTED = 80;
    if (text.size() <= MAX_QUOTED) return text;
    size_t cut = MAX_QUOTED;
    // Never half a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "...";
}

std::string CheckRunLength(const std::string& what, double seconds, DateTime now) {
    if (!(seconds >= 0.0 && seconds <= MAX_RUN_SECONDS)) {
        char range[96];
        std::snprintf(range, sizeof range, "0 to %.0f seconds (10 years)", MAX_RUN_SECONDS);
        return what + ": the game time asked for is outside the range of " + range;
    }
    if (seconds > DateTime::MaxValue().SecondsSince(now)) {
        return what + ": the clock would pass " + DateTime::MaxValue().ToStamp() + ", the last time it can show";
    }
    return "";
}

std::string CheckFrameTime(const std::string& what, double frameSeconds) {
    if (frameSeconds >= MIN_FRAME_SECONDS && frameSeconds <= 1.0) return "";
    return what + " must be at least 0.0001 and at most 1 second";
}

std::string CheckFrameCount(const std::string& what, double seconds, double frameSeconds) {
    if (!(frameSeconds > 0.0)) return what + ": no frame time to step with";
    const double frames = seconds / frameSeconds;
    if (frames <= MAX_RUN_FRAMES) return "";
    char text[160];
    std::snprintf(text, sizeof text, "%.0f frames at %g s a frame; at most %.0f frames (10 years at 60 a second)",
                  frames, frameSeconds, MAX_RUN_FRAMES);
    return what + ": " + text;
}

bool ParseInteger(const std::string& text, long& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

bool ParseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    double read = 0.0;
    if (!ParseDoubleText(text, read) || !std::isfinite(read)) return false;
    value = read;
    return true;
}

ScriptRunner::ScriptRunner() {
    RegisterCoreScriptCommands(*this);
    RegisterBoardScriptCommands(*this);
    RegisterScreenScriptCommands(*this);
    RegisterPresentScriptCommands(*this);
    RegisterDailyScriptCommands(*this);
    RegisterWheelScriptCommands(*this);
    RegisterTaskScriptCommands(*this);
    RegisterServiceScriptCommands(*this);
}

void ScriptRunner::Register(const std::string& name, ScriptCommand command) {
    commands_[name] = std::move(command);
}

std::vector<std::string> ScriptRunner::Split(const std::string& line) {
    std::vector<std::string> words;
    SplitWords(line, words);
    return words;
}

bool ScriptRunner::Run(std::istream& script, ScriptContext& ctx, std::string& error) {
    error.clear();
    std::string line;
    long lineNumber = 0;
    std::vector<std::string> words;
    auto fail = [&](std::string message) {
        // What the line said is quoted in part only: a runaway line never
        // floods the terminal. Longest first: a long word that holds a
        // shorter one would otherwise be broken up before its own turn.
        std::vector<std::string> longWords;
        for (const std::string& word : words) {
            if (word.size() > 80) longWords.push_back(word);
        }
        std::stable_sort(longWords.begin(), longWords.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        for (const std::string& word : longWords) {
            // As typed, and as a JSON string shows it.
            std::string shown = nlohmann::json(word).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            shown = shown.substr(1, shown.size() - 2);
            std::vector<std::string> forms{word};
            if (shown != word) forms.push_back(shown);
            for (const std::string& form : forms) {
                // Scans the message once: a clipped word may itself hold the
                // word (a run of one character), and is never looked at again.
                std::string clipped;
                size_t from = 0;
                for (size_t at = message.find(form); at != std::string::npos; at = message.find(form, from)) {
                    clipped.append(message, from, at - from).append(Clipped(form));
                    from = at + form.size();
                }
                message = clipped.append(message, from, std::string::npos);
            }
        }
        // Whatever a command built from its words, the message stays short.
        constexpr size_t MAX_MESSAGE = 320;
        if (message.size() > MAX_MESSAGE) {
            size_t cut = MAX_MESSAGE;
            while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
            message = message.substr(0, cut) + "...";
        }
        error = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (!quitRequested_ && !QuitSignalled() && std::getline(script, line)) {
        ++lineNumber;
        if (!SplitWords(line, words)) return fail("a double quote is not closed");
        if (words.empty()) continue;

        // Two-word names first: "dump state" before a one-word "dump".
        auto found = commands_.end();
        size_t used = 0;
        if (words.size() >= 2) {
            found = commands_.find(words[0] + " " + words[1]);
            if (found != commands_.end()) used = 2;
        }
        if (found == commands_.end()) {
            found = commands_.find(words[0]);
            if (found != commands_.end()) used = 1;
        }
        if (found == commands_.end()) {
            // Name the two words when the first one starts a known pair.
            std::string shown = words[0];
            if (words.size() >= 2) {
                auto pair = commands_.lower_bound(words[0] + " ");
                if (pair != commands_.end() && pair->first.rfind(words[0] + " ", 0) == 0) {
                    shown += " " + words[1];
                }
            }
            return fail("unknown command \"" + shown + "\"");
        }

        std::vector<std::string> args(words.begin() + static_cast<long>(used), words.end());
        ctx.rest = RestAfterWords(line, used);
        std::string message;
        try {
            message = found->second(ctx, args);
        } catch (const std::exception& e) {
            message = found->first + ": " + e.what();
        }
        if (!message.empty()) return fail(message);
    }
    // Stopped by a quit signal: the run ends as if the script ended here.
    if (QuitSignalled()) return true;
    if (script.bad()) return fail("the script could not be read");
    return true;
}

}  // namespace qb
