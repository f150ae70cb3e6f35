/*
 * Builds the money part of the canvas: the coin and gem read-outs, the boost button, the offline
 * pay panel and the x2 boost screen. The managers come first, because the coin read-out and the
 * offline panel are handed the EarningsManager pointer. Small helpers make the elements,
 * components are then added to them, and pointers to the texts, bar and buttons they work with go
 * into the components' public fields. Both panels are left inactive once they are wired.
 */
#include <string>

#include "app/game_scene.h"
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
constexpr int HUD_DRAW_ORDER = 30;
constexpr int SCREEN_DRAW_ORDER = 100;
constexpr int OFFLINE_DRAW_ORDER = 105;

const Color GOLD{255, 214, 64, 255};
// Black at alpha 170 of 255 is two thirds opaque, so what lies behind a panel stays dimly visible.
const Color SHADE{0, 0, 0, 170};

// The position is local to the parent, so moving a parent carries its whole group along. The
// returned pointer is borrowed: nothing here deletes it.
Element* Make(Scene& scene, const std::string& name, Element* parent, Vec3 position, Vec2 size) {
    Element* e = scene.CreateElement(name, parent);
    e->localPosition = position;
    e->size = size;
    return e;
}

// Replaces the element's whole image, so flags such as blocksPointer, filled and fillAmount have
// to be set after this call or they are lost.
void SetPicture(Element* e, const std::string& sprite, Color tint = Color{}) {
    Image image;
    image.sprite = sprite;
    image.tint = tint;
    e->image = image;
}

// Replaces the whole text as well, size and colour included; a later change of the words alone
// should go through e->text->value to keep the style.
void SetLabel(Element* e, const std::string& value, float fontSize, bool bold = false,
              Color color = Color{}) {
    Text text;
    text.value = value;
    text.fontSize = fontSize;
    text.bold = bold;
    text.color = color;
    e->text = text;
}

// An empty label leaves the button without a text of its own, for callers that put child elements
// on it instead. The handler becomes the first entry of the onClick list.
Element* MakeButton(Scene& scene, const std::string& name, Element* parent, Vec3 position,
                    Vec2 size, const std::string& label, std::function<void()> onClick) {
    Element* e = Make(scene, name, parent, position, size);
    SetPicture(e, "button");
    if (!label.empty()) SetLabel(e, label, 44.0f, true);
    Button button;
    button.onClick.push_back(std::move(onClick));
    e->button = button;
    return e;
}

// A panel over the whole layout: a shade that keeps taps off the board, and
// a card in the middle.
Element* MakePanel(Scene& scene, const std::string& name, Element* canvas, Element** card,
                   const std::string& cardName, Vec2 cardSize, int drawOrder) {
    // The shade takes the canvas's size at this moment, so the canvas must have its final size
    // before the panels are built.
    Element* panel = Make(scene, name, canvas, Vec3{}, canvas->size);
    panel->drawOrder = drawOrder;
    SetPicture(panel, "panel_backdrop", SHADE);
    panel->image->blocksPointer = true;
    *card = Make(scene, cardName, panel, Vec3{0.0f, 0.3f, 0.0f}, cardSize);
    // The card goes back through `card` because callers hang their content on it, while components
    // and SetActive go on the returned panel. Hiding the panel therefore hides the card and its
    // content too.
    SetPicture(*card, "panel");
    (*card)->image->blocksPointer = true;
    return panel;
}

}  // namespace

