// The full scene, built as the game builds it, has every link and panel
// attached: a missing one is silent by design (the call does nothing), so
// only a test can tell.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scene/scene_kit.h"
#include "board/board_manager.h"
#include "board/object_on_board.h"
#include "board/tutorial_manager.h"
#include "income/offline_earning_panel.h"
#include "harness/harness.h"
#include "rewards/reward_screen.h"
#include "screens/panel_queue.h"
#include "screens/screen_manager.h"
#include "services/leaderboard_manager.h"

namespace qb::test {
namespace {

TEST(Wiring, EverySingleInstanceLinkAndPanelIsAttached) {
    Harness h;
    h.Frames(1);
    GameContext& g = h.G();
    EXPECT_NE(g.dataManager, nullptr);
    EXPECT_EQ(g.economy.catalogue.Size(), 30);
    EXPECT_NE(g.boardManager, nullptr);
    EXPECT_NE(g.screenManager, nullptr);
    EXPECT_NE(g.infoPanel, nullptr);
    EXPECT_NE(g.gemsDisplayManager, nullptr);

    const GameLinks& l = g.links;
    EXPECT_NE(l.infoPanel, nullptr);
    EXPECT_NE(l.coinOffer, nullptr);
    EXPECT_NE(l.newObjectScreen, nullptr);
    EXPECT_NE(l.specialPhoneScreen, nullptr);
    EXPECT_NE(l.rewardScreen, nullptr);
    // Who hears what the board and the record announce.
    EXPECT_EQ(g.events.Listeners<Merged>(), 1u);       // the tasks badge
    EXPECT_EQ(g.events.Listeners<TierReached>(), 3u);  // buy button, level, feature locks
    EXPECT_EQ(g.events.Listeners<Bought>(), 1u);       // the buy button
    EXPECT_EQ(g.events.Listeners<GemsChanged>(), 1u);  // the gem read-outs

    const ScreenManager& nav = *g.screenManager;
    EXPECT_NE(nav.gemsDisplayManager, nullptr);
    EXPECT_NE(nav.earningManager, nullptr);
    EXPECT_NE(nav.presentManager, nullptr);
    EXPECT_NE(h.scene->FindComponent<OfflineEarningPanel>()->rewardScreen, nullptr);
    const PremiumManager& premium = *h.scene->FindComponent<PremiumManager>();
    EXPECT_NE(premium.rewardScreen, nullptr);
    ASSERT_NE(premium.panelQueue, nullptr);
    EXPECT_EQ(premium.panelQueue->screenManager, g.screenManager);
    EXPECT_EQ(g.boardManager->tutorialManager->onFinished.size(), 1u);  // pays the held bonus
    EXPECT_NE(h.scene->FindComponent<LeaderboardScreen>()->manager, nullptr);
    for (const ObjectOnBoard* view : g.boardManager->objectsOnBoard) {
        EXPECT_EQ(view->draggedDrawOrder, DrawOrder::DRAGGED);
    }

    const BoardManager& board = *g.boardManager;
    ASSERT_EQ(board.spotViews.size(), 12u);
    for (const SpotViews& v : board.spotViews) {
        EXPECT_TRUE(v.spot && v.animator && v.object && v.box && v.goldenBox) << v.spot->name;
    }
    EXPECT_NE(board.helpingHand, nullptr);
    EXPECT_NE(board.tutorialManager, nullptr);
    EXPECT_NE(board.deleteBtn, nullptr);

    for (const std::string id : {"shop", "settings", "spin", "spinreward", "dailyreward", "rewardscreen",
                                 "presentreward", "tasks", "leaderboard", "doublereward", "offline",
                                 "newobject", "newspecial", "newfeature"}) {
        EXPECT_NE(nav.Panel(id), nullptr) << id;
    }

    // The wheel blocks navigation while it turns; the task list and its badge.
    EXPECT_NE(nav.spinScreen, nullptr);
    EXPECT_NE(nav.taskManager, nullptr);
    EXPECT_NE(l.tasksManager, nullptr);
}

}  // namespace
}  // namespace qb::test
