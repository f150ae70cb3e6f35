/*
 * Builds the income part of the scene: the coin and gem read-outs, the boost button, the offline
 * earnings panel and the x2 income screen. BuildIncome creates the managers first, then the
 * elements, and gives the components plain pointers to the texts, pictures and managers they work
 * with. Taps go the other way, through lambdas that call a method of the component in charge. The
 * coin read-out and the offline panel both point to the one EarningsManager, which in turn points
 * back to the offline panel. Both panels are hidden once they are complete, and their elements and
 * components are handed on through SceneParts.
 */
#include <functional>
#include <string>
#include <utility>

#include "app/scene/game_scene.h"
#include "app/scene/names.h"
#include "app/scene/scene_kit.h"
#include "income/currency_display.h"
#include "income/double_reward_panel.h"
#include "income/earnings_manager.h"
#include "income/gems_display_manager.h"
#include "income/offline_earning_panel.h"

namespace qb {

namespace {

// The read-outs sit above the board with the other main-screen controls; the
// boost screen with the other screens; the offline panel above those, since
// it may come up over whatever screen the game was left on.
constexpr int HUD_DRAW_ORDER = DrawOrder::HUD;
constexpr int SCREEN_DRAW_ORDER = DrawOrder::PANEL;
constexpr int OFFLINE_DRAW_ORDER = DrawOrder::OFFLINE;

constexpr Color GOLD = Palette::GOLD;
constexpr Color SHADE = Palette::SHADE;

// The income screens' buttons carry their label themselves.
Element* MakeLabelledButton(Scene& scene, const std::string& name, Element* parent, Vec3 position,
                            Vec2 size, const std::string& label, std::function<void()> onClick) {
    Element* e = MakeButton(scene, name, parent, "button", position, size, std::move(onClick));
    // An empty label adds no text at all; the boost button uses this, since it gets separate texts
    // of its own.
    if (!label.empty()) SetLabel(e, label, 44.0f, TextAlign::Center, true);
    return e;
}

// A panel over the whole layout: a shade that keeps taps off the board, and
// a card in the middle.
Element* MakeCardPanel(Scene& scene, const std::string& name, Element* canvas, Element** card,
                   const std::string& cardName, Vec2 cardSize, int drawOrder) {
    // Returns the shade as the panel's root and hands the card back through the out pointer, which
    // must not be null. The card is a child of the shade, so switching the root off hides both,
    // and contents belong on the card.
    Element* panel = MakeImage(scene, name, canvas, "panel_backdrop", Vec3{}, canvas->size, SHADE);
    panel->drawOrder = drawOrder;
    panel->image->blocksPointer = true;
    *card = MakeImage(scene, cardName, panel, "panel", Vec3{0.0f, 0.3f, 0.0f}, cardSize);
    (*card)->image->blocksPointer = true;
    return panel;
}

}  // namespace

// The canvas must already have its final size: the read-outs' root and both shades copy it here.
void BuildIncome(Scene& scene, SceneParts& parts) {
    Element* canvas = parts.canvas;
    // The managers sit on empty elements directly under the canvas, apart from the read-outs and
    // panels, so hiding any of those does not switch a manager off.
    Element* managers = MakeElement(scene, "EarningsManager", canvas, Vec3{}, Vec2{0.0f, 0.0f});
    auto* earnings = scene.AddComponent<EarningsManager>(managers);
    Element* gemsManagerElement =
        MakeElement(scene, "GemsDisplayManager", canvas, Vec3{}, Vec2{0.0f, 0.0f});
    parts.gems = scene.AddComponent<GemsDisplayManager>(gemsManagerElement);
    parts.earnings = earnings;

    // Read-outs at the top of the main screen ---------------------------------
    Element* hud = MakeElement(scene, "IncomeHud", canvas, Vec3{}, canvas->size);
    hud->drawOrder = HUD_DRAW_ORDER;

    Element* coins =
        MakeImage(scene, "CoinsDisplay", hud, "panel", Vec3{-2.35f, 8.85f, 0.0f}, Vec2{5.6f, 1.35f});
    MakeImage(scene, "CoinsIcon", coins, "coin", Vec3{-2.3f, 0.1f, 0.0f}, Vec2{0.85f, 0.85f});
    Element* coinsText = MakeText(scene, "CoinsText", coins, "0", Vec3{0.35f, 0.22f, 0.0f},
                                  Vec2{4.0f, 0.7f}, 60.0f, TextAlign::Center, true);
    Element* incomeText = MakeText(scene, "IncomeText", coins, "0/s", Vec3{-0.2f, -0.38f, 0.0f},
                                   Vec2{3.2f, 0.45f}, 34.0f);
    // Shares the lower line with the income text, which spans x -1.8 to 1.4, while this one spans
    // 1.5 to 2.5. Widening either makes them overlap.
    Element* multiplierText = MakeText(scene, "MultiplierText", coins, "x2", Vec3{2.0f, -0.38f, 0.0f},
                                       Vec2{1.0f, 0.45f}, 36.0f, TextAlign::Center, true, GOLD);
    multiplierText->SetActive(false);
    auto* coinDisplay = scene.AddComponent<CurrencyDisplay>(coins);
    coinDisplay->numberTxt = coinsText;
    coinDisplay->coinsPerSecondsTxt = incomeText;
    coinDisplay->multiplierTxt = multiplierText;
    coinDisplay->earningManager = earnings;

    Element* gems = MakeImage(scene, "GemsDisplay", hud, "panel", Vec3{3.0f, 8.85f, 0.0f}, Vec2{3.6f, 1.1f});
    MakeImage(scene, "GemsIcon", gems, "gem", Vec3{-1.3f, 0.0f, 0.0f}, Vec2{0.75f, 0.75f});
    Element* gemsText = MakeText(scene, "GemsText", gems, "0", Vec3{0.35f, 0.0f, 0.0f}, Vec2{2.3f, 0.7f},
                                 56.0f, TextAlign::Center, true);
    // This component sits on the very text it updates, unlike the coin display, which sits on its
    // panel and is told about three texts.
    scene.AddComponent<GemTextUpdater>(gemsText)->gemsTxt = gemsText;

    // The x2 boost button: its rocket while no boost runs, the time left while one does.
    // In the column of feature buttons on the right, below the others.
    Element* boost = MakeLabelledButton(scene, names::BOOST_BUTTON, hud, Vec3{4.4f, 1.4f, 0.0f},
                                        Vec2{1.6f, 1.6f}, "", [] {});
    auto* boostBtn = scene.AddComponent<DoubleRewardBtn>(boost);
    // The button is made with an empty action because the component that handles the tap can only
    // be added once the element exists. Assigning the list then replaces that placeholder.
    boost->button->onClick = {[boostBtn] { boostBtn->OnClick(); }};
    Element* rocket =
        MakeImage(scene, "BoostRocketImage", boost, "rocket", Vec3{0.0f, 0.1f, 0.0f}, Vec2{1.1f, 1.1f});
    Element* boostTime = MakeText(scene, "BoostTimeText", boost, "00:00", Vec3{0.0f, 0.1f, 0.0f},
                                  Vec2{1.5f, 0.6f}, 40.0f, TextAlign::Center, true);
    // The time and the rocket share one spot, so only one of them should show at a time. The scene
    // starts with the rocket, the look for no running boost.
    boostTime->SetActive(false);
    MakeText(scene, "BoostLabel", boost, "x2 BOOST", Vec3{0.0f, -1.0f, 0.0f}, Vec2{2.2f, 0.5f}, 30.0f,
             TextAlign::Center, true, GOLD);
    boostBtn->rocketImg = rocket;
    boostBtn->timeLeftTxt = boostTime;

    // The offline-income panel, shown by a resume after more than a minute away.
    Element* offlineCard = nullptr;
    // The call fills offlineCard, so it has to come before anything that is placed on the card.
    Element* offline =
        MakeCardPanel(scene, names::OFFLINE_EARNING_PANEL, canvas, &offlineCard, "OfflineCard", Vec2{8.6f, 8.8f},
                  OFFLINE_DRAW_ORDER);
    auto* offlinePanel = scene.AddComponent<OfflineEarningPanel>(offline);
    MakeText(scene, "OfflineTitleText", offlineCard, "Offline Earnings", Vec3{0.0f, 3.55f, 0.0f},
             Vec2{8.0f, 0.9f}, 64.0f, TextAlign::Center, true);
    Element* away = MakeText(scene, "OfflineAwayText", offlineCard, "", Vec3{0.0f, 2.65f, 0.0f},
                             Vec2{8.0f, 0.6f}, 40.0f, TextAlign::Center, false, Palette::DIM_TEXT);
    MakeImage(scene, "OfflineCoinIcon", offlineCard, "coin", Vec3{0.0f, 1.55f, 0.0f}, Vec2{1.3f, 1.3f});
    Element* amount = MakeText(scene, "OfflineAmountText", offlineCard, "+0", Vec3{0.0f, 0.35f, 0.0f},
                               Vec2{8.0f, 1.0f}, 80.0f, TextAlign::Center, true, GOLD);
    Element* cap = MakeText(scene, "OfflineCapText", offlineCard, "", Vec3{0.0f, -0.5f, 0.0f},
                            Vec2{8.0f, 0.5f}, 32.0f, TextAlign::Center, false, Palette::DIM_TEXT);
    // The ad's extra amount, said as what it is, above the ad's button.
    MakeText(scene, "OfflineAdLabel", offlineCard, "Extra with an ad:", Vec3{-1.45f, -1.55f, 0.0f},
             Vec2{3.8f, 0.6f}, 40.0f, TextAlign::Right);
    // The label before it is right-aligned and ends at x 0.45; this text is left-aligned and
    // starts at 0.55. The two read as one line, and a longer amount grows to the right, away from
    // the label.
    Element* adAmount = MakeText(scene, "OfflineAdAmountText", offlineCard, "+0", Vec3{1.95f, -1.55f, 0.0f},
                                 Vec2{2.8f, 0.6f}, 44.0f, TextAlign::Left, true, GOLD);
    // The lambdas hold the panel component by plain pointer. It sits on the root above these
    // buttons, so it has to stay there as long as they can be tapped.
    MakeLabelledButton(scene, names::OFFLINE_COLLECT_BUTTON, offlineCard, Vec3{-2.1f, -2.95f, 0.0f},
                       Vec2{3.6f, 1.3f}, "COLLECT", [offlinePanel] { offlinePanel->OnClickCollect(); });
    MakeLabelledButton(scene, names::OFFLINE_AD_BUTTON, offlineCard, Vec3{2.1f, -2.95f, 0.0f}, Vec2{3.6f, 1.3f},
                       "WATCH AD", [offlinePanel] { offlinePanel->OnClickAdButton(); });
    offlinePanel->awayTxt = away;
    offlinePanel->capTxt = cap;
    offlinePanel->earningManager = earnings;
    offlinePanel->amountTxt = amount;
    offlinePanel->watchAdAmountTxt = adAmount;
    // The link runs both ways: the panel got its manager above, and the manager gets its panel
    // here, which is why both must exist by now.
    earnings->offlinePanel = offlinePanel;
    // Two names close to each other: offlinePanel is the element to show or hide, offline is the
    // component on it.
    parts.offlinePanel = offline;
    parts.offline = offlinePanel;
    // Left active, its shade would cover the whole canvas and take the taps from the start.
    offline->SetActive(false);

    // The "doublereward" screen.
    Element* boostCard = nullptr;
    Element* doubleReward =
        MakeCardPanel(scene, "DoubleRewardPanel", canvas, &boostCard, "DoubleRewardCard", Vec2{8.6f, 7.0f},
                  SCREEN_DRAW_ORDER);
    auto* doublePanel = scene.AddComponent<DoubleRewardPanel>(doubleReward);
    MakeText(scene, "DoubleRewardTitleText", boostCard, "x2 Income", Vec3{0.0f, 2.55f, 0.0f},
             Vec2{7.0f, 0.9f}, 72.0f, TextAlign::Center, true, GOLD);
    MakeText(scene, "DoubleRewardInfoText", boostCard, "Everything earns twice as much",
             Vec3{0.0f, 1.6f, 0.0f}, Vec2{7.6f, 0.7f}, 40.0f);
    MakeImage(scene, "DoubleRewardBarBack", boostCard, "bar_back", Vec3{0.0f, 0.45f, 0.0f},
              Vec2{6.8f, 0.6f});
    Element* barFill = MakeImage(scene, "DoubleRewardBarFill", boostCard, "bar_fill",
                                 Vec3{0.0f, 0.45f, 0.0f}, Vec2{6.8f, 0.6f});
    // The fill has the same place and size as the bar's back, so the share that shows is set by
    // fillAmount alone, and 0 starts the bar empty. The time text is placed over both.
    barFill->image->filled = true;
    barFill->image->fillAmount = 0.0f;
    Element* timeLeft = MakeText(scene, "DoubleRewardTimeText", boostCard, "00:00", Vec3{0.0f, 0.45f, 0.0f},
                                 Vec2{6.8f, 0.6f}, 40.0f, TextAlign::Center, true);
    // The label is fixed text and the handler passes neither a time nor a price, so the wording
    // must be kept in step by hand with what AddDoubleRewardTime really does. The same goes for
    // the ad button's label.
    Element* gemsButton =
        MakeLabelledButton(scene, names::DOUBLE_REWARD_GEMS_BUTTON, boostCard, Vec3{-2.1f, -1.75f, 0.0f},
                           Vec2{3.6f, 1.4f}, "+03:00  5", [doublePanel] { doublePanel->AddDoubleRewardTime(); });
    // Hangs on the button, not on the card, so it moves and hides with it. It spans x 1.175 to
    // 1.725, just inside the button's edge at 1.8.
    MakeImage(scene, "DoubleRewardGemsIcon", gemsButton, "gem", Vec3{1.45f, 0.0f, 0.0f}, Vec2{0.55f, 0.55f});
    Element* adButton =
        MakeLabelledButton(scene, names::DOUBLE_REWARD_AD_BUTTON, boostCard, Vec3{2.1f, -1.75f, 0.0f},
                           Vec2{3.6f, 1.4f}, "+03:00  AD", [doublePanel] { doublePanel->OnClickAdButton(); });
    // Closing goes through the panel's own OnClickClose, so this function needs no screen manager.
    MakeLabelledButton(scene, names::DOUBLE_REWARD_CLOSE_BUTTON, boostCard, Vec3{3.75f, 2.95f, 0.0f},
                       Vec2{0.9f, 0.9f}, "X", [doublePanel] { doublePanel->OnClickClose(); });
    // The panel is given the ad button but not the gems button, which is kept here only to carry
    // its icon.
    doublePanel->adButton = adButton;
    doublePanel->barFill = barFill;
    doublePanel->timeLeftText = timeLeft;
    parts.boostPanel = doubleReward;
    parts.boost = doublePanel;
    doubleReward->SetActive(false);
}

}  // namespace qb
