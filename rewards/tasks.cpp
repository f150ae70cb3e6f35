/*
 * Builds the list of daily tasks and achievements, pays claimed rewards in gems and keeps the
 * alert badge in step with them. The stored counts are the source of truth: each rebuild discards
 * the old rows and makes new ones from the store, so a row is only a snapshot. A claim runs from
 * the row to the store, then to the reward screen, and last back to the manager, which rebuilds
 * the list and looks at the badge again.
 */
#include "rewards/tasks.h"

#include <algorithm>
#include <string>

#include "engine/element.h"
#include "engine/element_helpers.h"
#include "rules/constants.h"
#include "screens/banner.h"
#include "screens/ui.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

namespace {

// A step index fit for the tables: a stored count below 0 reads as no step claimed.
size_t StepIndex(int32_t redeemed) { return static_cast<size_t>(std::max(redeemed, 0)); }

}  // namespace

// TaskItem -------------------------------------------------------------------------

void TaskItem::SetUp(const std::string& infoTxt, int32_t currentCompleted, int32_t maxCompleted,
                     int32_t reward, bool isRedeemable, TasksManager* taskMngr, Type typ,
                     IRewardScreen* rewardScrn, int32_t itemTier) {
    // The upper bound is raised to at least 0 because std::clamp needs its low end not to exceed
    // its high end. With a target of 20, a count of 27 shows as 20/20 and -1 as 0/20.
    const int32_t shown = std::clamp(currentCompleted, 0, std::max(maxCompleted, 0));
    SetText(infoText, infoTxt);
    SetText(rewardAmountText, std::to_string(reward));
    SetText(numberCompleted, std::to_string(shown) + "/" + std::to_string(maxCompleted));
    if (fillAmountImage) {
        // An element without an image gets a default one, so the fill has somewhere to go. 15 of
        // 20 fills 0.75 of the bar; a target of 0 or less leaves it empty instead of dividing by
        // zero.
        if (!fillAmountImage->image) fillAmountImage->image = Image{};
        fillAmountImage->image->filled = true;
        fillAmountImage->image->fillAmount =
            maxCompleted > 0 ? static_cast<float>(shown) / static_cast<float>(maxCompleted) : 0.0f;
    }
    taskManager = taskMngr;
    rewardScreen = rewardScrn;
    tier = itemTier;
    type = typ;
    rewardAmount = reward;
    SetShown(redeemBtn, isRedeemable);
    SetShown(redeemGlare, isRedeemable);
}

// Reads back the state SetUp gave the button; a row without a button is never claimable.
bool TaskItem::Claimable() const { return redeemBtn && redeemBtn->ActiveSelf(); }

void TaskItem::Claim() {
    GameContext& game = Game(*this);
    DataManager* data = game.dataManager;
    if (!data) return;
    // The store changes before the refreshes at the end, because they read it to decide which rows
    // and which step to show.
    switch (type) {
        case Type::MergeDaily:
            data->SetTodayMergesRedeemed();
            break;
        case Type::AdsDaily:
            data->SetTodayAdsRedeemed();
            break;
        case Type::Achievement:
            data->IncrementAchievementLevel(tier);
            // Objects beyond the step's target do not carry over.
            data->ResetAchievementProgress(tier);
            break;
    }
    data->AddGems(rewardAmount, GemSource::Reward);
    // The screen given at SetUp wins; the scene's attached one is the fallback, and with neither
    // the gems are still paid.
    IRewardScreen* screen = rewardScreen ? rewardScreen : game.links.rewardScreen;
    if (screen) screen->SetUp(RewardType::Gems, rewardAmount);
    // The row may go with the list it belongs to: keep the manager at hand.
    if (TasksManager* manager = taskManager) {
        manager->RefreshTasks();
        manager->RefreshAlert();
    }
}

// TasksManager -----------------------------------------------------------------------

void TasksManager::Start() {
    Game(*this).links.tasksManager = this;
    // A merge updates only the badge. Rows already built keep their old progress until the next
    // RefreshTasks.
    merged_ = Game(*this).events.On<Merged>(listen::TASKS_BADGE, [this](const Merged&) { RefreshAlert(); });
    RefreshTasks();
    RefreshAlert();
}

TasksManager::~TasksManager() { Detach(Game(*this).links.tasksManager, this); }

IRewardScreen* TasksManager::CurrentRewardScreen() const {
    return rewardScreen ? rewardScreen : Game(*this).links.rewardScreen;
}

void TasksManager::RefreshTasks() {
    Scene* scene = GetScene();
    if (!scene || !content) return;
    // Hidden at once so the list lays out without them; they go at the end of the frame.
    std::vector<Element*> old = content->Children();
    // Runs over a copy of the child list, so removing rows cannot disturb the loop.
    for (Element* row : old) {
        row->SetActive(false);
        scene->Destroy(row);
    }
    // These are bare pointers into the rows just discarded, so they are dropped before new rows
    // are added. Heading numbers start again from 1 as well.
    items.clear();
    headings_ = 0;
    SetUpDailyTasks();
    SetUpAchievements();
}

// Gives null when the scene, the container or the template is missing; the callers then go without
// that row.
Element* TasksManager::AddRow(const ElementTemplate& tmpl) {
    Scene* scene = GetScene();
    if (!scene || !content || !tmpl) return nullptr;
    return scene->Instantiate(tmpl, content);
}

