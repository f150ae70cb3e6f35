// The wheel of fortune played through the real scene: the six resting angles
// and their rewards, the sector drawn under the pointer, the eased four
// seconds of every spin, the gem spin, the three ad spins of a day and the
// navigation refused while the wheel turns.

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art/wheel_labels.h"
#include "art/wheel_layout.h"
#include "harness/harness.h"
#include "income/earnings_manager.h"
#include "engine/element.h"
#include "rewards/spin_screen.h"
#include "rules/utils.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"
#include "record/serializer.h"

namespace qb::test {
namespace {

// A random source whose integer draws the test decides.
class FixedRandom : public Random {
public:
    void Seed(uint64_t) override {}
    int Range(int minInclusive, int) override { return minInclusive + nextInt; }
    float Range(float, float maxInclusive) override { return maxInclusive; }
    int nextInt = 0;
};

struct WheelSave {
    int32_t gems = 1000;
    int32_t spinsToday = 0;
    std::string lastSpin;  // empty: never
    float doubleDuration = 0.0f;
    float quintupleDuration = 0.0f;
};

class WheelTest : public ::testing::Test {
protected:
    // Level 10 with a few phones earning, the wheel's screen open and its
    // ad placement asked for.
    void Start(WheelSave save = {}) {
        h.reset();
        Data d = Data::New();
        d.highestTier = 9;
        d.tutorialStage = 3;
        d.gems = save.gems;
        d.spinsToday = save.spinsToday;
        if (!save.lastSpin.empty()) d.lastSpinRedeemed = save.lastSpin;
        d.doubleRewardDuration = save.doubleDuration;
        d.quintupleRewardDuration = save.quintupleDuration;
        d.tiersOwned = {3, 5, 7, 9, -1, -1, -1, -1, -1, -1, -1, -1};
        d.lastPremiumRedeemed = "05/03/2026 08:00:00";  // today's bonus already paid
        HarnessOptions options;
        options.saveText = EncodeSaveText(d);
        options.start = *DateTime::FromCivil(2026, 3, 5, 12, 0, 0);
        h = std::make_unique<Harness>(options);
        h->scene->GetPorts().random = &random;
        h->Frames(1);
        Nav().GoToScreen("spin");
        h->Frames(1);  // the wheel's start-up step
    }

    ScreenManager& Nav() { return *h->G().screenManager; }
    SpinScreen& Wheel() { return *dynamic_cast<SpinScreen*>(Nav().spinScreen); }
    SpinRewardScreen& RewardScreen() { return *Wheel().spinRewardScreen; }
    Data& Rec() { return h->Dm().data; }
    int32_t GoldenBoxesOwed() {
        int32_t n = Rec().pendingGoldenBoxes;
        for (int32_t t : *Rec().goldenBoxesOnBoard) n += t != -1 ? 1 : 0;
        return n;
    }

    // Frames until the spin ends; the game time it took.
    double RunSpin() {
        double elapsed = 0.0;
        const float dt = 1.0f / 60.0f;
        for (int i = 0; i < 600 && Wheel().isStarted; ++i) {
            h->Step(dt);
            elapsed += dt;
        }
        return elapsed;
    }

    void AdSpin() {
        ASSERT_TRUE(h->Click("SpinAdButton"));
        ASSERT_TRUE(h->ports.ads.ReportShown("spinPlacement", AdShowCompletion::Completed));
        RunSpin();
        Nav().GoBack();  // from the reward back to the wheel
        h->Frames(1);
    }

