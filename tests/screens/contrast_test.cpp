// Every text of every screen reads against what is drawn behind it: a
// contrast ratio of at least 4.5 to 1, measured from the frame's pixels in
// the real window (offscreen driver, software renderer).

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "harness/game_window.h"
#include "adapters/sdl/sdl_window.h"
#include "adapters/sdl/text_contrast.h"
#include "harness/process.h"
#include "screens_fixture.h"
#include "services/leaderboard_manager.h"
#include "harness/offscreen_screen.h"

namespace qb::test {
namespace {

constexpr double LEAST_CONTRAST = 4.5;

Data Record(int highest, const std::vector<int32_t>& tiers) {
    Data d = Data::New();
    d.highestTier = highest;
    d.tutorialStage = 3;
    d.coins = 2.5e6;
    d.gems = 340;
    for (size_t i = 0; i < tiers.size() && i < 12; ++i) (*d.tiersOwned)[i] = tiers[i];
    return d;
}

HarnessOptions With(const Data& d) {
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    return options;
}

struct Shot {
    std::string name;
    HarnessOptions options;
    std::function<void(Harness&)> setUp;
    long frames = 40;
};

// The texts of the last frame of `shot`, each measured where it is drawn.
std::map<std::string, TextContrast> Measure(Shot shot) {
    TempDir dir;
    shot.options.boot = false;
    Harness h(shot.options);
    WindowOptions window;
    window.frames = shot.frames;
    window.fixedFrameSeconds = 1.0f / 60.0f;  // the same frames every run, without waiting between them
    window.beforeEvents = [&](long drawn) {
        if (drawn == 1 && shot.setUp) shot.setUp(h);
    };
    std::map<std::string, TextContrast> texts;
    // The last frame is drawn whole, with the probe listening.
    window.screenshotFor = [&](long stepped) {
        if (stepped != shot.frames) return std::string();
        SetTextContrastProbe([&texts](const TextContrast& m) { texts[m.element + " \"" + m.text + "\""] = m; });
        return (dir.path / "frame.png").string();
    };
    EXPECT_EQ(RunGameWindow(*h.scene, window, h.ports.log), 0) << shot.name;
    SetTextContrastProbe(nullptr);
    return texts;
}

void Goto(Harness& h, const char* screen) { h.G().screenManager->GoToScreen(screen); }

class TextContrastOnEveryScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OffscreenDriverAvailable()) GTEST_SKIP() << "no offscreen video driver";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

TEST_F(TextContrastOnEveryScreen, EveryTextReadsAgainstWhatIsBehindIt) {
    const Data mid = Record(7, {5, 5, 3, 6, 2, -1, 4, 1, 0, 7, -1, 2});
    const Data opened = Record(10, {5, 5, 3});
    std::vector<Shot> shots = {
        {"new game", HarnessOptions{}, nullptr, 50},
        {"mid game", With(mid), nullptr, 200},
        {"shop, new game", HarnessOptions{}, [](Harness& h) { Goto(h, "shop"); }},
        {"shop, mid game", With(Record(10, {})), [](Harness& h) { Goto(h, "shop"); }},
        {"shop, top tier", With(Record(29, {})), [](Harness& h) { Goto(h, "shop"); }},
        {"new phone", With(Record(8, {8, -1, 3})), [](Harness& h) { h.G().links.newObjectScreen->SetUp(8); }},
        {"reward", With(opened),
         [](Harness& h) {
             if (h.G().links.rewardScreen) h.G().links.rewardScreen->SetUp(RewardType::Gems, 25);
         }},
        {"feature unlocked", With(Record(5, {5, 5, 3})),
         [](Harness& h) {
             if (auto* feature = h.scene->FindComponent<NewFeatureUnlockedScreen>()) feature->SetUp(0);
         }},
    };
    {
        Data away = mid;
        away.lastOnline = "01/03/2026 10:35:20";
        shots.push_back({"offline pay", With(away), nullptr});
    }
    for (const char* screen : {"spin", "dailyreward", "tasks", "settings", "leaderboard", "doublereward",
                               "presentreward"}) {
        shots.push_back({screen, With(opened), [screen](Harness& h) { Goto(h, screen); }});
    }
    {
        // The day's bonus waiting behind the offline pay, and after it.
        Data bonus = mid;
        bonus.lastOnline = "01/03/2026 10:35:20";
        bonus.lastPremiumRedeemed = "28/02/2026 09:00:00";
        shots.push_back({"daily bonus waiting", With(bonus), nullptr});
        shots.push_back({"daily bonus", With(bonus), [](Harness& h) { h.Click("OfflineCollectButton"); }, 120});
    }
    shots.push_back({"settings with its links", With(opened), [](Harness& h) {
                         h.ports.settings.values[settings::PRIVACY_LINK] = "https://example.org/privacy";
                         h.ports.settings.values[settings::TERMS_LINK] = "https://example.org/terms";
                         h.ports.settings.values[settings::FEEDBACK_ADDRESS] = "feedback@example.org";
                         Goto(h, "settings");
                     }});
    shots.push_back({"ad closed early", With(opened),
                     [](Harness& h) {
                         Goto(h, "doublereward");
                         h.Frames(1);
                         h.ports.ads.ReportLoaded("doubleReward");
                         h.Click("DoubleRewardAdButton");
                         h.ports.ads.ReportShown("doubleReward", AdShowCompletion::Skipped);
                     },
                     20});
    {
        // The tasks with their bars part filled: the count over the fill.
        Data busy = opened;
        busy.mergedToday = 17;
        busy.watchedAdsToday = 2;
        shots.push_back({"tasks under way", With(busy), [](Harness& h) { Goto(h, "tasks"); }});
    }
    // The leaderboard's rows and the player's own row, filled.
    shots.push_back({"leaderboard rows", With(opened), [](Harness& h) {
                         Goto(h, "leaderboard");
                         auto* board = h.scene->FindComponent<LeaderboardManager>();
                         if (!board) return;
                         leaderboard::Leaderboard answer;
                         answer.leaderboard = {{"Zoë", "9.81B"}, {"Mia", "12.0M"}};
                         answer.player = {"Mia", 2, "12.0M"};
                         board->currentLeaderboard = answer;
                         board->UpdateUI();
                         if (board->loadingGO) board->loadingGO->SetActive(false);
                         if (board->errorGO) board->errorGO->SetActive(false);
                         if (board->leaderboardGO) board->leaderboardGO->SetActive(true);
                     }});

    int measured = 0;
    for (const Shot& shot : shots) {
        std::map<std::string, TextContrast> texts = Measure(shot);
        EXPECT_FALSE(texts.empty()) << shot.name << ": no text measured";
        for (const auto& [key, m] : texts) {
            // Nothing of it on screen (scrolled out of its list), caught in
            // a fade, or dimmed on purpose as switched off (a day already
            // claimed, a button that cannot be pressed now), which the
            // guidelines leave out: the rest must read.
            if (m.strokePixels == 0 || m.opacity < 0.9f) continue;
            ++measured;
            char colours[64];
            std::snprintf(colours, sizeof colours, "#%06X on #%06X", m.textColour, m.backColour);
            EXPECT_GE(m.ratio, LEAST_CONTRAST)
                << shot.name << ": " << key << " reads at " << m.ratio << ":1 (" << colours << ")";
        }
    }
    EXPECT_GT(measured, 100);
}

}  // namespace
}  // namespace qb::test