void TasksManager::AddHeading(const std::string& text) {
    Element* row = AddRow(bannerTemplate);
    if (!row) return;
    NumberElementNames(row, ++headings_);
    if (Banner* banner = row->GetComponentInChildren<Banner>()) banner->SetUp(text);
}

void TasksManager::AddTask(const std::string& text, int32_t progress, int32_t target,
                           int32_t reward, bool claimable, TaskItem::Type type, int32_t tier) {
    Element* row = AddRow(taskItemTemplate);
    if (!row) return;
    TaskItem* item = row->GetComponentInChildren<TaskItem>();
    // A row whose template carries no TaskItem could not be filled in or claimed, so it is taken
    // out again.
    if (!item) {
        GetScene()->Destroy(row);
        return;
    }
    items.push_back(item);
    // Numbered after the push, so the first task row gets 1. Headings have their own count.
    NumberElementNames(row, static_cast<int>(items.size()));
    item->SetUp(text, progress, target, reward, claimable, this, type, CurrentRewardScreen(), tier);
}

void TasksManager::SetUpDailyTasks() {
    const Economy& economy = EconomyOf(*this);
    const DataManager* data = Game(*this).dataManager;
    if (!data) return;
    AddHeading(DAILY_HEADING);
    const bool mergeClaimed = data->data.mergeTaskRedeemed;
    const bool adsClaimed = data->data.adsTaskRedeemed;
    // A claimed task gets no row. The claim condition matches the one in
    // isAnyAchievementRedeemable; change both together, or the badge and the buttons will
    // disagree.
    if (!mergeClaimed) {
        const int32_t merged = data->GetTodayMerged();
        AddTask("Merge " + std::to_string(economy.mergeTaskRequired) + " times", merged,
                economy.mergeTaskRequired, economy.mergeTaskReward,
                merged >= economy.mergeTaskRequired, TaskItem::Type::MergeDaily, 0);
    }
    if (!adsClaimed) {
        const int32_t watched = data->GetTodayAdsWatched();
        AddTask("Watch " + std::to_string(economy.adsTaskRequired) + " ads", watched,
                economy.adsTaskRequired, economy.adsTaskReward,
                watched >= economy.adsTaskRequired, TaskItem::Type::AdsDaily, 0);
    }
    // With only one of the two claimed, the other's row still stands and no come-back row is
    // added.
    if (mergeClaimed && adsClaimed) AddRow(comeBackTemplate);
}

void TasksManager::SetUpAchievements() {
    const Economy& economy = EconomyOf(*this);
    const DataManager* data = Game(*this).dataManager;
    if (!data) return;
    AddHeading(ACHIEVEMENTS_HEADING);
    // The reward row follows the rows shown, not the level's place in the
    // table: a finished series moves every later level one row up.
    size_t position = 0;
    for (int32_t level : economy.taskLevels) {
        // Levels count from 1 and tiers from 0: level 5 is tier 4 in the store.
        const int32_t tier = level - 1;
        const int32_t got = data->GetTimesReceivedTier(tier);
        const int32_t redeemed = data->GetTaskTierRedeemed(tier);
        // Skips without advancing position. If the first of three series is finished, the second
        // reads reward row 0 and the third row 1.
        if (redeemed >= ACHIEVEMENT_STEPS) continue;
        // The number of steps claimed is also the index of the next one: 0 claimed gives step 0,
        // and 3 gives the last of the four.
        const size_t step = StepIndex(redeemed);
        const int32_t required = economy.taskRequired[step];
        AddTask("Get " + std::to_string(required) + " Lv." + std::to_string(level) + " phones", got,
                required, economy.taskRewards[position][step],
                isAchievementRedeemable(got, tier), TaskItem::Type::Achievement, tier);
        ++position;
    }
}

bool TasksManager::isAchievementRedeemable(int32_t merged, int32_t tier) const {
    const Economy& economy = EconomyOf(*this);
    const DataManager* data = Game(*this).dataManager;
    if (!data) return false;
    const int32_t redeemed = data->GetTaskTierRedeemed(tier);
    // Has to come before the lookup, as a finished series has no next step; it keeps the index
    // within 0 to 3. Reaching the requirement exactly is enough below.
    if (redeemed >= ACHIEVEMENT_STEPS) return false;
    return economy.taskRequired[StepIndex(redeemed)] <= merged;
}

// Covers the two daily tasks as well as the achievements, and stops at the first one that can be
// claimed.
bool TasksManager::isAnyAchievementRedeemable() const {
    const Economy& economy = EconomyOf(*this);
    const DataManager* data = Game(*this).dataManager;
    if (!data) return false;
    if (data->GetTodayMerged() >= economy.mergeTaskRequired && !data->data.mergeTaskRedeemed) {
        return true;
    }
    if (data->GetTodayAdsWatched() >= economy.adsTaskRequired && !data->data.adsTaskRedeemed) {
        if (Log* log = GetPorts().log) log->Info("ADS");
        return true;
    }
    for (int32_t level : economy.taskLevels) {
        const int32_t tier = level - 1;
        if (isAchievementRedeemable(data->GetTimesReceivedTier(tier), tier)) return true;
    }
    return false;
}

void TasksManager::RefreshAlert() { SetShown(alertPopUp, isAnyAchievementRedeemable()); }

// Counts the steps claimed in the tier's series; without data it reads as none claimed.
int32_t TasksManager::TaskLevel(int32_t tier) const {
    const DataManager* data = Game(*this).dataManager;
    return data ? data->GetTaskTierRedeemed(tier) : 0;
}

}  // namespace qb