    FixedRandom random;
    std::unique_ptr<Harness> h;
};

TEST_F(WheelTest, EachRestingAngleGrantsItsRewardAndThePointerShowsThatSector) {
    struct Case {
        int index;
        SpinReward reward;
        const char* picture;
    };
    const Case cases[] = {
        {0, SpinReward::Coins6h, "SpinRewardCoins"},     {1, SpinReward::Gems, "SpinRewardGems"},
        {2, SpinReward::Multiplier2, "SpinRewardMultiplier2"}, {3, SpinReward::Coins2h, "SpinRewardCoins"},
        {4, SpinReward::GoldenBox, "SpinRewardGoldenBox"}, {5, SpinReward::Multiplier5, "SpinRewardMultiplier5"},
    };
    const char* pictures[] = {"SpinRewardCoins", "SpinRewardGems", "SpinRewardGoldenBox",
                              "SpinRewardMultiplier2", "SpinRewardMultiplier5"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Boosts running: the coin rewards still pay the unboosted income.
        Start({.doubleDuration = 600.0f, .quintupleDuration = 600.0f});
        random.nextInt = c.index;
        const int32_t gems = Rec().gems;
        const int32_t boxes = GoldenBoxesOwed();
        const double coins = Rec().coins;
        const double income = Utils::GetCoinsPerSecond(Rec());
        ASSERT_GT(income, 0.0);

        ASSERT_TRUE(h->Click("SpinGemsButton"));
        const float doubleBefore = Rec().doubleRewardDuration;
        const float quintupleBefore = Rec().quintupleRewardDuration;
        RunSpin();

        const float angle = 60.0f * static_cast<float>(c.index + 1);
        EXPECT_FLOAT_EQ(Wheel().Circle->rotation, -(angle + 1800.0f));
        EXPECT_FLOAT_EQ(Wheel()._startAngle, std::fmod(-(angle + 1800.0f), 360.0f));
        ASSERT_TRUE(RewardScreen().lastReward.has_value());
        EXPECT_EQ(*RewardScreen().lastReward, c.reward);
        // The picture agrees: the sector under the pointer is the one paid.
        EXPECT_EQ(wheel::RewardUnderPointer(Wheel().Circle->rotation), c.reward);

        EXPECT_EQ(Nav().currentScreen, "spinreward");
        for (const char* p : pictures) EXPECT_EQ(h->Shown(p), std::string(p) == c.picture) << p;

        const std::string amount = h->TextOf("SpinRewardAmount");
        int32_t gemsPaid = 0;
        switch (c.reward) {
            case SpinReward::Coins2h:
            case SpinReward::Coins6h: {
                const double hours = c.reward == SpinReward::Coins6h ? 6.0 : 2.0;
                const double expected = income * 60 * 60 * hours;
                EXPECT_EQ(amount, "+" + Utils::FormatedNumber(expected));
                // Held back from the read-outs until the player goes back.
                EXPECT_DOUBLE_EQ(h->scene->FindComponent<EarningsManager>()->pendingAmount, expected);
                EXPECT_GE(Rec().coins - coins, expected);
                // Plus the boosted ticks of the four seconds of turning.
                EXPECT_LT(Rec().coins - coins, expected + Utils::GetCoinsPerSecondWithMultiplier(Rec()) * 6);
                break;
            }
            case SpinReward::Gems:
                EXPECT_EQ(amount, "+10");
                gemsPaid = 10;
                break;
            case SpinReward::GoldenBox:
                EXPECT_EQ(amount, "6 Golden Boxes");
                EXPECT_EQ(GoldenBoxesOwed() - boxes, 6);
                break;
            case SpinReward::Multiplier2:
                EXPECT_EQ(amount, "2x for 360s");
                EXPECT_NEAR(Rec().doubleRewardDuration - doubleBefore, 360.0f - 4.0f, 0.1f);
                break;
            case SpinReward::Multiplier5:
                EXPECT_EQ(amount, "5x for 120s");
                EXPECT_NEAR(Rec().quintupleRewardDuration - quintupleBefore, 120.0f - 4.0f, 0.1f);
                break;
        }
        EXPECT_EQ(Rec().gems, gems - 5 + gemsPaid);

        // Going back returns to the wheel and starts the coin count-up.
        ASSERT_TRUE(h->Click("SpinRewardCollectButton"));
        EXPECT_EQ(Nav().currentScreen, "spin");
        EXPECT_TRUE(h->Shown("SpinPanel"));
        EXPECT_FALSE(h->Shown("SpinRewardPanel"));
    }
}

// Only the six resting angles within one turn give a reward, each its
// sector's; anything else (a partial sixth, a whole turn, a turn forwards)
// gives none.
TEST(WheelAngles, RestingAnglesMapToTheSectorTable) {
    const std::pair<float, std::optional<SpinReward>> cases[] = {
        {0.0f, SpinReward::Multiplier5},  {-0.0f, SpinReward::Multiplier5}, {-60.0f, SpinReward::Coins6h},
        {-120.0f, SpinReward::Gems},      {-180.0f, SpinReward::Multiplier2}, {-240.0f, SpinReward::Coins2h},
        {-300.0f, SpinReward::GoldenBox}, {-360.0f, std::nullopt},           {60.0f, std::nullopt},
        {-30.0f, std::nullopt},           {-59.5f, std::nullopt},            {-420.0f, std::nullopt},
    };
    for (const auto& [angle, reward] : cases) {
        SCOPED_TRACE(angle);
        EXPECT_EQ(SpinScreen::RewardForAngle(angle), reward);
    }
    for (int k = 0; k < wheel::SECTOR_COUNT; ++k) {
        EXPECT_EQ(SpinScreen::RewardForAngle(-60.0f * static_cast<float>(k)), wheel::SECTORS[static_cast<size_t>(k)]);
    }
}

TEST_F(WheelTest, ThePointerStandsWhereTheSectorsAreCountedFrom) {
    Start();
    const Vec3 centre = Wheel().Circle->WorldPosition();
    const Vec3 pointer = h->Find("SpinPointer")->WorldPosition();
    const double degrees = std::atan2(pointer.y - centre.y, pointer.x - centre.x) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(degrees, wheel::POINTER_DEGREES, 0.01);
    // Its tip reaches into the sectors but not to the wheel's centre.
    // Sizes are in layout units; positions in world units.
    const float unit = Wheel().Circle->WorldScale();
    const float tip = pointer.y - h->Find("SpinPointer")->size.y * unit / 2.0f;
    EXPECT_LT(tip, centre.y + Wheel().Circle->size.y * unit / 2.0f);
    EXPECT_GT(tip, centre.y + Wheel().Circle->size.y * unit * 0.3f);
}

TEST_F(WheelTest, TwoSpinsToTheSameSectorEachTurnForFourSeconds) {
    Start();
    random.nextInt = 2;  // 180 degrees: Multiplier2
    for (int spin = 0; spin < 2; ++spin) {
        SCOPED_TRACE(spin);
        ASSERT_TRUE(h->Click("SpinGemsButton"));
        ASSERT_TRUE(Wheel().isStarted);
        h->Step(1.0f / 60.0f);
        // Compared as the engine reads it back, the resting angle of the spin
        // before is no end.
        EXPECT_TRUE(Wheel().isStarted);
        // Eased: slow at the start, fast in the middle.
        EXPECT_GT(Wheel().Circle->rotation, -181.0f);
        const double elapsed = 1.0 / 60.0 + RunSpin();
        EXPECT_GT(elapsed, 4.0);
        EXPECT_LT(elapsed, 4.0 + 2.0 / 60.0);
        EXPECT_FLOAT_EQ(Wheel().Circle->rotation, -1980.0f);
        EXPECT_FLOAT_EQ(Wheel()._startAngle, -180.0f);
        EXPECT_EQ(*RewardScreen().lastReward, SpinReward::Multiplier2);
        Nav().GoBack();
        h->Frames(1);
    }
}

TEST_F(WheelTest, AFrameThatJumpsPastFourSecondsEndsTheSpinAtTheFinalAngle) {
    Start();
    random.nextInt = 5;  // 360: a whole number of turns
    ASSERT_TRUE(h->Click("SpinGemsButton"));
    h->Step(0.5f);
    EXPECT_TRUE(Wheel().isStarted);
    h->Step(5.0f);
    EXPECT_FALSE(Wheel().isStarted);
    EXPECT_FLOAT_EQ(Wheel().Circle->rotation, -2160.0f);
    EXPECT_EQ(Wheel()._startAngle, 0.0f);  // possibly -0
    EXPECT_EQ(*RewardScreen().lastReward, SpinReward::Multiplier5);
    EXPECT_FLOAT_EQ(Wheel()._currentLerpRotationTime, 4.0f);
}

TEST_F(WheelTest, NothingLeavesOrRestartsTheWheelWhileItTurns) {
    Start();
    h->ports.ads.ReportLoaded("spinPlacement");
    random.nextInt = 1;
    ASSERT_TRUE(h->Click("SpinGemsButton"));
    h->Step(0.5f);
    const int32_t gems = Rec().gems;
    const float final = Wheel()._finalAngle;

    EXPECT_FALSE(h->Shown("SpinCloseButton"));
    h->Back();
    Nav().GoToScreen("main");
    Nav().GoToScreen("shop");
    EXPECT_EQ(Nav().currentScreen, "spin");
    EXPECT_TRUE(h->Shown("SpinPanel"));
    EXPECT_TRUE(h->ports.log.Contains("Cannot go back while spinning!"));

    // Both spin buttons do nothing.
    random.nextInt = 4;
    h->Click("SpinGemsButton");
    h->Click("SpinAdButton");
    EXPECT_EQ(Rec().gems, gems);
    EXPECT_TRUE(h->ports.ads.shows.empty());
    EXPECT_EQ(Wheel()._finalAngle, final);

    RunSpin();
    // The spin has ended before the reward: its screen opens.
    EXPECT_EQ(Nav().currentScreen, "spinreward");
    EXPECT_TRUE(h->Shown("SpinCloseButton"));
}

TEST_F(WheelTest, TheGemSpinNeedsFiveGems) {
    Start({.gems = 5});
    ASSERT_TRUE(h->Click("SpinGemsButton"));
    EXPECT_TRUE(Wheel().isStarted);
    EXPECT_EQ(Rec().gems, 0);
    RunSpin();
    Nav().GoBack();
    h->Frames(1);

    Rec().gems = 4;
    random.nextInt = 0;
    h->Click("SpinGemsButton");
    EXPECT_FALSE(Wheel().isStarted);
    EXPECT_EQ(Rec().gems, 4);

    // Unlimited money reads as enough gems; the stored balance still pays.
    Rec().unlimitedMoney = true;
    h->Click("SpinGemsButton");
    EXPECT_TRUE(Wheel().isStarted);
    EXPECT_EQ(Rec().gems, -1);
}

TEST_F(WheelTest, ThreeAdSpinsADayThenTheButtonIsDimmedAndDoesNothing) {
    Start();
    EXPECT_EQ(h->ports.ads.loads, std::vector<std::string>{"spinPlacement"});
    EXPECT_EQ(h->TextOf("SpinAdCount"), "(3/3)");
    // Not loaded yet: refused with the message.
    h->Click("SpinAdButton");
    EXPECT_TRUE(h->ports.ads.shows.empty());
    EXPECT_FALSE(Wheel().isStarted);
    EXPECT_EQ(h->TextOf("InfoText"), "Failed to load the ad");
    ASSERT_TRUE(h->ports.ads.ReportLoaded("spinPlacement"));

    const int32_t gems = Rec().gems;
    const int32_t ads = Rec().watchedAdsToday;
    for (int spin = 1; spin <= 3; ++spin) {
        SCOPED_TRACE(spin);
        AdSpin();
        EXPECT_EQ(Rec().spinsToday, spin);
        EXPECT_EQ(h->TextOf("SpinAdCount"), "(" + std::to_string(3 - spin) + "/3)");
        EXPECT_EQ(Rec().watchedAdsToday, ads + spin);
    }
    EXPECT_EQ(Rec().gems, gems);  // ad spins cost no gems (sector 0 pays coins)
    EXPECT_FLOAT_EQ(Wheel().spinForAdGroup->opacity, 0.4f);
    EXPECT_TRUE(h->Shown("SpinComeBack"));
    ASSERT_TRUE(Rec().lastSpinRedeemed.has_value());
    EXPECT_EQ(h->Dm().GetLastSpin().Day(), 5);

    // A fourth press asks for no ad; a stray completion pays nothing.
    const size_t shows = h->ports.ads.shows.size();
    h->Click("SpinAdButton");
    EXPECT_EQ(h->ports.ads.shows.size(), shows);
    h->ports.ads.ReportShown("spinPlacement", AdShowCompletion::Completed);
    EXPECT_FALSE(Wheel().isStarted);
    EXPECT_EQ(Rec().spinsToday, 3);
}

TEST_F(WheelTest, AdSpinsOfAnotherDayDoNotCount) {
    // Three yesterday (the 4th), and the same count stamped on the 5th of
    // another month counts as today.
    struct Case {
        const char* lastSpin;
        const char* shown;
    };
    const Case cases[] = {
        {"04/03/2026 22:00:00", "(3/3)"},
        {"05/01/2026 09:00:00", "(0/3)"},  // the same day of the month
        {"", "(3/3)"},                      // never: reads as day 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastSpin);
        Start({.spinsToday = 3, .lastSpin = c.lastSpin});
        EXPECT_EQ(h->TextOf("SpinAdCount"), c.shown);
    }
    Start({.spinsToday = 3, .lastSpin = "04/03/2026 22:00:00"});
    h->ports.ads.ReportLoaded("spinPlacement");
    // Skipped: nothing turns, nothing counts.
    ASSERT_TRUE(h->Click("SpinAdButton"));
    h->ports.ads.ReportShown("spinPlacement", AdShowCompletion::Skipped);
    EXPECT_FALSE(Wheel().isStarted);
    EXPECT_EQ(h->Dm().GetTodaySpins(), 0);
    AdSpin();
    EXPECT_EQ(Rec().spinsToday, 1);  // the first of a new day stores 1
    EXPECT_EQ(h->TextOf("SpinAdCount"), "(2/3)");
}

TEST_F(WheelTest, OnTheFirstOfAMonthANeverStampedCountReadsAsToday) {
    h.reset();
    Data d = Data::New();
    d.highestTier = 9;
    d.tutorialStage = 3;
    d.spinsToday = 2;
    d.lastPremiumRedeemed = "01/04/2026 08:00:00";
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    options.start = *DateTime::FromCivil(2026, 4, 1, 12, 0, 0);
    h = std::make_unique<Harness>(options);
    h->Frames(1);
    Nav().GoToScreen("spin");
    h->Frames(1);
    EXPECT_EQ(h->TextOf("SpinAdCount"), "(1/3)");
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// The turn an element is drawn with: its own and all its ancestors'.
float DrawnTurn(const Element* e) {
    float turn = 0.0f;
    for (; e != nullptr; e = e->Parent()) turn += e->rotation;
    float t = std::fmod(turn, 360.0f);
    if (t < 0.0f) t += 360.0f;
    return t > 180.0f ? t - 360.0f : t;
}

TEST_F(WheelTest, EveryLabelReadsUprightOverItsOwnSectorWhereverTheWheelRests) {
    Start();
    ASSERT_EQ(Wheel().Labels.size(), static_cast<size_t>(wheel::SECTOR_COUNT));
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int k = 0; k < wheel::SECTOR_COUNT; ++k) {
            const Element* label = Wheel().Labels[static_cast<size_t>(k)];
            EXPECT_NEAR(DrawnTurn(label), 0.0f, 0.01f) << "label " << k << " is turned";
            // On the wheel, in the direction of its sector's middle: it turns
            // with its sector.
            EXPECT_EQ(label->Parent(), Wheel().Circle);
            const float direction = std::atan2(label->localPosition.y, label->localPosition.x) * 180.0f / 3.14159265f;
            EXPECT_EQ(wheel::SectorAt(direction), k);
            EXPECT_GT(std::hypot(label->localPosition.x, label->localPosition.y), 0.5f) << "off the hub";
            EXPECT_STREQ(label->text->value.c_str(), wheel::SectorLabel(wheel::SECTORS[static_cast<size_t>(k)]));
        }
    };
    check("before the first spin");
    for (int index : {0, 3, 4, 1, 5, 2}) {
        random.nextInt = index;
        ASSERT_TRUE(h->Click("SpinGemsButton"));
        h->Step(1.0f / 60.0f);
        EXPECT_NEAR(DrawnTurn(Wheel().Labels[0]), 0.0f, 0.01f) << "upright while it turns too";
        RunSpin();
        check(("at rest after a spin to " + std::to_string(60 * (index + 1))).c_str());
        Nav().GoBack();
        h->Frames(1);
    }
}

}  // namespace
}  // namespace qb::test
