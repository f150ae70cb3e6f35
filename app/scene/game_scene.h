#pragma once

// The scene builder: creates every element and component of the game, lays
// them out and wires their references. The window, --headless and the tests
// all run the scene it builds.

#include <memory>

#include "engine/scene.h"
#include "rules/economy.h"

namespace qb {

// Builds the whole game scene on the given ports, in creation order
// (DataManager first). The scene is not booted yet.
// The game's scene, playing `economy` (the game's own unless told).
std::unique_ptr<Scene> BuildGameScene(const Ports& ports, const Economy& economy = Economy::Default());

class BoardManager;
class TutorialManager;
class EarningsManager;
class GemsDisplayManager;
class OfflineEarningPanel;
class DoubleRewardPanel;
class ScreenManager;
class RewardScreen;
class PanelQueue;

// What the builders hand each other: each part of the builder fills in the
// parts it made, and later parts wire themselves to them (never found by
// type or name).
struct SceneParts {
    Element* canvas = nullptr;  // holds the whole 1080 x 1920 layout

    // Board
    BoardManager* board = nullptr;
    TutorialManager* tutorial = nullptr;

    // Income
    EarningsManager* earnings = nullptr;
    GemsDisplayManager* gems = nullptr;
    Element* offlinePanel = nullptr;
    OfflineEarningPanel* offline = nullptr;
    Element* boostPanel = nullptr;
    DoubleRewardPanel* boost = nullptr;

    // Screens
    ScreenManager* nav = nullptr;
    Element* screensHud = nullptr;  // the main screen's buttons and badges
    Element* tasksButton = nullptr;  // the main screen's TASKS button, for the tasks badge
    Element* dailyMarker = nullptr;  // the DAILY button's badge
    PanelQueue* panelQueue = nullptr;  // announcements that wait for a clear board

    // Rewards
    RewardScreen* rewardScreen = nullptr;  // the shared reward confirmation
};

// Per-subsystem parts of the builder, called by BuildGameScene in this order.
void BuildStateAndRules(Scene& scene, SceneParts& parts);  // DataManager, ObjectsManager
void BuildBoard(Scene& scene, SceneParts& parts);          // board, views, hint hand, tutorial
void BuildIncome(Scene& scene, SceneParts& parts);         // earnings, boosts, read-outs
void BuildScreens(Scene& scene, SceneParts& parts);        // navigation, info panel, shop, levels
void BuildRewards(Scene& scene, SceneParts& parts);        // presents, daily, wheel, tasks
void BuildServices(Scene& scene, SceneParts& parts);       // settings, sound, ads, leaderboard, reminders

// The parts of the rewards' builder, called by BuildRewards in this order.
void BuildPresentAndRewardScreens(Scene& scene, SceneParts& parts);
void BuildDailyRewards(Scene& scene, SceneParts& parts);
void BuildWheel(Scene& scene, SceneParts& parts);
void BuildTasks(Scene& scene, SceneParts& parts);

// The parts of the services' builder, called by BuildServices in this order.
void BuildSettingsAndSound(Scene& scene, SceneParts& parts);
void BuildLeaderboard(Scene& scene, SceneParts& parts);
void BuildNotifications(Scene& scene, SceneParts& parts);

}  // namespace qb
