// The board's two decisions on facts alone: no scene, no board, no views.
#include <gtest/gtest.h>

#include <ostream>

#include "board/board_rules.h"
#include "record/data.h"
#include "rules/utils.h"
#include "state/player_texts.h"

namespace qb::test {
namespace {

// Tiers count from 0, so this is the last of thirty.
constexpr int32_t TOP = 29;

// Gives an empty board of full size. The default stage of 10 lies past the tutorial, so a row has
// to ask for an earlier one to meet its limits.
BoardFacts Board(int32_t stage = 10) {
    BoardFacts facts;
    facts.spots.resize(BOARD_SPOTS);
    facts.topTier = TOP;
    facts.tutorialStage = stage;
    return facts;
}

// One drop: what lies on the two spots, the stage, and the outcome expected from it.
struct DropRow {
    const char* name;
    SpotFacts from;
    SpotFacts to;
    int32_t stage;
    DropKind kind;
    // True where exactly one of two merging objects is special, so the result is ordinary.
    bool losesSpecial;
    const char* info;
};

// gtest finds this through the row's namespace and prints the name in failure messages; without it
// the raw bytes would appear.
void PrintTo(const DropRow& r, std::ostream* os) { *os << r.name; }

// The facts not set here keep their defaults, which describe an object that lies free: the Twins
// row merges with nothing else given.
SpotFacts Phone(int32_t tier, bool special = false) {
    SpotFacts s;
    s.tier = tier;
    s.special = special;
    return s;
}

// Works on its own copy, so a row can state one changed fact inline. The parameter is a plain
// function pointer, so the lambda passed in must not capture anything.
SpotFacts With(SpotFacts s, void (*change)(SpotFacts&)) {
    change(s);
    return s;
}

// The held, revealing and unshown rows differ from Twins in one fact each, so that fact alone
// turns a merge into a refusal. The tutorial blocks moves up to stage 2 but not merges. Tiers 28
// and 28 still merge into 29, while 29 and 29 have no tier above them and swap with a message.
const DropRow DROPS[] = {
    {"FromEmpty", SpotFacts{}, Phone(2), 10, DropKind::Refused, false, ""},
    {"MoveToEmpty", Phone(2), SpotFacts{}, 10, DropKind::Move, false, ""},
    {"NoMoveInTheTutorial", Phone(2), SpotFacts{}, 2, DropKind::Refused, false, ""},
    {"MoveFromStageThree", Phone(2), SpotFacts{}, 3, DropKind::Move, false, ""},
    {"OnABox", Phone(2), With(SpotFacts{}, [](SpotFacts& s) { s.box = 2; }), 10, DropKind::Refused, false, ""},
    {"OnAGoldenBox", Phone(2), With(SpotFacts{}, [](SpotFacts& s) { s.goldenBox = 2; }), 10, DropKind::Refused,
     false, ""},
    {"OnAHeldPhone", Phone(2), With(Phone(2), [](SpotFacts& s) { s.held = true; }), 10, DropKind::Refused, false,
     ""},
    {"OnARevealingPhone", Phone(2), With(Phone(2), [](SpotFacts& s) { s.revealing = true; }), 10,
     DropKind::Refused, false, ""},
    {"OnAnUnshownSpot", Phone(2), With(Phone(2), [](SpotFacts& s) { s.shown = false; }), 10, DropKind::Refused,
     false, ""},
    {"Twins", Phone(2), Phone(2), 10, DropKind::Merge, false, ""},
    {"TwinsInTheTutorial", Phone(2), Phone(2), 0, DropKind::Merge, false, ""},
    {"SpecialOnPlain", Phone(2, true), Phone(2), 10, DropKind::Merge, true, ""},
    {"PlainOnSpecial", Phone(2), Phone(2, true), 10, DropKind::Merge, true, ""},
    {"TwoSpecials", Phone(2, true), Phone(2, true), 10, DropKind::Merge, false, ""},
    {"OtherTiers", Phone(3), Phone(5), 10, DropKind::Swap, false, ""},
    {"BelowTheTopMerges", Phone(TOP - 1), Phone(TOP - 1), 10, DropKind::Merge, false, ""},
    {"TwoTopTiers", Phone(TOP), Phone(TOP), 10, DropKind::Swap, false, texts::TOP_TIER_REACHED},
};

// The plain TEST cases that reuse this name do not derive from this class; gtest lists the table
// under "Rows/DropRules" and them under "DropRules".
class DropRules : public ::testing::TestWithParam<DropRow> {};

TEST_P(DropRules, Decide) {
    const DropRow& r = GetParam();
    // The other ten spots stay empty, so the outcome can depend only on spots 4 and 7, the stage
    // and the top tier.
    BoardFacts facts = Board(r.stage);
    facts.spots[4] = r.from;
    facts.spots[7] = r.to;
    const DropOutcome o = DecideDrop(facts, 4, 7);
    EXPECT_EQ(o.kind, r.kind);
    EXPECT_EQ(o.losesSpecial, r.losesSpecial);
    EXPECT_EQ(o.info, r.info);
    // Wrapping the text in a string compares characters; two plain char pointers would compare
    // addresses.
    EXPECT_EQ(o.topTierReached, std::string(r.info) == texts::TOP_TIER_REACHED);
    // A refusal always says why; a decision taken never does.
    EXPECT_EQ(o.why.empty(), !o.Refused()) << o.why;
    // The outcome repeats the request even when it is a refusal, so it can be read on its own.
    EXPECT_EQ(o.from, 4);
    EXPECT_EQ(o.to, 7);
}

INSTANTIATE_TEST_SUITE_P(Rows, DropRules, ::testing::ValuesIn(DROPS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DropRules, OwnSpotOutsideAndTrash) {
    BoardFacts facts = Board();
    facts.spots[4] = Phone(2);
    EXPECT_EQ(DecideDrop(facts, 4, 4).why, "the object is already on spot 4");
    // BOARD_SPOTS is one past the last index. It is refused as a target, as -1 is as a source,
    // before either is used to read the list.
    EXPECT_EQ(DecideDrop(facts, 4, BOARD_SPOTS).kind, DropKind::Refused);
    EXPECT_EQ(DecideDrop(facts, -1, 4).kind, DropKind::Refused);
    // The trash is a special target value and not a spot, so it must be recognised before the
    // range check; it still needs an object on the source.
    EXPECT_EQ(DecideDrop(facts, 4, DROP_ON_TRASH).kind, DropKind::Delete);
    EXPECT_EQ(DecideDrop(facts, 5, DROP_ON_TRASH).why, "spot 5 holds no object");
    // A held target is refused before its own spot, and both before a box.
    facts.spots[4].held = true;
    EXPECT_EQ(DecideDrop(facts, 4, 4).why, "spot 4 is held by another finger");
    // With no facts at all even spot 0 is out of range, so the limit has to come from the list
    // itself.
    EXPECT_EQ(DecideDrop(BoardFacts{}, 0, 1).kind, DropKind::Refused);
}

// A record with every spot filled or not, and the balance given.
Data Record(bool full, double coins, int32_t gems) {
    // The balance is the caller's and the stage is past the tutorial. A full board is filled with
    // tier 0 objects; otherwise spot 0 is the first empty one.
    Data d = Data::New();
    d.tutorialStage = 10;
    d.coins = coins;
    d.gems = gems;
    if (full) d.tiersOwned = std::vector<int32_t>(BOARD_SPOTS, 0);
    return d;
}

struct BuyRow {
    const char* name;
    bool full;
    double coins;
    int32_t gems;
    int32_t tier;
    Currency currency;
    // An outcome has three kinds: bought, refused, or a coin offer. The offer also counts as not
    // bought and carries NotEnoughCoins as its refusal.
    BuyKind kind;
    BuyRefusal refusal;
    const char* info;
};

void PrintTo(const BuyRow& r, std::ostream* os) { *os << r.name; }

// Rows with two obstacles fix the order of the checks: a poor player on a full board hears about
// money, not about spots, in both currencies. An unknown tier is refused with an empty message
// even though the balance and the board would allow it.
const BuyRow BUYS[] = {
    {"CoinsBought", false, 1e12, 0, 3, Currency::Coins, BuyKind::Bought, BuyRefusal::None, ""},
    {"CoinsFullBoard", true, 1e12, 0, 3, Currency::Coins, BuyKind::Refused, BuyRefusal::NoEmptySpot,
     texts::NO_EMPTY_SPOTS},
    {"CoinsPoor", false, 0, 0, 3, Currency::Coins, BuyKind::CoinOffer, BuyRefusal::NotEnoughCoins,
     texts::NOT_ENOUGH_COINS},
    {"CoinsPoorOnAFullBoard", true, 0, 0, 3, Currency::Coins, BuyKind::CoinOffer, BuyRefusal::NotEnoughCoins,
     texts::NOT_ENOUGH_COINS},
    {"GemsBought", false, 0, 1000, 20, Currency::Gems, BuyKind::Bought, BuyRefusal::None, ""},
    {"GemsPoor", false, 1e12, 0, 20, Currency::Gems, BuyKind::Refused, BuyRefusal::NotEnoughGems,
     texts::NOT_ENOUGH_GEMS},
    {"GemsPoorOnAFullBoard", true, 1e12, 0, 20, Currency::Gems, BuyKind::Refused, BuyRefusal::NotEnoughGems,
     texts::NOT_ENOUGH_GEMS},
    {"GemsFullBoard", true, 0, 1000, 20, Currency::Gems, BuyKind::Refused, BuyRefusal::NoEmptySpot,
     texts::NO_EMPTY_SPOTS},
    {"BelowTheCatalogue", false, 1e12, 1000, -1, Currency::Coins, BuyKind::Refused, BuyRefusal::UnknownTier, ""},
    {"AboveTheCatalogue", false, 1e12, 1000, TOP + 1, Currency::Gems, BuyKind::Refused, BuyRefusal::UnknownTier,
     ""},
};

class BuyRules : public ::testing::TestWithParam<BuyRow> {};

TEST_P(BuyRules, Decide) {
    const BuyRow& r = GetParam();
    // The record is const, so deciding spends nothing and places nothing; the test looks at the
    // outcome alone.
    const Data d = Record(r.full, r.coins, r.gems);
    const BuyOutcome o = DecideBuy(d, r.tier, r.currency, TOP, BOARD_SPOTS);
    EXPECT_EQ(o.kind, r.kind);
    EXPECT_EQ(o.refusal, r.refusal);
    EXPECT_EQ(o.info, r.info);
    // The coin offer gives a reason too, so an empty reason means bought and nothing else.
    EXPECT_EQ(o.Bought(), o.why.empty()) << o.why;
    // The spot is filled in even when the money is short: CoinsPoor expects 0. A valid spot
    // therefore does not mean that the buy went through.
    EXPECT_EQ(o.spot, r.full || r.refusal == BuyRefusal::UnknownTier ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, BuyRules, ::testing::ValuesIn(BUYS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuyRules, PricesOffersAndTheFirstEmptySpot) {
    // The next three lines occupy spots 0, 1 and 2 with an object, a normal box and a golden box,
    // so the first empty spot is 3.
    Data d = Record(false, 0, 0);
    (*d.tiersOwned)[0] = 4;
    (*d.boxesOnBoard)[1] = 1;
    (*d.goldenBoxesOnBoard)[2] = 1;
    // Short of coins: 1.1 times the price up to tier 14, 450 s of income above.
    const BuyOutcome cheap = DecideBuy(d, 14, Currency::Coins, TOP, BOARD_SPOTS);
    EXPECT_DOUBLE_EQ(cheap.offerCoins, Utils::GetObjectPrice(d, 14) * 1.1);
    // Tier 15 is the first priced by income, so its offer depends on the objects owned and not on
    // its own price.
    const BuyOutcome dear = DecideBuy(d, 15, Currency::Coins, TOP, BOARD_SPOTS);
    EXPECT_DOUBLE_EQ(dear.offerCoins, Utils::GetCoinsPerSecond(d) * 450.0);
    // Exactly the price buys, onto the first spot holding nothing.
    d.coins = Utils::GetObjectPrice(d, 3);
    const BuyOutcome bought = DecideBuy(d, 3, Currency::Coins, TOP, BOARD_SPOTS);
    EXPECT_TRUE(bought.Bought());
    EXPECT_EQ(bought.spot, 3);
    // The outcome carries the price it was decided on, here equal to the whole balance.
    EXPECT_EQ(bought.coinPrice, d.coins);
    // Only the spots the board shows count.
    EXPECT_EQ(DecideBuy(d, 3, Currency::Coins, TOP, 3).refusal, BuyRefusal::NoEmptySpot);
    // The unlimited mode buys whatever the balance.
    d.coins = 0;
    // Both balances are 0 at this point, so the flag alone lets the coin and the gem purchase
    // through.
    d.unlimitedMoney = true;
    EXPECT_TRUE(DecideBuy(d, 3, Currency::Coins, TOP, BOARD_SPOTS).Bought());
    EXPECT_TRUE(DecideBuy(d, 20, Currency::Gems, TOP, BOARD_SPOTS).Bought());
}

}  // namespace
}  // namespace qb::test
