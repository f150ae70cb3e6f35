/*
 * Starts the whole game in a Harness and checks how the player's record enters and leaves it. A
 * harness boots on construction unless options.boot is false; the tests then read the live record
 * through Dm() and the stored text through ports.prefs. The record is written under "save" when
 * the game quits, so a test of persistence calls Quit() and hands the text to a second harness.
 * Text that cannot be decoded is kept under a dated key, and a new game starts in its place.
 */
#include <gtest/gtest.h>

#include "harness/harness.h"
#include "state/game_context.h"
#include "rules/objects_manager.h"
#include "state/data_manager.h"
#include "record/serializer.h"

namespace qb::test {
namespace {

TEST(GameStateInScene, StateComesFirstAndTheCatalogueIsTheGames) {
    Harness h;
    ASSERT_NE(h.Find("GameManager"), nullptr);
    // Asking for the base type matches any component, so the search returns the first one, which
    // has to be the DataManager.
    EXPECT_NE(dynamic_cast<DataManager*>(h.scene->FindComponent<Component>()), nullptr)
        << "DataManager must be the first component created";
    ASSERT_NE((&h.Dm()), nullptr);
    EXPECT_EQ(h.G().economy.catalogue.objects.size(), 30u);
    EXPECT_EQ(h.scene->targetFrameRate, 60);
    EXPECT_EQ(h.Dm().data.tiersBought->size(), 30u);
}

TEST(GameStateInScene, QuitRightAfterFirstStartWritesTheGeneratedName) {
    std::string name;
    std::string saved;
    {
        // The inner block ends the first game before the second starts; only the two strings
        // outlive it.
        Harness h;
        name = h.Dm().GetUsername();
        ASSERT_FALSE(name.empty());
        h.Quit();
        ASSERT_TRUE(h.ports.prefs.HasKey("save"));
        EXPECT_GE(h.ports.prefs.flushCount, 1);
        saved = h.ports.prefs.GetString("save");
        std::string error;
        std::optional<Data> record = DecodeSaveText(saved, &error);
        ASSERT_TRUE(record) << error;
        EXPECT_EQ(record->username, name);
        EXPECT_EQ(record->lastOnline, h.ports.clock.Now().ToStamp());
    }
    // The next start reads the same player back, with another seed.
    HarnessOptions again;
    // Another seed would generate another name, so an equal name below can only come from the
    // saved text.
    again.seed = 99;
    again.saveText = saved;
    Harness h(again);
    EXPECT_EQ(h.Dm().GetUsername(), name);
}

TEST(GameStateInScene, WithoutAQuitTheNameIsNotKept) {
    std::string first;
    {
        Harness h;
        first = h.Dm().GetUsername();
    }
    HarnessOptions other;
    // The different seed is what makes the new name differ; with the same seed an equal name would
    // prove nothing.
    other.seed = 7;
    Harness h(other);
    EXPECT_FALSE(h.ports.prefs.HasKey("save"));
    EXPECT_NE(h.Dm().GetUsername(), first);
}

TEST(GameStateInScene, BoostsCountDownWithTheFrames) {
    Harness h;
    h.Dm().AddQuintupleDuration(2000);
    // One frame is needed, because the x5 boost is cut to 1800 by the frame and not by the grant.
    h.Step(1.0f / 60.0f);
    EXPECT_EQ(h.Dm().GetQuintupleDuration(), 1800.0f);
    h.Dm().AddDoubleDuration(1.0f);
    h.Wait(2.0);
    EXPECT_EQ(h.Dm().GetDoubleDuration(), 0.0f);
    // About 1800 - 2 = 1798 seconds remain; the range leaves room for whole frames and float
    // rounding.
    EXPECT_GT(h.Dm().GetQuintupleDuration(), 1797.0f);
    EXPECT_LT(h.Dm().GetQuintupleDuration(), 1798.1f);
}

TEST(GameStateInScene, UnreadableSaveIsKeptAsideAndANewGameStarts) {
    const std::string garbage = "this is not a saved game";
    HarnessOptions options;
    options.saveText = garbage;
    options.start = *DateTime::FromCivil(2026, 3, 5, 14, 7, 9);
    {
        Harness h(options);
        DataManager* dm = (&h.Dm());
        ASSERT_NE(dm, nullptr);
        // The key carries the start time, 5 March 2026 14:07:09, as 20260305_140709.
        EXPECT_EQ(dm->unreadableSaveKey, "save_unreadable_20260305_140709");
        EXPECT_EQ(h.ports.prefs.GetString("save_unreadable_20260305_140709"), garbage);
        EXPECT_FALSE(dm->unreadableSaveNotice.empty());
        EXPECT_TRUE(h.ports.log.Contains("could not be read"));
        bool warned = false;
        for (const auto& line : h.ports.log.lines) warned |= line.warning && line.text.find("could not be read") != std::string::npos;
        EXPECT_TRUE(warned);
        // A new record, repaired as any other.
        EXPECT_EQ(dm->data.tiersBought->size(), 30u);
        EXPECT_EQ(dm->data.tiersOwned, std::vector<int32_t>(12, -1));
        EXPECT_FALSE(h.Dm().GetUsername().empty());
        // Nothing is written over the old text before the game saves.
        EXPECT_EQ(h.ports.prefs.GetString("save"), garbage);
        // Quitting replaces the unreadable text under "save" with a valid record, while the copy
        // under the dated key stays.
        h.Quit();
        std::string error;
        EXPECT_TRUE(DecodeSaveText(h.ports.prefs.GetString("save"), &error)) << error;
        EXPECT_EQ(h.ports.prefs.GetString("save_unreadable_20260305_140709"), garbage);
    }
}

TEST(GameStateInScene, UnreadableSaveFoundAgainIsNotCopiedTwice) {
    HarnessOptions options;
    options.saveText = "still not a saved game";
    // Booting is put off so that the older copies can be placed in the preferences before the load
    // looks for them.
    options.boot = false;
    Harness h(options);
    h.ports.prefs.SetString("save_unreadable_20250101_000000", "still not a saved game");
    h.ports.prefs.SetString("save_unreadable_20260305_120000", "another old text");
    h.Boot();
    // The copy is recognised by its text, not its date: the 2025 key holds the same words and is
    // used again.
    EXPECT_EQ(h.Dm().unreadableSaveKey, "save_unreadable_20250101_000000");
    EXPECT_EQ(h.ports.prefs.GetString("save_unreadable_20260305_120000"), "another old text");
    int kept = 0;
    // rfind with position 0 matches only at the start of the key, so it works as a prefix test. A
    // third key would mean a second copy was made.
    for (const auto& key : h.ports.prefs.Keys()) kept += key.rfind("save_unreadable_", 0) == 0;
    EXPECT_EQ(kept, 2);
    EXPECT_FALSE(h.Dm().unreadableSaveNotice.empty());
}

}  // namespace
}  // namespace qb::test
