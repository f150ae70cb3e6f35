/*
 * Keeps the player's record in memory and gives the rest of the game its balances, boosts, time
 * stamps and task counters. Awake registers the object, loads the save or starts a new record, and
 * repairs it, so that the lists the counters use exist with the right sizes. Update counts the
 * boosts down, and quitting stamps the time and saves. The setters change memory only; Save is
 * what writes to the store.
 */
#include "state/data_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/component.h"
#include "engine/ports.h"
#include "state/game_context.h"
#include "state/record_repair.h"
#include "record/serializer.h"

namespace qb {

namespace {

// Boost durations live in 0..1800 seconds. A NaN (a damaged save) reads as
// no boost left rather than sticking forever.
float ClampBoost(float seconds) {
    // Any comparison with NaN is false, so the negated test catches it; "seconds <= 0" would let
    // it through.
    if (!(seconds > 0.0f)) return 0.0f;
    return std::min(seconds, DataManager::BOOST_MAX_SECONDS);
}

// Gem sums saturate instead of wrapping into the opposite sign.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    // Added in 64 bits, where two 32-bit values cannot overflow: 2000000000 + 500000000 gives
    // 2500000000, which is cut to 2147483647.
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

template <class T>
void ResizeTo(std::optional<std::vector<T>>& list, size_t size, T fill) {
    if (!list) list.emplace();
    // Existing entries keep their values, fill goes only into added ones, and entries past size
    // are dropped.
    list->resize(size, fill);
}

}  // namespace

DataManager::~DataManager() {
    Detach(Game(*this).dataManager, this);
}

void DataManager::Awake() {
    Game(*this).dataManager = this;
    Load();
}

void DataManager::Update(float dt) {
    // Also brings a value that AddQuintupleDuration left above the limit back into range.
    data.doubleRewardDuration = ClampBoost(data.doubleRewardDuration - dt);
    data.quintupleRewardDuration = ClampBoost(data.quintupleRewardDuration - dt);
}

void DataManager::OnApplicationQuit() {
    SetLastOnline();
    Save();
}

DateTime DataManager::Now() const {
    const Ports& ports = GetPorts();
    return ports.clock ? ports.clock->Now() : DateTime::MinValue();
}

void DataManager::Warn(const std::string& line) const {
    if (Log* log = GetPorts().log) log->Warn(line);
}

int32_t DataManager::CatalogueSize() const {
    // RepairRecord cuts the tier lists to this number, so a plain 0 from an empty catalogue would
    // wipe the stored counts.
    if (const int32_t size = Game(*this).economy.catalogue.Size(); size > 0) return size;
    // Without a catalogue the record says how many tiers it counts.
    return data.tiersBought ? static_cast<int32_t>(data.tiersBought->size()) : 0;
}

void DataManager::Load() {
    // Cleared first, so that a later load that succeeds does not still show the notice of an
    // earlier failure.
    unreadableSaveNotice.clear();
    unreadableSaveKey.clear();
    Ports& ports = GetPorts();
    if (ports.prefs) {
        std::string error;
        std::optional<Data> loaded = Serializer::Load(*ports.prefs, SAVE_KEY, &error);
        if (loaded) {
            data = std::move(*loaded);
        } else {
            // Must come before the next Save, which writes over SAVE_KEY.
            KeepUnreadableSave(error);
            data = Data::New();
        }
    } else {
        data = Data::New();
    }
    // Loaded and new records both pass through here, so later code can count on the lists being
    // there.
    RepairRecord(CatalogueSize());
}

// The unreadable text stays in the store, untouched, under a key of its own;
// "save" itself is left as it is until the next save replaces it, so nothing
// is lost even if the game stops before then.
void DataManager::KeepUnreadableSave(const std::string& error) {
    // Callers must have checked that the prefs port exists; Load calls this only inside that test.
    Prefs& prefs = *GetPorts().prefs;
    const std::string text = prefs.GetString(SAVE_KEY);
    const std::string prefix = UNREADABLE_KEY_PREFIX;

    std::string key;
    for (const std::string& existing : prefs.Keys()) {
        // Found again after a run that never saved: already kept.
        if (existing.rfind(prefix, 0) == 0 && prefs.GetString(existing) == text) {
            key = existing;
            break;
        }
    }
    if (key.empty()) {
        key = SpareKey(prefs, prefix, Now());
        prefs.SetString(key, text);
    }
    unreadableSaveKey = key;
    unreadableSaveNotice =
        "Your saved game could not be read. A new game was started; the old save was kept.";
    Warn("The saved game could not be read (" + (error.empty() ? std::string("unknown error") : error) +
         "); it was kept under \"" + key + "\" and a new game was started.");
}

void DataManager::RepairRecord(int32_t tierCount) {
    // The qb:: is needed: inside the class the plain name finds this one-argument member instead
    // of the free function.
    qb::RepairRecord(data, tierCount, [this](const std::string& line) { Warn(line); });
    // A negative count turned into size_t would be an enormous size, hence the floor of 0.
    const size_t n = static_cast<size_t>(std::max(tierCount, 0));

    // Every record this game writes carries these; a save that lacks one gets
    // a fresh list rather than a board that cannot be read.
    ResizeTo(data.tiersBought, n, 0);

    if (!data.tierAmountGotCount || data.tierAmountGotCount->empty()) {
        data.tierAmountGotCount = std::vector<int32_t>(n, 0);
    } else {
        // Growing the catalogue from 35 to 40 tiers keeps the 35 counts and adds five zeros.
        data.tierAmountGotCount->resize(n, 0);
    }
    if (!data.tierTaskRedeemed || data.tierTaskRedeemed->empty()) {
        data.tierTaskRedeemed = std::vector<int32_t>(n, 0);
    } else {
        data.tierTaskRedeemed->resize(n, 0);
    }

    // Short per-spot lists are filled up with empty spots. Longer ones are
    // left alone so nothing stored is dropped.
    constexpr size_t SPOTS = BOARD_SPOTS;
    auto padSpots = [](auto& list, auto fill) {
        if (!list) list.emplace();
        if (list->size() < SPOTS) list->resize(SPOTS, fill);
    };
    padSpots(data.tiersOwned, int32_t{-1});
    padSpots(data.specialsOwned, false);
    padSpots(data.boxesOnBoard, int32_t{-1});
    padSpots(data.goldenBoxesOnBoard, int32_t{-1});

    // UpdateUsername accepts an empty name, and such a name is replaced here as well. Without a
    // random port the new one is "Player_100000".
    if (!data.username || data.username->empty()) {
        const int digits = GetPorts().random ? GetPorts().random->Range(100000, 1000000) : 100000;
        data.username = "Player_" + std::to_string(digits);
    }

    // A missing or unreadable lastOnline reads as now, which is the same day, so today's counters
    // are kept in that case.
    if (!SameDay(GetLastOnline(), Now())) OnNewDay();
}

void DataManager::Save() {
    if (Prefs* prefs = GetPorts().prefs) Serializer::Save(*prefs, SAVE_KEY, data);
}

DateTime DataManager::ReadStamp(const std::optional<std::string>& stamp, DateTime fallback,
                                const char* field) const {
    if (!stamp || stamp->empty()) return fallback;
    if (std::optional<DateTime> t = DateTime::ParseStamp(*stamp)) return *t;
    // insert reports true only for a new entry, so a getter called again and again warns once for
    // each field and bad text. A different bad text in the same field warns again.
    if (warnedStamps_.insert(std::string(field) + "=" + *stamp).second) {
        Warn(std::string("Cannot read the time \"") + *stamp + "\" of " + field +
             "; it counts as never set.");
    }
    return fallback;
}

// Balances ---------------------------------------------------------------------

double DataManager::CoinsOf(const Data& record) {
    // The flag replaces only the value read out; record.coins is not touched.
    return record.unlimitedMoney ? std::numeric_limits<double>::max() : record.coins;
}

int32_t DataManager::GemsOf(const Data& record) {
    return record.unlimitedMoney ? std::numeric_limits<int32_t>::max() : record.gems;
}

double DataManager::GetCoins() const { return CoinsOf(data); }

void DataManager::AddCoins(double amount) {
    data.coins += amount;
    // Earnings add up income only: starting from nothing, +100 and then -30 leave 70 coins and
    // earnings of 100.
    if (amount > 0) data.earnings += amount;
    Emit(*this, CoinsChanged{amount});
}

int32_t DataManager::GetGems() const { return GemsOf(data); }

void DataManager::AddGems(int32_t amount, GemSource source) {
    data.gems = SaturatingAdd(data.gems, amount);
    // The event carries the amount asked for, which is more than the real change when the sum was
    // cut at the limit.
    Emit(*this, GemsChanged{amount, source});
}

double DataManager::GetEarnings() const { return data.earnings; }

// Boosts -----------------------------------------------------------------------

float DataManager::GetDoubleDuration() const { return data.doubleRewardDuration; }

float DataManager::GetQuintupleDuration() const { return data.quintupleRewardDuration; }

void DataManager::AddDoubleDuration(float duration) {
    // With 1700 seconds left, adding 300 gives 1800, not 2000.
    data.doubleRewardDuration = ClampBoost(data.doubleRewardDuration + duration);
}

void DataManager::AddQuintupleDuration(float duration) {
    // No clamp here: the next frame's countdown brings it back into range.
    data.quintupleRewardDuration = data.quintupleRewardDuration + duration;
}

// Progress ---------------------------------------------------------------------

int32_t DataManager::GetHighestTier() const { return data.highestTier + 1; }

void DataManager::AddGoldenBoxes(int32_t amount) {
    data.pendingGoldenBoxes = SaturatingSum(data.pendingGoldenBoxes, amount);
}

int32_t DataManager::GetTutorialStage() const { return data.tutorialStage; }

void DataManager::GoToNextTutorialStage() {
    SaturatingIncrement(data.tutorialStage);
}

// Points in time ---------------------------------------------------------------

void DataManager::SetLastOnline() {
    data.lastOnline = Now().ToStamp();
}

DateTime DataManager::GetLastOnline() const {
    const DateTime now = Now();
    // Falling back to now means no time away; MinValue would look like an absence of centuries.
    return ReadStamp(data.lastOnline, now, "lastOnline");
}

void DataManager::SetLastDaily() {
    Data& d = data;
    // Runs 0 to 6 and starts over, seven steps in all: 5 becomes 6, and 6 becomes 0.
    d.dailyRewardStreak = d.dailyRewardStreak < 6 ? d.dailyRewardStreak + 1 : 0;
    d.lastDailyRewardRedeemed = Now().ToStamp();
}

DateTime DataManager::GetLastDailyReward() const {
    // MinValue makes a reward never taken look long past instead of taken today.
    return ReadStamp(data.lastDailyRewardRedeemed, DateTime::MinValue(),
                               "lastDailyRewardRedeemed");
}

void DataManager::SetLastSpin() {
    // Once stamped, the stored spinsToday counts as today's, even if it dates from an earlier day.
    // Code that builds on GetTodaySpins has to read it before this call.
    data.lastSpinRedeemed = Now().ToStamp();
}

DateTime DataManager::GetLastSpin() const {
    return ReadStamp(data.lastSpinRedeemed, DateTime::MinValue(),
                               "lastSpinRedeemed");
}

int32_t DataManager::GetTodaySpins() const {
    const DateTime lastSpin = ReadStamp(data.lastSpinRedeemed, DateTime::MinValue(), "lastSpinRedeemed");
    // The stored count is not cleared at midnight but ignored by date: three spins yesterday read
    // as 0 today.
    return SameDay(lastSpin, Now()) ? data.spinsToday : 0;
}

void DataManager::SetLastPremiumRedeemed() {
    data.lastPremiumRedeemed = Now().ToStamp();
}

DateTime DataManager::GetLastPremiumRedeemed() const {
    return ReadStamp(data.lastPremiumRedeemed, DateTime::MinValue(),
                               "lastPremiumRedeemed");
}

// Daily task counters ----------------------------------------------------------

void DataManager::IncrementTodayMerges() {
    SaturatingIncrement(data.mergedToday);
}

int32_t DataManager::GetTodayMerged() const { return data.mergedToday; }

void DataManager::SetTodayMergesRedeemed() {
    data.mergeTaskRedeemed = true;
}

void DataManager::IncrementTodayAds() {
    SaturatingIncrement(data.watchedAdsToday);
}

int32_t DataManager::GetTodayAdsWatched() const { return data.watchedAdsToday; }

void DataManager::SetTodayAdsRedeemed() {
    data.adsTaskRedeemed = true;
}

void DataManager::OnNewDay() {
    // Each counter is cleared together with its redeemed flag, so the task can be earned and
    // redeemed again. The spin count is left out because GetTodaySpins checks the date itself.
    data.mergedToday = 0;
    data.mergeTaskRedeemed = false;
    data.watchedAdsToday = 0;
    data.adsTaskRedeemed = false;
}

// Achievement counters ---------------------------------------------------------

namespace {

// A tier outside the per-tier arrays is a caller's mistake: it is reported and
// changes nothing, rather than writing past the array.
template <class List>
auto TierCounter(List& list, int32_t level, const char* what, Log* log) -> decltype(&(*list)[0]) {
    // Levels count from 0, so a list of 40 takes 0 to 39. The pointer goes straight into the list
    // and is valid only until the list is resized.
    if (list && level >= 0 && level < static_cast<int32_t>(list->size())) return &(*list)[level];
    if (log) log->Warn(std::string(what) + ": no tier " + std::to_string(level));
    return nullptr;
}

}  // namespace

void DataManager::IncrementLevelMerge(int32_t level) {
    if (int32_t* c = TierCounter(data.tierAmountGotCount, level, "IncrementLevelMerge", GetPorts().log)) SaturatingIncrement(*c);
}

int32_t DataManager::GetTimesReceivedTier(int32_t level) const {
    const int32_t* c = TierCounter(data.tierAmountGotCount, level, "GetTimesReceivedTier", GetPorts().log);
    return c ? *c : 0;
}

void DataManager::ResetAchievementProgress(int32_t level) {
    // Clears only the count; the level reached in tierTaskRedeemed stays.
    if (int32_t* c = TierCounter(data.tierAmountGotCount, level, "ResetAchievementProgress", GetPorts().log)) *c = 0;
}

int32_t DataManager::GetTaskTierRedeemed(int32_t level) const {
    const int32_t* c = TierCounter(data.tierTaskRedeemed, level, "GetTaskTierRedeemed", GetPorts().log);
    return c ? *c : 0;
}

void DataManager::IncrementAchievementLevel(int32_t level) {
    if (int32_t* c = TierCounter(data.tierTaskRedeemed, level, "IncrementAchievementLevel", GetPorts().log)) SaturatingIncrement(*c);
}

// Player name ------------------------------------------------------------------

std::string DataManager::GetUsername() const {
    return data.username ? *data.username : std::string();
}

void DataManager::UpdateUsername(const std::string& newUsername) {
    data.username = newUsername;
}

// A boost running out changes the multiplier every read-out shows.
float DataManager::SecondsUntilChange() const {
    // Gives the shorter of the running boosts: 90 and 30 seconds left give 30, and with none
    // running the answer is NOTHING_DUE.
    float soonest = NOTHING_DUE;
    for (float left : {data.doubleRewardDuration, data.quintupleRewardDuration}) {
        // An exact comparison works because ClampBoost returns precisely 0 for a boost that has
        // run out.
        if (left == 0.0f) continue;
        // NaN, negative or above the limit, such as 2400 after AddQuintupleDuration: the next
        // Update changes the value at once, so the wait is 0.
        if (!(left > 0.0f) || left > BOOST_MAX_SECONDS) return 0.0f;  // clamped next frame
        soonest = std::min(soonest, left);
    }
    return soonest;
}

}  // namespace qb
