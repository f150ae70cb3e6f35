// The leaderboard screen and the component that keeps it up to date.
//
// Layout (world units of the whole 10.8 x 19.2 screen, origin at its
// centre): the title band at the top (7.0 .. 9.6), the player's rank and the
// players passed below it (4.6 .. 7.0), the scrolling list (-7.4 .. 4.6) and
// the player's own row at the foot. The bands come after the list in the
// tree, so they are drawn over rows scrolled out of the list's viewport.

#include <string>

#include "app/scene/game_scene.h"
#include "app/scene/scene_kit.h"
#include "screens/screen_manager.h"
#include "screens/ui.h"
#include "services/leaderboard_manager.h"

namespace qb {

namespace {

constexpr float W = LAYOUT_WIDTH;
constexpr float H = LAYOUT_HEIGHT;
constexpr Color BACK{24, 22, 48, 255};
constexpr Color BAND{40, 36, 80, 255};
constexpr Vec2 ROW_SIZE{9.6f, 1.15f};

// One row's texts: position, name, earned; names with '#' for the row number.
LeaderboardItem* MakeRowTexts(Scene& scene, Element* row, const std::string& prefix, Color color) {
    LeaderboardItem* item = scene.AddComponent<LeaderboardItem>(row);
    item->positionTxt = MakeText(scene, prefix + "Position", row, "", {-4.1f, 0, 0}, {1.0f, 0.9f}, 42.0f,
                                 TextAlign::Center, true, color);
    item->nameTxt = MakeText(scene, prefix + "Name", row, "", {-1.05f, 0, 0}, {4.9f, 0.9f}, 42.0f,
                             TextAlign::Left, false, color);
    item->earnedTxt = MakeText(scene, prefix + "Earned", row, "", {3.05f, 0, 0}, {3.0f, 0.9f}, 42.0f,
                               TextAlign::Right, true, color);
    return item;
}

Element* BuildLeaderboardRow(Scene& scene, Element* parent) {
    Element* row = MakeImage(scene, "LeaderboardRow#", parent, "panel", {0, 0, 0}, ROW_SIZE);
    MakeRowTexts(scene, row, "LeaderboardRow#", Palette::WHITE);
    return row;
}

}  // namespace

void BuildLeaderboard(Scene& scene, SceneParts& parts) {
    ScreenManager* nav = parts.nav;
    Element* panel = MakeImage(scene, "LeaderboardPanel", parts.canvas, "panel_backdrop", {0, 0, 0}, {W, H}, BACK);
    panel->image->blocksPointer = true;
    panel->drawOrder = DrawOrder::PANEL;

    // The list view: the rows, the rank above them and the own row below.
    Element* listView = MakeElement(scene, "LeaderboardList", panel, {0, 0, 0}, {W, H});
    const Vec2 viewportSize{W, 12.0f};
    Element* viewport = MakeElement(scene, "LeaderboardViewport", listView, {0, -1.4f, 0}, viewportSize);
    Element* content = MakeElement(scene, "LeaderboardContent", viewport, {0, 0, 0}, {ROW_SIZE.x, viewportSize.y});
    VerticalStack* stack = scene.AddComponent<VerticalStack>(content);
    stack->spacing = 0.08f;
    ScrollView* scroll = scene.AddComponent<ScrollView>(viewport);
    scroll->content = content;
    scroll->stack = stack;
    Image catcher;  // takes the drags between rows
    catcher.blocksPointer = true;
    viewport->image = catcher;

    Element* rankBand = MakeImage(scene, "LeaderboardRankBand", listView, "panel_band", {0, 5.8f, 0}, {W, 2.4f}, BACK);
    rankBand->image->blocksPointer = true;
    MakeText(scene, "LeaderboardRankLabel", rankBand, "YOUR RANK", {-2.4f, 0.55f, 0}, {4.0f, 0.7f}, 40.0f,
             TextAlign::Center, false, Palette::DIM_TEXT);
    Element* positionTxt = MakeText(scene, "LeaderboardRankText", rankBand, "", {-2.4f, -0.35f, 0},
                                    {4.0f, 1.2f}, 96.0f, TextAlign::Center, true, Palette::GOLD);
    Element* passedTxt = MakeText(scene, "LeaderboardPassedText", rankBand, "", {2.3f, 0, 0}, {5.6f, 1.6f},
                                  38.0f, TextAlign::Center, false, Palette::GOOD_GREEN);

    Element* footer = MakeImage(scene, "LeaderboardFooter", listView, "panel_band", {0, -8.5f, 0}, {W, 2.2f}, BAND);
    footer->image->blocksPointer = true;
    MakeText(scene, "LeaderboardOwnLabel", footer, "YOU", {0, 0.75f, 0}, {9.6f, 0.6f}, 34.0f, TextAlign::Center,
             false, Palette::DIM_TEXT);
    Element* ownRow = MakeImage(scene, "LeaderboardOwnRow", footer, "panel", {0, -0.2f, 0}, ROW_SIZE,
                                Color{255, 226, 140, 255});
    LeaderboardItem* own = MakeRowTexts(scene, ownRow, "LeaderboardOwn", Palette::WHITE);

    Element* loading = MakeText(scene, "LeaderboardLoading", panel, "Loading...", {0, 0.5f, 0}, {9.0f, 1.2f},
                                60.0f, TextAlign::Center, true, Palette::DIM_TEXT);
    Element* error = MakeElement(scene, "LeaderboardError", panel, {0, 0.5f, 0}, {9.0f, 3.0f});
    MakeText(scene, "LeaderboardErrorTitle", error, "Leaderboard unavailable", {0, 0.6f, 0}, {9.0f, 1.2f}, 60.0f,
             TextAlign::Center, true, Palette::WHITE);
    Element* errorText = MakeText(scene, "LeaderboardErrorText", error, LeaderboardManager::RETRY_TEXT,
             {0, -0.5f, 0}, {9.0f, 1.0f}, 36.0f, TextAlign::Center, false, Palette::DIM_TEXT);

    // After the list in the tree: drawn over rows scrolled above it.
    Element* header = MakeImage(scene, "LeaderboardHeader", panel, "panel_band", {0, 8.3f, 0}, {W, 2.6f}, BAND);
    header->image->blocksPointer = true;
    MakeText(scene, "LeaderboardTitle", header, "LEADERBOARD", {0, 0, 0}, {7.0f, 1.4f}, 80.0f, TextAlign::Center,
             true);
    Element* close = MakeButton(scene, "LeaderboardCloseButton", header, "button", {4.5f, 0, 0}, {1.2f, 1.2f},
                                [nav] { nav->GoToScreen("main"); });
    MakeText(scene, "LeaderboardCloseLabel", close, "X", {0, 0, 0}, {1.2f, 1.2f}, 56.0f, TextAlign::Center, true);

    // The request cycle runs from the game's start-up, screen open or not.
    Element* service = MakeElement(scene, "LeaderboardService", parts.canvas, {0, 0, 0}, {0, 0});
    LeaderboardManager* manager = scene.AddComponent<LeaderboardManager>(service);
    manager->rowTemplate = BuildLeaderboardRow;
    manager->leaderboardContent = content;
    manager->ownPlayerItem = own;
    manager->positionTxt = positionTxt;
    manager->leaderboardGO = listView;
    manager->errorGO = error;
    manager->loadingGO = loading;
    manager->passedPlayersText = passedTxt;
    manager->errorText = errorText;
    scene.AddComponent<LeaderboardScreen>(panel)->manager = manager;

    panel->SetActive(false);
    nav->AddScreen("leaderboard", panel);
}

}  // namespace qb
