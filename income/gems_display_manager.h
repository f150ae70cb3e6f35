#pragma once

#include <vector>

#include "engine/component.h"
#include "screens/screen_manager.h"
#include "state/game_links.h"

namespace qb {

class GemTextUpdater;

// The single owner of the pending gems and of the gem count-up; refreshes
// every gem read-out that is visible. DataManager::AddGems reaches it through
// GameLinks::gemsDisplay, which it attaches in Awake.
class GemsDisplayManager : public Component, public IGemsDisplay, public IGemsCountUp {
public:

    std::vector<GemTextUpdater*> gemsDisplays;  // the visible gem read-outs
    Element* rewardScreen = nullptr;            // not used by the logic
    bool gemsLerping = false;
    double pendingAmount = 0.0;   // gems granted but not shown yet
    float duration = 1.5f;  // length of the count-up, seconds; fixed at creation
    float startTime = 0.0f;
    double startAmount = 0.0;

    void Awake() override;
    void Start() override;            // RefreshAll()
    void Update(float dt) override;   // advances a running count-up
    float SecondsUntilChange() const override;
    ~GemsDisplayManager() override;

    void RefreshAll() override;       // the full balance, ignoring the pending gems
    void StartLerping() override;
    void AddPendingGems(int amount) override;

    void Register(GemTextUpdater* display);
    void Unregister(GemTextUpdater* display);
};

// One gem read-out; in the manager's list exactly while it is visible.
class GemTextUpdater : public Component {
public:
    Element* gemsTxt = nullptr;

    void OnEnable() override;
    void OnDisable() override;
    ~GemTextUpdater() override;

    void Refresh(int amount);  // plain digits, or "UNLIMITED"
    void Refresh();
};

}  // namespace qb
