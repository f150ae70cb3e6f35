// Reminders on the desktop: the schedule file the game replaces, and
// `quobbel notify` showing the due ones on a private session bus with a
// recording notification service, or keeping them when there is none.

#include <gtest/gtest.h>

#include "adapters/desktop/file_notifications.h"
#include "adapters/headless/headless_ports.h"
#include "ports_fixture.h"

namespace qb::test {
namespace {

// The id matches the channelId that Reminder() sets; a reminder naming a channel that was not
// passed to Initialize is refused.
const NotificationChannel CHANNEL{.id = "1", .name = "Default Game Channel", .description = "Generic notifications"};

// Tests tell reminders apart by title and time; the rest is fixed, so Reminder("", {}).body gives
// the expected body. It starts with a four-byte UTF-8 character to check that such text survives
// the file and the bus.
ScheduledNotification Reminder(const std::string& title, DateTime when) {
    return {.channelId = "1",
            .title = title,
            .body = "\xF0\x9F\x93\xB1 You've earned 1.5K, come back!",
            .fireTime = when,
            .smallIcon = "icon_0",
            .largeIcon = "icon_1"};
}

// The result is dereferenced without a check, so pass only dates that exist. The hour is noon
// unless given.
DateTime At(int year, int month, int day, int hour = 12) { return *DateTime::FromCivil(year, month, day, hour); }

// A failed read marks the test as failed but does not stop it; the caller then gets whatever s
// holds.
NotificationSchedule Read(const fs::path& dir) {
    NotificationSchedule s;
    std::string why;
    EXPECT_TRUE(ReadNotificationSchedule(dir / FileNotifications::FILE_NAME, s, why)) << why;
    return s;
}

// Keeps the order of the file, so comparisons with a list of titles check the order as well as the
// content.
std::vector<std::string> Titles(const NotificationSchedule& s) {
    std::vector<std::string> titles;
    for (const auto& n : s.notifications) titles.push_back(n.title);
    return titles;
}

TEST(FileNotifications, TheFileHoldsTheScheduleAndCancelAllReplacesIt) {
    TempDir dir;
    RecordingLog log;
    FileNotifications n(dir.path, &log);
    EXPECT_FALSE(n.Schedule(Reminder("early", At(2030, 1, 1)))) << "before Initialize";
    n.Initialize({CHANNEL});
    const std::string money = "\xF0\x9F\x92\xB0 Offline Earnings!";
    EXPECT_TRUE(n.Schedule(Reminder(money, At(2030, 1, 1, 15))));
    EXPECT_TRUE(n.Schedule(Reminder("second", At(2030, 1, 2))));
    EXPECT_FALSE(n.Schedule(ScheduledNotification{.channelId = "2", .title = "other channel"}));
    // The write happens in the background, so Flush has to come before each look at the file;
    // otherwise Read could see the earlier state.
    n.Flush();  // written behind the game's back

    NotificationSchedule s = Read(dir.path);
    ASSERT_EQ(s.channels.size(), 1u);
    EXPECT_EQ(s.channels[0].name, "Default Game Channel");
    // Neither "early" nor "other channel" is here: a refused reminder leaves no trace in the file.
    EXPECT_EQ(Titles(s), (std::vector<std::string>{money, "second"}));
    EXPECT_EQ(s.notifications[0].fireTime, At(2030, 1, 1, 15));
    EXPECT_EQ(s.notifications[0].body, Reminder("", {}).body);
    EXPECT_EQ(s.notifications[0].largeIcon, "icon_1");

    n.CancelAll();
    n.Flush();
    EXPECT_TRUE(Read(dir.path).notifications.empty());
    // Cancelling drops the reminders but keeps the channels, so Schedule works again without
    // another Initialize.
    EXPECT_EQ(Read(dir.path).channels.size(), 1u);
    EXPECT_TRUE(n.Schedule(Reminder("after cancel", At(2030, 2, 1))));
    n.Flush();
    EXPECT_EQ(Titles(Read(dir.path)), (std::vector<std::string>{"after cancel"}));
    // Only the whole file is ever in place.
    EXPECT_FALSE(fs::exists(dir.path / (std::string(FileNotifications::FILE_NAME) + ".tmp")));

    // A damaged file is replaced at the next change, with one line about it.
    WriteAll(dir.path / FileNotifications::FILE_NAME, "{ not json");
    // Emptied so that the count below covers only what the damaged file causes.
    log.lines.clear();
    EXPECT_TRUE(n.Schedule(Reminder("fresh", At(2030, 3, 1))));
    n.Flush();
    // "after cancel" is gone too: a change builds on what the file holds, not on a list kept in
    // memory.
    EXPECT_EQ(Titles(Read(dir.path)), (std::vector<std::string>{"fresh"}));
    EXPECT_EQ(log.lines.size(), 1u);
}

// Reminders are scheduled out of time order on purpose, and the time is passed in, so the outcome
// does not depend on the real clock.
TEST(DeliverDueNotifications, ShowsEveryOverdueOneOnceOldestFirstAndKeepsTheRest) {
    TempDir dir;
    FileNotifications n(dir.path, nullptr);
    n.Initialize({CHANNEL});
    n.Schedule(Reminder("future", At(2031, 1, 1)));
    n.Schedule(Reminder("late", At(2030, 1, 3)));
    n.Schedule(Reminder("later still", At(2030, 1, 2)));
    n.Schedule(Reminder("due now", At(2030, 1, 5)));
    n.Flush();

    std::vector<std::string> shown;
    bool serviceUp = false;
    // Returning true means shown, and the reminder may be dropped. Returning false means it must
    // be kept, with the reason in why, which ends up in the error output.
    auto send = [&](const ScheduledNotification& item, std::string& why) {
        if (!serviceUp) {
            why = "no bus";
            return false;
        }
        shown.push_back(item.title);
        return true;
    };
    std::ostringstream out, err;
    // Three reminders are due, yet all four stay in the file, since a failed send must not lose
    // one.
    EXPECT_EQ(DeliverDueNotifications(dir.path, At(2030, 1, 5), send, out, err), NOTIFY_EXIT_NO_SERVICE);
    EXPECT_NE(err.str().find("no bus"), std::string::npos);
    EXPECT_EQ(Read(dir.path).notifications.size(), 4u);

    serviceUp = true;
    EXPECT_EQ(DeliverDueNotifications(dir.path, At(2030, 1, 5), send, out, err), NOTIFY_EXIT_OK);
    // Sorted by fire time: January 2, 3 and 5. The last equals the given time exactly, so a
    // reminder is due at its fire time and not only after it.
    EXPECT_EQ(shown, (std::vector<std::string>{"later still", "late", "due now"}));
    EXPECT_EQ(Titles(Read(dir.path)), (std::vector<std::string>{"future"}));
    EXPECT_EQ(DeliverDueNotifications(dir.path, At(2030, 1, 6), send, out, err), NOTIFY_EXIT_OK);
    EXPECT_EQ(shown.size(), 3u);

    // The service goes away half-way: the shown one is dropped, the rest kept.
    n.Schedule(Reminder("first", At(2031, 1, 2)));
    n.Schedule(Reminder("second", At(2031, 1, 3)));
    n.Flush();
    // The first call sees 1, passes and leaves 0; the second sees 0 and refuses. So exactly one
    // reminder gets through.
    int allowed = 1;
    auto flaky = [&](const ScheduledNotification& item, std::string& why) {
        if (allowed-- <= 0) {
            why = "service gone";
            return false;
        }
        shown.push_back(item.title);
        return true;
    };
    EXPECT_EQ(DeliverDueNotifications(dir.path, At(2031, 6, 1), flaky, out, err), NOTIFY_EXIT_NO_SERVICE);
    // "future" is the oldest of the three due now. Had the game's object written back reminders
    // already delivered, "later still" would have come first.
    EXPECT_EQ(shown.back(), "future");
    EXPECT_EQ(Titles(Read(dir.path)), (std::vector<std::string>{"first", "second"}));

    // A damaged schedule is left as it is.
    WriteAll(dir.path / FileNotifications::FILE_NAME, "[1, 2");
    // A fresh stream, because err already holds text from the earlier failures and could not show
    // that this call reported anything.
    std::ostringstream err2;
    EXPECT_EQ(DeliverDueNotifications(dir.path, At(2032, 1, 1), send, out, err2), NOTIFY_EXIT_BAD_SCHEDULE);
    EXPECT_EQ(ReadAll(dir.path / FileNotifications::FILE_NAME), "[1, 2");
    EXPECT_FALSE(err2.str().empty());
}

// A private session bus with nothing but what the test puts on it.
class PrivateBus {
public:
    // Without a dbus-daemon the constructor leaves address empty and pid at -1, which the test
    // takes as its cue to skip.
    explicit PrivateBus(const fs::path& dir) {
        auto daemon = FindProgram("dbus-daemon");
        if (!daemon) return;
        fs::path config = dir / "bus.conf";
        WriteAll(config,
                 "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:dir=" + dir.string() + "</listen>"
                 "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        fs::path addressFile = dir / "bus.address";
        // --nofork keeps the daemon as the direct child, so pid is the process to signal and wait
        // for. --print-address=1 writes the address to standard output, which goes to addressFile.
        pid = StartChild({*daemon, "--config-file=" + config.string(), "--nofork", "--print-address=1"}, {},
                         addressFile, dir / "bus.err");
        // Waiting for the newline, not just for some text, keeps a half-written address from being
        // used.
        WaitFor([&] { return ReadAll(addressFile).find('\n') != std::string::npos; }, 10.0);
        address = ReadAll(addressFile);
        if (auto nl = address.find('\n'); nl != std::string::npos) address.resize(nl);
    }
    ~PrivateBus() { Stop(pid); }
    // The check matters because kill() with -1 signals every process it may reach. Setting p to -1
    // makes a second call harmless, and waitpid returns only once the process has ended, so its
    // bus connection is gone by then.
    static void Stop(pid_t& p) {
        if (p > 0) {
            ::kill(p, SIGTERM);
            ::waitpid(p, nullptr, 0);
            p = -1;
        }
    }
    pid_t pid = -1;
    std::string address;
};

TEST(NotifyCommand, ShowsDueRemindersOnTheBusOnceAndKeepsThemWithoutAService) {
    TempDir dir;
    PrivateBus bus(dir.path);
    if (bus.address.empty()) GTEST_SKIP() << "no dbus-daemon to start a private session bus";
    fs::path record = dir.path / "shown.txt";
    fs::path ready = dir.path / "ready";
    pid_t peer = StartChild({QB_NOTIFICATION_PEER, record.string(), ready.string()},
                            {{"DBUS_SESSION_BUS_ADDRESS", bus.address}}, dir.path / "peer.out", dir.path / "peer.err");
    // The peer creates this file when it is ready; running notify earlier could find no service on
    // the bus.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(ready); }, 10.0)) << ReadAll(dir.path / "peer.err");

    fs::path data = dir.path / "data";
    {
        // There is no Flush here: the end of this scope has to finish the write before the child
        // process reads the file.
        FileNotifications n(data, nullptr);
        n.Initialize({CHANNEL});
        // The command goes by the real clock, so the dates lie far in the past or in the year 9999
        // to keep the result the same on any day.
        n.Schedule(Reminder("\xF0\x9F\x8E\x81 Daily Reward!", At(2001, 1, 2)));
        n.Schedule(Reminder("far future", At(9999, 1, 1)));
        n.Schedule(Reminder("long ago", At(2000, 1, 1)));
    }
    const std::map<std::string, std::string> onBus = {{"DBUS_SESSION_BUS_ADDRESS", bus.address}};
    const std::vector<std::string> notify = {QB_BINARY, "notify", "--data-dir", data.string()};

    ChildRun first = RunChild(notify, onBus, dir.path);
    EXPECT_EQ(first.code, 0) << first.err;
    auto lines = Lines(ReadAll(record));
    ASSERT_EQ(lines.size(), 2u) << ReadAll(record);
    // Each record line starts with the title, followed by a tab.
    EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), "long ago");
    EXPECT_EQ(lines[1].substr(0, lines[1].find('\t')), "\xF0\x9F\x8E\x81 Daily Reward!");
    EXPECT_NE(lines[1].find(Reminder("", {}).body), std::string::npos);
    EXPECT_EQ(Titles(Read(data)), (std::vector<std::string>{"far future"}));

