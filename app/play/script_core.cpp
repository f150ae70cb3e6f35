// The script commands that every run has: time, gestures, lifecycle, clock
// and the dumps of the record and the element tree.

#include <functional>
#include <optional>
#include <ostream>

#include <nlohmann/json.hpp>

#include "app/play/actions.h"
#include "app/play/script.h"
#include "app/scene/names.h"
#include "board/board_manager.h"
#include "state/game_context.h"
#include "engine/datetime.h"
#include "state/data_manager.h"
#include "record/save_json.h"

namespace qb {

namespace {

using Args = std::vector<std::string>;

std::string Quoted(const std::string& text) {
    // Texts are shown as JSON strings: one line whatever they hold, and bytes
    // that are not UTF-8 never stop a dump.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string NoArguments(const std::string& name, const Args& args) {
    if (args.empty()) return "";
    return name + ": takes no arguments";
}

// Checks a spot index against the board; an empty text when it is fine.
std::string CheckSpot(Scene& scene, const std::string& word, int& spot) {
    // The board's spots, or in a scene of spots without the game's board
    // the spots named as the builder names them.
    int count = 0;
    if (BoardManager* board = Game(scene).boardManager) {
        count = static_cast<int>(board->spotViews.size());
    } else {
        while (scene.Find(names::Spot(count)) != nullptr) ++count;
    }
    if (count == 0) return "drag: the scene has no board";
    long value = 0;
    if (!ParseInteger(word, value) || value < 0 || value >= count) {
        return "drag: no spot \"" + word + "\" (spots are 0.." + std::to_string(count - 1) + ")";
    }
    spot = static_cast<int>(value);
    return "";
}

// One line per element, in tree order: two spaces per depth, the name, then
// tab-separated "shown" or "hidden" (in hierarchy), "button" when it has one,
// and its text as a JSON string when it has one.
void DumpElement(std::ostream& out, const Element& element, int depth) {
    if (element.IsDestroyed()) return;
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << element.name << '\t'
        << (element.ActiveInHierarchy() ? "shown" : "hidden");
    if (element.button) out << "\tbutton";
    if (element.text) out << '\t' << Quoted(element.text->value);
    out << '\n';
    for (const Element* child : element.Children()) DumpElement(out, *child, depth + 1);
}

}  // namespace

void RegisterCoreScriptCommands(ScriptRunner& runner) {
    runner.Register("wait", [](ScriptContext& ctx, const Args& args) -> std::string {
        double seconds = 0;
        if (args.size() != 1 || !ParseNumber(args[0], seconds) || seconds < 0) {
            return "wait: expects SECONDS, a number of seconds >= 0";
        }
        if (auto e = CheckRunLength("wait", seconds, ctx.driver.ports.clock.Now()); !e.empty()) return e;
        if (auto e = CheckFrameCount("wait", seconds, ctx.driver.frameTime); !e.empty()) return e;
        ctx.driver.Wait(seconds);
        return "";
    });

    runner.Register("frames", [](ScriptContext& ctx, const Args& args) -> std::string {
        long count = 0;
        if (args.size() != 1 || !ParseInteger(args[0], count) || count < 0) {
            return "frames: expects N, a whole number of frames >= 0";
        }
        const double seconds = static_cast<double>(count) * ctx.driver.frameTime;
        if (auto e = CheckRunLength("frames", seconds, ctx.driver.ports.clock.Now()); !e.empty()) return e;
        if (auto e = CheckFrameCount("frames", seconds, ctx.driver.frameTime); !e.empty()) return e;
        ctx.driver.Frames(count);
        return "";
    });

    runner.Register("drag", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (args.size() != 2) return "drag: expects FROM TO (spot numbers, or TO = delete)";
        int from = 0;
        if (std::string e = CheckSpot(ctx.driver.scene, args[0], from); !e.empty()) return e;
        if (args[1] == "delete") {
            if (ctx.driver.scene.Find("DeleteButton") == nullptr) {
                return "drag: the scene has no delete target";
            }
            PlayerActions(ctx.driver).Delete(from);
            return "";
        }
        int to = 0;
        if (std::string e = CheckSpot(ctx.driver.scene, args[1], to); !e.empty()) return e;
        // Refused drops glide home, as under a finger; the script goes on.
        PlayerActions(ctx.driver).Move(from, to);
        return "";
    });

