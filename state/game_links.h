#pragma once

// Questions that a subsystem asks of subsystems built on top of it, and the
// screens it opens: every such interface lives here. What a subsystem only
// announces (a merge, a new tier, a buy, a changed balance) goes through the
// scene's events instead (state/game_events.h). Each later subsystem implements its interface and
// attaches itself to its scene's GameLinks (state/game_context.h); until then
// the pointer is null and the call does nothing, so every subsystem runs and
// tests on its own.

#include <cstdint>
#include <string>

namespace qb {

// Kind of reward that the shared confirmation screen announces.
enum class RewardType : int32_t { Gems = 0, Coins = 1 };

// The info message panel: the one channel for "refused" messages.
class IInfoPanel {
public:
    virtual ~IInfoPanel() = default;
    virtual void ShowInfo(const std::string& text) = 0;
};

// The coin offer of the present panel, made when a buy lacks coins.
class ICoinOffer {
public:
    virtual ~ICoinOffer() = default;
    virtual void SetUpCoinsReward(double amount) = 0;
};

// The shared reward confirmation ("rewardscreen"): announces what a feature
// has just paid out. It grants nothing itself.
class IRewardScreen {
public:
    virtual ~IRewardScreen() = default;
    virtual void SetUp(RewardType rewardType, double amount) = 0;
};

// The screens announcing a new highest tier or a new special object.
class INewObjectScreen {
public:
    virtual ~INewObjectScreen() = default;
    virtual void SetUp(int tier) = 0;
    virtual void SetUpSpecial(int tier) = 0;
};

// The tasks badge.
class ITasksManager {
public:
    virtual ~ITasksManager() = default;
    virtual void RefreshAlert() = 0;
};

class ISoundManager {
public:
    virtual ~ISoundManager() = default;
    virtual void PlayBuySound() = 0;
    virtual void PlayBoxSound() = 0;
    virtual void PlayMergeSound() = 0;
    virtual void PlayCoinCollectSound() = 0;
    virtual void PlayClickSound() = 0;
};

// What navigation needs from the wheel: whether a spin is running. While it
// is, no screen may open or close.
class ISpinScreen {
public:
    virtual ~ISpinScreen() = default;
    virtual bool IsStarted() const = 0;
};

// The floating present: taken away when its panel is closed.
class IFloatingPresent {
public:
    virtual ~IFloatingPresent() = default;
    virtual void DisablePresent() = 0;
};

// The task list: rebuilt when the tasks screen opens.
class ITaskList {
public:
    virtual ~ITaskList() = default;
    virtual void RefreshTasks() = 0;
};

// The read-outs' count-ups, started when the player closes a screen that
// announced a reward: gems first, then coins.
class IGemsCountUp {
public:
    virtual ~IGemsCountUp() = default;
    virtual void StartLerping() = 0;
};

class ICoinsCountUp {
public:
    virtual ~ICoinsCountUp() = default;
    virtual void LerpCoins() = 0;
};

// The implementations attached in one scene. Components attach themselves in
// their creation step (or the scene builder wires them) and detach when they go.
struct GameLinks {
    IInfoPanel* infoPanel = nullptr;
    ICoinOffer* coinOffer = nullptr;
    IRewardScreen* rewardScreen = nullptr;
    INewObjectScreen* newObjectScreen = nullptr;
    INewObjectScreen* specialPhoneScreen = nullptr;
    ITasksManager* tasksManager = nullptr;
    ISoundManager* soundManager = nullptr;
};

// Detaches `self` from a link slot only if it is still the one attached.
template <class I, class T>
void Detach(I*& slot, T* self) {
    if (slot == static_cast<I*>(self)) slot = nullptr;
}

}  // namespace qb
