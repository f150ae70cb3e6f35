// The pictures of docs/screenshots/, taken in the real window on the
// offscreen driver. Runs only when QUOBBEL_SCREENSHOT_DIR names the folder
// to write them to:
//   QUOBBEL_SCREENSHOT_DIR=docs/screenshots build/tests/screens_tests --gtest_filter='Screenshots.*'

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "harness/offscreen_screen.h"
#include "harness/game_window.h"
#include "adapters/sdl/sdl_window.h"
#include "rewards/spin_screen.h"
#include "services/leaderboard_manager.h"
#include "screens_fixture.h"

namespace qb::test {
namespace {

// A save for the pictures: `highest` reached, phones on the board as given.
Data ShotRecord(int highest, const std::vector<int32_t>& tiers) {
    Data d = Data::New();
    d.highestTier = highest;
    d.tutorialStage = 3;
    d.coins = 2.5e6;
    d.gems = 340;
    for (size_t i = 0; i < tiers.size() && i < 12; ++i) (*d.tiersOwned)[i] = tiers[i];
    return d;
}

// Boots the game in the window, lets `setUp` act once the first frame is
// drawn, and writes the picture after `frames` frames.
void Shoot(const std::string& file, HarnessOptions options, std::function<void(Harness&)> setUp,
           long frames = 40, std::function<void(Harness&)> later = nullptr) {
    const char* dir = getenv("QUOBBEL_SCREENSHOT_DIR");
    ASSERT_NE(dir, nullptr);
    std::filesystem::create_directories(dir);
    options.boot = false;
    Harness h(options);
    WindowOptions window;
    window.frames = frames;
    window.screenshotPath = (std::filesystem::path(dir) / file).string();
    window.beforeEvents = [&](long drawn) {
        if (drawn == 1 && setUp) setUp(h);
        if (drawn == frames - 5 && later) later(h);  // after what the first frames start has settled
    };
    EXPECT_EQ(RunGameWindow(*h.scene, window, h.ports.log), 0) << file;
}

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("QUOBBEL_SCREENSHOT_DIR")) GTEST_SKIP() << "QUOBBEL_SCREENSHOT_DIR not set";
        if (!OffscreenDriverAvailable()) GTEST_SKIP() << "no offscreen video driver";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    static HarnessOptions With(const Data& d) {
        HarnessOptions options;
        options.saveText = EncodeSaveText(d);
        return options;
    }
};

TEST_F(Screenshots, MainBoardNewGame) { Shoot("main_new_game.png", HarnessOptions{}, nullptr); }

TEST_F(Screenshots, MainBoardMidGame) {
    Shoot("main_mid_game.png", With(ShotRecord(7, {5, 5, 3, 6, 2, -1, 4, 1, 0, 7, -1, 2})), nullptr, 200);
}

TEST_F(Screenshots, DragOntoAMatchingPhone) {
    Shoot("main_drag_merge.png", With(ShotRecord(7, {5, 5, 3, 6, 2, -1, 4, 1, 0, 7, -1, 2})), [](Harness& h) {
        const Camera& cam = h.scene->MainCamera();
        Vec3 from = h.Find("Spot0Container")->WorldPosition();
        Vec3 to = h.Find("Spot1")->WorldPosition();
        to.x -= 0.45f;  // on the near edge of the drawn phone
        h.scene->PointerDown(3, cam.WorldToScreenPoint(from));
        h.scene->PointerMove(3, cam.WorldToScreenPoint({(from.x + to.x) / 2, from.y, 0}));
        h.scene->PointerMove(3, cam.WorldToScreenPoint(to));
    });
}

TEST_F(Screenshots, DragASpecialOntoAPlainTwin) {
    Data d = ShotRecord(7, {5, 5, 3, 6, 2, -1, 4, 1, 0, 7, -1, 2});
    (*d.specialsOwned)[0] = true;
    Shoot("main_drag_special_lost.png", With(d), [](Harness& h) {
        const Camera& cam = h.scene->MainCamera();
        Vec3 from = h.Find("Spot0Container")->WorldPosition();
        Vec3 to = h.Find("Spot1")->WorldPosition();
        to.x -= 0.45f;
        h.scene->PointerDown(3, cam.WorldToScreenPoint(from));
        h.scene->PointerMove(3, cam.WorldToScreenPoint({(from.x + to.x) / 2, from.y, 0}));
        h.scene->PointerMove(3, cam.WorldToScreenPoint(to));
    });
}

TEST_F(Screenshots, ABuyShortOfCoinsSaysWhyTheOfferOpened) {
    // An empty board earns nothing meanwhile: the buy stays short of coins.
    Data d = ShotRecord(7, {});
    d.coins = 0;
    Shoot("coin_offer_not_enough_coins.png", With(d), [](Harness& h) { h.Click("MainBuyButton"); }, 20);
}

