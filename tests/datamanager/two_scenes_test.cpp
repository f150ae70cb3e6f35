// Two games in one process keep to themselves: nothing of the game's state
// lives outside its scene.

#include <gtest/gtest.h>

#include "board/board_manager.h"
#include "harness/harness.h"
#include "rules/utils.h"
#include "state/data_manager.h"
#include "state/game_context.h"
#include "record/serializer.h"

namespace qb::test {
namespace {

TEST(TwoScenes, OnePlaysTheOtherStaysUntouchedAndOutlivesIt) {
    auto a = std::make_unique<Harness>();
    Harness b;
    a->Frames(1);
    b.Frames(1);
    const std::string bRecordBefore = EncodeSaveText(b.Dm().data);

    // A buys two phones, merges them and earns for a while, then saves.
    ASSERT_TRUE(a->Click("MainBuyButton"));
    ASSERT_TRUE(a->Click("MainBuyButton"));
    a->Frames(1);
    const std::vector<int32_t>& tiers = *a->Dm().data.tiersOwned;
    int first = -1, second = -1;
    for (int i = 0; i < 12; ++i) {
        if (tiers[i] == 0) (first < 0 ? first : second) = i;
    }
    ASSERT_GE(second, 0);
    ASSERT_TRUE(a->Drag(first, second));
    a->Wait(1.0);
    EXPECT_EQ(a->Dm().data.highestTier, 1);
    a->Wait(10.0);
    EXPECT_GT(a->Dm().data.earnings, 0.0);
    a->Pause();
    EXPECT_TRUE(a->ports.prefs.HasKey(DataManager::SAVE_KEY));

    // B saw none of it: its record, board and store are as they were.
    EXPECT_EQ(EncodeSaveText(b.Dm().data), bRecordBefore);
    EXPECT_FALSE(b.ports.prefs.HasKey(DataManager::SAVE_KEY));
    EXPECT_NE(a->G().boardManager, b.G().boardManager);

    // B plays on after A is gone: it earns and buys on its own record.
    a.reset();
    const double coins = b.Dm().GetCoins();
    ASSERT_TRUE(b.Click("MainBuyButton"));
    b.Frames(1);
    EXPECT_LT(b.Dm().GetCoins(), coins);
    int onBoard = 0;
    for (int32_t tier : *b.Dm().data.tiersOwned) onBoard += tier != -1 ? 1 : 0;
    EXPECT_EQ(onBoard, 1);
    b.Wait(5.0);
    EXPECT_GT(b.Dm().data.earnings, 0.0);
    EXPECT_GT(Utils::GetCoinsPerSecond(b.Dm().data), 0.0);
}

}  // namespace
}  // namespace qb::test
