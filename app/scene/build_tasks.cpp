// The tasks' part of the scene: the "tasks" screen with its scrolling list
// (headings, task rows and the come-back row, all made from templates) and
// the alert badge on the main screen's TASKS button.
//
// Layout: like the shop, the screen covers the whole layout; the list comes
// first in the tree so that the header and footer bands, drawn after it,
// cover rows scrolled out of the viewport. A row holds its goal and progress
// bar on the left and its gem reward above the claim button on the right.

#include "app/scene/game_scene.h"
#include "state/game_context.h"
#include "app/scene/names.h"
#include "rules/constants.h"
#include "app/scene/scene_kit.h"
#include "engine/list_widgets.h"
#include "rewards/tasks.h"
#include "screens/banner.h"
#include "screens/screen_manager.h"

namespace qb {

namespace {

constexpr float W = LAYOUT_WIDTH;
constexpr float H = LAYOUT_HEIGHT;
constexpr float ROW_WIDTH = 9.4f;
constexpr Color LIST_BACK{24, 22, 48, 255};
constexpr Color BAND{40, 36, 80, 255};

Element* BuildTaskRow(Scene& scene, Element* parent) {
    Element* row = MakeImage(scene, "TaskRow#", parent, "panel", {0, 0, 0}, {ROW_WIDTH, 1.8f});
    TaskItem* item = scene.AddComponent<TaskItem>(row);
    item->infoText = MakeText(scene, "TaskRow#Text", row, "", {-1.35f, 0.38f, 0}, {6.2f, 0.7f},
                              40.0f, TextAlign::Left, true);
    MakeImage(scene, "TaskRow#BarBack", row, "bar_back", {-1.35f, -0.38f, 0}, {6.2f, 0.5f});
    item->fillAmountImage =
        MakeImage(scene, "TaskRow#Bar", row, "bar_fill", {-1.35f, -0.38f, 0}, {6.2f, 0.5f});
    item->numberCompleted = MakeText(scene, "TaskRow#Progress", row, "", {-1.35f, -0.38f, 0},
                                     {6.0f, 0.5f}, 30.0f, TextAlign::Center, true);
    MakeImage(scene, "TaskRow#GemIcon", row, "gem", {2.75f, 0.38f, 0}, {0.6f, 0.6f});
    item->rewardAmountText = MakeText(scene, "TaskRow#Reward", row, "", {3.55f, 0.38f, 0},
                                      {0.9f, 0.7f}, 44.0f, TextAlign::Left, true, Palette::GOLD);
    item->redeemGlare = MakeImage(scene, "TaskRow#Glare", row, "glare", {3.2f, -0.4f, 0},
                                  {3.0f, 1.2f});
    item->redeemBtn = MakeButton(scene, "TaskRow#ClaimButton", row, "button", {3.2f, -0.4f, 0},
                                 {2.4f, 0.8f}, [item] { item->Claim(); });
    MakeText(scene, "TaskRow#ClaimLabel", item->redeemBtn, "COLLECT", {0, 0, 0}, {2.2f, 0.7f}, 34.0f,
             TextAlign::Center, true);
    item->redeemGlare->SetActive(false);
    item->redeemBtn->SetActive(false);
    return row;
}

Element* BuildHeading(Scene& scene, Element* parent) {
    Element* row = MakeElement(scene, "TaskHeading#", parent, {0, 0, 0}, {ROW_WIDTH, 1.1f});
    Banner* banner = scene.AddComponent<Banner>(row);
    banner->infoTxt = MakeText(scene, "TaskHeading#Text", row, "", {0, -0.05f, 0}, {ROW_WIDTH, 0.9f},
                               52.0f, TextAlign::Center, true, Palette::GOLD);
    return row;
}

Element* BuildComeBackRow(Scene& scene, Element* parent) {
    Element* row = MakeImage(scene, "TaskComeBack", parent, "panel", {0, 0, 0}, {ROW_WIDTH, 1.5f});
    MakeText(scene, "TaskComeBackText", row, "All done for today! Come back tomorrow for new tasks.",
             {0, 0, 0}, {ROW_WIDTH - 0.6f, 1.2f}, 36.0f, TextAlign::Center, true, Palette::DIM_TEXT);
    return row;
}

}  // namespace

void BuildTasks(Scene& scene, SceneParts& parts) {
    ScreenManager* nav = parts.nav;
    Element* panel = MakeImage(scene, "TasksPanel", parts.canvas, "panel_backdrop", {0, 0, 0}, {W, H},
                               LIST_BACK);
    panel->image->blocksPointer = true;
    panel->drawOrder = DrawOrder::PANEL;

    const Vec2 viewportSize{W, 15.2f};
    Element* viewport = MakeElement(scene, "TasksViewport", panel, {0, -0.6f, 0}, viewportSize);
    Element* content = MakeElement(scene, "TasksContent", viewport, {0, 0, 0}, viewportSize);
    VerticalStack* stack = scene.AddComponent<VerticalStack>(content);
    stack->spacing = 0.15f;
    ScrollView* scroll = scene.AddComponent<ScrollView>(viewport);
    scroll->content = content;
    scroll->stack = stack;
    scroll->topY = 0.0f;
    Image catcher;  // an empty picture that takes the drags between rows
    catcher.blocksPointer = true;
    viewport->image = catcher;

    Element* header = MakeImage(scene, "TasksHeader", panel, "panel_band", {0, 8.3f, 0}, {W, 2.6f}, BAND);
    header->image->blocksPointer = true;
    MakeText(scene, "TasksTitle", header, "TASKS", {0, 0, 0}, {6.0f, 1.4f}, 80.0f, TextAlign::Center, true);
    Element* close = MakeButton(scene, "TasksCloseButton", header, "button", {4.5f, 0, 0}, {1.2f, 1.2f},
                                [nav] { nav->GoToScreen("main"); });
    MakeText(scene, "TasksCloseLabel", close, "X", {0, 0, 0}, {1.2f, 1.2f}, 56.0f, TextAlign::Center, true);
    Element* footer = MakeImage(scene, "TasksFooter", panel, "panel_band", {0, -9.1f, 0}, {W, 1.0f}, BAND);
    footer->image->blocksPointer = true;

    // The manager lives outside the screen, so that it starts with the game
    // and keeps the badge right while the screen is closed.
    Element* holder = MakeElement(scene, "TasksManager", parts.canvas, {0, 0, 0}, {0, 0});
    TasksManager* tasks = scene.AddComponent<TasksManager>(holder);
    tasks->taskItemTemplate = BuildTaskRow;
    tasks->bannerTemplate = BuildHeading;
    tasks->comeBackTemplate = BuildComeBackRow;
    tasks->content = content;

    // The badge sits on the button's other top corner from the lock marker,
    // so both can show at once.
    if (parts.tasksButton) {
        Element* badge = MakeImage(scene, names::TASKS_ALERT, parts.tasksButton, "badge", {-0.6f, 0.6f, 0},
                                   {0.55f, 0.55f}, Palette::MARKER_RED);
        MakeText(scene, "TasksAlertMark", badge, "!", {0, 0.01f, 0}, {0.55f, 0.55f}, 36.0f,
                 TextAlign::Center, true);
        badge->SetActive(false);
        tasks->alertPopUp = badge;
    }

    panel->SetActive(false);
    // The list is built again each time the screen opens.
    ScreenEntry list;
    list.levelRequired = Game(scene).economy.unlockLevels[2];
    list.onOpen = [nav] {
        if (nav->taskManager) nav->taskManager->RefreshTasks();
    };
    nav->AddScreen("tasks", panel, std::move(list));
    nav->taskManager = tasks;
}

}  // namespace qb
