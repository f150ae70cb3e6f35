// Every reference of the services' components is set by the builder.

#include <gtest/gtest.h>

#include "harness/harness.h"
#include "services/leaderboard_manager.h"
#include "services/notification_manager.h"
#include "services/settings_screen.h"
#include "services/sound_manager.h"

namespace qb::test {
namespace {

// Boots one scene and looks up each service component in it, then checks that its references are
// filled and, for the sound manager, that all holders share one instance. A null left by the
// builder then shows here by name instead of as a crash in some later test.
TEST(ServicesWiring, EveryReferenceIsSet) {
    Harness h;
    auto* sound = h.scene->FindComponent<SoundManager>();
    // The fatal form stops the test before a missing component is used below.
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(h.G().links.soundManager, sound);

    auto* settings = h.scene->FindComponent<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->soundManager, sound);
    for (Switch* s : {settings->soundSwitch, settings->musicSwitch, settings->unlimitedMoneySwitch}) {
        ASSERT_NE(s, nullptr);
        // A switch needs both of its images, since it shows its state by swapping them.
        EXPECT_TRUE(s->onImage && s->offImage);
    }
    EXPECT_NE(settings->versionText, nullptr);
    ASSERT_NE(settings->nameInputField, nullptr);
    // The element being present is not enough: without a text entry it could not be typed into.
    EXPECT_TRUE(settings->nameInputField->textEntry.has_value());

    auto* lb = h.scene->FindComponent<LeaderboardManager>();
    ASSERT_NE(lb, nullptr);
    EXPECT_TRUE(lb->rowTemplate);
    EXPECT_TRUE(lb->leaderboardContent && lb->ownPlayerItem && lb->positionTxt && lb->leaderboardGO &&
                lb->errorGO && lb->loadingGO && lb->passedPlayersText);
    EXPECT_TRUE(lb->ownPlayerItem->positionTxt && lb->ownPlayerItem->nameTxt && lb->ownPlayerItem->earnedTxt);
    EXPECT_TRUE(lb->HasStarted());  // its cycle runs with the leaderboard screen closed

    auto* reminders = h.scene->FindComponent<NotificationManager>();
    ASSERT_NE(reminders, nullptr);
    EXPECT_NE(reminders->earningManager, nullptr);
}

}  // namespace
}  // namespace qb::test
