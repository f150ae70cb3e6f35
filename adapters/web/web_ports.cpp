/*
 * Implements the game's ports for storage, preferences, time, logging, HTTP, sound, notifications
 * and device on top of small JavaScript bridges. Calls go out through the qb_ functions, which
 * convert strings and pointers into the module's memory to JavaScript values. HTTP answers come
 * back the other way: Settle queues them by request id and Poll runs their callbacks. Preferences
 * are held in memory and reach storage on Flush. Sound keeps the wanted music apart from whether
 * it may play now, so it can start once the page is unlocked, unmuted and resumed.
 */
#include "adapters/web/web_ports.h"

#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/crypto.h"
#include "adapters/sdl/synth.h"

// The page's side of each port: Module.qbPage, set up by game.js before the
// game starts. Every call checks for it, so the game also runs without a page
// (node, the tests): storage is then a map, sound and reminders are silent.
// clang-format off
EM_JS(char*, qb_storage_get, (const char* key), {
    var page = Module.qbPage;
    var v = page && page.storageGet ? page.storageGet(UTF8ToString(key)) : null;
    if (v === null || v === undefined) return 0;
    var n = lengthBytesUTF8(v) + 1;
    var p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
});
EM_JS(int, qb_storage_set, (const char* key, const char* value), {
    var page = Module.qbPage;
    if (!page || !page.storageSet) return 0;
    return page.storageSet(UTF8ToString(key), UTF8ToString(value)) ? 1 : 0;
});
// Decides for both reading and writing whether the page or the map is used, so the two cannot end
// up in different places.
EM_JS(int, qb_has_page_storage, (), { return Module.qbPage && Module.qbPage.storageSet ? 1 : 0; });
// out must have room for 7 ints. It is a byte address, hence the shift by 2 to index 32-bit cells;
// getMonth counts from 0, hence the 1 added.
EM_JS(void, qb_local_now, (int* out), {
    var d = new Date();
    HEAP32[out >> 2] = d.getFullYear();
    HEAP32[(out >> 2) + 1] = d.getMonth() + 1;
    HEAP32[(out >> 2) + 2] = d.getDate();
    HEAP32[(out >> 2) + 3] = d.getHours();
    HEAP32[(out >> 2) + 4] = d.getMinutes();
    HEAP32[(out >> 2) + 5] = d.getSeconds();
    HEAP32[(out >> 2) + 6] = d.getMilliseconds();
});
// Milliseconds from an origin of the page's own, unaffected by changes to the wall clock; just
// differences between two readings mean anything.
EM_JS(double, qb_monotonic_ms, (), { return performance.now(); });
EM_JS(void, qb_console, (int warning, const char* line), {
    var text = UTF8ToString(line);
    if (warning) console.warn(text); else console.info(text);
});
// Without a page the request is settled with zeros before this call returns, so the caller must
// have registered the id beforehand.
EM_JS(void, qb_fetch, (int id, const char* method, const char* url, const char* headers, const char* body,
                       double timeoutMs, double maxBytes), {
    var page = Module.qbPage;
    if (!page || !page.fetch) { Module._web_http_settle(id, 0, 0, 0); return; }
    page.fetch(id, UTF8ToString(method), UTF8ToString(url), JSON.parse(UTF8ToString(headers)),
               UTF8ToString(body), timeoutMs, maxBytes);
});
// The page gets a view into the module's memory, not a copy. SendClip's samples are freed soon
// after the call, so the page must take what it needs before returning. The shift by 1 turns the
// byte address into a 16-bit index.
EM_JS(void, qb_audio_clip, (const char* name, const short* samples, int count, int rate), {
    var page = Module.qbPage;
    if (page && page.audioClip) page.audioClip(UTF8ToString(name), HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate);
});
EM_JS(void, qb_audio_play, (const char* name, int loop), {
    var page = Module.qbPage;
    if (page && page.audioPlay) page.audioPlay(UTF8ToString(name), !!loop);
});
EM_JS(void, qb_audio_stop_music, (), {
    var page = Module.qbPage;
    if (page && page.audioStopMusic) page.audioStopMusic();
});
EM_JS(void, qb_notify_clear, (), {
    var page = Module.qbPage;
    if (page && page.notifyClear) page.notifyClear();
});
// delayMs counts from the moment of the call, not from a fixed date.
EM_JS(void, qb_notify_at, (const char* title, const char* body, double delayMs), {
    var page = Module.qbPage;
    if (page && page.notifyAt) page.notifyAt(UTF8ToString(title), UTF8ToString(body), delayMs);
});
EM_JS(int, qb_open_link, (const char* url), {
    var page = Module.qbPage;
    return page && page.openLink ? (page.openLink(UTF8ToString(url)) ? 1 : 0) : 0;
});
// clang-format on

