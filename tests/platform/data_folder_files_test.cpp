// The files of the data folder and the settings file against what anyone able
// to put a file there can plant: links, pipes, devices, folders, huge files
// and a lock that is never let go. Nothing may make the game write outside
// the folder, wait without end or read without end.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "adapters/desktop/desktop_ports.h"
#include "adapters/desktop/safe_file.h"
#include "harness/process.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Runs `body` in a child process and gives its exit code; a child that is not
// done by the deadline is killed (-1), so a fault that makes it wait fails
// the test instead of holding it.
int InChild(const std::function<int()>& body, double seconds = 20.0) {
    pid_t pid = fork();
    // The child leaves through _exit, so it runs no exit handlers or static destructors inherited
    // from the test program. A gtest failure inside the child would not reach the parent; that is
    // why bodies report through small return codes.
    if (pid == 0) _exit(body());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which lets the loop look at the clock
        // between naps of 10 ms.
        pid_t got = waitpid(pid, &status, WNOHANG);
        // A child ended by a signal gives 128 plus its number, for example 134 for an abort (6),
        // so a crash is not mistaken for one of the bodies' own codes.
        if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (got < 0 || std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // The killed child is still waited for, or it would stay behind as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A failed ASSERT in a helper returns only from the helper: the test is marked as failed, but its
// caller carries on.
void MakeFifo(const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0) << at; }

// A lock that another process would hold: flock locks belong to the open
// file, so a second open of the same file is another holder.
class HeldLock {
public:
    explicit HeldLock(const fs::path& file) {
        // The file is created when it is not there yet, so a test can hold the lock before the
        // game has ever run.
        fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(flock(fd_, LOCK_EX), 0);
    }
    // The lock goes when the last copy of the descriptor is closed. Children forked meanwhile
    // inherit a copy, but InChild has reaped them before it returns.
    ~HeldLock() { close(fd_); }

private:
    int fd_ = -1;
};

// The cap is 100 bytes in each case, and "large" is one byte over it. The two links show that a
// link is judged by what it points to: one to a regular file is read, one to a device is refused.
TEST(DataFolderRead, OnlyRegularFilesUpToTheirCapAreRead) {
    TempDir dir;
    WriteFile(dir.path / "plain", "kept\n");
    WriteFile(dir.path / "large", std::string(101, 'x'));
    fs::create_symlink(dir.path / "plain", dir.path / "link-to-plain");
    fs::create_symlink("/dev/zero", dir.path / "link-to-zero");
    fs::create_directory(dir.path / "folder");
    MakeFifo(dir.path / "pipe");
    const struct {
        const char* name;
        FileRead result;
        const char* why;
    } cases[] = {
        {"plain", FileRead::Read, ""},
        {"link-to-plain", FileRead::Read, ""},
        {"missing", FileRead::Missing, "missing"},
        {"large", FileRead::Failed, "cannot be read (it is larger than 100 bytes)"},
        {"link-to-zero", FileRead::Failed, "cannot be opened (it is a device, not a file)"},
        {"folder", FileRead::Failed, "cannot be opened (it is a folder, not a file)"},
        {"pipe", FileRead::Failed, "cannot be opened (it is a pipe, not a file)"},
    };
    for (const auto& c : cases) {
        // The old content shows that a failed read clears the text instead of leaving what was
        // there.
        std::string text = "stale", why;
        // A pipe nobody writes to would hold a blocking open for good.
        int code = InChild([&] { return static_cast<int>(ReadDataFile(dir.path / c.name, 100, text, why)); }, 10);
        // This must stop the test on a mismatch, because the next line makes the same call in the
        // test's own process, where a wait would have no deadline.
        ASSERT_EQ(code, static_cast<int>(c.result)) << c.name << " (-1: it waited without end)";
        // The call is repeated here because the child filled only its own copies of text and why.
        EXPECT_EQ(ReadDataFile(dir.path / c.name, 100, text, why), c.result) << c.name;
        if (c.result == FileRead::Read) {
            EXPECT_EQ(text, "kept\n") << c.name;
        } else {
            EXPECT_EQ(why, c.why) << c.name;
            EXPECT_EQ(text, "") << c.name;
        }
    }
}

TEST(DataFolderWrite, APlantedTemporaryFileIsReplacedNeverFollowed) {
    TempDir dir, outside;
    const fs::path target = outside.path / "victim";
    WriteFile(target, "theirs");
    const fs::path file = dir.path / "notifications.json";
    // The link sits at the name the write uses for its temporary file. If the write opened it as
    // it stands, "ours" would land in the victim outside the folder.
    fs::create_symlink(target, dir.path / "notifications.json.tmp");
    std::string why;
    ASSERT_EQ(WriteDataFile(file, "ours", why), FileWrite::Written) << why;
    EXPECT_EQ(ReadFile(file), "ours");
    EXPECT_EQ(ReadFile(target), "theirs");
    // symlink_status looks at the link itself, so a leftover link would be noticed wherever it
    // points.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "notifications.json.tmp")));

    // A folder in its place cannot be removed: the write fails, the file stays.
    fs::create_directory(dir.path / "notifications.json.tmp");
    EXPECT_EQ(WriteDataFile(file, "newer", why), FileWrite::Failed);
    EXPECT_NE(why.find("cannot create"), std::string::npos) << why;
    EXPECT_EQ(ReadFile(file), "ours");
}

TEST(DataFolderLock, AHolderThatNeverLetsGoIsWaitedForOnlyAWhile) {
    TempDir dir;
    const fs::path file = dir.path / "some.lock";
    {
        // Two opens of one file within a process count as two holders, so no second process is
        // needed to make the lock busy.
        HeldLock other(file);
        FileLock lock(file, std::chrono::milliseconds(50));
        EXPECT_EQ(lock.Result(), FileLock::Outcome::Busy);
        EXPECT_NE(lock.Why().find("held by another process"), std::string::npos) << lock.Why();
    }
    {
        // The lock file is still there after its holder has gone. Only a live flock counts, not
        // the presence of the file, so this attempt succeeds.
        FileLock lock(file, std::chrono::milliseconds(50));
        EXPECT_TRUE(lock.Held()) << lock.Why();
    }
    // mkfifo fails on a name that is taken, so the plain file has to go first. The attempt then
    // runs in a child in case the open waits.
    fs::remove(file);
    MakeFifo(file);
    int code = InChild([&] {
        FileLock lock(file, std::chrono::milliseconds(50));
        return static_cast<int>(lock.Result());
    });
    EXPECT_EQ(code, static_cast<int>(FileLock::Outcome::CannotOpen));
}

// Notifications --------------------------------------------------------------------

std::vector<NotificationChannel> Channels() {
    // The id must match the channelId that Reminder() uses.
    NotificationChannel c;
    c.id = "1";
    c.name = "Default Game Channel";
    return {c};
}

ScheduledNotification Reminder() {
    ScheduledNotification n;
    n.channelId = "1";
    n.title = "t";
    n.body = "b";
    // Noon on 5 March 2026. The delivery tests pass midnight at the start of 6 March as the
    // current time, 12 hours later, so this reminder is due in them.
    n.fireTime = *DateTime::FromCivil(2026, 3, 5, 12, 0, 0, 0);
    n.smallIcon = "icon_0";
    n.largeIcon = "icon_1";
    return n;
}

TEST(FileNotificationsFaults, AHeldLockDelaysTheGameOnlyBrieflyAndIsNamedInTheLog) {
    TempDir dir;
    // Taken before the fork and held by the parent throughout. The adapter in the child opens the
    // file anew, so it meets a foreign holder.
    HeldLock other(dir.path / FileNotifications::LOCK_NAME);
    // The game's quit: the schedule replaced, then the adapter gone.
    int code = InChild([&] {
        RecordingLog log;
        {
            // The inner scope ends the adapter before the log is searched, so whatever its
            // destructor reports is counted as well. The log is declared outside because the
            // adapter keeps using it until then.
            FileNotifications n(dir.path, &log);
            n.Initialize(Channels());
            n.CancelAll();
            n.Schedule(Reminder());
        }
        return log.Contains("is held by another process; the reminders were not rescheduled") ? 0 : 2;
    });
    EXPECT_EQ(code, 0) << "-1: the quit waited for the lock without end";
    // Without the lock the schedule is not written at all, unlike the case below, where the lock
    // cannot even be opened.
    EXPECT_FALSE(fs::exists(dir.path / FileNotifications::FILE_NAME));
}

TEST(FileNotificationsFaults, ALockThatCannotBeOpenedIsAWarningAndTheScheduleIsStillWritten) {
    TempDir dir;
    // A folder under the lock's name cannot be opened as a lock file. This is not the same as a
    // busy lock: the adapter warns and still writes.
    fs::create_directory(dir.path / FileNotifications::LOCK_NAME);
    RecordingLog log;
    {
        FileNotifications n(dir.path, &log);
        n.Initialize(Channels());
        n.Schedule(Reminder());
        n.Flush();
    }
    EXPECT_TRUE(log.Contains("Notifications: the reminder lock cannot open")) << (log.lines.empty() ? "" : log.lines[0].text);
    NotificationSchedule written;
    std::string why;
    ASSERT_TRUE(ReadNotificationSchedule(dir.path / FileNotifications::FILE_NAME, written, why)) << why;
    EXPECT_EQ(written.notifications.size(), 1u);
}

// Each kind of file is met twice, first by the delivery, which must refuse it and leave it in
// place, then by the game, which must replace it with a readable schedule.
TEST(FileNotificationsFaults, APlantedScheduleOfAnyKindIsRefusedAtOnce) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* why;
    } cases[] = {
        {"pipe", [](const fs::path& f) { MakeFifo(f); }, "it is a pipe"},
        {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "it is a device"},
        {"too large", [](const fs::path& f) { WriteFile(f, std::string(FileNotifications::MAX_FILE_BYTES + 1, ' ')); },
         "larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path file = dir.path / FileNotifications::FILE_NAME;
        c.plant(file);
        // Noted before anything runs, and without following a link, so the child can tell whether
        // delivery changed the kind of file.
        const fs::file_type planted = fs::symlink_status(file).type();
        // `quobbel notify` (run by a timer) and the game's own look at the file.
        int code = InChild([&] {
            std::ostringstream out, err;
            int exit = DeliverDueNotifications(dir.path, *DateTime::FromCivil(2026, 3, 6, 0, 0, 0, 0),
                                               [](const ScheduledNotification&, std::string&) { return true; }, out,
                                               err);
            // The codes name the step that failed: 2 for a wrong exit code or reason, 3 for a file
            // that delivery changed, 4 for a new schedule that does not read back as one reminder,
            // 5 for a missing log message.
            if (exit != NOTIFY_EXIT_BAD_SCHEDULE || err.str().find(c.why) == std::string::npos) return 2;
            if (fs::symlink_status(file).type() != planted) return 3;  // notify left it as it was
            // The game replaces what it cannot read (the link itself, not
            // what it points to), as it does a damaged schedule.
            RecordingLog log;
            FileNotifications n(dir.path, &log);
            n.Initialize(Channels());
            n.Schedule(Reminder());
            std::vector<ScheduledNotification> scheduled;
            std::string why;
            if (!n.ReadScheduled(scheduled, why) || scheduled.size() != 1) return 4;
            return log.Contains(c.why) && log.Contains("it is replaced") ? 0 : 5;
        });
        EXPECT_EQ(code, 0) << c.name << " (-1: it waited or read without end)";
        // Checked once the child is done. A link that had only been written through would still
        // show up as a link here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << c.name;
    }
}