TEST_F(Screenshots, DragOntoTheTrashCan) {
    Shoot("main_drag_delete.png", With(ShotRecord(7, {5, 5, 3, 6, 2, -1, 4, 1, 0, 7, -1, 2})), [](Harness& h) {
        const Camera& cam = h.scene->MainCamera();
        Vec3 from = h.Find("Spot9Container")->WorldPosition();
        Vec3 to = h.Find("DeleteButton")->WorldPosition();
        h.scene->PointerDown(3, cam.WorldToScreenPoint(from));
        h.scene->PointerMove(3, cam.WorldToScreenPoint({(from.x + to.x) / 2, (from.y + to.y) / 2, 0}));
        h.scene->PointerMove(3, cam.WorldToScreenPoint(to));
    });
}

TEST_F(Screenshots, ShopAtANewGame) {
    Shoot("shop_new_game.png", HarnessOptions{}, [](Harness& h) { h.G().screenManager->GoToScreen("shop"); });
}

TEST_F(Screenshots, ShopMidGame) {
    Shoot("shop_mid_game.png", With(ShotRecord(10, {})), [](Harness& h) { h.G().screenManager->GoToScreen("shop"); });
}

TEST_F(Screenshots, ShopAtTheTopTier) {
    Shoot("shop_top_tier.png", With(ShotRecord(29, {})), [](Harness& h) { h.G().screenManager->GoToScreen("shop"); });
}

TEST_F(Screenshots, OfflinePanel) {
    Data d = ShotRecord(7, {5, 5, 3, 6, 2, -1, 4, 1, 0, 7, -1, 2});
    d.lastOnline = "01/03/2026 10:35:20";  // 1 h 24 min 40 s before the harness's clock
    Shoot("offline_panel.png", With(d), nullptr);
}

TEST_F(Screenshots, NewPhoneScreen) {
    Shoot("new_phone.png", With(ShotRecord(8, {8, -1, 3})), [](Harness& h) {
        h.G().links.newObjectScreen->SetUp(8);
    });
}

TEST_F(Screenshots, TutorialFirstStage) { Shoot("tutorial_buy.png", HarnessOptions{}, nullptr, 50); }

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// The screens the main screen's buttons open, at a level that opens them all.
TEST_F(Screenshots, FeatureScreens) {
    for (const char* screen : {"spin", "dailyreward", "tasks", "settings", "leaderboard", "doublereward",
                               "presentreward"}) {
        Shoot(std::string("screen_") + screen + ".png", With(ShotRecord(10, {5, 5, 3})),
              [screen](Harness& h) { h.G().screenManager->GoToScreen(screen); });
    }
}

TEST_F(Screenshots, TasksUnderWay) {
    Data d = ShotRecord(10, {5, 5, 3});
    d.mergedToday = 17;
    d.watchedAdsToday = 2;
    Shoot("screen_tasks_under_way.png", With(d), [](Harness& h) { h.G().screenManager->GoToScreen("tasks"); });
}

// The wheel come to rest after a spin, its reward taken: the labels upright.
TEST_F(Screenshots, WheelAtRestAfterASpin) {
    Shoot("screen_spin_after_a_spin.png", With(ShotRecord(10, {5, 5, 3})),
          [](Harness& h) {
              h.G().screenManager->GoToScreen("spin");
              if (auto* wheel = dynamic_cast<SpinScreen*>(h.G().screenManager->spinScreen)) wheel->OnClickSpin();
          },
          330, [](Harness& h) { h.G().screenManager->GoBack(); });
}

TEST_F(Screenshots, RewardScreen) {
    Shoot("screen_rewardscreen.png", With(ShotRecord(10, {5, 5, 3})), [](Harness& h) {
        if (h.G().links.rewardScreen) h.G().links.rewardScreen->SetUp(RewardType::Gems, 25);
    });
}

// The ranking the game already holds, shown as the screen opens.
TEST_F(Screenshots, LeaderboardWithItsRanking) {
    Shoot("screen_leaderboard_ranking.png", With(ShotRecord(10, {5, 5, 3})), [](Harness& h) {
        h.ports.settings.values[settings::LEADERBOARD_URL] = "https://lb.example.org/";
        h.ports.settings.values[settings::LEADERBOARD_KEY] = "k3y";
        h.ports.settings.values[settings::LEADERBOARD_SUFFIX] = "wxyz";
        h.Wait(0.5);  // the first request goes out
        std::string rows;
        const char* names[] = {"Mira", "Tomasz", "Aiko", "Player_220488", "Lena"};
        const char* earned[] = {"9.81B", "4.02B", "880.13M", "2.52M", "1.07M"};
        for (int i = 0; i < 5; ++i) {
            rows += std::string(i ? "," : "") + "{\"name\":\"" + names[i] + "\",\"earned\":\"" + earned[i] + "\"}";
        }
        h.ports.http.Answer(HttpResponse{
            .ok = true,
            .status = 200,
            .body = "{\"leaderboard\":[" + rows +
                    "],\"player\":{\"name\":\"Player_220488\",\"ranking\":4,\"earned\":\"2.52M\"}}"});
        h.G().screenManager->GoToScreen("leaderboard");
    });
}

