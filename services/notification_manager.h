#pragma once

#include <string>

#include "engine/datetime.h"
#include "engine/component.h"

namespace qb {

class EarningsManager;
class Notifications;

// Calls the player back: three offline-earnings reminders and three daily-
// reward reminders over the next week, replaced at start-up and at quit.
class NotificationManager : public Component {
public:
    Notifications* manager = nullptr;  // null: the scene's notification port
    EarningsManager* earningManager = nullptr;

    void Awake() override;              // the channel, and the service initialised with it
    void Start() override;              // SetPlayReminder()
    void OnApplicationQuit() override;  // SetPlayReminder()

    void SetPlayReminder();
    void ScheduleEarningNotification(DateTime deliveryTime, double amountEarned);
    void ScheduleDailyNotification(DateTime deliveryTime);

    static constexpr const char* CHANNEL_ID = "1";
    static constexpr const char* CHANNEL_NAME = "Default Game Channel";
    static constexpr const char* CHANNEL_DESCRIPTION = "Generic notifications";
    static constexpr const char* EARNINGS_TITLE = "\U0001F4B0 Offline Earnings!";
    static constexpr const char* EARNINGS_BODY_PREFIX = "\U0001F4F1 You've earned ";
    static constexpr const char* EARNINGS_BODY_SUFFIX = ", come back!";
    static constexpr const char* DAILY_TITLE = "\U0001F381 Daily Reward!";
    static constexpr const char* DAILY_BODY = "\U0001F4F1 Your Daily Reward is Ready. Come Back!";
    static constexpr const char* SMALL_ICON = "icon_0";
    static constexpr const char* LARGE_ICON = "icon_1";

private:
    Notifications* Service() const;
    DateTime DeviceNow() const;
    void Schedule(const std::string& title, const std::string& body, DateTime deliveryTime);
};

}  // namespace qb