TEST(FileNotificationsFaults, NotifyGivesUpOnAHeldLockWithItsOwnExitCode) {
    TempDir dir;
    NotificationSchedule schedule;
    schedule.channels = Channels();
    schedule.notifications = {Reminder()};
    std::string why;
    // The schedule has to be in place before the lock is taken; otherwise the delivery could end
    // for want of a file and not because of the lock.
    ASSERT_TRUE(WriteNotificationSchedule(dir.path / FileNotifications::FILE_NAME, schedule, why)) << why;
    HeldLock other(dir.path / FileNotifications::LOCK_NAME);
    int shown = 0;
    // The counter is checked inside the child, since an increment there never reaches the parent's
    // copy.
    int code = InChild([&] {
        std::ostringstream out, err;
        int exit = DeliverDueNotifications(dir.path, *DateTime::FromCivil(2026, 3, 6, 0, 0, 0, 0),
                                           [&](const ScheduledNotification&, std::string&) { return ++shown > 0; },
                                           out, err);
        return exit == NOTIFY_EXIT_BUSY && shown == 0 && err.str().find("in use") != std::string::npos ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

TEST(FileNotificationsFaults, APlantedTemporaryLinkLeavesItsTargetUntouched) {
    TempDir dir, outside;
    const fs::path target = outside.path / "bashrc";
    WriteFile(target, "theirs");
    // The temporary name is the schedule's own name with ".tmp" added, so the link lies exactly
    // where the write will want its file.
    fs::create_symlink(target, dir.path / (std::string(FileNotifications::FILE_NAME) + ".tmp"));
    RecordingLog log;
    {
        FileNotifications n(dir.path, &log);
        n.Initialize(Channels());
        n.Schedule(Reminder());
    }
    EXPECT_EQ(ReadFile(target), "theirs");
    // "icon_0" is the small icon of Reminder(), so finding it shows that the schedule reached its
    // real file and was not merely kept out of the target.
    EXPECT_NE(ReadFile(dir.path / FileNotifications::FILE_NAME).find("icon_0"), std::string::npos);
}

// The device identifier -------------------------------------------------------------

TEST(DesktopDeviceFaults, AKeptIdentifierThatCannotBeReadIsLeftAloneAndNothingIsMadeInstead) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
        bool needsNonRoot;
    } cases[] = {
        {"pipe", [](const fs::path& f) { MakeFifo(f); }, false},
        {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, false},
        {"folder", [](const fs::path& f) { fs::create_directory(f); }, false},
        {"not ours to read",
         [](const fs::path& f) {
             // The content has the 64 characters of a kept identifier, which leaves the missing
             // permission as the obstacle.
             WriteFile(f, std::string(64, 'a') + "\n");
             fs::permissions(f, fs::perms::none);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needsNonRoot && geteuid() == 0) continue;  // root reads every file
        TempDir dir;
        const fs::path file = dir.path / DesktopDevice::ID_FILE_NAME;
        c.plant(file);
        int code = InChild([&] {
            RecordingLog log;
            // The machine-id path points into the temporary folder, where no such file exists, so
            // the result does not depend on the computer running the test.
            DesktopDevice device(dir.path, &log, dir.path / "machine-id");
            // Asked twice on purpose: the second answer must be empty too, and the count below
            // allows a single warning for both calls.
            if (!device.DeviceId().empty() || !device.DeviceId().empty()) return 2;
            int warnings = 0;
            for (const auto& l : log.lines) warnings += l.warning && l.text.find("left as it is") != std::string::npos;
            return warnings == 1 ? 0 : 3;
        });
        EXPECT_EQ(code, 0) << c.name << " (-1: it waited or read without end)";
        // The planted thing must still be there, and no temporary file beside it, which would hint
        // at an attempt to make a new identifier.
        EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << c.name;
        EXPECT_FALSE(fs::exists(dir.path / "device_id.tmp")) << c.name;
    }
}

TEST(DesktopDeviceFaults, APlantedTemporaryLinkLeavesItsTargetUntouched) {
    TempDir dir, outside;
    const fs::path target = outside.path / "victim";
    WriteFile(target, "theirs");
    fs::create_symlink(target, dir.path / "device_id.tmp");
    // Gives the device something to derive its identifier from, in place of the host's own file.
    WriteFile(dir.path / "machine-id", "0123456789abcdef\n");
    RecordingLog log;
    DesktopDevice device(dir.path, &log, dir.path / "machine-id");
    const std::string id = device.DeviceId();
    ASSERT_EQ(id.size(), 64u);
    EXPECT_EQ(ReadFile(target), "theirs");
    // The file ends in a newline that the returned identifier does not have.
    EXPECT_EQ(ReadFile(dir.path / DesktopDevice::ID_FILE_NAME), id + "\n");
}

// The settings file ---------------------------------------------------------------

TEST(FileSettingsFaults, ASettingsFileThatIsNoFileIsOneWarningAndTheDefaults) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* why;
    } cases[] = {
        {"pipe", [](const fs::path& f) { MakeFifo(f); }, "it is a pipe, not a file"},
        {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "it is a device, not a file"},
        {"folder", [](const fs::path& f) { fs::create_directory(f); }, "it is a folder, not a file"},
        {"too large", [](const fs::path& f) { WriteFile(f, std::string(FileSettings::MAX_FILE_BYTES + 1, '#')); },
         "larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path file = dir.path / "settings.toml";
        c.plant(file);
        int code = InChild([&] {
            RecordingLog log;
            FileSettings settings(file, &log);
            // The count comes first because the next check reads lines[0]. It also rules out a
            // second message about the same file.
            if (log.lines.size() != 1 || !log.lines[0].warning) return 2;
            if (log.lines[0].text.find(c.why) == std::string::npos) return 3;
            // The file gave nothing, so the key must have no value; a value here gives code 4.
            return settings.Get(settings::LEADERBOARD_KEY).has_value() ? 4 : 0;
        });
        EXPECT_EQ(code, 0) << c.name;
    }
}

TEST(FileSettingsFaults, AFileOfManyMistakesNamesTheFirstFewAndCountsTheRest) {
    TempDir dir;
    const fs::path file = dir.path / "settings.toml";
    // The header puts the generated keys k0, k1 and so on into the leaderboard table, after one
    // good setting that must survive them.
    std::string text = "[leaderboard]\nsuffix = \"wxyz\"\n";
    const size_t unknown = 5000;
    for (size_t i = 0; i < unknown; ++i) text += "k" + std::to_string(i) + " = 1\n";
    WriteFile(file, text);
    RecordingLog log;
    FileSettings settings(file, &log);
    // One line for each problem up to the limit, plus a closing line with the number left over,
    // which is 5000 minus the limit.
    ASSERT_EQ(log.lines.size(), FileSettings::MAX_PROBLEMS_LOGGED + 1);
    EXPECT_NE(log.lines.front().text.find("is not a known setting"), std::string::npos) << log.lines.front().text;
    EXPECT_NE(log.lines.back().text.find(std::to_string(unknown - FileSettings::MAX_PROBLEMS_LOGGED) +
                                         " more problems not listed"),
              std::string::npos)
        << log.lines.back().text;
    EXPECT_EQ(settings.Get(settings::LEADERBOARD_SUFFIX), "wxyz") << "the good settings still count";
}

// Appended files --------------------------------------------------------------------

TEST(AppendedFilesFaults, APlantedLogOrAnalyticsFileIsLeftAloneAndNeverWaitedOn) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"pipe", [](const fs::path& f) { MakeFifo(f); }},
        {"link", [](const fs::path& f) { fs::create_symlink(f.parent_path() / "elsewhere", f); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The link points to a file that does not exist. An append that followed it would create
        // "elsewhere", which is what the check after the child looks for.
        c.plant(dir.path / "quobbel.log");
        c.plant(dir.path / FileAnalytics::FILE_NAME);
        int code = InChild([&] {
            SpdLog log(dir.path);  // says on stderr that there is no log file
            RecordingLog recorded;
            FileAnalytics analytics(dir.path, &recorded);
            analytics.CustomEvent("level_complete", {});
            return recorded.Contains("Analytics: cannot append to") ? 0 : 2;
        });
        EXPECT_EQ(code, 0) << c.name << " (-1: it waited on the pipe)";
        EXPECT_FALSE(fs::exists(dir.path / "elsewhere")) << c.name;
        // The status is taken without following links, so this also fails if the planted thing was
        // swapped for a fresh log file.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir.path / "quobbel.log"))) << c.name;
    }
}

