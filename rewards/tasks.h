#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/scene.h"
#include "state/game_events.h"
#include "state/game_links.h"

namespace qb {

class Element;
class TasksManager;

// One row of the task list: a goal, its progress and bar, its gem reward and,
// once it can be claimed, the claim button with its glare.
class TaskItem : public Component {
public:
    enum class Type : int32_t { MergeDaily = 0, AdsDaily = 1, Achievement = 2 };

    // From the row template.
    Element* infoText = nullptr;
    Element* rewardAmountText = nullptr;
    Element* numberCompleted = nullptr;
    Element* fillAmountImage = nullptr;  // filled from 0 to 1
    Element* redeemBtn = nullptr;
    Element* redeemGlare = nullptr;

    // Set by SetUp.
    TasksManager* taskManager = nullptr;
    IRewardScreen* rewardScreen = nullptr;
    Type type = Type::MergeDaily;
    int32_t rewardAmount = 0;
    int32_t tier = 0;

    void SetUp(const std::string& infoTxt, int32_t currentCompleted, int32_t maxCompleted,
               int32_t reward, bool isRedeemable, TasksManager* taskMngr, Type typ,
               IRewardScreen* rewardScrn, int32_t itemTier);
    // The claim button; shown only while the row can be claimed.
    void Claim();

    bool Claimable() const;  // the claim button is up
};

// The list of daily tasks and achievements on the "tasks" screen, and the
// alert badge that tells the player, anywhere in the game, that something in
// it can be claimed.
class TasksManager : public Component, public ITasksManager, public ITaskList {
public:
    // Row templates of the scene: a task row carrying a TaskItem, a section
    // heading carrying a Banner, and the row that asks to come back tomorrow.
    ElementTemplate taskItemTemplate;
    ElementTemplate bannerTemplate;
    ElementTemplate comeBackTemplate;
    Element* content = nullptr;              // the list container
    IRewardScreen* rewardScreen = nullptr;   // null: the scene's attached one
    Element* alertPopUp = nullptr;           // the badge

    // The task rows built last, in list order (headings and the come-back row aside).
    std::vector<TaskItem*> items;

    static constexpr const char* DAILY_HEADING = "DAILY TASKS";
    static constexpr const char* ACHIEVEMENTS_HEADING = "ACHIEVEMENTS";
    static constexpr int32_t ACHIEVEMENT_STEPS = 4;

    // Publishes itself as the scene's tasks manager, builds the list and sets the badge.
    void Start() override;
    ~TasksManager() override;

    void RefreshTasks() override;
    void SetUpDailyTasks();
    void SetUpAchievements();
    bool isAchievementRedeemable(int32_t merged, int32_t tier) const;
    bool isAnyAchievementRedeemable() const;
    void RefreshAlert() override;
    int32_t TaskLevel(int32_t tier) const;

    IRewardScreen* CurrentRewardScreen() const;

private:
    Connection merged_;  // the badge is looked at again after each merge
    Element* AddRow(const ElementTemplate& tmpl);
    void AddHeading(const std::string& text);
    void AddTask(const std::string& text, int32_t progress, int32_t target, int32_t reward,
                 bool claimable, TaskItem::Type type, int32_t tier);
    int headings_ = 0;
};

}  // namespace qb
