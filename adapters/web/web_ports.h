#pragma once

// The browser's ports: preferences in localStorage (the desktop's
// preferences file, the same JSON text, under one key), the clock from
// JavaScript's Date, the log to the console, fetch for HTTP, WebAudio for the
// game's synthesized sounds and the Notifications API for reminders while
// the page is open. The JavaScript side of each lives in site/game.js; the
// calls between them are in app/tools/web_main.cpp.

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "adapters/headless/headless_ports.h"
#include "engine/ports.h"

namespace qb::web {

// The page's storage, reached through JavaScript. Under node (the tests)
// it is a plain map.
struct Storage {
    static std::string Get(const std::string& key, bool& found);
    static bool Set(const std::string& key, const std::string& value);  // false: refused (full, private mode)
};

// The store of the desktop's preferences file kept as one text in the
// page's storage: a JSON object of key -> text, written whole at each flush,
// so that the save moves between the two unchanged.
class StoragePrefs : public Prefs {
public:
    static constexpr const char* STORAGE_KEY = "quobbel.preferences";
    // Unreadable stored text is kept under this name + "." + yyyyMMdd_HHmmss.
    static constexpr const char* ASIDE_KEY = "quobbel.preferences.unreadable";
    explicit StoragePrefs(Log* log);

    bool HasKey(const std::string& key) const override;
    std::string GetString(const std::string& key) const override;
    void SetString(const std::string& key, const std::string& value) override;
    void DeleteKey(const std::string& key) override;
    std::vector<std::string> Keys() const override;
    bool Flush() override;
    std::string LastNotice() const override { return notice_; }
    int NoticeCount() const override { return noticeCount_; }

    // The text the store holds as a preferences file (what a flush writes).
    std::string FileText() const;
    // Parses a preferences file's text; false with `why` when it is not one.
    static bool ParseFileText(const std::string& text, std::map<std::string, std::string>& out, std::string& why);

private:
    void Tell(const std::string& notice);
    Log* log_;
    std::map<std::string, std::string> values_;
    std::string notice_;
    int noticeCount_ = 0;
};

// Local wall time read once at start, then moved on by the page's monotonic
// clock: changing the device clock while the page is shown does not move it.
// Re-anchored on each resume, as the page may have slept (the monotonic
// clock stops in some browsers' sleep). A page has no clock that outlives
// it, so the time away from a closed or sleeping page is the device clock's,
// as it is after any reload.
class PageClock : public TrustedClock {
public:
    PageClock();
    DateTime Now() const override;
    void StartSession() override;

private:
    DateTime start_;
    double startMs_ = 0.0;
};

class PageDeviceClock : public DeviceClock {
public:
    DateTime Now() const override;
};

class ConsoleLog : public Log {
public:
    void Info(const std::string& line) override;
    void Warn(const std::string& line) override;
};

class ConsoleAnalytics : public Analytics {
public:
    void CustomEvent(const std::string& name, const std::map<std::string, AnalyticsValue>& parameters) override;
};

// fetch(), answered on the game thread at the next Poll().
class FetchHttpClient : public HttpClient {
public:
    void Send(const HttpRequest& request, HttpAnswer answer) override;
    int InFlight() const override { return static_cast<int>(open_.size() + done_.size()); }
    void Poll() override;
    // From the page: the answer to request `id`.
    void Settle(int id, HttpResponse response);

private:
    int nextId_ = 1;
    std::map<int, HttpAnswer> open_;
    std::deque<std::pair<HttpAnswer, HttpResponse>> done_;
};

// WebAudio, silent until the page has been touched once (browsers refuse
// sound before that); the clips come from the game's own synthesizer.
class PageAudio : public Audio {
public:
    void PlayEffect(const std::string& clip) override;
    void SetEffectsMuted(bool muted) override { effectsMuted_ = muted; }
    void PlayMusic(const std::string& clip) override;
    void SetMusicMuted(bool muted) override;
    // The first touch: the page's sound has started; music asked for before
    // now begins.
    void Unlocked();
    // The page went to the background and back.
    void SetSuspended(bool suspended);

private:
    void SendClip(const std::string& clip);
    bool unlocked_ = false;
    bool effectsMuted_ = false;
    bool musicMuted_ = false;
    bool suspended_ = false;
    std::string music_;
    std::set<std::string> sent_;
};

// Reminders through the Notifications API: they fire only while the page
// is open (a closed page runs nothing); the schedule is kept as asked.
class PageNotifications : public Notifications {
public:
    explicit PageNotifications(DeviceClock& clock) : clock_(clock) {}
    void Initialize(const std::vector<NotificationChannel>& channels) override;
    void CancelAll() override;
    bool Schedule(const ScheduledNotification& notification) override;
    bool ReadScheduled(std::vector<ScheduledNotification>& out, std::string& why) const override {
        out = scheduled_;
        why.clear();
        return true;
    }

private:
    DeviceClock& clock_;
    std::vector<ScheduledNotification> scheduled_;
};

class PageDevice : public Device {
public:
    static constexpr const char* ID_KEY = "quobbel.device";
    explicit PageDevice(Log* log) : log_(log) {}
    std::string DeviceId() override;
    std::string AppVersion() const override { return ProjectVersion(); }
    bool OpenLink(const std::string& url) override;

private:
    Log* log_;
    std::string id_;
};

}  // namespace qb::web
