/*
 * Keeps its state in plain containers and a seeded engine, and acts only when called. The log,
 * analytics and ad recorders append first and trim afterwards, so the newest entry survives the
 * cut. The ad service splits a request from its outcome: Load or Show stores a listener under the
 * placement, and a later Report call looks it up and calls it at once.
 */
#include "adapters/headless/headless_ports.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace qb {

// MemoryPrefs -------------------------------------------------------------------

bool MemoryPrefs::HasKey(const std::string& key) const { return values.count(key) > 0; }

// A missing key and a stored empty string look the same here; HasKey tells them apart.
std::string MemoryPrefs::GetString(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

void MemoryPrefs::SetString(const std::string& key, const std::string& value) {
    values[key] = value;
}

void MemoryPrefs::DeleteKey(const std::string& key) { values.erase(key); }

// The map is ordered, so the keys come out sorted, whatever the order they were set in.
std::vector<std::string> MemoryPrefs::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values.size());
    for (const auto& [k, v] : values) keys.push_back(k);
    return keys;
}

bool MemoryPrefs::Flush() {
    ++flushCount;
    return true;
}

// SeededRandom ------------------------------------------------------------------

int SeededRandom::Range(int minInclusive, int maxExclusive) {
    // An empty or reversed range gives its lower bound without a draw, so the engine does not move
    // on. Otherwise Range(0, 3) gives 0, 1 or 2.
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(engine_);
}

float SeededRandom::Range(float minInclusive, float maxInclusive) {
    // A NaN or infinite end would spoil the interpolation, so the first argument is returned as it
    // is, even when it is the bad one.
    if (!std::isfinite(minInclusive) || !std::isfinite(maxInclusive)) return minInclusive;
    // 2^24 + 1 equally likely steps, so that both ends can come out.
    constexpr uint32_t STEPS = 1u << 24;
    std::uniform_int_distribution<uint32_t> dist(0, STEPS);
    uint32_t k = dist(engine_);
    if (k == 0) return minInclusive;
    if (k == STEPS) return maxInclusive;
    float u = static_cast<float>(k) / static_cast<float>(STEPS);
    // From 2 to 6, k = 4194304 gives u = 0.25 and v = 3. Reversed ends work too: from 6 to 2 the
    // same k gives 5.
    float v = minInclusive + (maxInclusive - minInclusive) * u;
    // Rounding must not carry the value past an end.
    float lo = std::min(minInclusive, maxInclusive);
    float hi = std::max(minInclusive, maxInclusive);
    // std::clamp needs its bounds in order, which a reversed range would not give by itself.
    return std::clamp(v, lo, hi);
}

// RecordingLog ------------------------------------------------------------------

void RecordingLog::Info(const std::string& line) {
    lines.push_back({false, line});
    recent.Trim(lines);
    // Only the echo is escaped; the recorded line stays as given, and that is what Contains
    // searches.
    if (echoToStderr) std::cerr << "[info] " << EscapeForLog(line) << '\n';
}

void RecordingLog::Warn(const std::string& line) {
    lines.push_back({true, line});
    recent.Trim(lines);
    if (echoToStderr) std::cerr << "[warn] " << EscapeForLog(line) << '\n';
}

// Matches part of a line, warning or not, but only among lines not yet trimmed away.
bool RecordingLog::Contains(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Line& l) { return l.text.find(text) != std::string::npos; });
}

// RecordingAnalytics --------------------------------------------------------------

void RecordingAnalytics::CustomEvent(const std::string& name,
                                     const std::map<std::string, AnalyticsValue>& parameters) {
    events.push_back({name, parameters});
    recent.Trim(events);
}

// ScriptedAdService ---------------------------------------------------------------

void ScriptedAdService::Initialize(const std::string& id, bool test) {
    initialized = true;
    gameId = id;
    testMode = test;
}

void ScriptedAdService::Load(const std::string& placement, AdListener* listener) {
    loads.push_back(placement);
    recentLoads.Trim(loads);
    // Load and Show share one slot for each placement. The pointer is not owned, so the listener
    // must outlive any report made to it.
    listeners[placement] = listener;
}

void ScriptedAdService::Show(const std::string& placement, AdListener* listener) {
    shows.push_back(placement);
    recentShows.Trim(shows);
    listeners[placement] = listener;
}

namespace {
// Null for a placement never loaded or shown, and also for one given a null listener; the Report
// calls answer false to both.
AdListener* ListenerFor(const std::map<std::string, AdListener*>& listeners,
                        const std::string& placement) {
    auto it = listeners.find(placement);
    return it == listeners.end() ? nullptr : it->second;
}
}  // namespace

// The listener stays registered after a report, so one Load or Show can be followed by several
// reports.
bool ScriptedAdService::ReportLoaded(const std::string& placement) {
    AdListener* l = ListenerFor(listeners, placement);
    if (!l) return false;
    l->OnAdLoaded(placement);
    return true;
}

bool ScriptedAdService::ReportLoadFailed(const std::string& placement) {
    AdListener* l = ListenerFor(listeners, placement);
    if (!l) return false;
    l->OnAdFailedToLoad(placement, "no fill");
    return true;
}

bool ScriptedAdService::ReportShown(const std::string& placement, AdShowCompletion state) {
    AdListener* l = ListenerFor(listeners, placement);
    if (!l) return false;
    l->OnAdShowComplete(placement, state);
    return true;
}

bool ScriptedAdService::ReportShowFailed(const std::string& placement) {
    AdListener* l = ListenerFor(listeners, placement);
    if (!l) return false;
    l->OnAdShowFailure(placement, "show failed");
    return true;
}

}  // namespace qb
