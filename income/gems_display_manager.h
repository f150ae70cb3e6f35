#pragma once

#include <vector>

#include "state/game_events.h"
#include "engine/component.h"
#include "screens/screen_manager.h"
#include "state/game_links.h"

namespace qb {

class GemTextUpdater;

// The single owner of the pending gems and of the gem count-up; refreshes
// every gem read-out that is visible. It hears every change of the gem
// balance (GemsChanged): gems granted count up, gems spent show at once.
class GemsDisplayManager : public Component, public IGemsCountUp {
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

    void RefreshAll();       // the full balance, ignoring the pending gems
    void StartLerping() override;
    void AddPendingGems(int amount);

    void Register(GemTextUpdater* display);
    void Unregister(GemTextUpdater* display);

private:
    Connection gemsChanged_;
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
