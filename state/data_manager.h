#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/datetime.h"
#include "platform/engine/component.h"
#include "state/data.h"

namespace qb {

class ObjectsManager;

// Owns the loaded save record for the whole run: loads and repairs it at the
// creation step, counts the boosts down every frame, writes it on quit, and is
// the service through which the rest of the game reads and changes it. The
// class-level operations act on the record of the single instance.
class DataManager : public Component {
public:
    static DataManager* instance;

    ObjectsManager* objectManager = nullptr;  // set by the scene
    Data data;

    void Awake() override;   // instance = this; Load()
    void Update(float dt) override;  // boost countdown
    void OnApplicationQuit() override;  // SetLastOnline(); Save()
    ~DataManager() override;

    void Load();
    void Save();

    // Balances
    static double GetCoins();
    static void AddCoins(double amount);
    static int32_t GetGems();
    static void AddGems(int32_t amount);
    static double GetEarnings();

    // Boosts
    static float GetDoubleDuration();
    static float GetQuintupleDuration();
    static void AddDoubleDuration(float duration);
    static void AddQuintupleDuration(float duration);

    // Progress
    static int32_t GetHighestTier();  // the level: highestTier + 1
    static void AddGoldenBoxes(int32_t amount);
    static int32_t GetTutorialStage();
    static void GoToNextTutorialStage();

    // Points in time
    static void SetLastOnline();
    static DateTime GetLastOnline();
    static void SetLastDaily();
    static DateTime GetLastDailyReward();
    static void SetLastSpin();
    static DateTime GetLastSpin();
    int32_t GetTodaySpins() const;
    static void SetLastPremiumRedeemed();
    static DateTime GetLastPremiumRedeemed();

    // Daily task counters
    static void IncrementTodayMerges();
    static int32_t GetTodayMerged();
    static void SetTodayMergesRedeemed();
    static void IncrementTodayAds();
    static int32_t GetTodayAdsWatched();
    static void SetTodayAdsRedeemed();
    static void OnNewDay();

    // Achievement counters (level = tier index)
    static void IncrementLevelMerge(int32_t level);
    static int32_t GetTimesReceivedTier(int32_t level);
    static void ResetAchievementProgress(int32_t level);
    static int32_t GetTaskTierRedeemed(int32_t level);
    static void IncrementAchievementLevel(int32_t level);

    // Player name
    static std::string GetUsername();
    static void UpdateUsername(const std::string& newUsername);

    static constexpr const char* SAVE_KEY = "save";
    // Prefix of the keys under which a stored save that could not be read is
    // kept aside, followed by the time it was found: yyyyMMdd_HHmmss.
    static constexpr const char* UNREADABLE_KEY_PREFIX = "save_unreadable_";
    static constexpr float BOOST_MAX_SECONDS = 1800.0f;

    // Set by Load() when the stored save could not be read and a new game was
    // started; empty otherwise. The info panel tells the player at start-up.
    std::string unreadableSaveNotice;
    // The key the unreadable save was kept under ("" when none).
    std::string unreadableSaveKey;

private:
    int32_t CatalogueSize() const;
    void RepairRecord(int32_t tierCount);
    void KeepUnreadableSave(const std::string& error);
    DateTime Now() const;
    // A stamp field read back; `fallback` when absent, empty or unreadable.
    DateTime ReadStamp(const std::optional<std::string>& stamp, DateTime fallback,
                       const char* field) const;
    void Warn(const std::string& line) const;

    mutable std::set<std::string> warnedStamps_;  // each unreadable stamp is reported once
};

}  // namespace qb
