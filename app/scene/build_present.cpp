// The presents' part of the scene: the floating present on the main screen,
// the present panel that also makes the coin offer, the shared reward
// confirmation and the daily bonus.

#include <functional>
#include <string>
#include <utility>

#include "app/scene/game_scene.h"
#include "app/scene/names.h"
#include "app/scene/scene_kit.h"
#include "art/reward_clips.h"
#include "board/tutorial_manager.h"
#include "income/offline_earning_panel.h"
#include "rewards/present.h"
#include "rewards/reward_screen.h"
#include "screens/screen_manager.h"
#include "state/game_context.h"

namespace qb {

namespace {

// The scene's interval between presents, before the 20 seconds every
// interval adds.
constexpr float PRESENT_COOLDOWN = 100.0f;

// A tap on an interface button clicks, then does its job.
std::function<void()> Clicking(Component* owner, std::function<void()> action) {
    return [owner, action = std::move(action)] {
        if (ISoundManager* sound = Sound(*owner)) sound->PlayClickSound();
        action();
    };
}

Element* MakeWideButton(Scene& scene, const std::string& name, Element* parent, Vec3 pos,
                        const std::string& label, std::function<void()> onClick) {
    Element* e = MakeButton(scene, name, parent, "button", pos, {3.6f, 1.4f}, std::move(onClick));
    MakeText(scene, name + "Label", e, label, {0.25f, 0, 0}, {2.6f, 1.0f}, 48.0f,
             TextAlign::Center, true);
    return e;
}

}  // namespace

void BuildPresentAndRewardScreens(Scene& scene, SceneParts& parts) {
    ScreenManager* nav = parts.nav;

    // The reward confirmation, over the panels that open it.
    PanelParts rs = MakePanel(scene, parts.canvas, nav, "RewardScreen", "REWARD",
                              DrawOrder::ANNOUNCEMENT, {8.4f, 8.0f});
    auto* rewardScreen = scene.AddComponent<RewardScreen>(rs.panel);
    rs.close->button->onClick = {Clicking(rewardScreen, [rewardScreen] { rewardScreen->OnClickClose(); })};
    // Kept above the amount, so that its bright middle is not behind the number.
    MakeImage(scene, "RewardScreenGlow", rs.frame, "glare", {0, 0.7f, 0}, {4.0f, 4.0f});
    Element* rsCoins = MakeImage(scene, "RewardScreenCoinsImage", rs.frame, "coin", {0, 0.6f, 0}, {2.6f, 2.6f});
    Element* rsGems = MakeImage(scene, "RewardScreenGemsImage", rs.frame, "gem", {0, 0.6f, 0}, {2.6f, 2.6f});
    rsCoins->SetActive(false);
    Element* rsAmount = MakeText(scene, "RewardScreenAmountText", rs.frame, "0", {0, -1.35f, 0},
                                 {7.4f, 1.2f}, 96.0f, TextAlign::Center, true, Palette::GOLD);
    Element* collect = MakeButton(scene, names::REWARD_SCREEN_COLLECT_BUTTON, rs.frame, "button", {0, -2.9f, 0},
                                  {4.2f, 1.4f},
                                  Clicking(rewardScreen, [rewardScreen] { rewardScreen->OnClickClose(); }));
    MakeText(scene, "RewardScreenCollectLabel", collect, "COLLECT", {0, 0, 0}, {4.0f, 1.0f}, 52.0f,
             TextAlign::Center, true);
    rewardScreen->screenManager = nav;
    rewardScreen->amountTxt = rsAmount;
    rewardScreen->coinsImage = rsCoins;
    rewardScreen->gemsImage = rsGems;
    rs.panel->SetActive(false);
    // The reward confirmation takes the place of the screen that paid it.
    ScreenEntry confirmation;
    confirmation.hidesFirst = {"dailyreward", "offline"};
    confirmation.returnsTo = "tasks";  // a task's claim goes back to the list
    confirmation.announcesReward = true;
    nav->AddScreen("rewardscreen", rs.panel, std::move(confirmation));
    // The offline panel's ad bonus is announced here too.
    if (parts.offline != nullptr) parts.offline->rewardScreen = rewardScreen;

    // The present panel: one reward, for gems or an ad. However it closes,
    // navigation takes the floating present away.
    PanelParts pp = MakePanel(scene, parts.canvas, nav, names::PRESENT_REWARD, "PRESENT",
                              DrawOrder::ANNOUNCEMENT, {8.6f, 9.0f});
    auto* presentPanel = scene.AddComponent<PresentRewardPanel>(pp.panel);
    pp.close->button->onClick = {Clicking(presentPanel, [nav] { nav->GoToScreen("main"); })};
    MakeImage(scene, "PresentRewardGlow", pp.frame, "glare", {0, 1.0f, 0}, {5.2f, 5.2f});
    Element* ppCoins = MakeImage(scene, "PresentRewardCoinsImage", pp.frame, "coin", {0, 1.1f, 0}, {2.8f, 2.8f});
    Element* ppBoxes = MakeImage(scene, "PresentRewardGoldenBoxImage", pp.frame, "golden_box", {0, 1.1f, 0},
                                 {3.0f, 3.0f});
    Element* ppX5 = MakeImage(scene, "PresentRewardMultiplier5Image", pp.frame, "x5", {0, 1.1f, 0}, {3.0f, 3.0f});
    ppBoxes->SetActive(false);
    ppX5->SetActive(false);
    Element* ppAmount = MakeText(scene, "PresentRewardAmountText", pp.frame, "", {0, -1.05f, 0},
                                 {8.0f, 1.2f}, 80.0f, TextAlign::Center, true, Palette::GOLD);
    MakeText(scene, "PresentRewardInfoText", pp.frame, "Collect it now, or give it up", {0, -2.0f, 0},
             {8.0f, 0.7f}, 38.0f, TextAlign::Center, false, Palette::DIM_TEXT);
    Element* gemsButton =
        MakeWideButton(scene, names::PRESENT_REWARD_GEMS_BUTTON, pp.frame, {-2.05f, -3.2f, 0},
                       std::to_string(Game(scene).economy.presentGemsPrice),
                       Clicking(presentPanel, [presentPanel] { presentPanel->BuyWithGems(); }));
    MakeImage(scene, "PresentRewardGemsIcon", gemsButton, "gem", {-0.75f, 0, 0}, {0.75f, 0.75f});
    Element* adButton =
        MakeWideButton(scene, names::PRESENT_REWARD_AD_BUTTON, pp.frame, {2.05f, -3.2f, 0}, "FREE",
                       Clicking(presentPanel, [presentPanel] { presentPanel->BuyWithAdWatch(); }));
    MakeText(scene, "PresentRewardAdTag", adButton, "AD", {-1.05f, 0, 0}, {0.9f, 0.7f}, 34.0f,
             TextAlign::Center, true, Palette::WHITE);
    presentPanel->screenManager = nav;
    presentPanel->earningsManager = parts.earnings;
    presentPanel->amountTxt = ppAmount;
    presentPanel->coinsImage = ppCoins;
    presentPanel->goldenBoxImage = ppBoxes;
    presentPanel->multiplier5Image = ppX5;
    pp.panel->SetActive(false);
    // However it closes, the floating present goes with it.
    ScreenEntry offer;
    offer.announcesReward = true;
    offer.onClose = [nav] {
        if (nav->presentManager) nav->presentManager->DisablePresent();
    };
    nav->AddScreen("presentreward", pp.panel, std::move(offer));

    // The floating present, in the main screen's right column below the
    // boost button. Its manager sits on an element of its own that is never
    // hidden, so the countdown runs under every panel.
    Element* managerElement = MakeElement(scene, "FloatingPresentManager", parts.canvas, {0, 0, 0}, {0, 0});
    auto* presentManager = scene.AddComponent<FloatingPresentManager>(managerElement);
    Element* present = MakeButton(scene, names::FLOATING_PRESENT, parts.canvas, "present", {4.35f, -1.2f, 0},
                                  {1.7f, 1.7f},
                                  Clicking(presentPanel, [presentPanel] { presentPanel->SetUpRandom(); }));
    present->drawOrder = DrawOrder::FLOATING;
    present->image->blocksPointer = true;
    MakeText(scene, "FloatingPresentLabel", present, "FREE", {0, -0.95f, 0}, {2.0f, 0.5f}, 30.0f,
             TextAlign::Center, true, Palette::GOLD);
    Animator* anim = scene.AddAnimator(present);
    AddPresentClips(*anim);
    present->SetActive(false);
    presentManager->presentCooldown = PRESENT_COOLDOWN;
    presentManager->presentGO = present;
    presentManager->presentAnim = anim;
    presentPanel->presentManager = presentManager;
    nav->presentManager = presentManager;
    // Nothing pops up over the tutorial.
    if (parts.tutorial != nullptr) parts.tutorial->scriptsToDisable.push_back(presentManager);

    // The daily bonus, announced on the confirmation screen.
    Element* premiumElement = MakeElement(scene, "PremiumManager", parts.canvas, {0, 0, 0}, {0, 0});
    auto* premium = scene.AddComponent<PremiumManager>(premiumElement);
    premium->rewardScreen = rewardScreen;
    // It opens on its own at start-up, where the offline income's panel may
    // be up with its ad offer: it waits for that to be dismissed.
    premium->panelQueue = parts.panelQueue;
    // A bonus held while the tutorial ran is paid as it ends.
    if (parts.tutorial != nullptr) {
        parts.tutorial->onFinished.push_back([premium] { premium->CheckDailyBonuses(); });
    }
    parts.rewardScreen = rewardScreen;
}

}  // namespace qb
