#include <cmath>
#include <string>

// The wheel's part of the scene: the "spin" screen with the wheel, its
// pointer and the two spin buttons, and the "spinreward" screen that shows
// what the wheel paid.
//
// Layout (world units, the frame's centre at the origin): the wheel fills the
// upper part of the card with the pointer on its top; the gem spin and the ad
// spin sit side by side below it, the count of free spins under the ad
// button, and the notice about used-up spins at the bottom.

#include "app/scene/game_scene.h"
#include "app/scene/names.h"
#include "rules/constants.h"
#include "state/game_context.h"
#include "app/scene/scene_kit.h"
#include "art/wheel_labels.h"
#include "art/wheel_layout.h"
#include "income/earnings_manager.h"
#include "rewards/spin_screen.h"
#include "screens/screen_manager.h"

namespace qb {

namespace {

constexpr float WHEEL_Y = 1.3f;
constexpr float WHEEL_SIZE = 6.6f;
constexpr Color WHEEL_LABEL_COLOUR{30, 24, 62, 255};
constexpr float POINTER_WIDTH = 0.8f;
constexpr float POINTER_HEIGHT = 1.0f;
constexpr float BUTTON_Y = -3.3f;

SpinRewardScreen* BuildSpinReward(Scene& scene, SceneParts& parts) {
    PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "SpinReward", "YOU WON!",
                             DrawOrder::ANNOUNCEMENT, {8.4f, 9.0f});
    MakeImage(scene, "SpinRewardGlow", p.frame, "round_gold", {0, 0.5f, 0}, {4.2f, 4.2f});
    SpinRewardScreen* screen = scene.AddComponent<SpinRewardScreen>(p.panel);
    screen->earningsManager = parts.earnings;
    const Vec3 picturePos{0, 0.5f, 0};
    const Vec2 pictureSize{3.2f, 3.2f};
    screen->coinsImage = MakeImage(scene, "SpinRewardCoins", p.frame, "coin", picturePos, pictureSize);
    screen->gemsImage = MakeImage(scene, "SpinRewardGems", p.frame, "gem", picturePos, pictureSize);
    screen->goldenBoxImage =
        MakeImage(scene, "SpinRewardGoldenBox", p.frame, "golden_box", picturePos, pictureSize);
    screen->multiplier2Image =
        MakeImage(scene, "SpinRewardMultiplier2", p.frame, "boost_x2", picturePos, pictureSize);
    screen->multiplier5Image =
        MakeImage(scene, "SpinRewardMultiplier5", p.frame, "boost_x5", picturePos, pictureSize);
    screen->amountTxt = MakeText(scene, "SpinRewardAmount", p.frame, "", {0, -1.9f, 0},
                                 {7.4f, 1.1f}, 64.0f, TextAlign::Center, true, Palette::GOLD);
    ScreenManager* nav = parts.nav;
    Element* collect = MakeButton(scene, names::SPIN_REWARD_COLLECT_BUTTON, p.frame, "button",
                                  {0, -3.3f, 0}, {3.6f, 1.3f}, [nav] { nav->GoBack(); });
    MakeText(scene, "SpinRewardCollectLabel", collect, "COLLECT", {0, 0, 0}, {3.4f, 1.0f}, 48.0f,
             TextAlign::Center, true);
    p.panel->SetActive(false);
    ScreenEntry reward;
    reward.returnsTo = "spin";  // opened from the wheel, back goes to it
    parts.nav->AddScreen("spinreward", p.panel, std::move(reward));
    return screen;
}

}  // namespace

