// The daily rewards' part of the scene: the "dailyreward" panel with its
// seven day tiles and the double button, and the badge on the DAILY button.

#include <functional>
#include <string>
#include <utility>

#include "app/scene/game_scene.h"
#include "app/scene/scene_kit.h"
#include "rewards/daily_rewards.h"
#include "rewards/reward_screen.h"
#include "rules/constants.h"
#include "screens/screen_manager.h"
#include "state/game_context.h"

namespace qb {

namespace {

// NORMAL_BG serves twice, as the picture a tile is built with and as its item's normalBg, so a
// tile starts out in its normal look.
constexpr const char* NORMAL_BG = "tile_normal";
constexpr const char* REDEEMABLE_BG = "tile_redeemable";

// Wraps a button's action so that the click sound comes first. The sound manager is looked up at
// each tap, and without one the action still runs. The owner is held as a plain pointer, so it
// must live as long as the button that keeps the result.
std::function<void()> Clicking(Component* owner, std::function<void()> action) {
    return [owner, action = std::move(action)] {
        if (ISoundManager* sound = Sound(*owner)) sound->PlayClickSound();
        action();
    };
}

// One day tile: its background is the tile's picture, and its button collects.
DailyRewardItem* MakeTile(Scene& scene, DailyRewardsPanel* panel, Element* frame, int day, Vec3 pos,
                          Vec2 size) {
    const std::string name = "DailyRewardDay" + std::to_string(day);
    // All seven tiles call the same RedeemItem, without their day: which day gets paid is up to
    // the panel, not to the tile that was tapped.
    Element* tile = MakeButton(scene, name, frame, NORMAL_BG, pos, size,
                               Clicking(panel, [panel] { panel->RedeemItem(); }));
    // Days count from 1 and the table from 0, so day 7 reads entry 6 and the table needs at least
    // seven entries. The amount is read once, here, and becomes fixed text.
    const int32_t gems = Game(scene).economy.dailyRewardGems[static_cast<size_t>(day - 1)];
    // Picks the layout by shape: 8.8 by 2.4 is wide (8.8 > 3.6) and is laid out from left to
    // right, 2.8 by 2.8 is not (2.8 < 4.2) and is stacked.
    const bool wide = size.x > size.y * 1.5f;
    if (wide) {
        MakeText(scene, name + "Label", tile, "Day " + std::to_string(day), {-2.6f, 0, 0}, {2.8f, 1.0f},
                 56.0f, TextAlign::Center, true);
        MakeImage(scene, name + "GemIconLeft", tile, "gem", {0.0f, -0.05f, 0}, {1.2f, 1.2f});
        MakeImage(scene, name + "GemIcon", tile, "gem", {0.85f, 0.1f, 0}, {1.5f, 1.5f});
        MakeText(scene, name + "Amount", tile, std::to_string(gems), {2.8f, 0, 0}, {2.2f, 1.1f}, 72.0f,
                 TextAlign::Center, true);
    } else {
        // The offsets follow the tile's height: at 2.8 the label sits at 0.9 and the amount at
        // -0.9, with the gem between them.
        MakeText(scene, name + "Label", tile, "Day " + std::to_string(day), {0, size.y / 2.0f - 0.5f, 0},
                 {size.x - 0.2f, 0.7f}, 44.0f, TextAlign::Center, true);
        MakeImage(scene, name + "GemIcon", tile, "gem", {0, 0.0f, 0}, {1.2f, 1.2f});
        MakeText(scene, name + "Amount", tile, std::to_string(gems), {0, -size.y / 2.0f + 0.5f, 0},
                 {size.x - 0.2f, 0.8f}, 56.0f, TextAlign::Center, true);
    }
    auto* item = scene.AddComponent<DailyRewardItem>(tile);
    item->normalBg = NORMAL_BG;
    item->redeemableBg = REDEEMABLE_BG;
    // A tick in the corner tells a collected day from a later one.
    Element* mark = MakeImage(scene, name + "Collected", tile, "check",
                              {size.x / 2.0f - 0.5f, -size.y / 2.0f + 0.5f, 0}, {0.8f, 0.8f});
    mark->SetActive(false);
    item->collectedMark = mark;
    return item;
}

}  // namespace

// Copies pointers out of parts as they stand now, so the canvas, the screen manager, the reward
// screen and the DAILY button's marker must be in place before this runs. Only the marker is
// checked for null.
void BuildDailyRewards(Scene& scene, SceneParts& parts) {
    ScreenManager* nav = parts.nav;
    PanelParts p = MakePanel(scene, parts.canvas, nav, "DailyReward", "DAILY REWARD", DrawOrder::PANEL,
                             {9.6f, 13.2f});
    auto* panel = scene.AddComponent<DailyRewardsPanel>(p.panel);
    // Assigns the whole handler list instead of adding to it, so this is the one action the close
    // button keeps.
    p.close->button->onClick = {Clicking(panel, [nav] { nav->GoToScreen("main"); })};
    MakeText(scene, "DailyRewardRulesText", p.frame, "Come back every day: day 7 pays the most",
             {0, 4.75f, 0}, {9.0f, 0.7f}, 36.0f, TextAlign::Center, false, Palette::DIM_TEXT);

    const Vec2 tileSize{2.8f, 2.8f};
    const float columns[] = {-3.0f, 0.0f, 3.0f};
    // Three tiles to a row: day 5 gives row 4 / 3 = 1 and column 4 % 3 = 1, so it lies at x 0, y
    // 0.2. Pushing the tiles in day order keeps day N at index N - 1 of rewardItems, with day 7
    // added last.
    for (int day = 1; day <= 6; ++day) {
        const int row = (day - 1) / 3;
        const Vec3 pos{columns[(day - 1) % 3], 3.2f - 3.0f * static_cast<float>(row), 0};
        panel->rewardItems.push_back(MakeTile(scene, panel, p.frame, day, pos, tileSize));
    }
    // As wide as the three columns together (6.0 between the outer centres plus 2.8), and 0.2
    // below the second row, which ends at -1.2.
    panel->rewardItems.push_back(MakeTile(scene, panel, p.frame, 7, {0, -2.6f, 0}, {8.8f, 2.4f}));

    Element* doubleButton = MakeButton(scene, "DailyRewardDoubleButton", p.frame, "button", {0, -5.0f, 0},
                                       {5.6f, 1.4f}, Clicking(panel, [panel] { panel->OnClickAdButton(); }));
    MakeText(scene, "DailyRewardDoubleAdTag", doubleButton, "AD", {-1.95f, 0, 0}, {1.0f, 0.8f}, 38.0f,
             TextAlign::Center, true, Palette::WHITE);
    MakeText(scene, "DailyRewardDoubleLabel", doubleButton, "COLLECT x2", {0.45f, 0, 0}, {3.8f, 1.0f},
             50.0f, TextAlign::Center, true);
    panel->doubleAdBtn = doubleButton;
    panel->rewardScreen = parts.rewardScreen;

    // The badge: the DAILY button's marker, which the feature lock makes
    // transparent while the daily reward is locked.
    if (parts.dailyMarker != nullptr) {
        // The component goes on the marker's parent where there is one, so that it does not sit on
        // the very element it is given as its icon.
        Element* host = parts.dailyMarker->Parent() ? parts.dailyMarker->Parent() : parts.dailyMarker;
        auto* icon = scene.AddComponent<DailyIcon>(host);
        icon->freeIcon = parts.dailyMarker;
        panel->dailyIcon = icon;
    }

    p.panel->SetActive(false);
    ScreenEntry daily;
    // Must be set before the entry is moved into AddScreen. The level is read once, while the
    // scene is built.
    daily.levelRequired = Game(scene).economy.unlockLevels[1];
    nav->AddScreen("dailyreward", p.panel, std::move(daily));
}

}  // namespace qb