namespace qb::web {

namespace {
// One map for the whole process, so values last from one Storage call to the next but not beyond
// the run.
std::map<std::string, std::string>& NodeStorage() {
    static std::map<std::string, std::string> values;
    return values;
}
}  // namespace

// found tells a missing key from one stored with an empty value; both return an empty string.
std::string Storage::Get(const std::string& key, bool& found) {
    if (!qb_has_page_storage()) {
        auto it = NodeStorage().find(key);
        found = it != NodeStorage().end();
        return found ? it->second : std::string();
    }
    char* v = qb_storage_get(key.c_str());
    found = v != nullptr;
    std::string out = v ? std::string(v) : std::string();
    // The buffer was allocated by qb_storage_get with _malloc and belongs to this function.
    // Freeing null, for a missing key, does nothing.
    free(v);
    return out;
}

bool Storage::Set(const std::string& key, const std::string& value) {
    if (!qb_has_page_storage()) {
        NodeStorage()[key] = value;
        return true;
    }
    return qb_storage_set(key.c_str(), value.c_str()) != 0;
}

// Prefs -------------------------------------------------------------------

bool StoragePrefs::ParseFileText(const std::string& text, std::map<std::string, std::string>& out, std::string& why) {
    // With exceptions turned off, broken text yields a discarded value instead of a throw.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        why = text.empty() ? "is empty" : "is not valid JSON";
        return false;
    }
    if (!doc.is_object()) {
        why = "is not a JSON object";
        return false;
    }
    // Filled apart and moved to out at the end, so a bad entry halfway through leaves out as it
    // was. The constructor relies on this to start with empty values_ after a damaged save.
    std::map<std::string, std::string> values;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it.value().is_string()) {
            why = "holds a value that is not text (key \"" + it.key() + "\")";
            return false;
        }
        values[it.key()] = it.value().get<std::string>();
    }
    out = std::move(values);
    return true;
}

// Nothing stored means a first start: the values stay empty and no notice is given. Text that is
// there but cannot be parsed is copied aside before the player is told.
StoragePrefs::StoragePrefs(Log* log) : log_(log) {
    bool found = false;
    std::string text = Storage::Get(STORAGE_KEY, found);
    if (!found) return;
    std::string why;
    if (!ParseFileText(text, values_, why)) {
        // Kept aside under a name of its own, never overwritten by the new
        // game's first save nor by a later damaged one.
        int f[7] = {1, 1, 1, 0, 0, 0, 0};
        qb_local_now(f);
        auto when = DateTime::FromCivil(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        // The time stamp keeps copies from separate occasions under separate keys; "0" stands in
        // when the date cannot be built.
        Storage::Set(std::string(ASIDE_KEY) + "." + (when ? when->ToCompactStamp() : std::string("0")), text);
        if (log_) log_->Warn("Preferences: the stored preferences " + why + "; they were kept aside");
        Tell("Your saved game was damaged; a new game was started. The damaged save was kept.");
    }
}

// The count rises even when the text is the same as before, so a repeated notice can be told from
// one already seen.
void StoragePrefs::Tell(const std::string& notice) {
    notice_ = notice;
    ++noticeCount_;
}

bool StoragePrefs::HasKey(const std::string& key) const { return values_.count(key) != 0; }
std::string StoragePrefs::GetString(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}
void StoragePrefs::SetString(const std::string& key, const std::string& value) {
    // Stored as the file would hold it: invalid UTF-8 becomes U+FFFD.
    std::string quoted = nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Reading the quoted form back makes the value in memory equal to the one a reload would give.
    // This changes memory alone; Flush does the storing.
    values_[key] = nlohmann::json::parse(quoted).get<std::string>();
}
void StoragePrefs::DeleteKey(const std::string& key) { values_.erase(key); }
std::vector<std::string> StoragePrefs::Keys() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : values_) keys.push_back(k);
    return keys;
}

