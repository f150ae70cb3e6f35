#pragma once

// Reminders on the desktop: the game writes the schedule to a file in the
// data folder, and `quobbel notify` (run by a timer while the game is closed)
// shows the ones that are due through the desktop's notification service.

#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/ports.h"

namespace qb {

// The schedule as it stands in the file.
struct NotificationSchedule {
    std::vector<NotificationChannel> channels;
    std::vector<ScheduledNotification> notifications;
};

// Changes reach the file behind the game's back, on a writer thread: a start
// or a pause schedules several reminders in a row, and each write waits for
// the disk twice. What has gathered is written as one, read and merged under
// the schedule's lock as before, so reminders that `quobbel notify` showed
// meanwhile are not brought back.
class FileNotifications : public Notifications {
public:
    static constexpr const char* FILE_NAME = "notifications.json";
    static constexpr const char* LOCK_NAME = "notifications.lock";
    // How long a read or write waits for the other side to let go of the lock.
    static constexpr std::chrono::milliseconds LOCK_WAIT{2000};
    // Six reminders take some 2 KB; a larger file is no schedule the game wrote.
    static constexpr size_t MAX_FILE_BYTES = 1024 * 1024;

    FileNotifications(std::filesystem::path dataDir, Log* log);
    ~FileNotifications() override;  // writes what is still pending
    FileNotifications(const FileNotifications&) = delete;
    FileNotifications& operator=(const FileNotifications&) = delete;

    void Initialize(const std::vector<NotificationChannel>& channels) override;
    void CancelAll() override;
    // True when taken (known channel, initialized); a failed write is logged.
    bool Schedule(const ScheduledNotification& notification) override;
    bool ReadScheduled(std::vector<ScheduledNotification>& out, std::string& why) const override;
    // Returns once every change made so far is in the file.
    void Flush() const;

    std::filesystem::path FilePath() const { return dir_ / FILE_NAME; }

private:
    struct Change {
        bool cancel = false;  // else a reminder added
        ScheduledNotification notification;
    };
    void Queue(std::optional<Change> change);
    void WriteBehind();
    void Write(const std::vector<NotificationChannel>& channels, const std::vector<Change>& changes);

    bool initialized_ = false;
    std::filesystem::path dir_;
    Log* log_;
    std::vector<NotificationChannel> channels_;  // read by the game's thread only

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Change> pending_;
    std::vector<NotificationChannel> pendingChannels_;  // the channels as of the last change
    bool channelsPending_ = false;
    bool writing_ = false;
    bool stop_ = false;
    std::thread writer_;  // started with the first change
};

// Reads the schedule file; false with `why` when it exists and cannot be
// read. A missing file is an empty schedule.
bool ReadNotificationSchedule(const std::filesystem::path& file, NotificationSchedule& out, std::string& why);
// Replaces the file whole (temporary file, sync, rename, sync of the folder).
bool WriteNotificationSchedule(const std::filesystem::path& file, const NotificationSchedule& schedule,
                               std::string& why);

// Shows one notification; false with `why` when the service cannot take it.
using NotificationSender = std::function<bool(const ScheduledNotification&, std::string& why)>;

// The desktop notification service (libnotify over the session D-Bus).
NotificationSender DesktopNotificationSender();

constexpr int NOTIFY_EXIT_OK = 0;
constexpr int NOTIFY_EXIT_BAD_SCHEDULE = 1;
constexpr int NOTIFY_EXIT_NO_SERVICE = 3;
constexpr int NOTIFY_EXIT_BUSY = 4;

// Shows every reminder due at `now` (all that are overdue, oldest first,
// each once) and drops the shown ones from the schedule. Exit codes: 0 also
// when nothing is due; 3 when the service is not there (the reminders that
// could not be shown stay for the next run); 1 for an unreadable schedule,
// which is left untouched; 4 when another process holds the schedule's lock
// for longer than FileNotifications::LOCK_WAIT (nothing shown).
int DeliverDueNotifications(const std::filesystem::path& dataDir, DateTime now, const NotificationSender& send,
                            std::ostream& out, std::ostream& err);

}  // namespace qb
