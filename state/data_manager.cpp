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
    if (!(seconds > 0.0f)) return 0.0f;
    return std::min(seconds, DataManager::BOOST_MAX_SECONDS);
}

// Gem sums saturate instead of wrapping into the opposite sign.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

template <class T>
void ResizeTo(std::optional<std::vector<T>>& list, size_t size, T fill) {
    if (!list) list.emplace();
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
    if (const int32_t size = Game(*this).economy.catalogue.Size(); size > 0) return size;
    // Without a catalogue, keep the size a new record reserves.
    return 30;
}

void DataManager::Load() {
    unreadableSaveNotice.clear();
    unreadableSaveKey.clear();
    Ports& ports = GetPorts();
    if (ports.prefs) {
        std::string error;
        std::optional<Data> loaded = Serializer::Load(*ports.prefs, SAVE_KEY, &error);
        if (loaded) {
            data = std::move(*loaded);
        } else {
            KeepUnreadableSave(error);
            data = Data::New();
        }
    } else {
        data = Data::New();
    }
    RepairRecord(CatalogueSize());
}

// The unreadable text stays in the store, untouched, under a key of its own;
// "save" itself is left as it is until the next save replaces it, so nothing
// is lost even if the game stops before then.
void DataManager::KeepUnreadableSave(const std::string& error) {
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
    qb::RepairRecord(data, tierCount, [this](const std::string& line) { Warn(line); });
    const size_t n = static_cast<size_t>(std::max(tierCount, 0));

    // Every record this game writes carries these; a save that lacks one gets
    // a fresh list rather than a board that cannot be read.
    ResizeTo(data.tiersBought, n, 0);

    if (!data.tierAmountGotCount || data.tierAmountGotCount->empty()) {
        data.tierAmountGotCount = std::vector<int32_t>(n, 0);
    } else {
        data.tierAmountGotCount->resize(n, 0);
    }
    if (!data.tierTaskRedeemed || data.tierTaskRedeemed->empty()) {
        data.tierTaskRedeemed = std::vector<int32_t>(n, 0);
    } else {
        data.tierTaskRedeemed->resize(n, 0);
    }

    // The board has twelve spots: short per-spot lists are filled up with
    // empty spots. Longer ones are left alone so nothing stored is dropped.
    constexpr size_t SPOTS = 12;
    auto padSpots = [](auto& list, auto fill) {
        if (!list) list.emplace();
        if (list->size() < SPOTS) list->resize(SPOTS, fill);
    };
    padSpots(data.tiersOwned, int32_t{-1});
    padSpots(data.specialsOwned, false);
    padSpots(data.boxesOnBoard, int32_t{-1});
    padSpots(data.goldenBoxesOnBoard, int32_t{-1});

    if (!data.username || data.username->empty()) {
        const int digits = GetPorts().random ? GetPorts().random->Range(100000, 1000000) : 100000;
        data.username = "Player_" + std::to_string(digits);
    }

    if (!SameDay(GetLastOnline(), Now())) OnNewDay();
}

void DataManager::Save() {
    if (Prefs* prefs = GetPorts().prefs) Serializer::Save(*prefs, SAVE_KEY, data);
}

DateTime DataManager::ReadStamp(const std::optional<std::string>& stamp, DateTime fallback,
                                const char* field) const {
    if (!stamp || stamp->empty()) return fallback;
    if (std::optional<DateTime> t = DateTime::ParseStamp(*stamp)) return *t;
    if (warnedStamps_.insert(std::string(field) + "=" + *stamp).second) {
        Warn(std::string("Cannot read the time \"") + *stamp + "\" of " + field +
             "; it counts as never set.");
    }
    return fallback;
}

// Balances ---------------------------------------------------------------------

double DataManager::GetCoins() const {
    const Data* d = &data;
    if (!d) return 0.0;
    return d->unlimitedMoney ? std::numeric_limits<double>::max() : d->coins;
}

void DataManager::AddCoins(double amount) {
    Data* d = &data;
    if (!d) return;
    d->coins += amount;
    if (amount > 0) d->earnings += amount;
}

int32_t DataManager::GetGems() const {
    const Data* d = &data;
    if (!d) return 0;
    return d->unlimitedMoney ? std::numeric_limits<int32_t>::max() : d->gems;
}

void DataManager::AddGems(int32_t amount) {
    Data* d = &data;
    if (!d) return;
    d->gems = SaturatingAdd(d->gems, amount);
    if (IGemsDisplay* display = Game(*this).links.gemsDisplay) {
        if (amount >= 1) {
            display->AddPendingGems(amount);
        } else {
            display->RefreshAll();
        }
    }
}

double DataManager::GetEarnings() const {
    const Data* d = &data;
    return d ? d->earnings : 0.0;
}

// Boosts -----------------------------------------------------------------------

float DataManager::GetDoubleDuration() const {
    const Data* d = &data;
    return d ? d->doubleRewardDuration : 0.0f;
}

float DataManager::GetQuintupleDuration() const {
    const Data* d = &data;
    return d ? d->quintupleRewardDuration : 0.0f;
}

void DataManager::AddDoubleDuration(float duration) {
    Data* d = &data;
    if (!d) return;
    d->doubleRewardDuration = ClampBoost(d->doubleRewardDuration + duration);
}

