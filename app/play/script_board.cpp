// Board commands of the --script language.
//
//   buy TIER [gems]   buys one object of TIER through the board's buy, as a
//                     shop row does, for coins, or for gems when the word
//                     "gems" follows. Tiers the shop still shows locked can
//                     be bought too: `click` plays what a player can do.
//   dump board        one line per spot, in spot order:
//                     "spot I: tier T special S box B golden G shown V"
//                     T, B and G are tiers (-1 for none), S is 0 or 1 (the
//                     special flag), V is 1 when the spot's object view is
//                     shown, 0 when it is hidden.

#include <ostream>

#include "app/play/actions.h"
#include "app/play/script.h"
#include "state/game_context.h"
#include "board/board_manager.h"
#include "board/object_on_board.h"
#include "engine/element.h"

namespace qb {

namespace {

using Args = std::vector<std::string>;

}  // namespace

void RegisterBoardScriptCommands(ScriptRunner& runner) {
    runner.Register("buy", [](ScriptContext& ctx, const Args& args) -> std::string {
        BoardManager* board = Game(ctx.driver.scene).boardManager;
        if (board == nullptr) return "buy: the scene has no board";
        if (args.empty() || args.size() > 2) return "buy: expected `buy TIER [gems]`";
        long tier = 0;
        const int top = board->TopTier();
        if (!ParseInteger(args[0], tier) || tier < 0 || tier > top) {
            return "buy: no tier \"" + args[0] + "\" (tiers are 0.." + std::to_string(top) + ")";
        }
        bool gems = false;
        if (args.size() == 2) {
            if (args[1] != "gems") return "buy: the second word can only be \"gems\", not \"" + args[1] + "\"";
            gems = true;
        }
        // A refusal is the game's answer, not a fault of the script.
        PlayerActions(ctx.driver).Buy(static_cast<int>(tier), gems);
        return "";
    });

    runner.Register("dump board", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "dump board: takes no arguments";
        BoardManager* board = Game(ctx.driver.scene).boardManager;
        if (board == nullptr) return "dump board: the scene has no board";
        const int n = board->SpotCount();
        for (int i = 0; i < n; ++i) {
            bool shown = false;
            if (static_cast<size_t>(i) < board->objectsOnBoard.size() && board->objectsOnBoard[i] != nullptr) {
                shown = board->objectsOnBoard[i]->GetElement()->ActiveInHierarchy();
            }
            ctx.out << "spot " << i << ": tier " << board->TierAt(i) << " special "
                    << (board->SpecialAt(i) ? 1 : 0) << " box " << board->BoxAt(i) << " golden "
                    << board->GoldenBoxAt(i) << " shown " << (shown ? 1 : 0) << '\n';
        }
        return "";
    });
}

}  // namespace qb
