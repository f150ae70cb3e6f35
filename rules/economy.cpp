/*
 * Builds the stock Economy once and hands out a shared read-only reference to it. MakeDefault
 * gathers the rule constants, a few literals of its own and the phone catalogue into one value.
 * The Utils overloads that take no economy get their numbers from here.
 */
#include "rules/economy.h"

#include "rules/constants.h"

namespace qb {

namespace {

// Economy's numbers start at zero and its lists empty, so a field forgotten here stays that way
// without any error; a zero incomeFactor, for example, would make all income zero.
Economy MakeDefault() {
    Economy e;
    e.catalogue.objects = ObjectsManager::DefaultCatalogue();
    e.earningsBase = Constants::EARNINGS_BASE;
    e.earningsMultiplier = Constants::EARNINGS_MULTIPLIER;
    e.earningsRate = Constants::EARNINGS_RATE;
    // Multiplies the board's sum, not each object: a lone plain tier 0 object gives 5 * 1.5 = 7.5.
    e.incomeFactor = 1.5;
    e.specialChance = Constants::SPECIAL_PHONE_CHANCE;
    e.specialMultiplier = Constants::SPECIAL_PHONE_MULTIPLIER;
    e.offlineMaxHours = Constants::EARNINGS_OFFLINE_MAX_HOURS;
    e.basePriceTier1 = Constants::BASE_PRICE_TIER1;
    e.basePriceTier2 = Constants::BASE_PRICE_TIER2;
    e.basePriceMultiplier = Constants::BASE_PRICE_MULTIPLIER;
    e.priceMultiplier = Constants::PRICE_MULTIPLIER;
    e.priceMultiplierTier1 = Constants::PRICE_MULTIPLIER_TIER1;
    // The vector takes its length from the table, and GetObjectPriceGems checks that length, so
    // the table can grow without other edits.
    e.gemPrices.assign(Constants::BASE_GEM_PRICES.begin(), Constants::BASE_GEM_PRICES.end());
    e.boxSeconds = Constants::BOX_DROPPING_RATE;
    e.boxTiers.assign(Constants::BOX_AUTOMATIC_TIERS_DROPPING.begin(), Constants::BOX_AUTOMATIC_TIERS_DROPPING.end());
    // One more than the golden offset, which keeps a plain box one tier below a golden one past
    // the table: at highest tier 25 they hold 14 and 15.
    e.boxTierBelowHighest = 11;
    e.goldenBoxTierBelowHighest = 10;
    e.doubleRewardSeconds = Constants::DOUBLE_REWARD_SECONDS;
    e.doubleRewardPrice = Constants::DOUBLE_REWARD_PRICE;
    e.doubleRewardMax = Constants::DOUBLE_REWARD_MAX;
    e.dailyRewardGems = Constants::DAILY_REWARDS_GEMS;
    e.mergeTaskRequired = Constants::TASKS_DAILY_MERGE_REQUIRED;
    e.mergeTaskReward = Constants::TASKS_DAILY_MERGE_REWARD;
    e.adsTaskRequired = Constants::TASKS_WATCH_ADS_REQUIRED;
    e.adsTaskReward = Constants::TASKS_DAILY_ADS_REWARD;
    e.taskLevels = Constants::TASKS_LEVELS;
    e.taskRequired = Constants::TASKS_REQUIRED;
    e.taskRewards = Constants::TASKS_REWARDS;
    e.unlockLevels = Constants::FEATURES_LEVEL_REQUIRED;
    e.dailyBonusGems = Constants::DAILY_BONUS_GEMS;
    e.dailyBonusGoldenBoxes = Constants::DAILY_BONUS_GOLDEN_BOXES;
    e.presentGemsPrice = Constants::PRESENT_GEMS_PRICE;
    e.presentCoinsSeconds = Constants::PRESENT_COINS_INCOME_SECONDS;
    e.presentGoldenBoxes = Constants::PRESENT_GOLDEN_BOXES;
    e.presentX5Seconds = Constants::PRESENT_MULTIPLIER5_SECONDS;
    e.wheelGemPrice = Constants::WHEEL_GEM_SPIN_PRICE;
    e.wheelAdSpinsPerDay = Constants::WHEEL_AD_SPINS_PER_DAY;
    e.wheelGems = Constants::WHEEL_GEMS;
    e.wheelGoldenBoxes = Constants::WHEEL_GOLDEN_BOXES;
    e.wheelCoinsHoursSmall = Constants::WHEEL_COINS_HOURS_SMALL;
    e.wheelCoinsHoursLarge = Constants::WHEEL_COINS_HOURS_LARGE;
    e.wheelX2Seconds = Constants::WHEEL_MULTIPLIER2_SECONDS;
    e.wheelX5Seconds = Constants::WHEEL_MULTIPLIER5_SECONDS;
    e.wheelWeights = {1, 1, 1, 1, 1, 1};
    return e;
}

}  // namespace

// The local static is built on the first call, once even if threads race, and the reference stays
// valid until program exit.
const Economy& Economy::Default() {
    static const Economy economy = MakeDefault();
    return economy;
}

}  // namespace qb
