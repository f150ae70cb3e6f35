/*
 * Books six reminders with the notification service: earnings after 3 hours, 2 days and 7 days,
 * and daily rewards after 1, 3 and 5 days. Awake registers the channel that Schedule then names in
 * each reminder, so it has to run before SetPlayReminder. Without a service, nothing is registered
 * or booked.
 */
#include "services/notification_manager.h"

#include "income/earnings_manager.h"
#include "engine/ports.h"
#include "rules/utils.h"

namespace qb {

namespace {

constexpr double HOUR = 3600.0;
constexpr double DAY = 24.0 * HOUR;

}  // namespace

Notifications* NotificationManager::Service() const {
    // Looked up anew on each call, and still null when the scene has no port either, so each
    // caller tests the result.
    return manager != nullptr ? manager : GetPorts().notifications;
}

DateTime NotificationManager::DeviceNow() const {
    // The player's own clock: a reminder is meant for the time the device shows.
    if (DeviceClock* clock = GetPorts().deviceClock) return clock->Now();
    // Without either clock the reminders count from a default DateTime.
    if (TrustedClock* clock = GetPorts().clock) return clock->Now();
    return DateTime();
}

void NotificationManager::Awake() {
    Notifications* service = Service();
    if (service == nullptr) return;
    NotificationChannel channel;
    channel.id = CHANNEL_ID;
    channel.name = CHANNEL_NAME;
    channel.description = CHANNEL_DESCRIPTION;
    channel.showBadge = true;
    channel.vibrate = true;
    channel.lights = false;
    channel.highPriority = false;
    channel.publicOnLockScreen = true;
    service->Initialize({channel});
}

void NotificationManager::Start() { SetPlayReminder(); }

void NotificationManager::OnApplicationQuit() { SetPlayReminder(); }

void NotificationManager::SetPlayReminder() {
    Notifications* service = Service();
    if (service == nullptr) return;
    // Start and quit both book the full set, so the earlier one has to go first or the player
    // would get each reminder twice.
    service->CancelAll();
    // One estimate for all three earnings reminders.
    double amountEarned = earningManager != nullptr ? earningManager->GetAmountEarnedMax() : 0.0;
    ScheduleEarningNotification(DeviceNow().AddSeconds(3 * HOUR), amountEarned);
    ScheduleDailyNotification(DeviceNow().AddSeconds(1 * DAY));
    ScheduleEarningNotification(DeviceNow().AddSeconds(2 * DAY), amountEarned);
    ScheduleDailyNotification(DeviceNow().AddSeconds(3 * DAY));
    ScheduleDailyNotification(DeviceNow().AddSeconds(5 * DAY));
    ScheduleEarningNotification(DeviceNow().AddSeconds(7 * DAY), amountEarned);
}

void NotificationManager::Schedule(const std::string& title, const std::string& body, DateTime deliveryTime) {
    Notifications* service = Service();
    if (service == nullptr) return;
    ScheduledNotification n;
    n.channelId = CHANNEL_ID;
    n.title = title;
    n.body = body;
    n.fireTime = deliveryTime;
    n.smallIcon = SMALL_ICON;
    n.largeIcon = LARGE_ICON;
    // One the service cannot take is skipped; the others still go in.
    service->Schedule(n);
}

void NotificationManager::ScheduleEarningNotification(DateTime deliveryTime, double amountEarned) {
    // The amount becomes text here, so a reminder firing after 7 days still shows the estimate
    // made when it was booked.
    Schedule(EARNINGS_TITLE, EARNINGS_BODY_PREFIX + Utils::FormatedNumber(amountEarned) + EARNINGS_BODY_SUFFIX,
             deliveryTime);
}

void NotificationManager::ScheduleDailyNotification(DateTime deliveryTime) {
    Schedule(DAILY_TITLE, DAILY_BODY, deliveryTime);
}

}  // namespace qb
