// Headless HTTP, notifications, device and settings: everything recorded,
// nothing leaves the process.

#include <utility>

#include "adapters/headless/headless_ports.h"

namespace qb {

void ScriptedHttpClient::Send(const HttpRequest& request, HttpAnswer answer) {
    requests.push_back(request);
    recent.Trim(requests);
    open_.push_back(Pending{std::move(answer), HttpResponse{}});
}

bool ScriptedHttpClient::Answer(const HttpResponse& response) {
    if (open_.empty()) return false;
    Pending p = std::move(open_.front());
    open_.pop_front();
    p.response = response;
    settled_.push_back(std::move(p));
    return true;
}

void ScriptedHttpClient::Poll() {
    // Only the answers settled before this poll: one given from inside a
    // callback waits for the next frame, as with a real client.
    std::deque<Pending> due;
    due.swap(settled_);
    for (auto& p : due) {
        if (p.answer) p.answer(p.response);
    }
}

void RecordingNotifications::Initialize(const std::vector<NotificationChannel>& channelList) {
    initialized = true;
    channels = channelList;
}

void RecordingNotifications::CancelAll() {
    ++cancelCount;
    scheduled.clear();
}

bool RecordingNotifications::Schedule(const ScheduledNotification& notification) {
    if (!initialized) return false;
    if (refuseNext > 0) {
        --refuseNext;
        return false;
    }
    scheduled.push_back(notification);
    return true;
}

bool RecordingDevice::OpenLink(const std::string& url) {
    if (!IsOpenableLink(url)) {
        refusedLinks.push_back(url);
        return false;
    }
    openedLinks.push_back(url);
    return openSucceeds;
}

std::optional<std::string> MemorySettings::Get(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

}  // namespace qb
