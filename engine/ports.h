#pragma once

// The platform services the game uses, one small interface each. Game code
// sees only these; the desktop and headless adapters implement them.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/datetime.h"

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

// A line for a log, a terminal or a log file: control characters (a line
// break among them, or the escape that starts a terminal's command), C1
// controls, the marks that turn the direction of text, and bytes that are not
// UTF-8 are written as \n, \r, \t, \xNN or \uNNNN, so that text from outside
// (an answer, a file) stays on its one line and changes nothing on screen.
// Other text passes unchanged.
std::string EscapeForLog(std::string_view line);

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

// Asynchronous HTTP. An answer is delivered exactly once per request and only
// from Poll(), so game code never sees a callback from another thread or from
// inside Send().
struct HttpRequest {
    std::string method = "GET";
    std::string url = {};
    std::vector<std::pair<std::string, std::string>> headers = {};  // name, value
    std::string body = {};
    // A dead or stalled server costs seconds, not minutes; an oversized answer
    // is cut off and reported as a failure.
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 5000;
    size_t maxResponseBytes = 1024 * 1024;
    // For https: the certificates to trust in place of the system's (a board
    // behind a private certificate authority); empty trusts the system's.
    std::string caFile = {};
};

struct HttpResponse {
    bool ok = false;    // a 2xx answer arrived whole
    long status = 0;    // the HTTP status, 0 when no answer came
    std::string body = {};   // also for a non-2xx answer
    std::string error = {};  // why it failed; empty when ok
};

using HttpAnswer = std::function<void(const HttpResponse&)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void Send(const HttpRequest& request, HttpAnswer answer) = 0;
    // Requests sent and not yet answered.
    virtual int InFlight() const = 0;
    bool Busy() const { return InFlight() > 0; }
    // Moves transfers on without waiting and delivers the answers that are
    // complete. Called once per frame on the game thread.
    virtual void Poll() = 0;
};

// Local notifications delivered by the system at their time, also while the
// game is not running.
struct NotificationChannel {
    std::string id = {};
    std::string name = {};
    std::string description = {};
    bool showBadge = true;
    bool vibrate = true;
    bool lights = false;
    bool highPriority = false;
    bool publicOnLockScreen = true;
};

struct ScheduledNotification {
    std::string channelId = {};
    std::string title = {};
    std::string body = {};
    DateTime fireTime = {};  // local date and time of the device clock
    std::string smallIcon = {};
    std::string largeIcon = {};
};

class Notifications {
public:
    virtual ~Notifications() = default;
    // Must come before every other call.
    virtual void Initialize(const std::vector<NotificationChannel>& channels) = 0;
    virtual void CancelAll() = 0;
    // False when the notification could not be scheduled (nothing changes then).
    virtual bool Schedule(const ScheduledNotification& notification) = 0;
    // The schedule as it stands, for scripts and tools; false with `why`
    // when it cannot be read.
    virtual bool ReadScheduled(std::vector<ScheduledNotification>& out, std::string& why) const {
        out.clear();
        why = "this notification service cannot list its schedule";
        return false;
    }
};

// Facts about the device and the installed game, and the way out to the
// system's browser and mail program.
class Device {
public:
    virtual ~Device() = default;
    // Stable across runs of the game on this device, and reveals nothing about it.
    virtual std::string DeviceId() = 0;
    virtual std::string AppVersion() const = 0;
    // Hands the link to the system without waiting for it. False when the
    // link is refused or nothing could be started.
    virtual bool OpenLink(const std::string& url) = 0;
    // Per-frame upkeep (for example collecting finished helper processes).
    virtual void Poll() {}
    // Seconds until Poll() has something to do (infinity: nothing pending).
    virtual float SecondsUntilDue() const { return std::numeric_limits<float>::infinity(); }
};

// The links a Device opens: http, https and mailto (scheme in any case).
bool IsOpenableLink(const std::string& url);

// The local date and time the player's machine shows, which the player may
// set freely. Only for things meant to follow that clock (reminders); game
// time uses TrustedClock.
class DeviceClock {
public:
    virtual ~DeviceClock() = default;
    virtual DateTime Now() const = 0;
};

// The game's version text, as the build names it.
const char* ProjectVersion();

// Names of the settings of the build and of the player's settings file.
namespace settings {
inline constexpr const char* LEADERBOARD_URL = "leaderboard.url";
inline constexpr const char* LEADERBOARD_KEY = "leaderboard.key";  // secret: never logged or shown
inline constexpr const char* LEADERBOARD_SUFFIX = "leaderboard.suffix";
inline constexpr const char* LEADERBOARD_CA_FILE = "leaderboard.ca_file";  // PEM file; empty: the system's
inline constexpr const char* FEEDBACK_ADDRESS = "links.feedback";
inline constexpr const char* PRIVACY_LINK = "links.privacy";
inline constexpr const char* TERMS_LINK = "links.terms";
inline constexpr const char* ADS_GAME_ID = "ads.game_id";
inline constexpr const char* ADS_TEST_MODE = "ads.test_mode";        // true or false
inline constexpr const char* ADS_FAILURE_RATE = "ads.failure_rate";  // 0 to 1
inline bool IsSecret(const std::string& name) { return name == LEADERBOARD_KEY; }
}  // namespace settings

// Named text values. A name that is not set reads as std::nullopt, so the
// caller's default applies.
class Settings {
public:
    virtual ~Settings() = default;
    virtual std::optional<std::string> Get(const std::string& name) const = 0;

    std::string GetString(const std::string& name, const std::string& fallback = "") const {
        auto v = Get(name);
        return v ? *v : fallback;
    }
    // "true" or "false"; anything else gives the fallback.
    bool GetBool(const std::string& name, bool fallback) const {
        auto v = Get(name);
        if (v && *v == "true") return true;
        if (v && *v == "false") return false;
        return fallback;
    }
    // A decimal number; anything else gives the fallback.
    double GetNumber(const std::string& name, double fallback) const;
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
    HttpClient* http = nullptr;
    Notifications* notifications = nullptr;
    Device* device = nullptr;
    DeviceClock* deviceClock = nullptr;
    Settings* settings = nullptr;
};

// The per-frame step through which asynchronous answers reach the game
// thread. Once per frame, before the scene's own step.
inline void PollPorts(const Ports& ports) {
    if (ports.http != nullptr) ports.http->Poll();
    if (ports.device != nullptr) ports.device->Poll();
}

// Seconds until PollPorts has something to deliver: a request in flight is
// polled every frame; infinity when nothing is pending.
inline float SecondsUntilPortsDue(const Ports& ports) {
    if (ports.http != nullptr && ports.http->Busy()) return 0.0f;
    if (ports.device != nullptr) return ports.device->SecondsUntilDue();
    return std::numeric_limits<float>::infinity();
}

}  // namespace qb
