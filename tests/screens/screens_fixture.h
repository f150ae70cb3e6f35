#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/harness.h"
#include "rules/utils.h"
#include "state/game_context.h"
#include "screens/info_panel.h"
#include "screens/levels.h"
#include "screens/screen_manager.h"
#include "screens/shop.h"
#include "state/data_manager.h"
#include "record/serializer.h"

namespace qb::test {

// A save whose highest tier is `highestTier`, otherwise a new game.
inline std::string SaveWithHighestTier(int highestTier) {
    Data d = Data::New();
    d.highestTier = highestTier;
    return EncodeSaveText(d);
}

inline HarnessOptions AtHighestTier(int highestTier) {
    HarnessOptions options;
    options.saveText = SaveWithHighestTier(highestTier);
    return options;
}

// Records the calls navigation makes into the later subsystems, in order.
struct Trace : IGemsCountUp, ICoinsCountUp, IFloatingPresent, ITaskList, ISpinScreen {
    std::vector<std::string> calls;
    bool spinning = false;
    void StartLerping() override { calls.push_back("gems"); }
    void LerpCoins() override { calls.push_back("coins"); }
    void DisablePresent() override { calls.push_back("present"); }
    void RefreshTasks() override { calls.push_back("tasks"); }
    bool IsStarted() const override { return spinning; }
};

// The real scene booted at a chosen highest tier, with handles on the screens.
class ScreensTest : public ::testing::Test {
protected:
    void Start(int highestTier) {
        h.reset();  // the old scene goes first: its teardown clears the links
        trace = Trace{};
        h = std::make_unique<Harness>(AtHighestTier(highestTier));
        h->Frames(1);
    }

    GameContext& G() { return h->G(); }
    DataManager& Dm() { return h->Dm(); }
    ScreenManager& Nav() { return *G().screenManager; }
    std::string PriceOf(int tier) { return Utils::FormatedNumber(Utils::GetObjectPrice(Dm().data, tier)); }
    void Go(const std::string& screen) { Nav().GoToScreen(screen); }

    // Replaces the count-ups, the present, the task list and the wheel with the trace.
    void UseTrace() {
        Nav().gemsDisplayManager = &trace;
        Nav().earningManager = &trace;
        Nav().presentManager = &trace;
        Nav().taskManager = &trace;
        Nav().spinScreen = &trace;
    }

    ShopManager& Shop() { return *h->scene->FindComponent<ShopManager>(); }

    // Opens the shop and runs the frame in which it builds its rows.
    void OpenShop() {
        ASSERT_TRUE(h->Click("ShopButton"));
        h->Frames(1);
    }

    std::vector<std::string> Shown() { return Nav().ShownPanels(); }

    std::unique_ptr<Harness> h;
    Trace trace;
};

}  // namespace qb::test