    ChildRun again = RunChild(notify, onBus, dir.path);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(Lines(ReadAll(record)).size(), 2u) << "each reminder is shown once";

    {
        FileNotifications n(data, nullptr);
        n.Initialize({CHANNEL});
        n.Schedule(Reminder("overdue", At(2002, 1, 1)));
    }
    // No bus at that address: nothing shown, nothing dropped, exit 3.
    ChildRun noBus = RunChild(notify, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path / "nobus").string()}},
                              dir.path);
    // The number is written out instead of using the constant, which pins the exit code that
    // callers of the command see.
    EXPECT_EQ(noBus.code, 3);
    EXPECT_NE(noBus.err.find("no notification service"), std::string::npos) << noBus.err;
    EXPECT_EQ(Titles(Read(data)), (std::vector<std::string>{"far future", "overdue"}));

    // A bus without the service: the same.
    PrivateBus::Stop(peer);
    // The bus itself is still running, so this takes a different path from the run above: the
    // connection succeeds and only the service is absent.
    ChildRun noService = RunChild(notify, onBus, dir.path);
    EXPECT_EQ(noService.code, 3) << noService.err;
    EXPECT_EQ(Titles(Read(data)), (std::vector<std::string>{"far future", "overdue"}));
    EXPECT_EQ(Lines(ReadAll(record)).size(), 2u);
}

TEST(RecordingNotifications, RecordsTheScheduleAndCanRefuse) {
    RecordingNotifications n;
    EXPECT_FALSE(n.Schedule(Reminder("x", At(2030, 1, 1))));
    n.Initialize({CHANNEL});
    // Refuses one Schedule call, after which the next is accepted again.
    n.refuseNext = 1;
    EXPECT_FALSE(n.Schedule(Reminder("refused", At(2030, 1, 1))));
    EXPECT_TRUE(n.Schedule(Reminder("kept", At(2030, 1, 1))));
    n.CancelAll();
    EXPECT_TRUE(n.Schedule(Reminder("after", At(2030, 1, 1))));
    EXPECT_EQ(n.scheduled.size(), 1u);
    EXPECT_EQ(n.scheduled[0].title, "after");
    EXPECT_EQ(n.cancelCount, 1);
}

}  // namespace
}  // namespace qb::test
