#pragma once

// The platform services the game uses, one small interface each. Game code
// sees only these; the desktop and headless adapters implement them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/datetime.h"

namespace qb {

class Prefs {
public:
    virtual ~Prefs() = default;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual std::string GetString(const std::string& key) const = 0;  // "" when absent
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    virtual std::vector<std::string> Keys() const = 0;
    // Makes every change permanent; false (and a log line) when it could not.
    virtual bool Flush() = 0;
    // What the player must hear about the store, newest last: it was restored
    // from its backup, started empty, cannot be read, or a write failed.
    // NoticeCount() grows by one with each new notice.
    virtual std::string LastNotice() const { return {}; }
    virtual int NoticeCount() const { return 0; }
};

// Local date and time that the user cannot move by changing the device clock.
class TrustedClock {
public:
    virtual ~TrustedClock() = default;
    virtual DateTime Now() const = 0;
    // The game is going to the background / coming back. A clock that must
    // re-anchor itself after the device slept may do so here; by default
    // nothing happens.
    virtual void EndSession() {}
    virtual void StartSession() {}
};

class Random {
public:
    virtual ~Random() = default;
    virtual void Seed(uint64_t seed) = 0;
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    virtual int Range(int minInclusive, int maxExclusive) = 0;
    // Uniform 32-bit float in [min, max], both ends included.
    virtual float Range(float minInclusive, float maxInclusive) = 0;
};

class Log {
public:
    virtual ~Log() = default;
    virtual void Info(const std::string& line) = 0;
    virtual void Warn(const std::string& line) = 0;
};

using AnalyticsValue = std::variant<int32_t, double, std::string>;

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void CustomEvent(const std::string& name,
                             const std::map<std::string, AnalyticsValue>& parameters) = 0;
};

// Rewarded video ads. Reports arrive on the game thread through the listener
// given with each call.
enum class AdShowCompletion { Completed, Skipped, Unknown };

class AdListener {
public:
    virtual ~AdListener() = default;
    virtual void OnAdLoaded(const std::string& /*placement*/) {}
    virtual void OnAdFailedToLoad(const std::string& /*placement*/, const std::string& /*message*/) {}
    virtual void OnAdShowStart(const std::string& /*placement*/) {}
    virtual void OnAdShowClick(const std::string& /*placement*/) {}
    virtual void OnAdShowComplete(const std::string& /*placement*/, AdShowCompletion /*state*/) {}
    virtual void OnAdShowFailure(const std::string& /*placement*/, const std::string& /*message*/) {}
};

class AdService {
public:
    virtual ~AdService() = default;
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool IsInitialized() const = 0;
    virtual void Load(const std::string& placement, AdListener* listener) = 0;
    virtual void Show(const std::string& placement, AdListener* listener) = 0;
};

// Sound effects and music. Clip ids are the art module's sound names.
class Audio {
public:
    virtual ~Audio() = default;
    virtual void PlayEffect(const std::string& clip) = 0;  // once, over what plays
    virtual void SetEffectsMuted(bool muted) = 0;
    virtual void PlayMusic(const std::string& clip) = 0;   // looping
    virtual void SetMusicMuted(bool muted) = 0;
};

// Everything a scene needs from its platform. Not owned by the scene.
struct Ports {
    Prefs* prefs = nullptr;
    TrustedClock* clock = nullptr;
    Random* random = nullptr;
    Log* log = nullptr;
    Analytics* analytics = nullptr;
    AdService* ads = nullptr;
    Audio* audio = nullptr;
};

}  // namespace qb
