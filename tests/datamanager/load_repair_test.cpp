/*
 * Checks what loading a saved record leaves in memory. Most tests change a new record, turn it
 * into save text and start a StateScene on that text, with the catalogue size and clock as
 * optional inputs; the repaired record is then read through the scene's data. Two kinds of size
 * matter: per-tier lists follow the catalogue, 30 by default, and board lists have 12 places.
 * Loading also clears the daily counters when the day has changed, and replaces stamps it cannot
 * read at the time they are asked for.
 */
#include <fstream>
#include <regex>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "state_scene.h"
#include "state/game_context.h"

namespace qb::test {
namespace {

// Consecutive values, so that a shifted or reordered list cannot pass: Count(100, 30) runs from
// 100 to 129. A count of 0 gives an empty list.
std::vector<int32_t> Count(int from, int n) {
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(from + i);
    return v;
}

// Trailing line ends are cut so that the text equals what the game would have stored. A file that
// cannot be opened yields an empty string without an error here.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(QB_FIXTURES_DIR) + "/saves/" + name);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

TEST(LoadRepair, FirstStartGivesANewRecordSizedToTheCatalogue) {
    StateScene s;
    const Data& d = s.data();
    EXPECT_EQ((&(*s.manager)), s.manager);
    EXPECT_EQ(d.coins, 10000);
    EXPECT_EQ(d.gems, 20);
    EXPECT_EQ(d.tiersOwned, std::vector<int32_t>(12, -1));
    EXPECT_EQ(d.specialsOwned, std::vector<bool>(12, false));
    EXPECT_EQ(d.boxesOnBoard, std::vector<int32_t>(12, -1));
    EXPECT_EQ(d.goldenBoxesOnBoard, std::vector<int32_t>(12, -1));
    EXPECT_EQ(d.doubleRewardDuration, 0.0f);
    EXPECT_EQ(d.quintupleRewardDuration, 0.0f);
    EXPECT_TRUE(d.soundOn);
    EXPECT_TRUE(d.musicOn);
    EXPECT_EQ(d.tiersBought, std::vector<int32_t>(30, 0));
    EXPECT_EQ(d.tierAmountGotCount, std::vector<int32_t>(30, 0));
    EXPECT_EQ(d.tierTaskRedeemed, std::vector<int32_t>(30, 0));
    ASSERT_TRUE(d.username);
    EXPECT_TRUE(std::regex_match(*d.username, std::regex("Player_[1-9][0-9]{5}"))) << *d.username;
    // The getter counts from 1 while the stored index starts at 0, so a new record reads as 1.
    EXPECT_EQ((*s.manager).GetHighestTier(), 1);
    EXPECT_TRUE(s.manager->unreadableSaveNotice.empty());
    // Loading writes nothing: the record reaches storage at the next pause or quit.
    EXPECT_FALSE(s.ports.prefs.HasKey("save"));
    EXPECT_EQ(s.ports.prefs.flushCount, 0);
}

TEST(LoadRepair, PerTierArraysFollowTheCatalogueSize) {
    Data saved = Data::New();
    saved.tiersBought = Count(1, 30);
    saved.tierAmountGotCount = Count(100, 30);
    saved.tierTaskRedeemed = std::vector<int32_t>{};  // empty: made anew
    saved.username = "Keeper";
    const std::string text = SaveTextOf(saved);
    {
        // A smaller catalogue cuts the tail and keeps the first 25 values in place.
        StateScene s(text, 25);
        EXPECT_EQ(s.data().tiersBought, Count(1, 25));
        EXPECT_EQ(s.data().tierAmountGotCount, Count(100, 25));
        EXPECT_EQ(s.data().tierTaskRedeemed, std::vector<int32_t>(25, 0));
        EXPECT_EQ(s.data().username, "Keeper");
    }
    {
        StateScene s(text, 40);
        // A larger catalogue appends zeros: index 29 still holds 129 and index 30, the first new
        // one, holds 0.
        std::vector<int32_t> grown = Count(1, 30);
        grown.resize(40, 0);
        EXPECT_EQ(s.data().tiersBought, grown);
        EXPECT_EQ(s.data().tierAmountGotCount->size(), 40u);
        EXPECT_EQ((*s.data().tierAmountGotCount)[29], 129);
        EXPECT_EQ((*s.data().tierAmountGotCount)[30], 0);
        EXPECT_EQ(s.data().tierTaskRedeemed, std::vector<int32_t>(40, 0));
    }
}

TEST(LoadRepair, OlderSaveWithoutAchievementsOrNameIsCompleted) {
    // 25 bought counters, no per-tier achievement arrays, no username, last
    // online on the 10th: a start on the 5th is another day.
    StateScene s(Fixture("old_layout.b64"));
    ASSERT_TRUE(s.manager->unreadableSaveNotice.empty()) << s.manager->unreadableSaveKey;
    const Data& d = s.data();
    EXPECT_EQ(d.coins, 500.5);
    ASSERT_TRUE(d.tiersBought);
    EXPECT_EQ(d.tiersBought->size(), 30u);
    EXPECT_EQ(d.tierAmountGotCount, std::vector<int32_t>(30, 0));
    EXPECT_EQ(d.tierTaskRedeemed, std::vector<int32_t>(30, 0));
    ASSERT_TRUE(d.username);
    EXPECT_THAT(*d.username, ::testing::MatchesRegex("Player_[0-9]{6}"));
    // The stored day, the 10th, differs from the starting day, so both daily counters are cleared
    // while the record is completed.
    EXPECT_EQ(d.mergedToday, 0);
    EXPECT_EQ(d.watchedAdsToday, 0);
}

TEST(LoadRepair, MissingOrShortBoardListsAreMadeWhole) {
    Data saved = Data::New();
    // A reset optional stands for a field that the save does not contain, as opposed to one that
    // is present but short.
    saved.tiersBought.reset();
    saved.tiersOwned.reset();
    saved.specialsOwned = std::vector<bool>{true, false, true};
    // A short list keeps its values by index and is filled to 12 with the empty mark: 4 stays at
    // 0, 2 stays at 2, and places 3 to 11 become -1.
    saved.boxesOnBoard = std::vector<int32_t>{4, -1, 2};
    saved.goldenBoxesOnBoard = std::vector<int32_t>(14, 1);  // longer: left as stored
    StateScene s(SaveTextOf(saved));
    const Data& d = s.data();
    EXPECT_EQ(d.tiersBought, std::vector<int32_t>(30, 0));
    EXPECT_EQ(d.tiersOwned, std::vector<int32_t>(12, -1));
    std::vector<bool> specials(12, false);
    specials[0] = specials[2] = true;
    EXPECT_EQ(d.specialsOwned, specials);
    std::vector<int32_t> boxes(12, -1);
    boxes[0] = 4;
    boxes[2] = 2;
    EXPECT_EQ(d.boxesOnBoard, boxes);
    EXPECT_EQ(d.goldenBoxesOnBoard, std::vector<int32_t>(14, 1));
}

struct DayCase {
    const char* lastOnline;
    DateTime now;
    bool cleared;
};

// Month and year play no part. From 31 January to 1 February the numbers 31 and 1 differ, so the
// counters are cleared after two seconds; from 5 March 2019 to 5 March 2026 they match, so the
// counters stay.
TEST(LoadRepair, NewDayResetComparesOnlyTheDayOfTheMonth) {
    const DayCase cases[] = {
        {"31/01/2026 23:59:59", At(2026, 2, 1, 0, 0, 1), true},
        {"05/03/2026 08:00:00", At(2026, 4, 5, 20, 0, 0), false},  // same day number
        {"05/03/2019 08:00:00", At(2026, 3, 5), false},
        {"04/03/2026 23:00:00", At(2026, 3, 5, 0, 30), true},
        {"", At(2026, 3, 5), false},             // never: counts as now
        {"not a time", At(2026, 3, 5), false},   // unreadable: counts as never
    };
    for (const DayCase& c : cases) {
        Data saved = Data::New();
        saved.lastOnline = std::string(c.lastOnline);
        // Each daily field starts at a value other than its cleared one, so both outcomes are
        // visible. The redeemed flags start true and must end as the opposite of cleared.
        saved.mergedToday = 12;
        saved.mergeTaskRedeemed = true;
        saved.watchedAdsToday = 2;
        saved.adsTaskRedeemed = true;
        saved.spinsToday = 3;  // not a daily task counter
        StateScene s(SaveTextOf(saved), 30, c.now);
        const Data& d = s.data();
        SCOPED_TRACE(c.lastOnline);
        EXPECT_EQ(d.mergedToday, c.cleared ? 0 : 12);
        EXPECT_EQ(d.mergeTaskRedeemed, !c.cleared);
        EXPECT_EQ(d.watchedAdsToday, c.cleared ? 0 : 2);
        EXPECT_EQ(d.adsTaskRedeemed, !c.cleared);
        EXPECT_EQ(d.spinsToday, 3);
    }
}

// The two stamps fail differently: one is in another layout, the other has the right layout but
// names a day that does not exist. The fallbacks differ too: last online reads as the current
// time, the last spin as the minimum date.
TEST(LoadRepair, UnreadableStampIsReportedOnceAndReadsAsNever) {
    Data saved = Data::New();
    saved.lastOnline = "2026-03-01 10:00";
    saved.lastSpinRedeemed = "31/02/2026 10:00:00";  // no such day
    StateScene s(SaveTextOf(saved), 30, At(2026, 3, 1));
    EXPECT_EQ((*s.manager).GetLastOnline(), At(2026, 3, 1));
    EXPECT_EQ((*s.manager).GetLastSpin(), DateTime::MinValue());
    // The repeated read is deliberate: it must give the same answer without adding a second
    // warning for the same stamp.
    EXPECT_EQ((*s.manager).GetLastSpin(), DateTime::MinValue());
    int warnings = 0;
    // The flag adds as 0 or 1, so the sum covers warnings about anything, not just the two stamps.
    for (const auto& line : s.ports.log.lines) warnings += line.warning;
    EXPECT_EQ(warnings, 2) << "one warning per unreadable stamp";
    EXPECT_TRUE(s.ports.log.Contains("31/02/2026 10:00:00"));
    // The stored text itself is not touched until something stamps it anew.
    EXPECT_EQ(s.data().lastSpinRedeemed, "31/02/2026 10:00:00");
}

}  // namespace
}  // namespace qb::test