// The log ------------------------------------------------------------------------------

TEST(EscapeForLog, TextFromOutsideStaysOnItsLineAndCommandsNothing) {
    // The wanted numbers come from decoding the UTF-8: C2 9B is U+009B, a control character, and
    // E2 80 AE is U+202E, which turns the text direction. C0 8A would decode to a newline in an
    // overlong form, so its bytes are escaped one by one, as is a sequence cut short. The text
    // with a NUL inside needs its length, 8, or it would end after "nul".
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text, Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x93\xB1", "plain text, Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x93\xB1"},
        {"one\ntwo\r\tend", "one\\ntwo\\r\\tend"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        {"c1 \xC2\x9B" "31m", "c1 \\u009b31m"},
        {"turned \xE2\x80\xAE" "txt", "turned \\u202etxt"},
        {"bad \xFF\xC3", "bad \\xff\\xc3"},
        {"overlong \xC0\x8A", "overlong \\xc0\\x8a"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeForLog(c.in), c.out) << c.out;
}

TEST(SpdLogFaults, AForgedLineAndTerminalCommandsReachTheFileEscaped) {
    TempDir dir;
    {
        // The scope closes the log before the file is read, so the line has reached the disk.
        SpdLog log(dir.path);
        log.Info("Error {\"error\":\"x\"}\n[2027-01-01 00:00:00.000] [quobbel] [warning] forged\x1b[2J");
    }
    const std::string text = ReadFile(dir.path / "quobbel.log");
    // The one newline is the end of the entry itself; the one inside the message would make it two
    // if it were written raw.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    // The forged part is still there to read, but on the same line, with its newline and escape
    // character spelled out.
    EXPECT_NE(text.find("\\n[2027-01-01 00:00:00.000] [quobbel] [warning] forged\\x1b[2J"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace qb
