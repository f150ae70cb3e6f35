/*
 * Fills the coin offer link with a fallback that answers through the info panel.
 */
#include "screens/coin_offer.h"
#include "state/game_context.h"

#include "screens/info_panel.h"

namespace qb {

void CoinOfferStandIn::Awake() {
    GameLinks& links = Game(*this).links;
    // An offer attached earlier keeps the link.
    if (!links.coinOffer) links.coinOffer = this;
}

CoinOfferStandIn::~CoinOfferStandIn() {
    GameLinks& links = Game(*this).links;
    Detach(links.coinOffer, this);
}

void CoinOfferStandIn::SetUpCoinsReward(double /*amount*/) { ShowInfo(*this, MESSAGE); }

}  // namespace qb
