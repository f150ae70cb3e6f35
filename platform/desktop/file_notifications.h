#pragma once

// Reminders on the desktop: the game writes the schedule to a file in the
// data folder, and `quobbel notify` (run by a timer while the game is closed)
// shows the ones that are due through the desktop's notification service.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace qb {

// The schedule as it stands in the file.
struct NotificationSchedule {
    std::vector<NotificationChannel> channels;
    std::vector<ScheduledNotification> notifications;
};

class FileNotifications : public Notifications {
public:
    static constexpr const char* FILE_NAME = "notifications.json";
    static constexpr const char* LOCK_NAME = "notifications.lock";

    FileNotifications(std::filesystem::path dataDir, Log* log);

    void Initialize(const std::vector<NotificationChannel>& channels) override;
    void CancelAll() override;
    bool Schedule(const ScheduledNotification& notification) override;
    bool ReadScheduled(std::vector<ScheduledNotification>& out, std::string& why) const override;

    std::filesystem::path FilePath() const { return dir_ / FILE_NAME; }

private:
    bool initialized_ = false;
    std::filesystem::path dir_;
    Log* log_;
    std::vector<NotificationChannel> channels_;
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

// Shows every reminder due at `now` (all that are overdue, oldest first,
// each once) and drops the shown ones from the schedule. Exit codes: 0 also
// when nothing is due; 3 when the service is not there (the reminders that
// could not be shown stay for the next run); 1 for an unreadable schedule,
// which is left untouched.
int DeliverDueNotifications(const std::filesystem::path& dataDir, DateTime now, const NotificationSender& send,
                            std::ostream& out, std::ostream& err);

}  // namespace qb
