// The screens' part of the scene: navigation and its panels, the info
// message, the shop with its row template, the main buy button, the level
// read-out, the feature markers and the announcements.
//
// Layout (reference pixels, 1080 x 1920; world units are 1/100 of them, the
// origin at the centre): the level read-out sits below the top bar, the
// feature buttons run down both edges above the board, and the bottom bar
// holds the main buy button and the shop button. Panels cover the whole
// screen above the board and block the pointer from reaching it.

#include <string>
#include <vector>

#include "app/scene/game_scene.h"
#include "app/scene/names.h"
#include "app/scene/scene_kit.h"
#include "art/screen_clips.h"
#include "income/currency_display.h"
#include "income/earnings_manager.h"
#include "income/gems_display_manager.h"
#include "engine/camera.h"
#include "screens/info_panel.h"
#include "screens/levels.h"
#include "screens/panel_queue.h"
#include "screens/screen_manager.h"
#include "screens/shop.h"
#include "screens/ui.h"
#include "board/tutorial_manager.h"

namespace qb {

namespace {

constexpr int HUD_ORDER = DrawOrder::HUD;
constexpr int PANEL_ORDER = DrawOrder::PANEL;
constexpr int ANNOUNCEMENT_ORDER = DrawOrder::ANNOUNCEMENT;
constexpr int INFO_ORDER = DrawOrder::INFO;

// Centre of the top pair of feature buttons; their labels lie 1.0 below.
constexpr float TOP_FEATURE_ROW_Y = 6.6f;

constexpr float W = LAYOUT_WIDTH;
constexpr float H = LAYOUT_HEIGHT;

Element* BuildShopRow(Scene& scene, Element* parent) {
    const Vec2 rowSize{9.4f, 2.0f};
    Element* row = MakeImage(scene, names::ShopRowOf(names::ROW_NUMBER), parent, "panel", {0, 0, 0}, rowSize);
    row->image->blocksPointer = false;

    Element* picture = MakeImage(scene, "ShopRow#Image", row, "", {-3.7f, 0, 0}, {1.6f, 1.6f});
    Element* lockedPicture = MakeImage(scene, "ShopRow#LockedImage", row, "", {-3.7f, 0, 0},
                                       {1.6f, 1.6f}, Color{20, 20, 30, 255});
    Element* name = MakeText(scene, "ShopRow#Name", row, "", {-0.55f, 0.15f, 0}, {4.3f, 0.8f},
                             40.0f, TextAlign::Left, true);

    Element* coins = MakeButton(scene, names::ShopRowCoinButtonOf(names::ROW_NUMBER), row, "button",
                                {3.1f, 0, 0}, {2.8f, 1.3f});
    MakeImage(scene, "ShopRow#CoinIcon", coins, "coin", {-0.95f, 0, 0}, {0.6f, 0.6f});
    Element* price = MakeText(scene, "ShopRow#Price", coins, "", {0.38f, 0, 0}, {1.9f, 1.0f},
                              40.0f, TextAlign::Center, true);

    Element* gems = MakeButton(scene, names::ShopRowGemButtonOf(names::ROW_NUMBER), row, "button", {3.1f, 0, 0},
                               {2.8f, 1.3f});
    MakeImage(scene, "ShopRow#GemIcon", gems, "gem", {-0.95f, 0, 0}, {0.6f, 0.6f});
    Element* gemPrice = MakeText(scene, "ShopRow#GemPrice", gems, "", {0.38f, 0, 0},
                                 {1.9f, 1.0f}, 40.0f, TextAlign::Center, true);
    gems->SetActive(false);

    // Last in the row, so it lies over the buy button and catches its taps:
    // a tap tells what unlocks the row. The padlock sits on the picture and
    // the price stays readable beside it.
    Element* lock = MakeButton(scene, names::ShopRowLockOf(names::ROW_NUMBER), row, "lock_cover", {0, 0, 0}, rowSize);
    lock->image->tint = Color{0, 0, 0, 120};
    lock->image->blocksPointer = true;
    MakeImage(scene, "ShopRow#LockIcon", lock, "icon_lock", {-3.7f, 0, 0}, {0.9f, 0.9f});
    Element* lockText = MakeText(scene, "ShopRow#LockText", lock, "", {-0.55f, -0.5f, 0},
                                 {4.3f, 0.5f}, 27.0f, TextAlign::Left, true, Palette::GOLD);
    lock->SetActive(false);

    ShopItem* item = scene.AddComponent<ShopItem>(row);
    item->objectNameTxt = name;
    item->priceTxt = price;
    item->priceGemsTxt = gemPrice;
    item->objectImage = picture;
    item->objectImageLocked = lockedPicture;
    item->coinsBtn = coins;
    item->gemsBtn = gems;
    item->lockedBtn = lock;
    item->buyBtn = coins;
    item->buyGemBtn = gems;
    item->lockedTxt = lockText;
    lock->button->onClick.push_back([item] { item->OnClickLocked(); });
    return row;
}

void BuildShop(Scene& scene, Element* canvas, ScreenManager* nav, EarningsManager* earnings) {
    Element* panel = MakeImage(scene, "ShopPanel", canvas, "panel_backdrop", {0, 0, 0}, {W, H},
                               Color{24, 22, 48, 255});
    panel->image->blocksPointer = true;
    panel->drawOrder = PANEL_ORDER;

    // The list comes first in the tree: the header and footer bands, drawn
    // after it, cover rows scrolled out of the viewport.
    const Vec2 viewportSize{W, 15.2f};
    Element* viewport = MakeElement(scene, "ShopViewport", panel, {0, -0.6f, 0}, viewportSize);
    Element* content = MakeElement(scene, "ShopContent", viewport, {0, 0, 0}, viewportSize);
    VerticalStack* stack = scene.AddComponent<VerticalStack>(content);
    stack->spacing = 0.0f;
    // A stand-in row of the layout; the shop replaces it with the catalogue.
    MakeImage(scene, "ShopRowPlaceholder", content, "panel", {0, 0, 0}, {9.4f, 2.0f});
    ScrollView* scroll = scene.AddComponent<ScrollView>(viewport);
    scroll->content = content;
    scroll->stack = stack;
    scroll->topY = 0.0f;
    Image catcher;  // an empty picture that takes the drags between rows
    catcher.blocksPointer = true;
    viewport->image = catcher;

    Element* header = MakeImage(scene, "ShopHeader", panel, "panel_band", {0, 8.3f, 0},
                                {W, 2.6f}, Color{40, 36, 80, 255});
    header->image->blocksPointer = true;
    MakeText(scene, "ShopTitle", header, "SHOP", {0, 0.55f, 0}, {6.0f, 1.2f}, 72.0f,
             TextAlign::Center, true);
    Element* close = MakeButton(scene, "ShopCloseButton", header, "button",
                                {4.5f, 0.55f, 0}, {1.2f, 1.2f}, [nav] { nav->GoToScreen("main"); });
    MakeText(scene, "ShopCloseLabel", close, "X", {0, 0, 0}, {1.2f, 1.2f}, 56.0f,
             TextAlign::Center, true);
    // The balances stay in view while the player shops: the same read-outs
    // as the main screen's, counting up alike.
    Element* coins = MakeImage(scene, "ShopCoinsDisplay", header, "panel", {-2.3f, -0.65f, 0},
                               {5.4f, 1.0f});
    MakeImage(scene, "ShopCoinsIcon", coins, "coin", {-2.2f, 0, 0}, {0.7f, 0.7f});
    Element* coinsText = MakeText(scene, "ShopCoinsText", coins, "0", {0.35f, 0, 0},
                                  {4.2f, 0.8f}, 52.0f, TextAlign::Center, true);
    CurrencyDisplay* coinDisplay = scene.AddComponent<CurrencyDisplay>(coins);
    coinDisplay->numberTxt = coinsText;
    coinDisplay->earningManager = earnings;
    Element* gems = MakeImage(scene, "ShopGemsDisplay", header, "panel", {3.0f, -0.65f, 0},
                              {3.6f, 1.0f});
    MakeImage(scene, "ShopGemsIcon", gems, "gem", {-1.3f, 0, 0}, {0.65f, 0.65f});
    Element* gemsText = MakeText(scene, "ShopGemsText", gems, "0", {0.35f, 0, 0},
                                 {2.4f, 0.8f}, 52.0f, TextAlign::Center, true);
    scene.AddComponent<GemTextUpdater>(gemsText)->gemsTxt = gemsText;
    Element* footer = MakeImage(scene, "ShopFooter", panel, "panel_band", {0, -9.1f, 0},
                                {W, 1.0f}, Color{40, 36, 80, 255});
    footer->image->blocksPointer = true;

    ShopManager* shop = scene.AddComponent<ShopManager>(panel);
    shop->shopItemTemplate = BuildShopRow;
    shop->shopItemsContent = content;
    shop->scrollView = viewport;
    shop->contentPanel = content;

    panel->SetActive(false);
    nav->AddScreen("shop", panel);
}

// A phone announcement: the new phone's picture, level and name, what it
// earns, and a button to go on; starts hidden under `screenId` in navigation.
void AddNewObjectScreen(Scene& scene, ScreenManager* nav, const PanelParts& parts,
                        const std::string& name, Element* image, const std::string& screenId) {
    NewObjectScreen* screen = scene.AddComponent<NewObjectScreen>(parts.panel);
    screen->screenManager = nav;
    screen->objectImage = image;
    screen->nameTxt = MakeText(scene, name + "Name", parts.frame, "", {0, -2.35f, 0}, {7.6f, 0.8f},
                               52.0f, TextAlign::Center, true);
    Element* income = MakeText(scene, name + "Income", parts.frame, "", {0, -3.05f, 0},
                               {7.6f, 0.6f}, 40.0f, TextAlign::Center, true, Palette::GOLD);
    screen->incomeTxt = income;
    // The same as the close button: back to the board, owed unlocks next.
    Element* go = MakeButton(scene, name + "ContinueButton", parts.frame, "button", {0, -4.1f, 0},
                             {4.4f, 1.3f});
    go->button->onClick = parts.close->button->onClick;
    SetLabel(go, "CONTINUE", 48.0f, TextAlign::Center, true);
    screen->screenId = screenId;
    parts.panel->SetActive(false);
    nav->AddScreen(screenId, parts.panel);
}

void BuildAnnouncements(Scene& scene, Element* canvas, ScreenManager* nav,
                        LockedFeatures* locked) {
    const Vec2 frame{8.4f, 9.0f};
    const Vec2 phoneFrame{8.4f, 10.6f};

    // A new highest tier. Dismissing it is when owed unlocks are announced.
    PanelParts obj = MakePanel(scene, canvas, nav, "NewObject", "NEW PHONE", ANNOUNCEMENT_ORDER,
                               phoneFrame);
    Element* objGlow = MakeImage(scene, "NewObjectGlow", obj.frame, "glare", {0, 0.9f, 0},
                                 {5.4f, 5.4f});
    objGlow->opacity = 0.6f;
    Element* objImage = MakeImage(scene, "NewObjectImage", obj.frame, "", {0, 0.9f, 0},
                                  {4.0f, 4.0f});
    // However the announcement goes away, the owed unlocks follow on the next
    // frame, once the navigation that hid it has finished.
    scene.AddComponent<HiddenHook>(obj.panel)->onHidden = [locked] {
        locked->After(0.0f, [locked] { locked->CheckUnlockedScreen(); });
    };
    AddNewObjectScreen(scene, nav, obj, "NewObject", objImage, "newobject");

    PanelParts special = MakePanel(scene, canvas, nav, "NewSpecial", "SPECIAL PHONE",
                                   ANNOUNCEMENT_ORDER, phoneFrame);
    MakeImage(scene, "NewSpecialGlow", special.frame, "round_gold", {0, 0.9f, 0},
              {4.6f, 4.6f});
    Element* specialImage = MakeImage(scene, "NewSpecialImage", special.frame, "",
                                      {0, 0.9f, 0}, {4.0f, 4.0f});
    AddNewObjectScreen(scene, nav, special, "NewSpecial", specialImage, "newspecial");

    // A feature unlocked; its marker on the main screen lights up when the
    // player dismisses the announcement.
    PanelParts feature = MakePanel(scene, canvas, nav, "NewFeature", "", ANNOUNCEMENT_ORDER,
                                   frame);
    NewFeatureUnlockedScreen* featureScreen =
        scene.AddComponent<NewFeatureUnlockedScreen>(feature.panel);
    featureScreen->infoTxt = feature.title;
    featureScreen->panel = feature.panel;
    static const char* ICONS[][2] = {
        {"NewFeatureIconSpin", "icon_spin"},
        {"NewFeatureIconDaily", "icon_daily"},
        {"NewFeatureIconTasks", "icon_tasks"},
    };
    for (const auto& icon : ICONS) {
        Element* e = MakeImage(scene, icon[0], feature.frame, icon[1], {0, 0.75f, 0},
                               {3.2f, 3.2f});
        e->SetActive(false);
        featureScreen->featureIcons.push_back(e);
    }
    featureScreen->screenManager = nav;
    featureScreen->descriptionTxt = MakeText(scene, "NewFeatureDescription", feature.frame, "",
                                             {0, -1.75f, 0}, {7.6f, 1.2f}, 40.0f, TextAlign::Center,
                                             false, Palette::DIM_TEXT);
    Element* go = MakeButton(scene, "NewFeatureGoButton", feature.frame, "button", {0, -3.45f, 0},
                             {4.8f, 1.3f}, [featureScreen] { featureScreen->GoToFeature(); });
    SetLabel(go, "", 46.0f, TextAlign::Center, true);
    featureScreen->goButton = go;
    scene.AddComponent<HiddenHook>(feature.panel)->onHidden = [locked] {
        locked->RefreshAlertVisibility();
    };
    feature.panel->SetActive(false);
    nav->AddScreen("newfeature", feature.panel);
    locked->featureUnlockedScreen = featureScreen;
}

// The main screen's feature button with its label and, for features that
// unlock with the level, its marker and its lock: a padlock and the level
// needed, over the icon while the level is too low. A tap on a locked
// button still reaches navigation, which says what unlocks it.
Element* MakeFeatureButton(Scene& scene, Element* hud, ScreenManager* nav,
                           const std::string& name, const std::string& screen,
                           const std::string& icon, const std::string& label, Vec3 pos,
                           Element** marker, LockedFeatures* locks = nullptr) {
    Element* button = MakeButton(scene, name + "Button", hud, "button", pos, {1.6f, 1.6f},
                                 [nav, screen] { nav->GoToScreen(screen); });
    MakeImage(scene, name + "Icon", button, icon, {0, 0.1f, 0}, {1.1f, 1.1f});
    // Long labels get a smaller type so they stay inside the screen's edge.
    float fontSize = label.size() > 8 ? 24.0f : 30.0f;
    MakeText(scene, name + "Label", button, label, {0, -1.0f, 0}, {2.2f, 0.5f}, fontSize,
             TextAlign::Center, true);
    if (marker) {
        *marker = MakeImage(scene, name + "Marker", button, "badge", {0.6f, 0.6f, 0},
                            {0.45f, 0.45f}, Color{255, 70, 70, 255});
        (*marker)->opacity = 0.0f;
    }
    if (locks) {
        Element* cover = MakeImage(scene, name + "Lock", button, "lock_cover", {0, 0.05f, 0},
                                   {1.5f, 1.45f}, Color{10, 10, 30, 170});
        MakeImage(scene, name + "LockIcon", cover, "icon_lock", {0, 0.2f, 0}, {0.7f, 0.7f});
        Element* level = MakeText(scene, name + "LockLevel", cover, "", {0, -0.42f, 0},
                                  {1.4f, 0.45f}, 32.0f, TextAlign::Center, true, Palette::GOLD);
        cover->SetActive(false);
        locks->lockCovers.push_back(cover);
        locks->lockLevelTxts.push_back(level);
    }
    return button;
}

// The first tutorial stage's pointer: a hand over the main buy button, part
// of the buy overlay, so that it shows exactly while the overlay does.
void AddBuyPointer(Scene& scene, TutorialManager* tutorial, Element* buyButton) {
    if (!tutorial || !tutorial->buyStage) return;
    Element* overlay = tutorial->buyStage;
    const Vec3 at = buyButton->WorldPosition();
    const Vec3 from = overlay->WorldPosition();
    const float unit = overlay->WorldScale();
    // Its fingertip on the button's picture side, the hand below it.
    Element* pointer = MakeElement(scene, "TutorialBuyPointer", overlay,
                                   {(at.x - from.x) / unit - 2.1f, (at.y - from.y) / unit - 0.2f, 0},
                                   {1.3f, 1.3f});
    pointer->drawOrder = HUD_ORDER + 1;  // over the button it points at
    MakeImage(scene, "TutorialBuyPointerHand", pointer, "hand", {0.35f, -0.45f, 0}, {1.3f, 1.3f});
    Animator* bob = scene.AddAnimator(pointer);
    bob->clips["Idle"] = TapHintClip();
    bob->defaultState = "Idle";
}

}  // namespace

void BuildScreens(Scene& scene, SceneParts& parts) {
    Element* canvas = parts.canvas;
    Element* navElement = MakeElement(scene, "Navigation", canvas, {0, 0, 0}, {0, 0});
    ScreenManager* nav = scene.AddComponent<ScreenManager>(navElement);
    nav->currentScreen = "main";
    nav->previousScreen = "main";
    // Closing a reward screen starts the read-outs' count-ups.
    nav->gemsDisplayManager = parts.gems;
    nav->earningManager = parts.earnings;
    parts.nav = nav;

    LockedFeatures* locked = scene.AddComponent<LockedFeatures>(navElement);
    locked->screenManager = nav;

    // Main screen: level read-out, feature buttons, buy buttons.
    Element* hud = MakeElement(scene, "ScreensHud", canvas, {0, 0, 0}, {W, H});
    hud->drawOrder = HUD_ORDER;
    parts.screensHud = hud;

    Element* levelPanel = MakeImage(scene, "LevelPanel", hud, "panel", {0, 7.3f, 0},
                                    {6.0f, 1.3f});
    MakeText(scene, "LevelLabel", levelPanel, "Lv.", {-2.4f, 0, 0}, {1.0f, 1.0f}, 44.0f,
             TextAlign::Right, true);
    Element* levelNumber = MakeText(scene, "LevelNumber", levelPanel, "", {-1.3f, 0, 0},
                                    {1.0f, 1.0f}, 56.0f, TextAlign::Left, true);
    Element* levelText = MakeText(scene, "LevelText", levelPanel, "", {0.9f, 0, 0},
                                  {3.6f, 1.0f}, 40.0f, TextAlign::Left);
    LevelDisplay* level = scene.AddComponent<LevelDisplay>(levelPanel);
    level->levelNumber = levelNumber;
    level->levelText = levelText;

    Element* spinMarker = nullptr;
    Element* dailyMarker = nullptr;
    Element* tasksMarker = nullptr;
    // The top pair sits beside the level read-out, so that its labels end
    // above the tutorial's line over the board (4.4 .. 5.2).
    MakeFeatureButton(scene, hud, nav, "Settings", "settings", "icon_settings", "SETTINGS",
                      {-4.4f, TOP_FEATURE_ROW_Y, 0}, nullptr);
    // In feature order (wheel, daily reward, tasks): the locks are kept so.
    MakeFeatureButton(scene, hud, nav, "Spin", "spin", "icon_spin", "SPIN", {-4.4f, 3.5f, 0},
                      &spinMarker, locked);
    MakeFeatureButton(scene, hud, nav, "DailyReward", "dailyreward", "icon_daily", "DAILY",
                      {-4.4f, 1.4f, 0}, &dailyMarker, locked);
    parts.tasksButton = MakeFeatureButton(scene, hud, nav, "Tasks", "tasks", "icon_tasks", "TASKS",
                                          {4.4f, TOP_FEATURE_ROW_Y, 0}, &tasksMarker, locked);
    MakeFeatureButton(scene, hud, nav, "Leaderboard", "leaderboard", "icon_leaderboard",
                      "LEADERBOARD", {4.4f, 3.5f, 0}, nullptr);
    locked->canvasGroups = {spinMarker, dailyMarker, tasksMarker};
    parts.dailyMarker = dailyMarker;

    Element* buy = MakeButton(scene, names::MAIN_BUY_BUTTON, hud, "button", {-0.9f, -8.4f, 0},
                              {5.6f, 1.8f});
    Element* buyImage = MakeImage(scene, "MainBuyImage", buy, "", {-1.9f, 0, 0}, {1.4f, 1.4f});
    MakeImage(scene, "MainBuyCoinIcon", buy, "coin", {-0.5f, 0, 0}, {0.6f, 0.6f});
    Element* buyPrice = MakeText(scene, "MainBuyPrice", buy, "", {1.2f, 0, 0}, {2.6f, 1.2f},
                                 52.0f, TextAlign::Center, true);
    MainBuyButton* mainBuy = scene.AddComponent<MainBuyButton>(buy);
    mainBuy->objectImage = buyImage;
    mainBuy->price = buyPrice;
    buy->button->onClick.push_back([mainBuy] { mainBuy->BuyObject(); });
    AddBuyPointer(scene, parts.tutorial, buy);

    Element* shopButton = MakeButton(scene, "ShopButton", hud, "button", {3.4f, -8.4f, 0},
                                     {2.8f, 1.8f}, [nav] { nav->GoToScreen("shop"); });
    MakeImage(scene, "ShopIcon", shopButton, "icon_shop", {-0.7f, 0, 0}, {0.9f, 0.9f});
    MakeText(scene, "ShopLabel", shopButton, "SHOP", {0.45f, 0, 0}, {1.6f, 1.0f}, 44.0f,
             TextAlign::Center, true);

    // Panels, in the order navigation keeps them: the shop first.
    BuildShop(scene, canvas, nav, parts.earnings);
    // The income screens are built before this point.
    if (parts.boostPanel) nav->AddScreen("doublereward", parts.boostPanel);
    if (parts.offlinePanel) nav->SetPanel("offline", parts.offlinePanel);
    BuildAnnouncements(scene, canvas, nav, locked);

    Element* queueElement = MakeElement(scene, "PanelQueue", canvas, {0, 0, 0}, {0, 0});
    parts.panelQueue = scene.AddComponent<PanelQueue>(queueElement);
    parts.panelQueue->screenManager = nav;

    // The info message lies above everything and never takes a tap. Tall
    // enough for three lines: the notice about an unreadable save wraps so.
    Element* info = MakeImage(scene, names::INFO_PANEL, canvas, "panel", {0, 1.2f, 0},
                              {8.8f, 1.8f}, Color{20, 20, 30, 220});
    info->drawOrder = INFO_ORDER;
    Element* infoText = MakeText(scene, names::INFO_TEXT, info, "", {0, 0, 0}, {8.4f, 1.6f}, 42.0f,
                                 TextAlign::Center, true);
    InfoPanel* infoPanel = scene.AddComponent<InfoPanel>(info);
    infoPanel->anim = scene.AddAnimator(info);
    AddInfoPanelClips(*infoPanel->anim);
    infoPanel->infoTxt = infoText;
}

}  // namespace qb
