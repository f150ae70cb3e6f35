// The reminders on the real scene: the channel, the six reminders, their
// replacement at start-up and at quit, and the device clock they follow.

#include <gtest/gtest.h>

#include <string>

#include "harness/harness.h"
#include <stdlib.h>

#include <filesystem>

#include "income/earnings_manager.h"
#include "adapters/desktop/file_notifications.h"
#include "rules/utils.h"
#include "services/notification_manager.h"

namespace qb::test {
namespace {

// Plays the reminders on the harness scene and reads what reached its recording notification port.
// Boot schedules one set and quit replaces it, so the tests compare the port's list and its cancel
// count after those steps. ExpectSchedule holds the common check: SCHEDULE gives the offsets and
// kinds, the caller the starting time and the earnings text. The harness is made unbooted because
// the device clock, a refusal or another notification service has to be in place before Boot
// schedules.
HarnessOptions Unbooted() {
    HarnessOptions o;
    o.boot = false;
    return o;
}

const std::string EARNINGS_TITLE = "\xF0\x9F\x92\xB0 Offline Earnings!";
const std::string DAILY_TITLE = "\xF0\x9F\x8E\x81 Daily Reward!";
const std::string DAILY_BODY = "\xF0\x9F\x93\xB1 Your Daily Reward is Ready. Come Back!";
// The amount comes in as finished text, "0" for an empty board or the output of
// Utils::FormatedNumber, so the wording is compared together with the number format.
std::string EarningsBody(const std::string& amount) {
    return "\xF0\x9F\x93\xB1 You've earned " + amount + ", come back!";
}

constexpr double HOUR = 3600.0, DAY = 86400.0;

struct Expected {
    double offset;
    bool earnings;
};
// Offsets count in seconds from the moment of scheduling, and the order matters because entries
// are compared by index. Entry 0 is due after 3 * 3600 = 10800 seconds and speaks of earnings,
// entry 1 after 86400 and speaks of the daily reward.
const Expected SCHEDULE[] = {{3 * HOUR, true}, {1 * DAY, false}, {2 * DAY, true},
                             {3 * DAY, false}, {5 * DAY, false}, {7 * DAY, true}};

// A device clock apart from the trusted one, so a mix-up shows.
const DateTime DEVICE_START = *DateTime::FromCivil(2026, 7, 1, 8, 30, 0);


void ExpectSchedule(const Harness& h, DateTime from, const std::string& amount) {
    const auto& list = h.ports.notifications.scheduled;
    // A wrong count leaves this helper here, before the loop could index past the end of the list.
    ASSERT_EQ(list.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].fireTime, from.AddSeconds(SCHEDULE[i].offset));
        EXPECT_EQ(list[i].title, SCHEDULE[i].earnings ? EARNINGS_TITLE : DAILY_TITLE);
        EXPECT_EQ(list[i].body, SCHEDULE[i].earnings ? EarningsBody(amount) : DAILY_BODY);
        EXPECT_EQ(list[i].channelId, "1");
        EXPECT_EQ(list[i].smallIcon, "icon_0");
        EXPECT_EQ(list[i].largeIcon, "icon_1");
    }
}

TEST(Reminders, OneChannelIsSetUpBeforeAnythingElse) {
    Harness h(Unbooted());
    h.Boot();
    const auto& n = h.ports.notifications;
    ASSERT_TRUE(n.initialized);
    ASSERT_EQ(n.channels.size(), 1u);
    const NotificationChannel& c = n.channels[0];
    EXPECT_EQ(c.id, "1");
    EXPECT_EQ(c.name, "Default Game Channel");
    EXPECT_EQ(c.description, "Generic notifications");
    EXPECT_TRUE(c.showBadge);
    EXPECT_TRUE(c.vibrate);
    EXPECT_FALSE(c.lights);
    EXPECT_FALSE(c.highPriority);
    EXPECT_TRUE(c.publicOnLockScreen);
}

TEST(Reminders, StartUpSchedulesSixFromTheDeviceClockWithAnEmptyBoardEarningZero) {
    Harness h(Unbooted());
    h.ports.deviceClock.Set(DEVICE_START);
    h.Boot();
    EXPECT_EQ(h.ports.notifications.cancelCount, 1);
    // Nothing on the new board earns yet, so the three earnings reminders carry "0".
    ExpectSchedule(h, DEVICE_START, "0");
}

