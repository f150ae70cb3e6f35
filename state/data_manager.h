#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "engine/datetime.h"
#include "engine/component.h"
#include "record/data.h"
#include "state/game_events.h"

namespace qb {

class ObjectsManager;

// Owns the loaded save record for the whole run: loads and repairs it at the
// creation step, counts the boosts down every frame, writes it on quit, and is
// the service through which the rest of the game reads and changes it. One per
// scene, published in the scene's GameContext (state/game_context.h).
class DataManager : public Component {
public:
    Data data;

    void Awake() override;   // publishes itself in the scene; Load()
    void Update(float dt) override;  // boost countdown
    float SecondsUntilChange() const override;
    void OnApplicationQuit() override;  // SetLastOnline(); Save()
    ~DataManager() override;

    void Load();
    void Save();

    // Balances. What a record lets the player spend (all of it, or without
    // limit in the unlimited-money mode).
    static double CoinsOf(const Data& record);
    static int32_t GemsOf(const Data& record);
    double GetCoins() const;
    void AddCoins(double amount);
    int32_t GetGems() const;
    void AddGems(int32_t amount, GemSource source = GemSource::Other);
    double GetEarnings() const;

    // Boosts
    float GetDoubleDuration() const;
    float GetQuintupleDuration() const;
    void AddDoubleDuration(float duration);
    void AddQuintupleDuration(float duration);

    // Progress
    // The level (highest tier reached + 1). The name reads oddly but is the one
    // the rest of the game knows; GetLevel() says what it is.
    int32_t GetHighestTier() const;
    int32_t GetLevel() const { return GetHighestTier(); }
    // The index of the highest tier reached (0 for the first phone).
    int32_t GetHighestTierIndex() const { return data.highestTier; }
    void AddGoldenBoxes(int32_t amount);
    int32_t GetTutorialStage() const;
    void GoToNextTutorialStage();

    // Points in time
    void SetLastOnline();
    DateTime GetLastOnline() const;
    void SetLastDaily();
    DateTime GetLastDailyReward() const;
    void SetLastSpin();
    DateTime GetLastSpin() const;
    int32_t GetTodaySpins() const;
    void SetLastPremiumRedeemed();
    DateTime GetLastPremiumRedeemed() const;

    // Daily task counters
    void IncrementTodayMerges();
    int32_t GetTodayMerged() const;
    void SetTodayMergesRedeemed();
    void IncrementTodayAds();
    int32_t GetTodayAdsWatched() const;
    void SetTodayAdsRedeemed();
    void OnNewDay();

    // Achievement counters (level = tier index)
    void IncrementLevelMerge(int32_t level);
    int32_t GetTimesReceivedTier(int32_t level) const;
    void ResetAchievementProgress(int32_t level);
    int32_t GetTaskTierRedeemed(int32_t level) const;
    void IncrementAchievementLevel(int32_t level);

    // Player name
    std::string GetUsername() const;
    void UpdateUsername(const std::string& newUsername);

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
