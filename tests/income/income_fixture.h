#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/harness.h"
#include "income/earnings_manager.h"
#include "income/gems_display_manager.h"
#include "state/data_manager.h"
#include "state/game_links.h"

namespace qb::test {

// Stands in for the info panel and the tasks badge, so tests see exactly which
// messages were shown and when the badge was asked to refresh.
struct InfoRecorder : IInfoPanel {
    std::vector<std::string> messages;
    void ShowInfo(const std::string& text) override { messages.push_back(text); }
};

struct TasksRecorder : ITasksManager {
    // Ads watched today as the badge saw them, one entry per refresh.
    std::vector<int> adsSeen;
    void RefreshAlert() override { adsSeen.push_back(DataManager::GetTodayAdsWatched()); }
};

// The real scene, booted on a new record at a whole second, with the info
// panel and the tasks badge replaced by recorders.
class IncomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameLinks::Get().infoPanel = &info;
        GameLinks::Get().tasksManager = &tasks;
    }

    Data& Record() { return DataManager::instance->data; }
    // An object on the board's record, without a view (so nothing earns live).
    void Place(int spot, int tier) {
        (*Record().tiersOwned)[spot] = tier;
        (*Record().specialsOwned)[spot] = false;
    }
    EarningsManager& Earnings() { return *h.scene->FindComponent<EarningsManager>(); }
    GemsDisplayManager& Gems() { return *GemsDisplayManager::instance; }

    // Pause, `seconds` away, resume; the coins the resume paid.
    double AwayFor(double seconds) {
        h.Pause();
        h.MoveClock(seconds);
        double before = DataManager::GetCoins();
        h.Resume();
        return DataManager::GetCoins() - before;
    }

    Harness h;
    InfoRecorder info;
    TasksRecorder tasks;

};

}  // namespace qb::test
