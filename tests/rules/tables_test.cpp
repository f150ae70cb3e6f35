/*
 * Holds the constant tables and the phone catalogue to their expected contents, so that a changed
 * number fails here and not as a wrong price or reward in play. Long tables are sampled at a few
 * indexes and then summed, which catches a change to a single entry between the samples; short
 * ones are compared whole. The catalogue is checked for its size, its two ends and repeated names
 * or pictures.
 */
#include <numeric>
#include <set>

#include <gtest/gtest.h>

#include "rules/constants.h"
#include "rules/objects_manager.h"

namespace qb::test {
namespace {

TEST(Tables, SuffixesRunFromNoneThroughDoubledLetters) {
    const auto& s = Constants::NumbersSuffix;
    ASSERT_EQ(s.size(), 31u);
    EXPECT_EQ(s[0], "");
    EXPECT_EQ(s[1], "K");
    EXPECT_EQ(s[2], "M");
    EXPECT_EQ(s[3], "B");
    EXPECT_EQ(s[4], "T");
    // The index counts powers of a thousand: 1.5e15 is 1.5 x 1000^5, so it prints with entry 5,
    // "aa". The 26 letters fill 5 to 30, which makes "zz" the last unit.
    for (int i = 5; i <= 30; ++i) {
        const char letter = static_cast<char>('a' + (i - 5));
        EXPECT_EQ(s[i], std::string(2, letter)) << i;
    }
}

TEST(Tables, RuleTablesHoldTheGameNumbers) {
    const auto& box = Constants::BOX_AUTOMATIC_TIERS_DROPPING;
    EXPECT_EQ(box.front(), 1);
    // Entries sit one above the tier a normal box drops: the 2 at index 5 goes with tier 1 at h 5,
    // the 8 at index 17 with tier 7.
    EXPECT_EQ(box[5], 2);
    EXPECT_EQ(box[17], 8);
    EXPECT_EQ(box.back(), 10);
    EXPECT_EQ(std::accumulate(box.begin(), box.end(), 0), 86);

    const auto& gems = Constants::BASE_GEM_PRICES;
    EXPECT_EQ(gems[0], 1);
    EXPECT_EQ(gems[9], 6);
    EXPECT_EQ(gems[10], 7);
    EXPECT_EQ(gems[20], 120);
    EXPECT_EQ(gems[30], 1070);
    EXPECT_EQ(gems[46], 4670);
    EXPECT_EQ(std::accumulate(gems.begin(), gems.end(), 0), 50316);
    for (size_t i = 1; i < gems.size(); ++i) EXPECT_GE(gems[i], gems[i - 1]) << i;

    EXPECT_EQ(Constants::DAILY_REWARDS_GEMS, (std::array<int32_t, 7>{5, 10, 10, 10, 15, 15, 20}));
    EXPECT_EQ(Constants::TASKS_LEVELS, (std::array<int32_t, 7>{4, 7, 11, 15, 19, 23, 27}));
    EXPECT_EQ(Constants::TASKS_REQUIRED, (std::array<int32_t, 5>{5, 10, 20, 50, 100}));
    EXPECT_EQ(Constants::TASKS_REWARDS[0], (std::array<int32_t, 4>{2, 2, 3, 3}));
    EXPECT_EQ(Constants::TASKS_REWARDS[3], (std::array<int32_t, 4>{3, 3, 4, 4}));
    EXPECT_EQ(Constants::TASKS_REWARDS[6], (std::array<int32_t, 4>{5, 6, 6, 7}));
    int rewards = 0;
    for (const auto& row : Constants::TASKS_REWARDS) rewards += std::accumulate(row.begin(), row.end(), 0);
    EXPECT_EQ(rewards, 111);
    // Levels count from 1 but highestTier from 0, so these are reached at highest tiers 5, 6 and
    // 7.
    EXPECT_EQ(Constants::FEATURES_LEVEL_REQUIRED, (std::array<int32_t, 3>{6, 7, 8}));
}

TEST(Tables, ScalarsKeepTheirSinglePrecisionValues) {
    // The rules depend on these being the 32-bit values, not the decimals.
    EXPECT_EQ(static_cast<double>(Constants::EARNINGS_MULTIPLIER), 2.0999999046325684);
    EXPECT_EQ(static_cast<double>(Constants::BASE_PRICE_MULTIPLIER), 3.0999999046325684);
    EXPECT_EQ(static_cast<double>(Constants::PRICE_MULTIPLIER), 1.1799999475479126);
    EXPECT_EQ(static_cast<double>(Constants::PRICE_MULTIPLIER_TIER1), 1.0700000524520874);
    EXPECT_EQ(Constants::DOUBLE_REWARD_SECONDS * Constants::DOUBLE_REWARD_MAX, 1800.0f);
}

TEST(Catalogue, ThirtyPhonesWithOwnNamesAndPictures) {
    const std::vector<ObjectInfo> objects = ObjectsManager::DefaultCatalogue();
    // Must stop the test on failure: front() and back() on an empty vector are undefined.
    ASSERT_EQ(objects.size(), 30u);
    // The last achievement is for level 27 (tier 26).
    EXPECT_GE(objects.size(), static_cast<size_t>(Constants::TASKS_LEVELS.back()));
    EXPECT_EQ(objects.front().name, "Tier 1");
    EXPECT_EQ(objects.front().objectName, "Brick Phone");
    EXPECT_EQ(objects.front().objectSprite, "phone_0");
    EXPECT_EQ(objects.back().name, "Tier 30");
    EXPECT_EQ(objects.back().objectSprite, "phone_29");
    // A set drops duplicates, so equal sizes at the end mean no name or picture repeats. A single
    // empty name would still count as unique, hence the separate check.
    std::set<std::string> names, sprites;
    for (const ObjectInfo& o : objects) {
        EXPECT_FALSE(o.objectName.empty());
        names.insert(o.objectName);
        sprites.insert(o.objectSprite);
    }
    EXPECT_EQ(names.size(), objects.size());
    EXPECT_EQ(sprites.size(), objects.size());
}

}  // namespace
}  // namespace qb::test
