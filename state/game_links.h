#pragma once

// Calls that a subsystem makes towards subsystems built on top of it. Each
// later subsystem implements its interface and the scene builder attaches it
// to GameLinks; until then the pointer is null and the call does nothing.

#include <string>

namespace qb {

// The info message panel: the one channel for "refused" messages.
class IInfoPanel {
public:
    virtual ~IInfoPanel() = default;
    virtual void ShowInfo(const std::string& text) = 0;
};

// The read-outs' pending gems (the gem count-up).
class IGemsDisplay {
public:
    virtual ~IGemsDisplay() = default;
    virtual void AddPendingGems(int amount) = 0;
    virtual void RefreshAll() = 0;
};

// The present screen's coin offer, made when a buy lacks coins.
class IPresentRewardPanel {
public:
    virtual ~IPresentRewardPanel() = default;
    virtual void SetUpCoinsReward(double amount) = 0;
};

// The screens announcing a new highest tier or a new special object.
class INewObjectScreen {
public:
    virtual ~INewObjectScreen() = default;
    virtual void SetUp(int tier) = 0;
    virtual void SetUpSpecial(int tier) = 0;
};

class IMainBuyButton {
public:
    virtual ~IMainBuyButton() = default;
    virtual void RefreshButton() = 0;
};

class ILevelDisplay {
public:
    virtual ~ILevelDisplay() = default;
    virtual void Refresh() = 0;
};

class ILockedFeatures {
public:
    virtual ~ILockedFeatures() = default;
    virtual void CheckNewHighest(int highest) = 0;
};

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

// The attached implementations of the scene being run. The scene builder fills
// it; Reset() clears it when a scene is torn down.
struct GameLinks {
    IInfoPanel* infoPanel = nullptr;
    IGemsDisplay* gemsDisplay = nullptr;
    IPresentRewardPanel* rewardPanel = nullptr;
    INewObjectScreen* newObjectScreen = nullptr;
    INewObjectScreen* specialPhoneScreen = nullptr;
    IMainBuyButton* mainBuyButton = nullptr;
    ILevelDisplay* levelDisplay = nullptr;
    ILockedFeatures* lockedFeatures = nullptr;
    ITasksManager* tasksManager = nullptr;
    ISoundManager* soundManager = nullptr;

    static GameLinks& Get() {
        static GameLinks links;
        return links;
    }
    static void Reset() { Get() = GameLinks{}; }
};

}  // namespace qb
