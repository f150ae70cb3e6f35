/*
 * Opens and leaves screens by their identifiers and checks two things that can differ: the record
 * navigation keeps in currentScreen and previousScreen, and the panels actually shown. A refused
 * or unknown screen is recorded without a panel, and a panel can stay open while the record
 * already says "main". Most cases begin with Start at a tier that decides which features are open,
 * move with Go, GoBack, clicks or the back key, then compare the record with Shown. UseTrace is
 * switched on where a case has to see which later subsystems were called, and in what order. The
 * last groups cover the info panel's messages, the notice for an unreadable save and a screen
 * registered by the test itself.
 */
#include "income/earnings_manager.h"
#include "state/game_context.h"
#include "income/gems_display_manager.h"
#include "engine/animator.h"
#include "screens_fixture.h"

namespace qb::test {
namespace {

using Ids = std::vector<std::string>;

using NavigationTest = ScreensTest;

TEST_F(NavigationTest, StartsOnTheBoardWithEveryPanelHidden) {
    Start(0);
    EXPECT_EQ(Nav().currentScreen, "main");
    EXPECT_EQ(Nav().previousScreen, "main");
    EXPECT_EQ(Shown(), Ids{});
    // Every identifier of the table has its panel, the shop first.
    for (const char* id : {"shop", "settings", "spin", "doublereward", "dailyreward",
                           "rewardscreen", "newobject", "spinreward", "presentreward",
                           "newspecial", "tasks", "newfeature", "leaderboard", "offline"}) {
        EXPECT_NE(Nav().Panel(id), nullptr) << id;
    }
    // Calling front() on an empty list is undefined, so the test stops here if no screen was
    // registered.
    ASSERT_FALSE(Nav().screens.empty());
    EXPECT_EQ(Nav().screens.front(), h->Find("ShopPanel"));
}

// All cases share one game, so each has to leave the board empty: a panel left open would break
// the next case's count of one. "newfeature" is the identifier that opens the panel; the
// "featureunlock" recorded by the announcements opens nothing, as a later test checks.
TEST_F(NavigationTest, EveryIdentifierShowsItsPanelAndBackClosesIt) {
    Start(10);  // level 11: every feature open
    struct Case {
        const char* id;
        const char* panel;
    } cases[] = {
        {"shop", "ShopPanel"},
        {"settings", "SettingsPanel"},
        {"spin", "SpinPanel"},
        {"doublereward", "DoubleRewardPanel"},
        {"dailyreward", "DailyRewardPanel"},
        {"rewardscreen", "RewardScreenPanel"},
        {"newobject", "NewObjectPanel"},
        {"spinreward", "SpinRewardPanel"},
        {"presentreward", "PresentRewardPanel"},
        {"newspecial", "NewSpecialPanel"},
        {"tasks", "TasksPanel"},
        {"newfeature", "NewFeaturePanel"},
        {"leaderboard", "LeaderboardPanel"},
    };
    for (const Case& c : cases) {
        Go(c.id);
        EXPECT_TRUE(h->Shown(c.panel)) << c.id;
        EXPECT_EQ(Nav().currentScreen, c.id);
        EXPECT_EQ(Nav().previousScreen, "main") << c.id;
        EXPECT_EQ(Shown().size(), 1u) << c.id;
        Go("main");
        Go("main");  // a confirmation opened over nothing needs no second back, but may get one
        EXPECT_EQ(Shown(), Ids{}) << c.id;
        EXPECT_EQ(Nav().currentScreen, "main") << c.id;
    }
}

// Tier 4 is level 5, one short of the wheel. The refusal still makes "spin" the current screen, so
// the player needs a step back to "main" although no panel ever opened.
TEST_F(NavigationTest, LockedWheelAtLevelFiveIsRefusedButRecorded) {
    Start(4);  // level 5
    Go("spin");
    EXPECT_EQ(h->TextOf("InfoText"), "Get Lv.6 Phone to unlock");
    EXPECT_EQ(Nav().currentScreen, "spin");
    EXPECT_EQ(Nav().previousScreen, "main");
    EXPECT_EQ(Shown(), Ids{});

    Nav().GoBack();
    EXPECT_EQ(Nav().previousScreen, "spin");
    EXPECT_EQ(Nav().currentScreen, "main");
    EXPECT_EQ(Shown(), Ids{});
}

// Each feature is tried on both sides of its limit. Tiers are one below the levels in the
// messages: the tasks ask for level 8, so tier 6 is refused and tier 7 opens them.
TEST_F(NavigationTest, EachFeatureOpensAtItsOwnLevel) {
    struct Case {
        int highestTier;
        const char* id;
        const char* panel;
        const char* refusal;  // nullptr: opens
    } cases[] = {
        {4, "spin", "SpinPanel", "Get Lv.6 Phone to unlock"},
        {5, "spin", "SpinPanel", nullptr},
        {5, "dailyreward", "DailyRewardPanel", "Get Lv.7 Phone to unlock"},
        {6, "dailyreward", "DailyRewardPanel", nullptr},
        {5, "tasks", "TasksPanel", "Get Lv.8 Phone to unlock"},
        {6, "tasks", "TasksPanel", "Get Lv.8 Phone to unlock"},
        {7, "tasks", "TasksPanel", nullptr},
    };
    for (const Case& c : cases) {
        Start(c.highestTier);
        // The trace lets the test see the task list being rebuilt; a refused screen must not cause
        // it, even though the identifier is recorded.
        UseTrace();
        Go(c.id);
        EXPECT_EQ(h->Shown(c.panel), c.refusal == nullptr) << c.id << " at " << c.highestTier;
        EXPECT_EQ(h->TextOf("InfoText"), c.refusal ? c.refusal : "") << c.id;
        EXPECT_EQ(Nav().currentScreen, c.id);
        // The task list is rebuilt only when the tasks screen really opens.
        bool rebuilt = !trace.calls.empty() && trace.calls.back() == "tasks";
        EXPECT_EQ(rebuilt, std::string(c.id) == "tasks" && !c.refusal) << c.id;
    }
}

// What closes depends on the screen being opened: settings leaves the shop alone, while the wheel
// hides the shop and leaves settings. The previous screen is then "settings", whose panel is still
// showing.
TEST_F(NavigationTest, WheelClosesTheShopButOtherScreensLeaveItOpen) {
    Start(5);
    Go("shop");
    Go("settings");
    EXPECT_EQ(Shown(), (Ids{"shop", "settings"}));
    Go("spin");
    EXPECT_EQ(Shown(), (Ids{"spin", "settings"}));  // in the order navigation holds them
    EXPECT_EQ(Nav().previousScreen, "settings");
}

TEST_F(NavigationTest, RewardScreenHidesDailyRewardAndOfflinePanels) {
    Start(6);
    Go("dailyreward");
    // The panel is switched on directly, so navigation has no record of it; the reward screen has
    // to hide it by its panel and not by where the player came from.
    h->Find("OfflineEarningPanel")->SetActive(true);
    Go("settings");  // the screen being left is neither of them
    Go("rewardscreen");
    EXPECT_FALSE(h->Shown("DailyRewardPanel"));
    EXPECT_FALSE(h->Shown("OfflineEarningPanel"));
    EXPECT_TRUE(h->Shown("RewardScreenPanel"));
    EXPECT_TRUE(h->Shown("SettingsPanel"));  // panels the row does not name keep their state
}

// Identifiers match exactly, so "Shop" is as unknown as "nowhere". Level 11 rules out a refusal,
// and the empty message confirms that none was given.
TEST_F(NavigationTest, UnknownAndFeatureUnlockIdentifiersAreOnlyRecorded) {
    Start(10);
    for (const char* id : {"featureunlock", "Shop", "nowhere", ""}) {
        Go("shop");
        Go(id);
        EXPECT_EQ(Nav().currentScreen, id);
        EXPECT_EQ(Nav().previousScreen, "shop");
        EXPECT_EQ(Shown(), Ids{"shop"}) << id;
        EXPECT_EQ(h->TextOf("InfoText"), "") << id;
        Go("main");
        EXPECT_EQ(Shown(), Ids{}) << id;  // an unknown screen's back is case e: the shop closes
    }
}

// The five cases of going back; the count-ups always gems first, then coins.
TEST_F(NavigationTest, GoBackCases) {
    // Each row is a route from the board followed by a single back. With {"tasks", "rewardscreen"}
    // the back starts both count-ups and returns to "tasks"; with {"shop", "rewardscreen"} it
    // starts them too but records "main", while the shop's panel stays open. A wheel reward opened
    // without the wheel starts no count-up.
    struct Case {
        const char* name;
        Ids route;            // screens opened from the board, in order
        Ids calls;            // into the later subsystems, in order, during the back
        const char* current;  // after the back
        const char* previous;
        Ids shown;
    } cases[] = {
        {"wheel reward after wheel", {"spin", "spinreward"}, {"gems", "coins"}, "spin",
         "spinreward", {"spin"}},
        {"wheel reward without wheel", {"spinreward"}, {}, "main", "spinreward", {}},
        {"reward after tasks", {"tasks", "rewardscreen"}, {"gems", "coins"}, "tasks",
         "rewardscreen", {"tasks"}},
        {"reward over the shop", {"shop", "rewardscreen"}, {"gems", "coins"}, "main",
         "rewardscreen", {"shop"}},
        {"reward over the board", {"rewardscreen"}, {"gems", "coins"}, "main", "rewardscreen", {}},
        {"present", {"shop", "presentreward"}, {"gems", "coins", "present"}, "main",
         "presentreward", {"shop"}},
        {"any other screen", {"shop", "settings"}, {}, "main", "settings", {}},
        {"board", {}, {}, "main", "main", {}},
    };
    for (const Case& c : cases) {
        Start(10);
        UseTrace();
        for (const std::string& id : c.route) Go(id);
        // Opening screens can leave calls of its own, as the tasks screen does, so the trace is
        // emptied here to hold only what the back causes.
        trace.calls.clear();
        Nav().GoBack();
        EXPECT_EQ(trace.calls, c.calls) << c.name;
        EXPECT_EQ(Nav().currentScreen, c.current) << c.name;
        EXPECT_EQ(Nav().previousScreen, c.previous) << c.name;
        EXPECT_EQ(Shown(), c.shown) << c.name;
    }
}

// The first back closes the reward and records "main" with the shop still open. The second starts
// from "main", so it closes the shop and leaves "main" as both the current and the previous
// screen.
TEST_F(NavigationTest, RewardOverTheShopLeavesTheShopUntilTheNextBack) {
    Start(0);
    ASSERT_TRUE(h->Click("ShopButton"));
    Go("rewardscreen");
    ASSERT_TRUE(h->Click("RewardScreenCloseButton"));
    EXPECT_TRUE(h->Shown("ShopPanel"));
    EXPECT_EQ(Nav().currentScreen, "main");
    h->Back();
    EXPECT_FALSE(h->Shown("ShopPanel"));
    EXPECT_EQ(Nav().previousScreen, "main");
}

// No trace is used here, so the real managers run. Pending amounts have to wait untouched behind
// the open reward screen, then start counting on the way back to the board.
TEST_F(NavigationTest, ClosingARewardStartsTheRealCountUps) {
    Start(0);
    auto* earnings = h->scene->FindComponent<EarningsManager>();
    ASSERT_NE(earnings, nullptr);
    ASSERT_NE(G().gemsDisplayManager, nullptr);
    earnings->SetPendingCoins(500.0);
    G().gemsDisplayManager->pendingAmount = 20.0;
    Go("rewardscreen");
    h->Frames(3);
    EXPECT_EQ(earnings->pendingAmount, 500.0);  // held back while the screen is open
    EXPECT_EQ(G().gemsDisplayManager->pendingAmount, 20.0);
    Go("main");
    EXPECT_TRUE(earnings->coinsLerping);
    EXPECT_TRUE(G().gemsDisplayManager->gemsLerping);
    // By 2.5 seconds both count-ups must have finished and used up their pending amounts.
    h->Wait(2.5);
    EXPECT_EQ(earnings->pendingAmount, 0.0);
    EXPECT_EQ(G().gemsDisplayManager->pendingAmount, 0.0);
}

TEST_F(NavigationTest, NothingMovesWhileTheWheelTurns) {
    Start(10);
    UseTrace();
    Go("shop");
    Go("spin");
    // Set only after the wheel is open: from here on every move is refused, including the one that
    // would have opened it.
    trace.spinning = true;
    // Counts the refusals in the log by exact text, leaving out lines logged as warnings.
    auto logged = [&] {
        size_t n = 0;
        for (const auto& line : h->ports.log.lines) {
            if (!line.warning && line.text == "Cannot go back while spinning!") ++n;
        }
        return n;
    };
    Go("settings");
    Go("main");
    Nav().GoBack();
    h->Back();  // the back key too
    // One line for each attempt: Go to settings, Go to main, GoBack and the back key. None of them
    // may change the record, the panels or the trace.
    EXPECT_EQ(logged(), 4u);
    EXPECT_EQ(Nav().currentScreen, "spin");
    EXPECT_EQ(Nav().previousScreen, "shop");
    EXPECT_EQ(Shown(), Ids{"spin"});
    EXPECT_EQ(trace.calls, Ids{});

    trace.spinning = false;
    // With the wheel stopped, moves work again, and leaving the reward returns to the wheel
    // instead of the board.
    Go("spinreward");
    Go("main");
    EXPECT_EQ(Nav().currentScreen, "spin");  // back to the wheel after its reward
    EXPECT_EQ(Shown(), Ids{"spin"});
}

// With nothing left to close, the back key neither quits nor changes the record, however often it
// is pressed.
TEST_F(NavigationTest, BackKeyOnTheBoardKeepsTheGameRunning) {
    Start(0);
    h->Back();
    h->Back();
    EXPECT_EQ(Nav().currentScreen, "main");
    EXPECT_EQ(Nav().previousScreen, "main");
    EXPECT_FALSE(h->scene->HasQuit());
    h->Frames(5);
    EXPECT_EQ(Shown(), Ids{});
}

TEST_F(NavigationTest, MainScreenButtonsOpenAndCloseButtonsAndEscapeClose) {
    // Tier 10 is past every feature's level; at a lower one the wheel, daily reward or tasks
    // button could give a refusal instead of a panel.
    Start(10);
    struct Case {
        const char* button;
        const char* panel;
        const char* close;
    } cases[] = {
        {"ShopButton", "ShopPanel", "ShopCloseButton"},
        {"SettingsButton", "SettingsPanel", "SettingsCloseButton"},
        {"SpinButton", "SpinPanel", "SpinCloseButton"},
        {"DailyRewardButton", "DailyRewardPanel", "DailyRewardCloseButton"},
        {"TasksButton", "TasksPanel", "TasksCloseButton"},
        {"LeaderboardButton", "LeaderboardPanel", "LeaderboardCloseButton"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(h->Click(c.button)) << c.button;
        EXPECT_TRUE(h->Shown(c.panel)) << c.button;
        ASSERT_TRUE(h->Click(c.close)) << c.close;
        EXPECT_FALSE(h->Shown(c.panel)) << c.close;
        // Opened a second time, because the close button and the back key are separate ways out
        // and each needs an open panel to act on.
        ASSERT_TRUE(h->Click(c.button));
        h->Back();
        EXPECT_FALSE(h->Shown(c.panel)) << c.button << " then escape";
    }
    // Placeholders of the confirmations close the same way.
    for (const char* id : {"rewardscreen", "spinreward", "presentreward", "newobject",
                           "newspecial", "newfeature"}) {
        Go(id);
        EXPECT_EQ(Shown().size(), 1u) << id;
        h->Back();
        EXPECT_EQ(Shown(), Ids{}) << id;
    }
}

// The second message arrives half a second into the first. It has to replace the text and also
// restart the animation, or it would vanish when the first one's time ran out.
TEST_F(NavigationTest, InfoPanelReplacesAMessageInFlight) {
    Start(0);
    Animator* anim = G().infoPanel->anim;
    ASSERT_NE(anim, nullptr);
    G().links.infoPanel->ShowInfo("Not enough gems");
    h->Wait(0.5);
    G().links.infoPanel->ShowInfo("No empty spots");
    EXPECT_EQ(h->TextOf("InfoText"), "No empty spots");
    EXPECT_EQ(anim->CurrentState(), "ShowInfo");
    // The state is "ShowInfo" before and after, so only the play count and the time in the state
    // tell a restart from the first message running on.
    EXPECT_EQ(anim->PlayCount("ShowInfo"), 2);
    EXPECT_LT(anim->StateTime(), 0.1f);  // started over
    h->Wait(5.0);
    EXPECT_EQ(anim->CurrentState(), "Idle");  // the message went away again
    // Lower subsystems reach the same panel through the links.
    ASSERT_NE(G().links.infoPanel, nullptr);
    G().links.infoPanel->ShowInfo("Failed to load the ad");
    EXPECT_EQ(h->TextOf("InfoText"), "Failed to load the ad");
}

// Follows the notice from start-up until it is gone, then makes sure that its slower pace and the
// notice itself do not come back.
TEST(UnreadableSave, NoticeIsShownOnceAtStartUp) {
    HarnessOptions options;
    options.saveText = "this is not a saved game";
    Harness h(options);
    h.Frames(1);
    // The text is compared with the notice next, so an empty notice would let that check pass with
    // nothing shown.
    ASSERT_FALSE(h.Dm().unreadableSaveNotice.empty());
    EXPECT_EQ(h.TextOf("InfoText"), h.Dm().unreadableSaveNotice);
    Animator* anim = h.G().infoPanel->anim;
    EXPECT_EQ(anim->PlayCount("ShowInfo"), 1);
    h.Wait(3.0);  // longer than a refusal stays: three lines take time to read
    EXPECT_EQ(anim->CurrentState(), "ShowInfo");
    h.Wait(3.0);
    EXPECT_EQ(anim->CurrentState(), "Idle");
    h.G().links.infoPanel->ShowInfo("No empty spots");  // the next message plays at its usual pace
    // The notice was still up after 3 seconds, while this message has to be gone by then, so the
    // slower speed must not carry over to it.
    EXPECT_EQ(anim->GetFloat("Speed"), 1.0f);
    h.Wait(3.0);
    EXPECT_EQ(anim->CurrentState(), "Idle");
    EXPECT_EQ(anim->PlayCount("ShowInfo"), 2);
    h.Pause();
    h.Resume();
    h.Wait(5.0);
    h.Click("ShopButton");
    h.Back();
    // The two plays are the notice and "No empty spots". Pausing, resuming and moving between
    // screens must not add a third.
    EXPECT_EQ(anim->PlayCount("ShowInfo"), 2);
}

TEST(UnreadableSave, ReadableSaveShowsNothing) {
    Harness h(AtHighestTier(2));
    h.Frames(1);
    EXPECT_EQ(h.G().infoPanel->anim->PlayCount("ShowInfo"), 0);
    EXPECT_EQ(h.TextOf("InfoText"), "");
}

// A screen a builder describes needs nothing of navigation's own: the level
// it asks for, what it closes, what runs as it opens and closes.
TEST_F(NavigationTest, AScreenIsWhatItsBuilderDescribes) {
    Start(4);  // level 5
    UseTrace();
    Element* panel = h->scene->CreateElement("BonusPanel", h->Find("Canvas"));
    // The panel is created by the test, so it is hidden here before navigation takes it over;
    // otherwise the check after the refusal could not tell whether the screen had opened.
    panel->SetActive(false);
    int opened = 0, closed = 0;
    ScreenEntry bonus;
    // The game is at level 5, one short of this, so the first attempt has to be refused, and
    // onOpen must not run for it.
    bonus.levelRequired = 6;
    bonus.hidesAfter = {"shop"};
    bonus.onOpen = [&opened] { ++opened; };
    bonus.announcesReward = true;
    bonus.onClose = [&closed] { ++closed; };
    Nav().AddScreen("bonus", panel, bonus);

    Go("shop");
    Go("bonus");
    EXPECT_FALSE(panel->ActiveInHierarchy());
    EXPECT_EQ(h->TextOf("InfoText"), "Get Lv.6 Phone to unlock");
    EXPECT_EQ(opened, 0);

    bonus.levelRequired = 0;
    // Adding the same identifier again puts the changed entry in place of the old one. With the
    // level at 0, the screen opens for any player.
    Nav().AddScreen("bonus", panel, bonus);
    // The refused attempt already made "bonus" the current screen; going there again must still
    // open the panel and not be taken for a move to where the player already is.
    Go("bonus");
    EXPECT_TRUE(panel->ActiveInHierarchy());
    EXPECT_EQ(Shown(), Ids{"bonus"});  // the shop closed after it showed
    EXPECT_EQ(opened, 1);
    Nav().GoBack();
    EXPECT_FALSE(panel->ActiveInHierarchy());
    // One close for the one real opening: the refusal before it ran neither callback.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Nav().currentScreen, "main");
    EXPECT_EQ(Nav().previousScreen, "bonus");
}

}  // namespace
}  // namespace qb::test