void BuildIncome(Scene& scene, Element* canvas) {
    // The two managers sit on elements of zero size with no picture: they are there to carry
    // components, not to be seen.
    Element* managers = Make(scene, "EarningsManager", canvas, Vec3{}, Vec2{0.0f, 0.0f});
    auto* earnings = scene.AddComponent<EarningsManager>(managers);
    Element* gemsManagerElement = Make(scene, "GemsDisplayManager", canvas, Vec3{}, Vec2{0.0f, 0.0f});
    scene.AddComponent<GemsDisplayManager>(gemsManagerElement);

    // Read-outs at the top of the main screen ---------------------------------
    Element* hud = Make(scene, "IncomeHud", canvas, Vec3{}, canvas->size);
    hud->drawOrder = HUD_DRAW_ORDER;

    // Taken as centres, the positions keep the two read-outs apart: coins span -2.35 ± 2.8, up to
    // x = 0.45, and gems span 3.0 ± 1.8, from x = 1.2.
    Element* coins = Make(scene, "CoinsDisplay", hud, Vec3{-2.35f, 8.85f, 0.0f}, Vec2{5.6f, 1.35f});
    SetPicture(coins, "panel");
    SetPicture(Make(scene, "CoinsIcon", coins, Vec3{-2.3f, 0.1f, 0.0f}, Vec2{0.85f, 0.85f}), "coin");
    Element* coinsText = Make(scene, "CoinsText", coins, Vec3{0.35f, 0.22f, 0.0f}, Vec2{4.0f, 0.7f});
    SetLabel(coinsText, "0", 60.0f, true);
    Element* incomeText = Make(scene, "IncomeText", coins, Vec3{-0.2f, -0.38f, 0.0f}, Vec2{3.2f, 0.45f});
    SetLabel(incomeText, "0/s", 34.0f);
    Element* multiplierText =
        Make(scene, "MultiplierText", coins, Vec3{2.0f, -0.38f, 0.0f}, Vec2{1.0f, 0.45f});
    SetLabel(multiplierText, "x2", 36.0f, true, GOLD);
    // Hidden at first, yet still handed to the display below, which needs the pointer to be able
    // to show it later.
    multiplierText->SetActive(false);
    auto* coinDisplay = scene.AddComponent<CurrencyDisplay>(coins);
    coinDisplay->numberTxt = coinsText;
    coinDisplay->coinsPerSecondsTxt = incomeText;
    coinDisplay->multiplierTxt = multiplierText;
    coinDisplay->earningManager = earnings;

    Element* gems = Make(scene, "GemsDisplay", hud, Vec3{3.0f, 8.85f, 0.0f}, Vec2{3.6f, 1.1f});
    SetPicture(gems, "panel");
    SetPicture(Make(scene, "GemsIcon", gems, Vec3{-1.3f, 0.0f, 0.0f}, Vec2{0.75f, 0.75f}), "gem");
    Element* gemsText = Make(scene, "GemsText", gems, Vec3{0.35f, 0.0f, 0.0f}, Vec2{2.3f, 0.7f});
    SetLabel(gemsText, "0", 56.0f, true);
    scene.AddComponent<GemTextUpdater>(gemsText)->gemsTxt = gemsText;

    // The x2 boost button: its rocket while no boost runs, the time left while one does.
    // In the column of feature buttons on the right, below the others.
    Element* boost = MakeButton(scene, "BoostButton", hud, Vec3{4.4f, 1.4f, 0.0f},
                                Vec2{1.6f, 1.6f}, "", [] {});
    auto* boostBtn = scene.AddComponent<DoubleRewardBtn>(boost);
    // The handler needs the component, and the component needs the button's element, so the button
    // starts with an empty handler. Assigning the list, rather than adding to it, drops that
    // placeholder and leaves one handler.
    boost->button->onClick = {[boostBtn] { boostBtn->OnClick(); }};
    Element* rocket = Make(scene, "BoostRocketImage", boost, Vec3{0.0f, 0.1f, 0.0f}, Vec2{1.1f, 1.1f});
    SetPicture(rocket, "rocket");
    Element* boostTime = Make(scene, "BoostTimeText", boost, Vec3{0.0f, 0.1f, 0.0f}, Vec2{1.5f, 0.6f});
    SetLabel(boostTime, "00:00", 40.0f, true);
    // The rocket and the time share one spot on the button, so only one of them starts out
    // visible.
    boostTime->SetActive(false);
    SetLabel(Make(scene, "BoostLabel", boost, Vec3{0.0f, -1.0f, 0.0f}, Vec2{2.2f, 0.5f}), "x2 BOOST",
             30.0f, true, GOLD);
    boostBtn->rocketImg = rocket;
    boostBtn->timeLeftTxt = boostTime;

    // The offline-income panel, shown by a resume after more than a minute away.
    Element* offlineCard = nullptr;
    Element* offline =
        MakePanel(scene, "OfflineEarningPanel", canvas, &offlineCard, "OfflineCard", Vec2{8.6f, 7.4f},
                  OFFLINE_DRAW_ORDER);
    auto* offlinePanel = scene.AddComponent<OfflineEarningPanel>(offline);
    SetLabel(Make(scene, "OfflineTitleText", offlineCard, Vec3{0.0f, 2.9f, 0.0f}, Vec2{8.0f, 0.9f}),
             "Offline Earnings", 64.0f, true);
    SetPicture(Make(scene, "OfflineCoinIcon", offlineCard, Vec3{0.0f, 1.55f, 0.0f}, Vec2{1.4f, 1.4f}),
               "coin");
    Element* amount = Make(scene, "OfflineAmountText", offlineCard, Vec3{0.0f, 0.3f, 0.0f}, Vec2{8.0f, 1.0f});
    SetLabel(amount, "+0", 80.0f, true, GOLD);
    Element* adAmount =
        Make(scene, "OfflineAdAmountText", offlineCard, Vec3{2.1f, -1.05f, 0.0f}, Vec2{3.6f, 0.6f});
    SetLabel(adAmount, "+0", 44.0f, true, GOLD);
    // The click handlers hold a plain pointer to the panel component, which must live as long as
    // these buttons do.
    MakeButton(scene, "OfflineCollectButton", offlineCard, Vec3{-2.1f, -2.3f, 0.0f}, Vec2{3.6f, 1.3f},
               "Collect", [offlinePanel] { offlinePanel->OnClickCollect(); });
    MakeButton(scene, "OfflineAdButton", offlineCard, Vec3{2.1f, -2.3f, 0.0f}, Vec2{3.6f, 1.3f},
               "Watch Ad", [offlinePanel] { offlinePanel->OnClickAdButton(); });
    offlinePanel->earningManager = earnings;
    offlinePanel->amountTxt = amount;
    offlinePanel->watchAdAmountTxt = adAmount;
    // The link runs both ways: the panel reads from the manager, and the manager holds the panel
    // so that it can reach it while it is hidden.
    earnings->offlinePanel = offlinePanel;
    offline->SetActive(false);

    // The "doublereward" screen.
    Element* boostCard = nullptr;
    Element* doubleReward =
        MakePanel(scene, "DoubleRewardPanel", canvas, &boostCard, "DoubleRewardCard", Vec2{8.6f, 7.0f},
                  SCREEN_DRAW_ORDER);
    auto* doublePanel = scene.AddComponent<DoubleRewardPanel>(doubleReward);
    SetLabel(Make(scene, "DoubleRewardTitleText", boostCard, Vec3{0.0f, 2.55f, 0.0f}, Vec2{7.0f, 0.9f}),
             "x2 Income", 72.0f, true, GOLD);
    SetLabel(Make(scene, "DoubleRewardInfoText", boostCard, Vec3{0.0f, 1.6f, 0.0f}, Vec2{7.6f, 0.7f}),
             "Everything earns twice as much", 40.0f);
    // The back, the fill and the time text have the same position and size, so they cover each
    // other exactly; a change to one must be made to all three.
    Element* barBack = Make(scene, "DoubleRewardBarBack", boostCard, Vec3{0.0f, 0.45f, 0.0f}, Vec2{6.8f, 0.6f});
    SetPicture(barBack, "bar_back");
    Element* barFill = Make(scene, "DoubleRewardBarFill", boostCard, Vec3{0.0f, 0.45f, 0.0f}, Vec2{6.8f, 0.6f});
    SetPicture(barFill, "bar_fill");
    barFill->image->filled = true;
    // The bar starts empty. Both fill settings follow SetPicture, which would reset them.
    barFill->image->fillAmount = 0.0f;
    Element* timeLeft = Make(scene, "DoubleRewardTimeText", boostCard, Vec3{0.0f, 0.45f, 0.0f}, Vec2{6.8f, 0.6f});
    SetLabel(timeLeft, "00:00", 40.0f, true);
    // The label is fixed text, with the gem icon beside the price. At x = 1.45 and 0.55 wide the
    // icon ends at 1.725, just inside the button's half width of 1.8.
    Element* gemsButton = MakeButton(scene, "DoubleRewardGemsButton", boostCard, Vec3{-2.1f, -1.75f, 0.0f},
                                     Vec2{3.6f, 1.4f}, "+03:00  5",
                                     [doublePanel] { doublePanel->AddDoubleRewardTime(); });
    SetPicture(Make(scene, "DoubleRewardGemsIcon", gemsButton, Vec3{1.45f, 0.0f, 0.0f}, Vec2{0.55f, 0.55f}),
               "gem");
    Element* adButton = MakeButton(scene, "DoubleRewardAdButton", boostCard, Vec3{2.1f, -1.75f, 0.0f},
                                   Vec2{3.6f, 1.4f}, "+03:00  Ad",
                                   [doublePanel] { doublePanel->OnClickAdButton(); });
    MakeButton(scene, "DoubleRewardCloseButton", boostCard, Vec3{3.75f, 2.95f, 0.0f}, Vec2{0.9f, 0.9f},
               "X", [doublePanel] { doublePanel->OnClickClose(); });
    doublePanel->adButton = adButton;
    doublePanel->barFill = barFill;
    doublePanel->timeLeftText = timeLeft;
    doubleReward->SetActive(false);
}

}  // namespace qb
