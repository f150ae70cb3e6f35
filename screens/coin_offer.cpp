#include "screens/coin_offer.h"

#include "screens/info_panel.h"

namespace qb {

void CoinOfferStandIn::Awake() {
    GameLinks& links = GameLinks::Get();
    if (!links.rewardPanel) links.rewardPanel = this;
}

CoinOfferStandIn::~CoinOfferStandIn() {
    GameLinks& links = GameLinks::Get();
    if (links.rewardPanel == this) links.rewardPanel = nullptr;
}

void CoinOfferStandIn::SetUpCoinsReward(double /*amount*/) { InfoPanel::ShowInfo(MESSAGE); }

}  // namespace qb