TEST(Reminders, AfterAStartAndAQuitExactlyTheSixOfTheQuitRemain) {
    Harness h(Unbooted());
    h.ports.deviceClock.Set(DEVICE_START);
    h.Boot();
    // Something earns now, and the device clock has moved on.
    h.Dm().data.coins = 1e9;
    // The purchase puts an earner on the board; with none, the amount at quit would be "0" again
    // and could not be told from the one at boot.
    ASSERT_TRUE(h.Click("MainBuyButton"));
    h.Frames(30);
    // 7217 seconds after the start, so the first reminder must now be due 7217 + 10800 = 18017
    // seconds after DEVICE_START.
    const DateTime quitAt = DEVICE_START.AddSeconds(2 * HOUR + 17);
    h.ports.deviceClock.Set(quitAt);
    // Read before Quit, from the same board the quit reminders are worked out from.
    double expected = h.scene->FindComponent<EarningsManager>()->GetAmountEarnedMax();
    ASSERT_GT(expected, 0.0);
    h.Quit();
    // One cancel came from boot and one from quit. Without the second, the list would hold twelve
    // entries instead of six.
    EXPECT_EQ(h.ports.notifications.cancelCount, 2);
    ExpectSchedule(h, quitAt, Utils::FormatedNumber(expected));
}

TEST(Reminders, PauseReschedulesNothing) {
    Harness h(Unbooted());
    h.ports.deviceClock.Set(DEVICE_START);
    h.Boot();
    h.Pause();
    h.Resume();
    // The one cancel is that of boot; pausing and resuming add none.
    EXPECT_EQ(h.ports.notifications.cancelCount, 1);
}

TEST(Reminders, OneTheServiceRefusesIsSkippedTheOthersStillGoIn) {
    Harness h(Unbooted());
    h.ports.deviceClock.Set(DEVICE_START);
    // Set before Boot, so the refusal falls on the first request, the three-hour reminder.
    h.ports.notifications.refuseNext = 1;
    h.Boot();
    const auto& list = h.ports.notifications.scheduled;
    ASSERT_EQ(list.size(), 5u);
    // With the first gone the others move up by one: index 0 holds the one-day reminder and index
    // 4 the seven-day one.
    EXPECT_EQ(list[0].fireTime, DEVICE_START.AddSeconds(1 * DAY));
    EXPECT_EQ(list[4].fireTime, DEVICE_START.AddSeconds(7 * DAY));
}

TEST(Reminders, TheDailyReminderIgnoresWhetherTodaysRewardWasTaken) {
    for (bool collected : {false, true}) {
        Harness h(Unbooted());
        h.ports.deviceClock.Set(DEVICE_START);
        h.Boot();
        if (collected) h.Dm().SetLastDaily();
        h.Quit();
        ASSERT_EQ(h.ports.notifications.scheduled.size(), 6u);
        EXPECT_EQ(h.ports.notifications.scheduled[1].title, DAILY_TITLE);
        // The clock has not moved between boot and quit, so the quit's one-day reminder is due at
        // the same time whether or not the reward was taken.
        EXPECT_EQ(h.ports.notifications.scheduled[1].fireTime, DEVICE_START.AddSeconds(DAY));
    }
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

// The desktop schedule file lists what the game scheduled, as the script's
// dump reads it.
TEST(Reminders, TheDesktopScheduleListsTheSixOfTheLastReplacement) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qb-services-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why it gets the string's own buffer and
    // why dir is taken from pattern afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    {
        // Declared before the harness so that it is destroyed after it: the scene's manager keeps
        // a bare pointer to this object.
        FileNotifications file(dir, nullptr);
        HarnessOptions options;
        options.boot = false;
        Harness h(options);
        h.ports.deviceClock.Set(DEVICE_START);
        // The swap has to come before Boot, or the first set would go to the harness port and the
        // last check of this block would fail.
        h.scene->FindComponent<NotificationManager>()->manager = &file;
        h.Boot();
        h.Quit();
        std::vector<ScheduledNotification> list;
        std::string why;
        ASSERT_TRUE(file.ReadScheduled(list, why)) << why;
        ASSERT_EQ(list.size(), 6u);
        EXPECT_EQ(list[0].title, EARNINGS_TITLE);
        EXPECT_EQ(list[5].fireTime, DEVICE_START.AddSeconds(7 * DAY));
        EXPECT_TRUE(h.ports.notifications.scheduled.empty());  // the scene's own port was not used
    }
    std::error_code ec;
    // Runs after the block has ended, when the service and the scene are gone. The error_code form
    // reports a failed removal through ec instead of throwing.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace qb::test
