#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qb {

// The spots of the board: every per-spot list of a new record is this long,
// a shorter stored one is padded to it, and the scene lays out this many.
inline constexpr int32_t BOARD_SPOTS = 12;

// The save record. Field order is the member order of the stored stream.
// std::nullopt is an absent text, list or array.
struct Data {
    double coins = 0;
    int32_t gems = 0;
    int32_t highestTier = 0;
    std::optional<std::string> lastOnline;
    std::optional<std::vector<int32_t>> tiersOwned;
    std::optional<std::vector<bool>> specialsOwned;
    std::optional<std::vector<int32_t>> tiersBought;  // an array in the stream
    std::optional<std::vector<int32_t>> boxesOnBoard;
    int32_t pendingGoldenBoxes = 0;
    std::optional<std::vector<int32_t>> goldenBoxesOnBoard;
    float doubleRewardDuration = 0;
    float quintupleRewardDuration = 0;
    std::optional<std::string> lastDailyRewardRedeemed;
    int32_t dailyRewardStreak = 0;
    std::optional<std::string> lastSpinRedeemed;
    std::optional<std::string> lastPremiumRedeemed;
    int32_t tutorialStage = 0;
    int32_t spinsToday = 0;
    bool soundOn = false;
    bool musicOn = false;
    bool unlimitedMoney = false;
    int32_t mergedToday = 0;
    bool mergeTaskRedeemed = false;
    int32_t watchedAdsToday = 0;
    bool adsTaskRedeemed = false;
    std::optional<std::vector<int32_t>> tierAmountGotCount;  // an array in the stream
    std::optional<std::vector<int32_t>> tierTaskRedeemed;    // an array in the stream
    double earnings = 0;
    std::optional<std::string> username;

    // Zero values of every member, as reading a stream builds the record.
    static Data Zero() { return Data{}; }
    // A new record, as the construction step makes it.
    static Data New();

    bool operator==(const Data&) const = default;
};

inline Data Data::New() {
    const size_t spots = static_cast<size_t>(BOARD_SPOTS);
    Data d;
    d.coins = 10000;
    d.gems = 20;
    d.tiersOwned = std::vector<int32_t>(spots, -1);
    d.specialsOwned = std::vector<bool>(spots, false);
    d.tiersBought = std::vector<int32_t>(30, 0);
    d.boxesOnBoard = std::vector<int32_t>(spots, -1);
    d.goldenBoxesOnBoard = std::vector<int32_t>(spots, -1);
    d.tutorialStage = 0;
    d.soundOn = true;
    d.musicOn = true;
    return d;
}

}  // namespace qb
