// Script commands of the daily rewards.
//
//   claim daily          opens the daily reward screen when it is not open
//                        (navigation may refuse: a locked feature) and taps
//                        the collectable tile; with no collectable tile the
//                        tap does nothing, as for a player
//   claim daily double   the same, but taps the double button, which asks
//                        for the ad; `ad complete dailyRewardDouble` then
//                        pays (the ad must have loaded: `ad loaded ...`)
//   dump daily           one line:
//       daily streak=S collected=yes|no tiles=T,T,T,T,T,T,T double=usable|dimmed badge=shown|hidden panel=open|closed
//     T is collected, collectable or locked, as the tiles show now (they are
//     set when the screen first opens and after each collection)

#include <ostream>
#include <string>

#include "app/play/script.h"
#include "engine/element.h"
#include "rewards/daily_rewards.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

namespace {

using Args = std::vector<std::string>;

const char* TileName(DailyRewardItem::State state) {
    switch (state) {
        case DailyRewardItem::State::Redeemed: return "collected";
        case DailyRewardItem::State::Redeemable: return "collectable";
        case DailyRewardItem::State::Normal: return "locked";
    }
    return "?";
}

}  // namespace

void RegisterDailyScriptCommands(ScriptRunner& runner) {
    runner.Register("claim daily", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (args.size() > 1 || (args.size() == 1 && args[0] != "double")) {
            return "claim daily: expected `claim daily` or `claim daily double`";
        }
        DailyRewardsPanel* panel = ctx.driver.scene.FindComponent<DailyRewardsPanel>();
        ScreenManager* nav = Game(ctx.driver.scene).screenManager;
        if (panel == nullptr || nav == nullptr) return "claim daily: the scene has no daily rewards";
        if (!panel->GetElement()->ActiveInHierarchy()) {
            nav->GoToScreen("dailyreward");
            ctx.driver.Frame();  // the screen's first start-up step sets the tiles
        }
        if (!panel->GetElement()->ActiveInHierarchy()) return "";  // refused
        if (!args.empty()) {
            if (panel->doubleAdBtn != nullptr) ctx.driver.Click(panel->doubleAdBtn->name);
            return "";
        }
        for (DailyRewardItem* item : panel->rewardItems) {
            if (item != nullptr && item->CurrentState() == DailyRewardItem::State::Redeemable) {
                ctx.driver.Click(item->GetElement()->name);
                break;
            }
        }
        return "";
    });

    runner.Register("dump daily", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "dump daily: takes no arguments";
        DailyRewardsPanel* panel = ctx.driver.scene.FindComponent<DailyRewardsPanel>();
        DataManager* data = Game(ctx.driver.scene).dataManager;
        if (panel == nullptr || data == nullptr) return "dump daily: the scene has no daily rewards";
        std::string tiles;
        for (const DailyRewardItem* item : panel->rewardItems) {
            if (!tiles.empty()) tiles += ',';
            tiles += item ? TileName(item->CurrentState()) : "?";
        }
        const Element* dbl = panel->doubleAdBtn;
        const bool usable = dbl != nullptr && dbl->acceptsInput && dbl->opacity >= 1.0f;
        const Element* badge = panel->dailyIcon ? panel->dailyIcon->freeIcon : nullptr;
        const bool badgeShown = badge != nullptr && badge->ActiveInHierarchy() && badge->EffectiveOpacity() > 0.0f;
        ctx.out << "daily streak=" << data->data.dailyRewardStreak
                << " collected=" << (DailyRewardCollectedToday(*panel) ? "yes" : "no") << " tiles=" << tiles
                << " double=" << (usable ? "usable" : "dimmed") << " badge=" << (badgeShown ? "shown" : "hidden")
                << " panel=" << (panel->GetElement()->ActiveInHierarchy() ? "open" : "closed") << '\n';
        ctx.out.flush();
        return "";
    });
}

}  // namespace qb
