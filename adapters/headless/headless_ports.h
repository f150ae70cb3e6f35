#pragma once

// In-memory and scripted adapters for tests, --headless and tools. Every one is
// deterministic: the same seed, clock and calls give the same results.

#include <cstddef>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/ports.h"

namespace qb {

// The recorders below keep every call for tests to look at. A long run (the
// simulator plays for game years) keeps only the most recent: with `keep` set,
// a list that passes twice that loses its oldest entries down to `keep`, and
// `dropped` counts what went (so a position counted from the start stays
// known). Zero keeps all.
struct RecentOnly {
    size_t keep = 0;
    size_t dropped = 0;
    template <class List>
    void Trim(List& list) {
        if (keep == 0 || list.size() <= 2 * keep) return;
        const size_t n = list.size() - keep;
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
        dropped += n;
    }
};

class MemoryPrefs : public Prefs {
public:
    bool HasKey(const std::string& key) const override;
    std::string GetString(const std::string& key) const override;
    void SetString(const std::string& key, const std::string& value) override;
    void DeleteKey(const std::string& key) override;
    std::vector<std::string> Keys() const override;
    bool Flush() override;

    std::map<std::string, std::string> values;
    int flushCount = 0;
};

// Manual clock: moved by the run (game time) and by tests and scripts.
class ManualClock : public TrustedClock {
public:
    explicit ManualClock(DateTime start = DateTime()) : now_(start) {}
    DateTime Now() const override { return now_; }
    void Set(DateTime t) { now_ = t; }
    void Advance(double seconds) { now_ = now_.AddSeconds(seconds); }

private:
    DateTime now_;
};

class SeededRandom : public Random {
public:
    explicit SeededRandom(uint64_t seed = 1) : engine_(seed) {}
    void Seed(uint64_t seed) override { engine_.seed(seed); }
    int Range(int minInclusive, int maxExclusive) override;
    float Range(float minInclusive, float maxInclusive) override;

private:
    std::mt19937_64 engine_;
};

class RecordingLog : public Log {
public:
    void Info(const std::string& line) override;
    void Warn(const std::string& line) override;
    struct Line {
        bool warning;
        std::string text;
    };
    std::vector<Line> lines;
    RecentOnly recent;
    bool echoToStderr = false;
    bool Contains(const std::string& text) const;
};

class RecordingAnalytics : public Analytics {
public:
    void CustomEvent(const std::string& name,
                     const std::map<std::string, AnalyticsValue>& parameters) override;
    struct Event {
        std::string name;
        std::map<std::string, AnalyticsValue> parameters;
    };
    std::vector<Event> events;
    RecentOnly recent;
};

// Ads whose reports come only when a test or script says so. Load and Show
// calls are recorded; Report* calls deliver to the listener last given for
// that placement.
class ScriptedAdService : public AdService {
public:
    void Initialize(const std::string& gameId, bool testMode) override;
    bool IsInitialized() const override { return initialized; }
    void Load(const std::string& placement, AdListener* listener) override;
    void Show(const std::string& placement, AdListener* listener) override;

    bool ReportLoaded(const std::string& placement);
    bool ReportLoadFailed(const std::string& placement);
    bool ReportShown(const std::string& placement, AdShowCompletion state);
    bool ReportShowFailed(const std::string& placement);

    bool initialized = false;
    std::string gameId;
    bool testMode = false;
    std::vector<std::string> loads;  // placements, in call order
    std::vector<std::string> shows;
    RecentOnly recentLoads, recentShows;
    std::map<std::string, AdListener*> listeners;
};

class RecordingAudio : public Audio {
public:
    void PlayEffect(const std::string& clip) override {
        effects.push_back(clip);
        recent.Trim(effects);
    }
    void SetEffectsMuted(bool muted) override { effectsMuted = muted; }
    void PlayMusic(const std::string& clip) override { music = clip; }
    void SetMusicMuted(bool muted) override { musicMuted = muted; }
    std::vector<std::string> effects;
    RecentOnly recent;
    std::string music;
    bool effectsMuted = false;
    bool musicMuted = false;
};

// HTTP whose answers come only when a test or script gives them. Every
// request is recorded; Answer() settles the oldest open one, and the answer
// reaches its callback at the next Poll(), as a real client's would.
class ScriptedHttpClient : public HttpClient {
public:
    void Send(const HttpRequest& request, HttpAnswer answer) override;
    int InFlight() const override { return static_cast<int>(open_.size() + settled_.size()); }
    void Poll() override;

    // False when no request is waiting for an answer.
    bool Answer(const HttpResponse& response);
    int Waiting() const { return static_cast<int>(open_.size()); }

    std::vector<HttpRequest> requests;  // every request, in call order
    RecentOnly recent;

private:
    struct Pending {
        HttpAnswer answer;
        HttpResponse response;
    };
    std::deque<Pending> open_;
    std::deque<Pending> settled_;
};

class RecordingNotifications : public Notifications {
public:
    void Initialize(const std::vector<NotificationChannel>& channelList) override;
    void CancelAll() override;
    bool Schedule(const ScheduledNotification& notification) override;
    bool ReadScheduled(std::vector<ScheduledNotification>& out, std::string& why) const override {
        out = scheduled;
        why.clear();
        return true;
    }

    bool initialized = false;
    std::vector<NotificationChannel> channels;
    std::vector<ScheduledNotification> scheduled;  // the schedule as it stands
    int cancelCount = 0;
    // Tests make the service refuse the next N notifications.
    int refuseNext = 0;
};

class RecordingDevice : public Device {
public:
    std::string DeviceId() override { return deviceId; }
    std::string AppVersion() const override { return appVersion; }
    bool OpenLink(const std::string& url) override;

    std::string deviceId = "headless-device";
    std::string appVersion = ProjectVersion();
    std::vector<std::string> openedLinks;
    std::vector<std::string> refusedLinks;  // not http, https or mailto
    bool openSucceeds = true;
};

class ManualDeviceClock : public DeviceClock {
public:
    explicit ManualDeviceClock(DateTime start = DateTime()) : now_(start) {}
    DateTime Now() const override { return now_; }
    void Set(DateTime t) { now_ = t; }
    void Advance(double seconds) { now_ = now_.AddSeconds(seconds); }

private:
    DateTime now_;
};

class MemorySettings : public Settings {
public:
    std::optional<std::string> Get(const std::string& name) const override;
    std::map<std::string, std::string> values;
};

// All headless adapters together, with their Ports view.
struct HeadlessPorts {
    MemoryPrefs prefs;
    ManualClock clock;
    SeededRandom random;
    RecordingLog log;
    RecordingAnalytics analytics;
    ScriptedAdService ads;
    RecordingAudio audio;
    ScriptedHttpClient http;
    RecordingNotifications notifications;
    RecordingDevice device;
    ManualDeviceClock deviceClock;
    MemorySettings settings;

    // For runs of game days and more: each recorder keeps its last `n` calls.
    void KeepOnlyRecent(size_t n) {
        log.recent.keep = analytics.recent.keep = ads.recentLoads.keep = ads.recentShows.keep = audio.recent.keep =
            http.recent.keep = n;
    }

    Ports View() {
        return Ports{.prefs = &prefs,
                     .clock = &clock,
                     .random = &random,
                     .log = &log,
                     .analytics = &analytics,
                     .ads = &ads,
                     .audio = &audio,
                     .http = &http,
                     .notifications = &notifications,
                     .device = &device,
                     .deviceClock = &deviceClock,
                     .settings = &settings};
    }
};

}  // namespace qb