// Back on a new day after time away: the offline panel and its ad offer
// stand alone; the daily bonus waits for it.
TEST_F(Screenshots, DailyBonusWaitsForTheOfflinePanel) {
    Data d = ShotRecord(7, {5, 5, 3, 6, 2, -1, 4, 1, 0, 7, -1, 2});
    d.lastOnline = "01/03/2026 10:35:20";
    d.lastPremiumRedeemed = "28/02/2026 09:00:00";
    Shoot("daily_bonus_waiting.png", With(d), nullptr);
    Shoot("daily_bonus_after_offline.png", With(d), [](Harness& h) { h.Click("OfflineCollectButton"); }, 120);
}

// A new player on any day but the 1st: the tutorial's board, empty of the
// bonus's golden boxes.
TEST_F(Screenshots, TutorialOnAnotherDay) {
    HarnessOptions options;
    options.start = *DateTime::FromCivil(2026, 3, 5, 12, 0, 0);
    Shoot("tutorial_buy_day5.png", options, nullptr, 50);
}

// With its links set, settings offers them; without, it does not (screen_settings.png).
TEST_F(Screenshots, SettingsWithItsLinks) {
    Shoot("screen_settings_links.png", With(ShotRecord(10, {5, 5, 3})), [](Harness& h) {
        h.ports.settings.values[settings::PRIVACY_LINK] = "https://example.org/privacy";
        h.ports.settings.values[settings::TERMS_LINK] = "https://example.org/terms";
        h.ports.settings.values[settings::FEEDBACK_ADDRESS] = "feedback@example.org";
        h.G().screenManager->GoToScreen("settings");
    });
}

TEST_F(Screenshots, AdClosedEarly) {
    Shoot("ad_closed_early.png", With(ShotRecord(10, {5, 5, 3})), [](Harness& h) {
        h.G().screenManager->GoToScreen("doublereward");
        h.Frames(1);
        h.ports.ads.ReportLoaded("doubleReward");
        h.Click("DoubleRewardAdButton");
        h.ports.ads.ReportShown("doubleReward", AdShowCompletion::Skipped);
    }, 20);
}

TEST_F(Screenshots, FeatureUnlocked) {
    Shoot("screen_newfeature.png", With(ShotRecord(5, {5, 5, 3})), [](Harness& h) {
        NewFeatureUnlockedScreen* feature = h.scene->FindComponent<NewFeatureUnlockedScreen>();
        if (feature) feature->SetUp(0);  // the longest title: "SPIN UNLOCKED"
    });
}

}  // namespace
}  // namespace qb::test

#include "services/leaderboard_manager.h"

namespace qb::test {
namespace {

// Players' names in seven scripts, on the leaderboard and in the name field.
TEST_F(Screenshots, NamesInSevenScripts) {
    auto open = [](Harness& h) { h.G().screenManager->GoToScreen("leaderboard"); };
    Shoot("names_leaderboard.png", With(ShotRecord(10, {5, 5, 3})), open, 60, [](Harness& h) {
        LeaderboardManager* board = h.scene->FindComponent<LeaderboardManager>();
        ASSERT_NE(board, nullptr);
        leaderboard::Leaderboard answer;
        const char* names[] = {"Zoë Núñez", "Αλέξανδρος", "Дмитрий Ёлкин", "محمد علي", "שרה לוי", "王小明 さくら",
                               "Mia 🎉😀👍"};
        const char* earned[] = {"9.81B", "4.20B", "1.07B", "880M", "512M", "96.4M", "12.0M"};
        for (int i = 0; i < 7; ++i) answer.leaderboard.push_back({names[i], earned[i]});
        answer.player = {"Mia 🎉😀👍", 7, "12.0M"};
        board->currentLeaderboard = answer;
        board->UpdateUI();
        if (board->loadingGO) board->loadingGO->SetActive(false);
        if (board->errorGO) board->errorGO->SetActive(false);
        if (board->leaderboardGO) board->leaderboardGO->SetActive(true);
    });
    Shoot("names_settings.png", With(ShotRecord(10, {5, 5, 3})), [](Harness& h) {
        h.G().screenManager->GoToScreen("settings");
        h.scene->TypeText("SettingsNameInput", "王小明 שרה 🎉");
    });
}

}  // namespace
}  // namespace qb::test
