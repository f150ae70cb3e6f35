#pragma once

#include "engine/component.h"
#include "screens/screen_manager.h"

namespace qb {

class OfflineEarningPanel;

// Pays for the time the game spent in the background or closed, and holds the
// pending coins: coins already credited that the coin read-outs do not show
// yet, eased down to zero so that the read-outs count up. One in the scene;
// others find it with Scene::FindComponent<EarningsManager>().
class EarningsManager : public Component, public ICoinsCountUp {
public:
    bool coinsLerping = false;
    double pendingAmount = 0.0;  // the coin read-outs show coins minus this
    float duration = 2.0f;       // length of the easing, seconds
    float startTime = 0.0f;      // engine time at which the easing began
    double startAmount = 0.0;    // pending amount when the easing began
    OfflineEarningPanel* offlinePanel = nullptr;  // set by the scene

    // true: stamp the time and save; false: pay the income earned while away.
    void OnApplicationPause(bool pauseStatus) override;
    void Update(float dt) override;  // the pending-coin easing
    float SecondsUntilChange() const override;

    // Coins earned over `timeOffline` seconds (capped at three hours), in
    // three-second steps; uses up the boost durations of the record.
    double GetAmountEarned(double timeOffline);
    // Coins a full three-hour absence would earn from now; changes nothing.
    double GetAmountEarnedMax();

    void SetPendingCoins(double amount);
    void AddPendingCoins(double amount);
    void ResetPendingAmount();
    void LerpCoins() override;  // starts the easing from the pending amount

    static constexpr double OFFLINE_STEP_SECONDS = 3.0;
    static constexpr double ESTIMATE_STEP_SECONDS = 4.0;
    // Absences up to this long are paid without the offline panel.
    static constexpr double SILENT_AWAY_SECONDS = 60.0;

private:
    // True from a pause (and the cold start) until the resume that pays it.
    bool awaitingResume_ = true;
};

}  // namespace qb