    runner.Register("click", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (args.size() != 1) return "click: expects NAME, the name of an element";
        Element* element = ctx.driver.scene.Find(args[0]);
        if (element == nullptr) return "click: no element named " + Quoted(args[0]);
        if (!element->button) return "click: " + Quoted(args[0]) + " has no button";
        // A hidden or disabled button ignores the click, as it ignores a tap.
        PlayerActions(ctx.driver).Click(args[0]);
        return "";
    });

    runner.Register("back", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (auto e = NoArguments("back", args); !e.empty()) return e;
        PlayerActions(ctx.driver).Back();
        return "";
    });

    runner.Register("key", [](ScriptContext& ctx, const Args& args) -> std::string {
        const char* usage = "key: expects one of LEFT RIGHT UP DOWN ENTER DELETE TAB SHIFT_TAB SPACE ESCAPE";
        if (args.size() != 1) return usage;
        std::optional<Key> key = KeyFromName(args[0]);
        if (!key) return std::string(usage) + ", not " + Quoted(args[0]);
        ctx.driver.Key(*key);
        return "";
    });

    runner.Register("pause", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (auto e = NoArguments("pause", args); !e.empty()) return e;
        ctx.driver.Pause();
        return "";
    });

    runner.Register("resume", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (auto e = NoArguments("resume", args); !e.empty()) return e;
        ctx.driver.Resume();
        return "";
    });

    runner.Register("clock", [](ScriptContext& ctx, const Args& args) -> std::string {
        // Only forwards: the trusted clock never runs backwards.
        double seconds = 0;
        if (args.size() != 1 || args[0].size() < 2 || args[0][0] != '+' ||
            !ParseNumber(args[0].substr(1), seconds) || seconds < 0) {
            return "clock: expects +SECONDS (for example clock +3600) or set \"dd/MM/yyyy HH:mm:ss\"";
        }
        if (auto e = CheckRunLength("clock", seconds, ctx.driver.ports.clock.Now()); !e.empty()) return e;
        ctx.driver.ports.clock.Advance(seconds);
        return "";
    });

    runner.Register("clock set", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (args.size() != 1) return "clock set: expects one time, \"dd/MM/yyyy HH:mm:ss\" in quotes";
        auto when = DateTime::ParseStamp(args[0]);
        if (!when) return "clock set: " + Quoted(args[0]) + " is not a time of the form dd/MM/yyyy HH:mm:ss";
        ctx.driver.ports.clock.Set(*when);
        return "";
    });

    runner.Register("dump state", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (auto e = NoArguments("dump state", args); !e.empty()) return e;
        if (Game(ctx.driver.scene).dataManager == nullptr) return "dump state: the scene has no game state";
        ctx.out << DataToJson(Game(ctx.driver.scene).dataManager->data)
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                << '\n';
        ctx.out.flush();
        return "";
    });

    runner.Register("dump elements", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (auto e = NoArguments("dump elements", args); !e.empty()) return e;
        for (const Element* child : ctx.driver.scene.Root()->Children()) {
            DumpElement(ctx.out, *child, 0);
        }
        ctx.out.flush();
        return "";
    });

    runner.Register("quit", [&runner](ScriptContext& ctx, const Args& args) -> std::string {
        if (auto e = NoArguments("quit", args); !e.empty()) return e;
        ctx.driver.Quit();
        runner.RequestQuit();
        return "";
    });
}

}  // namespace qb
