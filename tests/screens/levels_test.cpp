/*
 * Drives a whole game through the harness to check what the highest tier reached does: it sets the
 * level read-out, opens the wheel, the daily reward and the tasks, and has each opening announced.
 * Tiers count from zero and levels from one, so the tier 5 that opens the wheel is shown as level
 * 6. LockedFeatures works in two steps: CheckNewHighest marks an unlock as owed in pendingScreens,
 * and CheckUnlockedScreen later announces what is owed and clears it. The LevelsTest cases call
 * these steps directly on a game begun with Start, while the LevelsRoad cases build their own
 * Harness and reach them by merges, clicks and the back key.
 */
#include <array>

#include "rules/objects_manager.h"
#include "state/game_context.h"
#include "screens_fixture.h"

namespace qb::test {
namespace {

using LevelsTest = ScreensTest;



// The number is the tier plus one, so tiers 0, 7 and 29 read "1", "8" and "30"; the name comes
// from the catalogue at the tier itself.
TEST_F(LevelsTest, LevelReadOutShowsLevelAndHighestObject) {
    for (int tier : {0, 7, 29}) {
        Start(tier);
        EXPECT_EQ(h->TextOf("LevelNumber"), std::to_string(tier + 1));
        EXPECT_EQ(h->TextOf("LevelText"), G().economy.catalogue.objects[tier].objectName);
    }
}

// Markers follow thresholds, unlike the owed announcements: tier 20 still shows all three, though
// it is none of the unlock tiers 5, 6 and 7.
TEST_F(LevelsTest, MarkersAtStartFollowTheLevel) {
    struct Case {
        int highestTier;
        std::array<float, 3> opacity;  // wheel, daily reward, tasks
    } cases[] = {
        {0, {0, 0, 0}}, {4, {0, 0, 0}}, {5, {1, 0, 0}}, {6, {1, 1, 0}}, {7, {1, 1, 1}}, {20, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Start(c.highestTier);
        EXPECT_EQ(h->Find("SpinMarker")->opacity, c.opacity[0]) << c.highestTier;
        EXPECT_EQ(h->Find("DailyRewardMarker")->opacity, c.opacity[1]) << c.highestTier;
        EXPECT_EQ(h->Find("TasksMarker")->opacity, c.opacity[2]) << c.highestTier;
    }
}

// Only an exact match owes an announcement: 5, 6 and 7 each set their own flag, while 8 sets none
// although all three features are open by then. The -1 case checks that a tier below the first
// matches nothing.
TEST_F(LevelsTest, OnlyTheLevelJustReachedIsOwed) {
    struct Case {
        int highest;
        std::array<bool, 3> pending;
    } cases[] = {
        {3, {false, false, false}}, {4, {false, false, false}}, {5, {true, false, false}},
        {6, {false, true, false}},  {7, {false, false, true}},  {8, {false, false, false}},
        {-1, {false, false, false}},
    };
    // Flags from successive calls add up, as the next test relies on, so every case starts over
    // before its single call.
    for (const Case& c : cases) {
        Start(0);
        (*h->scene->FindComponent<LockedFeatures>()).CheckNewHighest(c.highest);
        EXPECT_EQ((*h->scene->FindComponent<LockedFeatures>()).pendingScreens, c.pending) << c.highest;
    }
}

// Two unlocks are owed and one call spends both. They share one panel, so the daily reward, set up
// second, is what remains on it; the wheel shows only in the navigation record, where
// previousScreen is also "featureunlock".
TEST_F(LevelsTest, PendingUnlocksAreAnnouncedInOneCallWheelFirst) {
    Start(6);
    (*h->scene->FindComponent<LockedFeatures>()).CheckNewHighest(5);
    (*h->scene->FindComponent<LockedFeatures>()).CheckNewHighest(6);
    (*h->scene->FindComponent<LockedFeatures>()).CheckUnlockedScreen();
    EXPECT_TRUE(h->Shown("NewFeaturePanel"));
    EXPECT_EQ(h->TextOf("NewFeatureTitle"), "DAILY UNLOCKED");
    EXPECT_FALSE(h->Shown("NewFeatureIconSpin"));
    EXPECT_TRUE(h->Shown("NewFeatureIconDaily"));
    EXPECT_FALSE(h->Shown("NewFeatureIconTasks"));
    EXPECT_EQ(Nav().currentScreen, "featureunlock");
    EXPECT_EQ(Nav().previousScreen, "featureunlock");  // the wheel's announcement came first
    EXPECT_EQ((*h->scene->FindComponent<LockedFeatures>()).pendingScreens, (std::array<bool, 3>{false, false, false}));

    // Nothing owed: nothing happens.
    Go("main");
    (*h->scene->FindComponent<LockedFeatures>()).CheckUnlockedScreen();
    EXPECT_FALSE(h->Shown("NewFeaturePanel"));
    EXPECT_EQ(Nav().currentScreen, "main");
}

TEST_F(LevelsTest, FeatureScreenTitlesAndIcons) {
    Start(10);
    auto* screen = h->scene->FindComponent<NewFeatureUnlockedScreen>();
    const char* titles[] = {"SPIN UNLOCKED", "DAILY UNLOCKED", "TASK UNLOCKED"};
    const char* icons[] = {"NewFeatureIconSpin", "NewFeatureIconDaily", "NewFeatureIconTasks"};
    for (int id = 0; id < 3; ++id) {
        // Icons are checked as a set, because the panel is reused: going from id 0 to id 1 has to
        // hide the wheel's icon as well as show the daily one.
        screen->SetUp(id);
        EXPECT_EQ(h->TextOf("NewFeatureTitle"), titles[id]);
        for (int other = 0; other < 3; ++other) EXPECT_EQ(h->Shown(icons[other]), other == id);
    }
    screen->SetUp(7);  // no such feature: every icon hidden, title kept
    EXPECT_EQ(h->TextOf("NewFeatureTitle"), "TASK UNLOCKED");
    for (const char* icon : icons) EXPECT_FALSE(h->Shown(icon));
    EXPECT_TRUE(h->Shown("NewFeaturePanel"));
}

// Each announcement says in one line what the feature is and offers a button
// that goes there, leaving the announcement behind.
TEST_F(LevelsTest, AnUnlockAnnouncementExplainsTheFeatureAndGoesThere) {
    struct Case {
        int id;
        const char* label;
        const char* screen;
        const char* panel;
    } cases[] = {
        {0, "GO TO SPIN", "spin", "SpinPanel"},
        {1, "GO TO DAILY", "dailyreward", "DailyRewardPanel"},
        {2, "GO TO TASKS", "tasks", "TasksPanel"},
    };
    for (const Case& c : cases) {
        Start(10);
        auto& locked = *h->scene->FindComponent<LockedFeatures>();
        // The flag is set by hand because the game starts at tier 10, past all the unlock tiers,
        // where CheckNewHighest(10) would owe nothing.
        locked.pendingScreens[static_cast<size_t>(c.id)] = true;
        locked.CheckUnlockedScreen();
        ASSERT_TRUE(h->Shown("NewFeaturePanel")) << c.id;
        EXPECT_EQ(h->TextOf("NewFeatureDescription"), NewFeatureUnlockedScreen::DESCRIPTIONS[c.id]);
        EXPECT_FALSE(h->TextOf("NewFeatureDescription").empty());
        EXPECT_EQ(h->TextOf("NewFeatureGoButton"), c.label);
        ASSERT_TRUE(h->Click("NewFeatureGoButton")) << c.id;
        // One click has to do both: close the announcement and open the feature. If the panel
        // stayed, it would lie over the screen the player asked for.
        EXPECT_FALSE(h->Shown("NewFeaturePanel")) << c.id;
        EXPECT_EQ(Nav().currentScreen, c.screen);
        EXPECT_TRUE(h->Shown(c.panel)) << c.panel;
    }
}

// Sprites are named by the zero-based tier, not by the level: SetUp(4) shows "phone_4", the phone
// that the read-out calls level 5.
TEST_F(LevelsTest, AnnouncementScreensShowTheObject) {
    Start(3);
    ASSERT_NE(G().links.newObjectScreen, nullptr);
    ASSERT_NE(G().links.specialPhoneScreen, nullptr);
    G().links.newObjectScreen->SetUp(4);
    EXPECT_TRUE(h->Shown("NewObjectPanel"));
    EXPECT_EQ(h->Find("NewObjectImage")->image->sprite, "phone_4");
    EXPECT_EQ(Nav().currentScreen, "newobject");
    // Closes the first announcement, so that the later check on NewObjectPanel does not depend on
    // the special screen hiding it.
    h->Back();
    G().links.specialPhoneScreen->SetUpSpecial(2);
    EXPECT_TRUE(h->Shown("NewSpecialPanel"));
    EXPECT_FALSE(h->Shown("NewObjectPanel"));
    EXPECT_EQ(h->Find("NewSpecialImage")->image->sprite, "phone_2");
    EXPECT_EQ(Nav().currentScreen, "newspecial");
}

// The whole road: a merge reaches level 6, the board announces the phone,
// dismissing it announces the wheel, and the wheel opens.
TEST(LevelsRoad, MergeToLevelSixUnlocksTheWheel) {
    // Tier 4 is level 5, one short of the wheel. The two tier 4 phones on spots 0 and 1 are the
    // pair whose merge gives tier 5.
    Data d = Data::New();
    d.highestTier = 4;
    d.tutorialStage = 10;
    (*d.tiersOwned)[0] = 4;
    (*d.tiersOwned)[1] = 4;
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    Harness h(options);
    h.Frames(1);
    EXPECT_EQ(h.TextOf("LevelNumber"), "5");
    EXPECT_EQ(h.Find("SpinMarker")->opacity, 0.0f);

    ASSERT_TRUE(h.Drag(0, 1));
    // The record and both read-outs are checked with no frame run after the drag, so the merge
    // itself has to update them.
    EXPECT_EQ(h.Dm().data.highestTier, 5);
    EXPECT_EQ(h.TextOf("LevelNumber"), "6");
    EXPECT_EQ(h.TextOf("LevelText"), h.G().economy.catalogue.objects[5].objectName);
    // The buy button keeps a much lower limit of its own: tier 1 while the highest tier is 5.
    EXPECT_EQ(h.scene->FindComponent<MainBuyButton>()->maxUnlockedTier, 1);

    // The new phone's announcement is given 0.6 seconds to appear after the merge.
    h.Wait(0.6);
    ASSERT_TRUE(h.Shown("NewObjectPanel"));
    EXPECT_EQ(h.Find("NewObjectImage")->image->sprite, "phone_5");

    ASSERT_TRUE(h.Click("NewObjectCloseButton"));
    EXPECT_FALSE(h.Shown("NewObjectPanel"));
    // The owed unlock is looked for one frame after the phone's panel closes, not within the
    // click.
    h.Frames(1);
    ASSERT_TRUE(h.Shown("NewFeaturePanel"));
    EXPECT_EQ(h.G().screenManager->currentScreen, "featureunlock");
    EXPECT_EQ(h.TextOf("NewFeatureTitle"), "SPIN UNLOCKED");
    EXPECT_TRUE(h.Shown("NewFeatureIconSpin"));

    ASSERT_TRUE(h.Click("NewFeatureCloseButton"));
    EXPECT_FALSE(h.Shown("NewFeaturePanel"));
    EXPECT_EQ(h.Find("SpinMarker")->opacity, 1.0f);
    ASSERT_TRUE(h.Click("SpinButton"));
    EXPECT_TRUE(h.Shown("SpinPanel"));
    // An empty message shows that the wheel opened without the refusal a locked feature gives.
    EXPECT_EQ(h.TextOf("InfoText"), "");
}

// Dismissed with the back key instead of its button, the announcement still
// hands over to the owed unlock.
TEST(LevelsRoad, BackKeyOnTheNewPhoneAlsoAnnouncesTheUnlock) {
    Harness h(AtHighestTier(6));
    h.Frames(1);
    auto* locked = h.scene->FindComponent<LockedFeatures>();
    // Starting at tier 6 does not count as reaching it, so the unlock is marked as owed by hand
    // before the phone's screen opens.
    locked->CheckNewHighest(6);
    h.G().links.newObjectScreen->SetUp(6);
    h.Back();
    h.Frames(1);
    EXPECT_TRUE(h.Shown("NewFeaturePanel"));
    EXPECT_EQ(h.TextOf("NewFeatureTitle"), "DAILY UNLOCKED");
    h.Back();
    EXPECT_FALSE(h.Shown("NewFeaturePanel"));
    // Three more frames give a flag that was not cleared the chance to bring the announcement
    // back.
    h.Frames(3);
    EXPECT_FALSE(h.Shown("NewFeaturePanel"));
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// Each label names the level, one above the tier that opens the feature: the wheel opens at tier 5
// and reads "Lv.6". The label is checked in every case, even where its lock is hidden.
TEST_F(LevelsTest, LockedFeatureButtonsShowTheLevelTheyNeed) {
    struct Case {
        int highestTier;
        std::array<bool, 3> locked;  // wheel, daily reward, tasks
    } cases[] = {{0, {true, true, true}}, {5, {false, true, true}}, {6, {false, false, true}}, {7, {false, false, false}}};
    const char* names[] = {"Spin", "DailyReward", "Tasks"};
    const char* levels[] = {"Lv.6", "Lv.7", "Lv.8"};
    for (const Case& c : cases) {
        Start(c.highestTier);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(h->Shown(std::string(names[i]) + "Lock"), c.locked[i]) << c.highestTier << " " << names[i];
            EXPECT_EQ(h->TextOf(std::string(names[i]) + "LockLevel"), levels[i]) << names[i];
        }
    }
    // A locked button still answers a tap with what unlocks it.
    Start(0);
    ASSERT_TRUE(h->Click("SpinButton"));
    h->Frames(1);
    EXPECT_EQ(h->TextOf("InfoText"), "Get Lv.6 Phone to unlock");
}

// The lock goes with the merge itself, before any frame runs and before the announcement is shown.
// The other two stay, since they need tiers 6 and 7.
TEST(LevelsRoad, FeatureLocksOpenWithTheMergeThatReachesTheirLevel) {
    Data d = Data::New();
    d.highestTier = 4;
    d.tutorialStage = 10;
    (*d.tiersOwned)[0] = 4;
    (*d.tiersOwned)[1] = 4;
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    Harness h(options);
    h.Frames(1);
    ASSERT_TRUE(h.Shown("SpinLock"));
    ASSERT_TRUE(h.Drag(0, 1));  // level 6: the wheel opens at once
    EXPECT_FALSE(h.Shown("SpinLock"));
    EXPECT_TRUE(h.Shown("DailyRewardLock"));
    EXPECT_TRUE(h.Shown("TasksLock"));
}

TEST_F(LevelsTest, NewPhoneScreenNamesThePhoneAndWhatItEarns) {
    Start(3);
    // One phone of tier t earns 5 x 2.1^t x 1.5 coins a second (x5 special).
    struct Case {
        int tier;
        bool special;
        const char* panel;
        const char* name;
        // Zero means the value is not written out here and is taken from
        // NewObjectScreen::IncomeOfOne. Tier 0 gives 5 x 1 x 1.5 = 7.5, and five times that, 37.5,
        // when special.
        double perSecond;
    } cases[] = {
        {0, false, "NewObject", "Lv.1 ", 7.5},
        {0, true, "NewSpecial", "Lv.1 ", 37.5},
        {1, false, "NewObject", "Lv.2 ", 5.0 * 2.0999999046325684 * 1.5},
        {4, false, "NewObject", "Lv.5 ", 0.0},
    };
    for (const Case& c : cases) {
        if (c.special) {
            G().links.specialPhoneScreen->SetUpSpecial(c.tier);
        } else {
            G().links.newObjectScreen->SetUp(c.tier);
        }
        const std::string p = c.panel;
        ASSERT_TRUE(h->Shown(p + "Panel"));
        EXPECT_EQ(h->TextOf(p + "Name"), c.name + G().economy.catalogue.objects[c.tier].objectName);
        // For tier 4 the text is compared with the same function that may have produced it, so
        // that case checks only the wording; the last check of the test pins the number itself,
        // about 145.86.
        const double expected = c.perSecond > 0 ? c.perSecond : NewObjectScreen::IncomeOfOne(c.tier, c.special);
        EXPECT_EQ(h->TextOf(p + "Income"), "Earns " + Utils::FormatedNumber(expected) + " coins/s");
        // The way on: the continue button closes it as its X does.
        ASSERT_TRUE(h->Click(p + "ContinueButton"));
        EXPECT_FALSE(h->Shown(p + "Panel"));
        EXPECT_EQ(Nav().currentScreen, "main");
    }
    // 5 x 2.1^4 x 1.5 as the rules compute it: 2.1^4 in 32-bit float.
    EXPECT_NEAR(NewObjectScreen::IncomeOfOne(4, false), 5.0 * 19.4481 * 1.5, 1e-3);
}

}  // namespace
}  // namespace qb::test
