// Script commands of the screens: navigation, the ad service's reports, and
// the dumps of the navigation state and the shop.
//
//   goto SCREEN             ScreenManager::GoToScreen(SCREEN)
//   ad loaded PLACEMENT     the ad service reports PLACEMENT loaded
//   ad complete PLACEMENT   ... shown to the end
//   ad skip PLACEMENT       ... shown, but skipped
//   ad fail PLACEMENT       ... failed while showing
//   dump screen             one line:
//       screen current=ID previous=ID shown=ID,ID,...   (shown=- when none)
//   dump shop               a line "shop rows=N", then one line per row:
//       row T name="..." price="..." gems="..." buy=coins|gems lock=shown|hidden picture=normal|locked
//     (the rows exist once the shop screen has been opened; texts are JSON strings)

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/play/actions.h"
#include "app/play/script.h"
#include "state/game_context.h"
#include "engine/element.h"
#include "screens/screen_manager.h"
#include "screens/shop.h"

namespace qb {

namespace {

using Args = std::vector<std::string>;

std::string Quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string TextOrEmpty(const Element* e) {
    return e && e->text ? e->text->value : std::string();
}

// The four reports a script can make the ad service deliver.
void RegisterAdReport(ScriptRunner& runner, const std::string& word) {
    const std::string name = "ad " + word;
    runner.Register(name, [name, word](ScriptContext& ctx, const Args& args) -> std::string {
        if (args.size() != 1) return name + ": expects PLACEMENT, the ad placement's name";
        PlayerActions actions(ctx.driver);
        const std::string& placement = args[0];
        ActionResult result;
        if (word == "loaded") {
            result = actions.AdLoaded(placement);
        } else if (word == "complete") {
            result = actions.WatchAdToEnd(placement);
        } else if (word == "skip") {
            result = actions.SkipAd(placement);
        } else {
            result = actions.FailAd(placement);
        }
        if (!result) {
            return name + ": nothing has asked the ad service for " + Quoted(placement) + " yet";
        }
        return "";
    });
}

}  // namespace

void RegisterScreenScriptCommands(ScriptRunner& runner) {
    runner.Register("goto", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (args.size() != 1) return "goto: expects SCREEN, a screen identifier (main, shop, spin, ...)";
        if (!Game(ctx.driver.scene).screenManager) return "goto: the scene has no navigation";
        PlayerActions(ctx.driver).OpenScreen(args[0]);
        return "";
    });

    for (const char* word : {"loaded", "complete", "skip", "fail"}) RegisterAdReport(runner, word);

    runner.Register("dump screen", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "dump screen: takes no arguments";
        ScreenManager* nav = Game(ctx.driver.scene).screenManager;
        if (!nav) return "dump screen: the scene has no navigation";
        std::string shown;
        for (const std::string& id : nav->ShownPanels()) {
            if (!shown.empty()) shown += ',';
            shown += id;
        }
        ctx.out << "screen current=" << nav->currentScreen << " previous=" << nav->previousScreen
                << " shown=" << (shown.empty() ? "-" : shown) << '\n';
        ctx.out.flush();
        return "";
    });

    runner.Register("dump shop", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "dump shop: takes no arguments";
        ShopManager* shop = ctx.driver.scene.FindComponent<ShopManager>();
        if (!shop) return "dump shop: the scene has no shop";
        ctx.out << "shop rows=" << shop->shopItems.size() << '\n';
        for (const ShopItem* item : shop->shopItems) {
            ctx.out << "row " << item->tier << " name=" << Quoted(TextOrEmpty(item->objectNameTxt))
                    << " price=" << Quoted(TextOrEmpty(item->priceTxt))
                    << " gems=" << Quoted(TextOrEmpty(item->priceGemsTxt))
                    << " buy=" << (item->gemBuyable ? "gems" : "coins")
                    << " lock=" << (item->lockedBtn && item->lockedBtn->ActiveSelf() ? "shown" : "hidden")
                    << " picture="
                    << (item->objectImageLocked && item->objectImageLocked->ActiveSelf() ? "locked"
                                                                                          : "normal")
                    << '\n';
        }
        ctx.out.flush();
        return "";
    });
}

}  // namespace qb
