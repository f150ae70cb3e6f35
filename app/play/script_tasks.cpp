// Script commands of the tasks:
//
//   claim task N   presses the claim button of task row N (1 is the first
//                  task row of the list, as `dump tasks` numbers them), as a
//                  tap would: nothing happens while the row cannot be claimed
//                  or the "tasks" screen is closed
//   dump tasks     a line "tasks rows=N alert=shown|hidden", then one line per
//                  row of the list, in list order:
//       heading "DAILY TASKS"
//       task N text="Merge 30 times" progress="29/30" fill=0.966667 reward=5 claimable=yes|no
//            kind=MergeDaily|AdsDaily|Achievement tier=T
//       comeback "..."
//     (texts are JSON strings)

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/play/script.h"
#include "engine/element.h"
#include "rewards/tasks.h"
#include "screens/banner.h"
#include "screens/screen_manager.h"
#include "state/game_context.h"

namespace qb {

namespace {

using Args = std::vector<std::string>;

std::string Quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string TextIn(const Element* e) { return e && e->text ? e->text->value : std::string(); }

// The first text found in a row, depth first.
std::string FirstText(const Element* e) {
    if (!e) return "";
    if (e->text) return e->text->value;
    for (const Element* child : e->Children()) {
        std::string t = FirstText(child);
        if (!t.empty()) return t;
    }
    return "";
}

TasksManager* Tasks(Scene& scene) {
    ScreenManager* nav = Game(scene).screenManager;
    return nav ? dynamic_cast<TasksManager*>(nav->taskManager) : nullptr;
}

const char* KindName(TaskItem::Type type) {
    switch (type) {
        case TaskItem::Type::MergeDaily: return "MergeDaily";
        case TaskItem::Type::AdsDaily: return "AdsDaily";
        case TaskItem::Type::Achievement: return "Achievement";
    }
    return "?";
}

}  // namespace

void RegisterTaskScriptCommands(ScriptRunner& runner) {
    runner.Register("claim task", [](ScriptContext& ctx, const Args& args) -> std::string {
        TasksManager* tasks = Tasks(ctx.driver.scene);
        if (!tasks) return "claim task: the scene has no task list";
        long n = 0;
        const long rows = static_cast<long>(tasks->items.size());
        if (args.size() != 1 || !ParseInteger(args[0], n) || n < 1 || n > rows) {
            return "claim task: expects N, a task row 1.." + std::to_string(rows);
        }
        TaskItem* item = tasks->items[static_cast<size_t>(n - 1)];
        if (item->redeemBtn) ctx.driver.Click(item->redeemBtn->name);
        return "";
    });

    runner.Register("dump tasks", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "dump tasks: takes no arguments";
        TasksManager* tasks = Tasks(ctx.driver.scene);
        if (!tasks) return "dump tasks: the scene has no task list";
        int rows = 0;
        if (tasks->content) {
            for (const Element* row : tasks->content->Children()) rows += row->IsDestroyed() ? 0 : 1;
        }
        ctx.out << "tasks rows=" << rows << " alert="
                << (tasks->alertPopUp && tasks->alertPopUp->ActiveSelf() ? "shown" : "hidden") << '\n';
        if (tasks->content) {
            int number = 0;
            for (const Element* row : tasks->content->Children()) {
                if (row->IsDestroyed()) continue;
                if (const Banner* banner = row->GetComponentInChildren<Banner>()) {
                    ctx.out << "heading " << Quoted(TextIn(banner->infoTxt)) << '\n';
                } else if (const TaskItem* item = row->GetComponentInChildren<TaskItem>()) {
                    const float fill = item->fillAmountImage && item->fillAmountImage->image
                                           ? item->fillAmountImage->image->fillAmount
                                           : 0.0f;
                    ctx.out << "task " << ++number << " text=" << Quoted(TextIn(item->infoText))
                            << " progress=" << Quoted(TextIn(item->numberCompleted)) << " fill=" << fill
                            << " reward=" << TextIn(item->rewardAmountText)
                            << " claimable=" << (item->Claimable() ? "yes" : "no")
                            << " kind=" << KindName(item->type) << " tier=" << item->tier << '\n';
                } else {
                    ctx.out << "comeback " << Quoted(FirstText(row)) << '\n';
                }
            }
        }
        ctx.out.flush();
        return "";
    });
}

}  // namespace qb
