#pragma once

#include "platform/engine/component.h"
#include "state/game_links.h"

namespace qb {

// Until the present screen can offer coins, a buy that lacks coins still
// answers the player instead of doing nothing: the info panel says so.
class CoinOfferStandIn : public Component, public ICoinOffer {
public:
    static constexpr const char* MESSAGE = "Not enough coins";

    void Awake() override;  // attaches to GameLinks::coinOffer unless a real one is there
    ~CoinOfferStandIn() override;
    void SetUpCoinsReward(double amount) override;
};

}  // namespace qb
