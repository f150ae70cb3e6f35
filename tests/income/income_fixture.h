#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/harness.h"
#include "state/game_context.h"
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
    DataManager* data = nullptr;
    void RefreshAlert() override { adsSeen.push_back(data ? data->GetTodayAdsWatched() : -1); }
};

// The real scene, booted on a new record at a whole second, with the info
// panel and the tasks badge replaced by recorders.
class IncomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        G().links.infoPanel = &info;
        G().links.tasksManager = &tasks;
        tasks.data = &Dm();
    }

    GameContext& G() { return h.G(); }
    DataManager& Dm() { return h.Dm(); }
    Data& Record() { return Dm().data; }
    // An object on the board's record, without a view (so nothing earns live).
    void Place(int spot, int tier) {
        (*Record().tiersOwned)[spot] = tier;
        (*Record().specialsOwned)[spot] = false;
    }
    EarningsManager& Earnings() { return *h.scene->FindComponent<EarningsManager>(); }
    GemsDisplayManager& Gems() { return *G().gemsDisplayManager; }

    // Pause, `seconds` away, resume; the coins the resume paid.
    double AwayFor(double seconds) {
        h.Pause();
        h.MoveClock(seconds);
        double before = Dm().GetCoins();
        h.Resume();
        return Dm().GetCoins() - before;
    }

    Harness h;
    InfoRecorder info;
    TasksRecorder tasks;

};

}  // namespace qb::test
