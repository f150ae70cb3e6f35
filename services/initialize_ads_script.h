#pragma once

#include <string>

#include "engine/component.h"

namespace qb {

// Starts the ad service when the scene is created, before any feature asks
// it to load a placement. Its outcome is not acted on: after a failure the
// placements simply never load.
class InitializeAdsScript : public Component {
public:
    std::string gameId;     // the game's identifier at the ad service
    bool testMode = false;
    // Read gameId and testMode from the settings at the creation step
    // (ads.game_id, ads.test_mode); false keeps the values set by the scene.
    bool fromSettings = true;

    void Awake() override;  // Initialize()
    void Initialize();
};

}  // namespace qb