// Writes the form ParseFileText reads: one object whose values are all strings. With no keys it is
// "{}" and a newline, which loads again as an empty set.
std::string StoragePrefs::FileText() const {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : values_) doc[k] = v;
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Writes the full set each time. A refused save leaves values_ untouched, so a later call tries
// again with everything changed since.
bool StoragePrefs::Flush() {
    if (Storage::Set(STORAGE_KEY, FileText())) return true;
    if (log_) log_->Warn("Preferences: the page's storage refused the save (full or not allowed)");
    Tell("Your progress could not be saved (the browser's storage is full or not allowed). It will be tried again.");
    return false;
}

// Clocks ------------------------------------------------------------------

namespace {
DateTime LocalNow() {
    // Starting values that form a valid date, replaced by the bridge.
    int f[7] = {1, 1, 1, 0, 0, 0, 0};
    qb_local_now(f);
    auto t = DateTime::FromCivil(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
    return t ? *t : DateTime();
}
}  // namespace

PageClock::PageClock() { StartSession(); }

// Takes the wall time and the monotonic reading together, since Now adds the distance from one to
// the other.
void PageClock::StartSession() {
    start_ = LocalNow();
    startMs_ = qb_monotonic_ms();
}

// Time runs on from the session's start, so changing the device's clock during play does not move
// it. Started at 10:00:00.000 with reading 500.0, a reading of 1750.9 gives 1250.9 elapsed,
// floored to 10:00:01.250. A reading below the start counts as 0.
DateTime PageClock::Now() const {
    double elapsed = std::max(0.0, qb_monotonic_ms() - startMs_);
    return DateTime::FromMilliseconds(start_.Milliseconds() + static_cast<int64_t>(std::floor(elapsed)));
}

// Read afresh on each call, so unlike PageClock it follows changes to the device's clock.
DateTime PageDeviceClock::Now() const { return LocalNow(); }

// Log and analytics ---------------------------------------------------------

void ConsoleLog::Info(const std::string& line) { qb_console(0, line.c_str()); }
void ConsoleLog::Warn(const std::string& line) { qb_console(1, line.c_str()); }

void ConsoleAnalytics::CustomEvent(const std::string& name, const std::map<std::string, AnalyticsValue>& parameters) {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& entry : parameters) {
        // Hides the event's name inside the loop; the line logged below uses the outer one.
        const std::string& name = entry.first;
        // The JSON type follows the type held in the variant, so a number stays a number instead
        // of becoming text.
        std::visit([&doc, &name](const auto& value) { doc[name] = value; }, entry.second);
    }
    qb_console(0, ("analytics " + name + " " + doc.dump()).c_str());
}

// HTTP --------------------------------------------------------------------

void FetchHttpClient::Send(const HttpRequest& request, HttpAnswer answer) {
    int id = nextId_++;
    // Must come before qb_fetch, which may settle the id at once; Settle drops ids it does not
    // find here.
    open_[id] = std::move(answer);
    nlohmann::json headers = nlohmann::json::array();
    // Sent as an array of pairs, such as [["Accept","text/plain"]], which the bridge parses back.
    for (const auto& [name, value] : request.headers) headers.push_back({name, value});
    qb_fetch(id, request.method.c_str(), request.url.c_str(), headers.dump().c_str(), request.body.c_str(),
             static_cast<double>(request.totalTimeoutMs), static_cast<double>(request.maxResponseBytes));
}

// Queues the answer without running it, so callbacks run from Poll and not in the middle of
// whatever the page was doing.
void FetchHttpClient::Settle(int id, HttpResponse response) {
    auto it = open_.find(id);
    if (it == open_.end()) return;  // answered already: a second answer is dropped
    done_.emplace_back(std::move(it->second), std::move(response));
    open_.erase(it);
}

void FetchHttpClient::Poll() {
    // Answers that come during a callback wait for the next frame.
    std::deque<std::pair<HttpAnswer, HttpResponse>> ready;
    // Swapping empties done_ first. A callback may send a request that settles at once and adds to
    // done_, which would upset a loop running over it.
    ready.swap(done_);
    for (auto& [answer, response] : ready) answer(response);
}

// Audio -------------------------------------------------------------------

void PageAudio::SendClip(const std::string& clip) {
    // insert reports false for a name already there, so a clip is synthesised and handed over
    // once, on first use.
    if (!sent_.insert(clip).second) return;
    std::vector<int16_t> samples = synth::MakeClip(clip);
    qb_audio_clip(clip.c_str(), samples.data(), static_cast<int>(samples.size()), synth::SAMPLE_RATE);
}