void BuildWheel(Scene& scene, SceneParts& parts) {
    PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "Spin", "LUCKY WHEEL", DrawOrder::PANEL,
                             {9.6f, 14.0f});
    SpinScreen* spin = scene.AddComponent<SpinScreen>(p.panel);
    spin->BackBtn = p.close;

    spin->Circle = MakeImage(scene, "SpinWheel", p.frame, "reward_wheel", {0, WHEEL_Y, 0},
                             {WHEEL_SIZE, WHEEL_SIZE});
    // What each sector pays, on the wheel: dark, to read on every sector's colour.
    for (int k = 0; k < wheel::SECTOR_COUNT; ++k) {
        const float rad = wheel::SectorCentreDegrees(k) * 3.14159265f / 180.0f;
        const float r = wheel::LABEL_RADIUS * WHEEL_SIZE;
        spin->Labels.push_back(MakeText(scene, std::string("SpinWheelLabel").append(std::to_string(k)), spin->Circle,
                                        wheel::SectorLabel(wheel::SECTORS[static_cast<size_t>(k)]),
                                        {r * std::cos(rad), r * std::sin(rad), 0}, {1.2f, 0.6f},
                                        wheel::LABEL_FONT * WHEEL_SIZE * 100.0f, TextAlign::Center, true,
                                        WHEEL_LABEL_COLOUR));
    }
    // The pointer's tip reaches a little into the sectors at the wheel's top.
    MakeImage(scene, "SpinPointer", p.frame, "wheel_pointer",
              {0, WHEEL_Y + WHEEL_SIZE / 2.0f - 0.45f + POINTER_HEIGHT / 2.0f, 0},
              {POINTER_WIDTH, POINTER_HEIGHT});

    Element* gemSpin = MakeButton(scene, names::SPIN_GEMS_BUTTON, p.frame, "button", {-2.3f, BUTTON_Y, 0},
                                  {4.0f, 1.5f}, [spin] { spin->OnClickSpin(); });
    MakeText(scene, "SpinGemsLabel", gemSpin, "SPIN", {-0.6f, 0, 0}, {2.0f, 1.0f}, 48.0f,
             TextAlign::Center, true);
    MakeImage(scene, "SpinGemsIcon", gemSpin, "gem", {0.75f, 0, 0}, {0.7f, 0.7f});
    MakeText(scene, "SpinGemsPrice", gemSpin, std::to_string(Game(scene).economy.wheelGemPrice),
             {1.35f, 0, 0}, {0.6f, 1.0f}, 48.0f, TextAlign::Center, true);

    Element* adSpin = MakeButton(scene, names::SPIN_AD_BUTTON, p.frame, "button", {2.3f, BUTTON_Y, 0},
                                 {4.0f, 1.5f}, [spin] { spin->OnClickSpinForAd(); });
    MakeText(scene, "SpinAdLabel", adSpin, "FREE SPIN", {0, 0.15f, 0}, {3.6f, 0.8f}, 42.0f,
             TextAlign::Center, true);
    spin->spinsAvailable = MakeText(scene, "SpinAdCount", adSpin, "(" + std::to_string(Game(scene).economy.wheelAdSpinsPerDay) + "/" +
                                      std::to_string(Game(scene).economy.wheelAdSpinsPerDay) + ")", {0, -0.38f, 0},
                                    {3.6f, 0.5f}, 30.0f, TextAlign::Center, true);
    MakeText(scene, "SpinAdHint", p.frame, "Watch an ad", {2.3f, BUTTON_Y - 1.1f, 0}, {4.0f, 0.6f},
             30.0f, TextAlign::Center, false, Palette::DIM_TEXT);
    spin->spinForAdGroup = adSpin;

    spin->comeBackTxt = MakeText(scene, "SpinComeBack", p.frame,
                                 "No free spins left today. Come back tomorrow!",
                                 {0, -5.6f, 0}, {8.6f, 1.0f}, 36.0f, TextAlign::Center, true,
                                 Palette::GOLD);
    spin->comeBackTxt->SetActive(false);

    p.panel->SetActive(false);
    // Opened over the shop, the wheel closes it.
    ScreenEntry wheel;
    wheel.levelRequired = Game(scene).economy.unlockLevels[0];
    wheel.hidesAfter = {"shop"};
    parts.nav->AddScreen("spin", p.panel, std::move(wheel));
    parts.nav->spinScreen = spin;

    spin->spinRewardScreen = BuildSpinReward(scene, parts);
}

}  // namespace qb