void DataManager::AddQuintupleDuration(float duration) {
    Data* d = &data;
    if (!d) return;
    // No clamp here: the next frame's countdown brings it back into range.
    d->quintupleRewardDuration = d->quintupleRewardDuration + duration;
}

// Progress ---------------------------------------------------------------------

int32_t DataManager::GetHighestTier() const {
    const Data* d = &data;
    return d ? d->highestTier + 1 : 1;
}

void DataManager::AddGoldenBoxes(int32_t amount) {
    if (Data* d = &data) d->pendingGoldenBoxes = SaturatingSum(d->pendingGoldenBoxes, amount);
}

int32_t DataManager::GetTutorialStage() const {
    const Data* d = &data;
    return d ? d->tutorialStage : 0;
}

void DataManager::GoToNextTutorialStage() {
    if (Data* d = &data) SaturatingIncrement(d->tutorialStage);
}

// Points in time ---------------------------------------------------------------

void DataManager::SetLastOnline() {
    data.lastOnline = Now().ToStamp();
}

DateTime DataManager::GetLastOnline() const {
    const DateTime now = Now();
    return ReadStamp(data.lastOnline, now, "lastOnline");
}

void DataManager::SetLastDaily() {
    Data& d = data;
    d.dailyRewardStreak = d.dailyRewardStreak < 6 ? d.dailyRewardStreak + 1 : 0;
    d.lastDailyRewardRedeemed = Now().ToStamp();
}

DateTime DataManager::GetLastDailyReward() const {
    return ReadStamp(data.lastDailyRewardRedeemed, DateTime::MinValue(),
                               "lastDailyRewardRedeemed");
}

void DataManager::SetLastSpin() {
    data.lastSpinRedeemed = Now().ToStamp();
}

DateTime DataManager::GetLastSpin() const {
    return ReadStamp(data.lastSpinRedeemed, DateTime::MinValue(),
                               "lastSpinRedeemed");
}

int32_t DataManager::GetTodaySpins() const {
    const DateTime lastSpin = ReadStamp(data.lastSpinRedeemed, DateTime::MinValue(), "lastSpinRedeemed");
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
    if (Data* d = &data) SaturatingIncrement(d->mergedToday);
}

int32_t DataManager::GetTodayMerged() const {
    const Data* d = &data;
    return d ? d->mergedToday : 0;
}

void DataManager::SetTodayMergesRedeemed() {
    if (Data* d = &data) d->mergeTaskRedeemed = true;
}

void DataManager::IncrementTodayAds() {
    if (Data* d = &data) SaturatingIncrement(d->watchedAdsToday);
}

int32_t DataManager::GetTodayAdsWatched() const {
    const Data* d = &data;
    return d ? d->watchedAdsToday : 0;
}

void DataManager::SetTodayAdsRedeemed() {
    if (Data* d = &data) d->adsTaskRedeemed = true;
}

void DataManager::OnNewDay() {
    Data* d = &data;
    if (!d) return;
    d->mergedToday = 0;
    d->mergeTaskRedeemed = false;
    d->watchedAdsToday = 0;
    d->adsTaskRedeemed = false;
}

// Achievement counters ---------------------------------------------------------

namespace {

// A tier outside the per-tier arrays is a caller's mistake: it is reported and
// changes nothing, rather than writing past the array.
template <class List>
auto TierCounter(List& list, int32_t level, const char* what, Log* log) -> decltype(&(*list)[0]) {
    if (list && level >= 0 && level < static_cast<int32_t>(list->size())) return &(*list)[level];
    if (log) log->Warn(std::string(what) + ": no tier " + std::to_string(level));
    return nullptr;
}

}  // namespace

void DataManager::IncrementLevelMerge(int32_t level) {
    Data* d = &data;
    if (!d) return;
    if (int32_t* c = TierCounter(d->tierAmountGotCount, level, "IncrementLevelMerge", GetPorts().log)) SaturatingIncrement(*c);
}

int32_t DataManager::GetTimesReceivedTier(int32_t level) const {
    const Data* d = &data;
    if (!d) return 0;
    const int32_t* c = TierCounter(d->tierAmountGotCount, level, "GetTimesReceivedTier", GetPorts().log);
    return c ? *c : 0;
}

void DataManager::ResetAchievementProgress(int32_t level) {
    Data* d = &data;
    if (!d) return;
    if (int32_t* c = TierCounter(d->tierAmountGotCount, level, "ResetAchievementProgress", GetPorts().log)) *c = 0;
}

int32_t DataManager::GetTaskTierRedeemed(int32_t level) const {
    const Data* d = &data;
    if (!d) return 0;
    const int32_t* c = TierCounter(d->tierTaskRedeemed, level, "GetTaskTierRedeemed", GetPorts().log);
    return c ? *c : 0;
}

void DataManager::IncrementAchievementLevel(int32_t level) {
    Data* d = &data;
    if (!d) return;
    if (int32_t* c = TierCounter(d->tierTaskRedeemed, level, "IncrementAchievementLevel", GetPorts().log)) SaturatingIncrement(*c);
}

// Player name ------------------------------------------------------------------

std::string DataManager::GetUsername() const {
    const Data* d = &data;
    return d && d->username ? *d->username : std::string();
}

void DataManager::UpdateUsername(const std::string& newUsername) {
    if (Data* d = &data) d->username = newUsername;
}

}  // namespace qb