// An effect that cannot sound now is dropped, not saved for later, unlike music.
void PageAudio::PlayEffect(const std::string& clip) {
    if (!unlocked_ || effectsMuted_ || suspended_) return;
    SendClip(clip);
    qb_audio_play(clip.c_str(), 0);
}

void PageAudio::PlayMusic(const std::string& clip) {
    // Remembered before the checks, so music asked for while locked, muted or suspended starts
    // when the last of these ends.
    music_ = clip;
    if (!unlocked_ || musicMuted_ || suspended_) return;
    SendClip(clip);
    qb_audio_play(clip.c_str(), 1);
}

void PageAudio::SetMusicMuted(bool muted) {
    // Setting the same state again must not restart music that is already playing.
    if (muted == musicMuted_) return;
    musicMuted_ = muted;
    if (muted) {
        qb_audio_stop_music();
    } else if (!music_.empty()) {
        // PlayMusic checks the other conditions again, so unmuting while suspended stays silent
        // until SetSuspended(false).
        PlayMusic(music_);
    }
}

// Takes effect once; later calls return early and leave the music running.
void PageAudio::Unlocked() {
    if (unlocked_) return;
    unlocked_ = true;
    if (!music_.empty()) PlayMusic(music_);
}

void PageAudio::SetSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    if (suspended) {
        qb_audio_stop_music();
    } else if (!music_.empty()) {
        PlayMusic(music_);
    }
}

// Notifications -------------------------------------------------------------

void PageNotifications::Initialize(const std::vector<NotificationChannel>&) {}

// Clears the list kept here and the page's own timers together, so the two stay in step.
void PageNotifications::CancelAll() {
    scheduled_.clear();
    qb_notify_clear();
}

bool PageNotifications::Schedule(const ScheduledNotification& n) {
    // A fire time 90 seconds ahead gives 90000 ms. One already past gives a negative delay, which
    // is raised to 0 below so that it is due at once; a delay that is not finite is refused and
    // not recorded.
    double delayMs = n.fireTime.SecondsSince(clock_.Now()) * 1000.0;
    if (!std::isfinite(delayMs)) return false;
    scheduled_.push_back(n);
    qb_notify_at(n.title.c_str(), n.body.c_str(), std::max(0.0, delayMs));
    return true;
}

// Device ------------------------------------------------------------------

std::string PageDevice::DeviceId() {
    // Once found or made, the identifier stays the same for the life of this object, whatever
    // happens to storage.
    if (!id_.empty()) return id_;
    bool found = false;
    std::string kept = Storage::Get(ID_KEY, found);
    // Must be exactly 64 lowercase hex digits. Anything else counts as missing and is replaced by
    // a new identifier.
    bool valid = kept.size() == 64;
    for (char c : kept) valid = valid && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (valid) {
        id_ = kept;
        return id_;
    }
    // Random, kept in the page's storage: it says nothing about the device.
    std::string why;
    std::string key = crypto::RandomBytes(32, why);
    std::string seed = crypto::RandomBytes(32, why);
    // The HMAC of one random string under another gives 32 bytes, which become the 64 digits the
    // check above expects.
    std::string mac = key.empty() || seed.empty() ? std::string() : crypto::Hmac(crypto::Digest::Sha256, key, seed, why);
    crypto::Cleanse(key);
    // id_ is still empty here, so the next call tries again.
    if (mac.empty()) {
        if (log_) log_->Warn("Device: no random source for the device identifier (" + why + ")");
        return {};
    }
    static const char* HEX = "0123456789abcdef";
    // unsigned char keeps the index within 0 to 15; the byte 0xAF becomes "af".
    for (unsigned char c : mac) {
        id_ += HEX[c >> 4];
        id_ += HEX[c & 15];
    }
    // A refused write still returns the new identifier, but the next start will make another.
    if (!Storage::Set(ID_KEY, id_) && log_) log_->Warn("Device: cannot keep the device identifier in the page's storage");
    return id_;
}

// The link is checked before the page sees it. True means that the page reported opening it;
// without a page the result is false.
bool PageDevice::OpenLink(const std::string& url) {
    if (!IsOpenableLink(url)) {
        if (log_) log_->Warn("Device: only http, https and mailto links are opened; this one was refused");
        return false;
    }
    return qb_open_link(url.c_str()) != 0;
}

}  // namespace qb::web
