// Script commands of the floating present.
//
//   present        taps the floating present, as a player would: while it is
//                  not shown the tap does nothing
//   dump present   one line:
//       present shown=yes|no next=SECONDS panel=open|closed offer=coins|goldenboxes|multiplier5 coins=N text="..."
//     next: seconds until the present is shown (again), "off" while the
//     tutorial holds it switched off; offer, coins and
//     text: the present panel's offer as it stands (the last one made)

#include <charconv>
#include <cstdio>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/play/script.h"
#include "engine/element.h"
#include "engine/number_text.h"
#include "rewards/present.h"

namespace qb {

namespace {

using Args = std::vector<std::string>;

std::string Shortest(double value) {
    return ShortestText(value);
}

const char* OfferName(PresentReward reward) {
    switch (reward) {
        case PresentReward::Coins: return "coins";
        case PresentReward::GoldenBoxes: return "goldenboxes";
        case PresentReward::Multiplier5: return "multiplier5";
    }
    return "?";
}

}  // namespace

void RegisterPresentScriptCommands(ScriptRunner& runner) {
    runner.Register("present", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "present: takes no arguments";
        FloatingPresentManager* present = ctx.driver.scene.FindComponent<FloatingPresentManager>();
        if (present == nullptr || present->presentGO == nullptr) return "present: the scene has no floating present";
        ctx.driver.Click(present->presentGO->name);
        return "";
    });

    runner.Register("dump present", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "dump present: takes no arguments";
        FloatingPresentManager* present = ctx.driver.scene.FindComponent<FloatingPresentManager>();
        PresentRewardPanel* panel = ctx.driver.scene.FindComponent<PresentRewardPanel>();
        if (present == nullptr || panel == nullptr) return "dump present: the scene has no present";
        // A manager switched off (by the tutorial) has no countdown running.
        char next[32] = "off";
        if (present->enabled && present->HasStarted()) {
            std::snprintf(next, sizeof next, "%.2f", static_cast<double>(present->currentPresentCooldown));
        }
        const bool open = panel->GetElement()->ActiveInHierarchy();
        const std::string text = panel->amountTxt && panel->amountTxt->text ? panel->amountTxt->text->value : "";
        ctx.out << "present shown=" << (present->PresentShown() ? "yes" : "no") << " next=" << next
                << " panel=" << (open ? "open" : "closed") << " offer=" << OfferName(panel->currentReward)
                << " coins=" << Shortest(panel->coinsReward) << " text="
                << nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        ctx.out.flush();
        return "";
    });
}

}  // namespace qb
