// Economies as files: the game's own written out and read back plays the
// same game; a changed number changes the play; bad files name their key.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/sim/economy_file.h"
#include "app/sim/simulator.h"
#include "record/data.h"
#include "rules/utils.h"

namespace qb::test {
namespace {

// Compares the stored bytes and not the values: with == the two zeros, 0.0 and -0.0, would pass as
// equal, and a NaN would differ from itself.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(EconomyFile, TheDefaultReadBackIsTheSameEconomyAndPlaysTheSameGame) {
    const Economy& game = Economy::Default();
    std::string error;
    // The result tests false when the text is refused, and the reason is then in error, which the
    // assertion prints.
    auto back = EconomyFromToml(EconomyToToml(game), "default.toml", error);
    ASSERT_TRUE(back) << error;
    // Writing the copy again must give the same text. A field left out of the writer would go
    // unnoticed here, so the fields are also compared one by one below.
    EXPECT_EQ(EconomyToToml(*back), EconomyToToml(game));
    // Pointers to members let one loop compare the float fields bit for bit. Decimal text that had
    // lost a last digit would show here.
    for (float Economy::*f : {&Economy::earningsBase, &Economy::earningsMultiplier, &Economy::earningsRate,
                              &Economy::specialChance, &Economy::specialMultiplier, &Economy::offlineMaxHours,
                              &Economy::basePriceMultiplier, &Economy::priceMultiplier,
                              &Economy::priceMultiplierTier1, &Economy::boxSeconds, &Economy::doubleRewardSeconds}) {
        EXPECT_TRUE(SameBits((*back).*f, game.*f));
    }
    EXPECT_EQ(back->gemPrices, game.gemPrices);
    EXPECT_EQ(back->boxTiers, game.boxTiers);
    EXPECT_EQ(back->taskRewards, game.taskRewards);
    EXPECT_EQ(back->presentCoinsSeconds, game.presentCoinsSeconds);
    EXPECT_EQ(back->wheelAdSpinsPerDay, game.wheelAdSpinsPerDay);
    EXPECT_TRUE(SameBits(back->wheelX2Seconds, game.wheelX2Seconds));
    // The sizes must agree before the loop, which looks up each tier of the game's catalogue in
    // the copy and uses the result without a null check.
    ASSERT_EQ(back->catalogue.Size(), game.catalogue.Size());
    for (int t = 0; t < game.catalogue.Size(); ++t) {
        EXPECT_EQ(back->catalogue.Find(t)->objectName, game.catalogue.Find(t)->objectName);
        EXPECT_EQ(back->catalogue.Find(t)->objectSprite, game.catalogue.Find(t)->objectSprite);
    }

    // The oracle's values: every price and income of the formulas.
    Data data = Data::New();
    // The forms of these functions that take no economy give the expected values. The comparisons
    // are exact, since equal inputs must give equal results and not merely close ones.
    for (int tier = 0; tier < 30; ++tier) {
        // From nothing bought to forty, so that the growth of the price is compared over a short
        // and a long stretch.
        for (int bought : {0, 1, 7, 40}) {
            (*data.tiersBought)[static_cast<size_t>(tier)] = bought;
            EXPECT_EQ(Utils::GetObjectPrice(*back, data, tier), Utils::GetObjectPrice(data, tier));
        }
        EXPECT_EQ(Utils::GetObjectPriceGems(*back, tier), Utils::GetObjectPriceGems(tier));
        (*data.tiersOwned)[0] = tier;
        // Spot 0 is overwritten with each tier in turn, so the income is compared for all thirty
        // of them.
        EXPECT_EQ(Utils::GetCoinsPerSecond(*back, data), Utils::GetCoinsPerSecond(data));
        // The tiers that boxes drop follow from the highest tier reached, so it is moved through
        // the whole range too, including the low end, where there is little or nothing below it.
        data.highestTier = tier;
        EXPECT_EQ(Utils::GetDroppingObjectTier(*back, data), Utils::GetDroppingObjectTier(data));
        EXPECT_EQ(Utils::GetDroppingGoldenObjectTier(*back, data), Utils::GetDroppingGoldenObjectTier(data));
    }

