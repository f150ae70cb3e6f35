/*
 * Turns a snapshot of the board, or of the player's record, into one outcome value. DecideDrop
 * runs a chain of tests in which the first that fails supplies the reason, and a drop that passes
 * ends as a delete, move, merge or swap. Later tests lean on what earlier ones ruled out, so their
 * order is part of the result. DecideBuy looks for the lowest empty spot first but reports a
 * missing spot after a missing balance.
 */
#include "board/board_rules.h"

#include "rules/economy.h"

#include <algorithm>

#include "record/data.h"
#include "rules/utils.h"
#include "state/data_manager.h"
#include "state/player_texts.h"

namespace qb {

namespace {

std::string SpotText(int32_t spot) { return "spot " + std::to_string(spot); }

DropOutcome Refuse(int32_t from, int32_t to, std::string why) {
    DropOutcome o;
    o.from = from;
    o.to = to;
    o.why = std::move(why);
    return o;
}

DropOutcome Take(int32_t from, int32_t to, DropKind kind) {
    DropOutcome o;
    o.kind = kind;
    o.from = from;
    o.to = to;
    return o;
}

}  // namespace

// The order of the tests is the game's: a drop held by a finger is refused
// before a drop on the object's own spot, and both before a box.
DropOutcome DecideDrop(const BoardFacts& board, int32_t from, int32_t to) {
    const int32_t n = static_cast<int32_t>(board.spots.size());
    auto valid = [n](int32_t s) { return s >= 0 && s < n; };
    // Both indexes are checked before a spot is read; on an empty board n is 0 and any source is
    // refused.
    if (!valid(from)) return Refuse(from, to, "no " + SpotText(from) + " on the board");
    if (to != DROP_ON_TRASH && !valid(to)) return Refuse(from, to, "no " + SpotText(to) + " on the board");
    const SpotFacts& a = board.spots[static_cast<size_t>(from)];
    // A delete needs just an object on the source spot: the view, other fingers and the tutorial
    // stage play no part.
    if (to == DROP_ON_TRASH) {
        if (a.tier == -1) return Refuse(from, to, SpotText(from) + " holds no object");
        return Take(from, to, DropKind::Delete);
    }
    const SpotFacts& b = board.spots[static_cast<size_t>(to)];
    // Names the target when the source is shown, and the source when it is hidden or both are.
    if (!a.shown || !b.shown) return Refuse(from, to, "the scene shows no view of " + SpotText(a.shown ? to : from));
    if (a.tier == -1) return Refuse(from, to, SpotText(from) + " holds no object");
    // The source is known to hold an object by now, so a drop on its own spot never counts as
    // empty and goes on to the later tests.
    if (b.Empty()) {
        if (board.tutorialStage < FREE_MOVES_STAGE) {
            return Refuse(from, to, "the tutorial allows no move to an empty spot yet");
        }
        return Take(from, to, DropKind::Move);
    }
    if (b.held) return Refuse(from, to, SpotText(to) + " is held by another finger");
    if (from == to) return Refuse(from, to, "the object is already on " + SpotText(to));
    if (b.revealing) return Refuse(from, to, SpotText(to) + " is still revealing a merge");
    if (b.box != -1 || b.goldenBox != -1) return Refuse(from, to, SpotText(to) + " holds a box");
    // With empty spots and boxes ruled out, both spots hold an object. With a top tier of 10, two
    // objects of tier 4 merge, while a 4 on a 5, or two of tier 10, swap.
    if (a.tier == b.tier && a.tier != board.topTier) {
        DropOutcome o = Take(from, to, DropKind::Merge);
        // The merged object is special only when both were.
        o.losesSpecial = a.special != b.special;
        return o;
    }
    DropOutcome o = Take(from, to, DropKind::Swap);
    if (a.tier == b.tier) {
        o.topTierReached = true;
        o.info = texts::TOP_TIER_REACHED;
    }
    return o;
}

BuyOutcome DecideBuy(const Data& record, int32_t tier, Currency currency, int32_t topTier, int32_t spots) {
    return DecideBuy(Economy::Default(), record, tier, currency, topTier, spots);
}

BuyOutcome DecideBuy(const Economy& economy, const Data& record, int32_t tier, Currency currency, int32_t topTier,
                     int32_t spots) {
    BuyOutcome o;
    o.tier = tier;
    o.currency = currency;
    // The tier must fit both the catalogue and the record's own list, and a record without that
    // list refuses any tier. This refusal leaves info empty.
    if (tier < 0 || tier > topTier || !record.tiersBought || static_cast<size_t>(tier) >= record.tiersBought->size()) {
        o.refusal = BuyRefusal::UnknownTier;
        o.why = "no tier " + std::to_string(tier) + " (tiers are 0.." + std::to_string(topTier) + ")";
        return o;
    }
    // Ends as the smallest of the spot count and the three list sizes, with an absent list
    // counting as 0. With 12 spots and lists of 15, 15 and 10 entries it is 10, so the loop below
    // can index all three lists.
    size_t n = static_cast<size_t>(std::max(0, spots));
    for (const auto* list : {&record.tiersOwned, &record.boxesOnBoard, &record.goldenBoxesOnBoard}) {
        n = std::min(n, list->has_value() ? (*list)->size() : 0);
    }
    for (size_t i = 0; i < n && o.spot == -1; ++i) {
        if ((*record.tiersOwned)[i] == -1 && (*record.boxesOnBoard)[i] == -1 && (*record.goldenBoxesOnBoard)[i] == -1) {
            o.spot = static_cast<int32_t>(i);
        }
    }
    // Edits o and returns a copy, so a price or spot found earlier travels with the refusal; kind
    // keeps its default, Refused.
    auto refuse = [&o](BuyRefusal refusal, const char* text) {
        o.refusal = refusal;
        o.why = text;
        o.info = text;
        return o;
    };
    if (currency == Currency::Gems) {
        o.gemPrice = Utils::GetObjectPriceGems(economy, tier);
        // A balance equal to the price is enough.
        if (o.gemPrice > DataManager::GemsOf(record)) return refuse(BuyRefusal::NotEnoughGems, texts::NOT_ENOUGH_GEMS);
        if (o.spot == -1) return refuse(BuyRefusal::NoEmptySpot, texts::NO_EMPTY_SPOTS);
        o.kind = BuyKind::Bought;
        return o;
    }
    o.coinPrice = Utils::GetObjectPrice(economy, record, tier);
    // The balance comes first: a player short of coins on a full board is
    // offered coins rather than told the board is full.
    if (o.coinPrice > DataManager::CoinsOf(record)) {
        o.kind = BuyKind::CoinOffer;
        o.refusal = BuyRefusal::NotEnoughCoins;
        // A tier 14 object priced at 1000 leads to an offer of 1100 coins; for tier 15 and an
        // income of 20 coins a second the offer is 9000, whatever the price.
        o.offerCoins = tier <= LAST_TIER_OFFERING_PRICE ? o.coinPrice * OFFER_PRICE_FACTOR
                                                        : Utils::GetCoinsPerSecond(economy, record) * OFFER_INCOME_SECONDS;
        o.why = texts::NOT_ENOUGH_COINS;
        o.info = texts::NOT_ENOUGH_COINS;
        return o;
    }
    if (o.spot == -1) return refuse(BuyRefusal::NoEmptySpot, texts::NO_EMPTY_SPOTS);
    o.kind = BuyKind::Bought;
    return o;
}

}  // namespace qb
