#pragma once

// The board's two decisions, made once: what a drop does and what a buy does.
// Both are pure: they read the facts they are given and change nothing. The
// board carries out what they decide, the drop highlight shows it ahead, the
// shop and the buy button act on it, and the player's scripted actions report
// it; none of them decides again.

#include <cstdint>
#include <string>
#include <vector>

namespace qb {

struct Economy;

struct Data;

// What one spot holds, as a drop sees it.
struct SpotFacts {
    int32_t tier = -1;        // the object's tier, -1 without one
    bool special = false;
    int32_t box = -1;         // a box's tier, -1 without one
    int32_t goldenBox = -1;
    bool shown = true;        // the scene has a view for the spot
    bool held = false;        // another finger drags its object
    bool revealing = false;   // its merge reveal has not ended
    bool Empty() const { return tier == -1 && box == -1 && goldenBox == -1; }
};

struct BoardFacts {
    std::vector<SpotFacts> spots;
    int32_t topTier = -1;
    int32_t tutorialStage = 0;
};

// A drop's target that is not a spot: the trash can.
inline constexpr int32_t DROP_ON_TRASH = -2;
// Moves onto empty spots are free from this tutorial stage on.
inline constexpr int32_t FREE_MOVES_STAGE = 3;

enum class DropKind { Refused, Move, Swap, Merge, Delete };

struct DropOutcome {
    DropKind kind = DropKind::Refused;
    int32_t from = -1;
    int32_t to = -1;
    // A merge where only one of the two is special: the result is plain.
    bool losesSpecial = false;
    // Two top-tier objects: they swap, nothing higher exists.
    bool topTierReached = false;
    std::string why;   // a refusal's reason in words
    std::string info;  // what the game tells the player, empty when it says nothing

    bool Refused() const { return kind == DropKind::Refused; }
    // Whether the dropped object now rests on the target (a move or a swap).
    bool Placed() const { return kind == DropKind::Move || kind == DropKind::Swap; }
};

DropOutcome DecideDrop(const BoardFacts& board, int32_t from, int32_t to);

enum class Currency { Coins, Gems };
enum class BuyKind { Refused, Bought, CoinOffer };
// Why a buy did not happen; a coin offer is made for NotEnoughCoins.
enum class BuyRefusal { None, UnknownTier, NotEnoughGems, NoEmptySpot, NotEnoughCoins };

struct BuyOutcome {
    BuyKind kind = BuyKind::Refused;
    BuyRefusal refusal = BuyRefusal::None;
    int32_t tier = -1;
    Currency currency = Currency::Coins;
    int32_t spot = -1;          // where a bought object goes
    double coinPrice = 0.0;     // the price paid for coins
    int32_t gemPrice = 0;       // the price paid for gems
    double offerCoins = 0.0;    // the coin offer made instead of a buy
    std::string why;   // a refusal's reason in words
    // What the player is told: the board says it itself, except for a gem
    // buy short of gems, which the shop row that asked says.
    std::string info;

    bool Bought() const { return kind == BuyKind::Bought; }
};

// `spots` is the number of spots the board shows; `topTier` the catalogue's.
BuyOutcome DecideBuy(const Data& record, int32_t tier, Currency currency, int32_t topTier, int32_t spots);
// The same with the prices of `economy` (the form above: the game's own).
BuyOutcome DecideBuy(const Economy& economy, const Data& record, int32_t tier, Currency currency, int32_t topTier,
                     int32_t spots);

// Coin offers for a buy the player cannot afford: a little more than the
// price for the cheaper tiers, 450 seconds of board income above them.
inline constexpr int32_t LAST_TIER_OFFERING_PRICE = 14;
inline constexpr double OFFER_PRICE_FACTOR = 1.1;
inline constexpr double OFFER_INCOME_SECONDS = 450.0;

}  // namespace qb