    // The scene and the replays: the same rows, the same recorded actions.
    SimulationOptions o;
    o.hours = 0.4;
    o.profile = *Profile::Named("casual");
    o.recordScript = true;
    // Both runs share the options and the second argument. Only the economy is replaced in
    // between, so any difference must come from it.
    RunResult own = RunSimulation(o, 3, {});
    o.economy = *back;
    RunResult read = RunSimulation(o, 3, {});
    // The rows show the sampled state and the script the actions taken, so both the outcome and
    // the way to it are compared.
    EXPECT_EQ(SimulationCsv({read}), SimulationCsv({own}));
    EXPECT_EQ(read.script, own.script);
}

TEST(EconomyFile, AChangedNumberChangesThePlay) {
    std::string error;
    // A file may hold just the keys it changes. Any key it leaves out keeps the game's own value.
    auto cheap = EconomyFromToml("[prices]\ngrowth = 1.09\n[boxes]\ninterval_seconds = 40\n", "cheap.toml", error);
    ASSERT_TRUE(cheap) << error;
    // The field is a float, so it is compared with 1.09f. The double 1.09 is a slightly different
    // number and would not be equal.
    EXPECT_EQ(cheap->priceMultiplier, 1.09f);
    EXPECT_EQ(cheap->boxSeconds, 40.0f);
    EXPECT_EQ(cheap->basePriceTier2, Economy::Default().basePriceTier2);  // the rest is the game's own
    Data data = Data::New();
    (*data.tiersBought)[3] = 10;
    // Ten bought beforehand give the growth something to act on, so the lower growth must make the
    // next one cheaper.
    EXPECT_LT(Utils::GetObjectPrice(*cheap, data, 3), Utils::GetObjectPrice(data, 3));

    Economy set = Economy::Default();
    // The key is written as section.name and the value as text, just as in the file. The wheel's
    // level is the first entry of the unlock list.
    ASSERT_TRUE(SetEconomyKey(set, "unlocks.wheel", "12", error)) << error;
    EXPECT_EQ(set.unlockLevels[0], 12);
    EXPECT_FALSE(SetEconomyKey(set, "unlocks.wheel", "0", error));
    EXPECT_NE(error.find("unlocks.wheel must be a whole number from 1"), std::string::npos) << error;
    // A name without its section is not looked up in any section; it is simply unknown.
    EXPECT_FALSE(SetEconomyKey(set, "wheel", "3", error));
    EXPECT_NE(error.find("unknown key wheel"), std::string::npos);
    EXPECT_EQ(set.unlockLevels[0], 12);  // a refused change changes nothing

    SimulationOptions o;
    o.hours = 0.5;
    o.profile = *Profile::Named("active");
    RunResult own = RunSimulation(o, 1, {});
    o.economy = *cheap;
    RunResult changed = RunSimulation(o, 1, {});
    EXPECT_NE(SimulationCsv({changed}), SimulationCsv({own}));
}

// The rewards' numbers are the economy's too: a bigger daily bonus pays
// more on every new day a returning player starts the game.
TEST(EconomyFile, TheDailyBonusFollowsTheEconomy) {
    // Gems are counted by where they came from, so the wheel's 25 do not enter the sum for
    // returns. The 72 hours hold three paid returns: 3 times 50 is 150.
    std::string error;
    auto generous = EconomyFromToml("[daily_bonus]\ngems = 50\n[wheel]\ngems = 25\n", "g.toml", error);
    ASSERT_TRUE(generous) << error;
    SimulationOptions o;
    o.hours = 72.0;
    o.profile = *Profile::Named("daily");
    o.economy = *generous;
    RunResult run = RunSimulation(o, 1, {});
    EXPECT_EQ(run.gemsEarned["on return"], 3 * 50);

    // A wheel that always stops on its gems pays them on each of the day's
    // three ad spins.
    auto gemsWheel = EconomyFromToml("[wheel]\nchances = [0, 0, 1, 0, 0, 0]\ngems = 7\n", "w.toml", error);
    ASSERT_TRUE(gemsWheel) << error;
    // The chance is all on the third sector, which is the one for gems. Eighteen minutes are
    // enough for the active profile to open the wheel and use its three ad spins: 3 times 7 is 21.
    SimulationOptions active;
    active.hours = 0.3;
    active.profile = *Profile::Named("active");
    active.economy = *gemsWheel;
    EXPECT_EQ(RunSimulation(active, 2, {}).gemsEarned["wheel"], 3 * 7);
    // Each chance may be 0 but not all at once, since the wheel would then have no sector to stop
    // on.
    EXPECT_FALSE(EconomyFromToml("[wheel]\nchances = [0, 0, 0, 0, 0, 0]\n", "w.toml", error));
    EXPECT_NE(error.find("wheel.chances must give at least one sector a chance"), std::string::npos) << error;
}

TEST(EconomyFile, BadFilesNameTheirKeyAndSetNothing) {
    // Each text has one mistake, and the message is a fragment to be found in the error, so the
    // words around it may change. The rows go from unknown names to wrong types, ranges and
    // lengths, then to a rule across keys: three box tiers are too few for the offsets the economy
    // already has. The last two break the syntax and are reported by line.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"[prices]\ngrowht = 1.1\n", "e.toml: unknown key prices.growht"},
        {"[price]\ngrowth = 1.1\n", "unknown section [price]"},
        {"prices = 3\n", "prices must be a section [prices]"},
        {"[prices]\ngrowth = \"fast\"\n", "prices.growth must be a number"},
        {"[prices]\ngrowth = 0.5\n", "prices.growth must be a number from 1"},
        {"[prices]\ngrowth = nan\n", "prices.growth must be a number"},
        {"[prices]\ntier1 = 1.5\n", "prices.tier1 must be a whole number"},
        {"[prices]\ngems = []\n", "prices.gems must be a list of 1 to 1000"},
        {"[rewards]\ndaily_gems = [1, 2, 3]\n", "rewards.daily_gems must be a list of 7"},
        {"[rewards]\nachievement_gems = [[1, 2]]\n", "rewards.achievement_gems must be a list of 7 lists"},
        {"[catalogue]\nnames = [\"One\"]\n", "catalogue.names must be a list of 30 names"},
        {"[boxes]\ninterval_seconds = 0\n", "boxes.interval_seconds must be a number from 0.5"},
        {"[boxes]\ntiers = [0, 1]\n", "boxes.tiers must be a list of 1 to 1000 whole numbers from 1 to 29"},
        {"[boxes]\ntiers = [1, 2, 3]\n", "boxes.below_highest and boxes.golden_below_highest must be at most the 3"},
        {"[boxes]\ninterval_seconds = = 3\n", "e.toml:2"},
        {"[boxes]\n\xC2\xA1 = 3\n", "e.toml:2:1: a character beyond ASCII"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Made new for each case, so a message left by an earlier one cannot satisfy the search.
        std::string error;
        EXPECT_FALSE(EconomyFromToml(c.text, "e.toml", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace qb::test
