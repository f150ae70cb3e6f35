/*
 * Keeps reminders in a JSON schedule file and shows those that are due. In the game, calls to
 * FileNotifications only queue changes; one background thread takes them in batches and rewrites
 * the file, so the caller does not wait for the disk. DeliverDueNotifications works on the same
 * file, possibly from another process: it reads under the file lock, shows without it, then locks
 * again to remove what was shown. A mutex guards the queue between threads, while ScheduleLock
 * guards the file between processes. Initialize must come first, as cancelling and scheduling do
 * nothing before it.
 */
#include "adapters/desktop/file_notifications.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>

#include "adapters/desktop/desktop_ports.h"
#include "adapters/desktop/safe_file.h"
#include "engine/module_entries.h"
#include "engine/module_loader.h"

namespace qb {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Stored with each write; the reader below does not compare it, so raising the number alone turns
// no file away.
constexpr int SCHEDULE_VERSION = 1;

// The game and `quobbel notify` both rewrite the file; the lock keeps one
// from overwriting what the other just wrote. Held for a read or a write,
// never while a notification is shown, and waited for a short while only: a
// process that holds it for good must not keep the game from quitting.
FileLock ScheduleLock(const fs::path& dir) {
    // The folder has to exist before a lock file can be made in it.
    std::error_code ec;
    MakePrivateFolder(dir, ec);
    return FileLock(dir / FileNotifications::LOCK_NAME, FileNotifications::LOCK_WAIT);
}

// The keys here and in NotificationJson must match those ReadNotificationSchedule looks up; a text
// key renamed on one side only makes the whole file unreadable.
json ChannelJson(const NotificationChannel& c) {
    return {{"id", c.id},
            {"name", c.name},
            {"description", c.description},
            {"showBadge", c.showBadge},
            {"vibrate", c.vibrate},
            {"lights", c.lights},
            {"highPriority", c.highPriority},
            {"publicOnLockScreen", c.publicOnLockScreen}};
}

json NotificationJson(const ScheduledNotification& n) {
    return {{"channel", n.channelId}, {"title", n.title},         {"body", n.body},
            {"fireTime", n.fireTime.ToStamp()}, {"smallIcon", n.smallIcon}, {"largeIcon", n.largeIcon}};
}

// Throws rather than falling back, so one missing or mistyped text rejects the whole schedule. An
// entry that is not an object fails here too, because find gives end() for it.
std::string Text(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not text");
    return it->get<std::string>();
}

// Unlike Text, a missing or mistyped flag is tolerated; callers pass the default already in the
// struct.
bool Flag(const json& j, const char* key, bool fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Entries carry no id, so equality of content is what identifies one between two reads of the
// file. A field added to the notification belongs here as well, or two different reminders could
// be taken for one.
bool SameNotification(const ScheduledNotification& a, const ScheduledNotification& b) {
    return a.channelId == b.channelId && a.title == b.title && a.body == b.body && a.fireTime == b.fireTime &&
           a.smallIcon == b.smallIcon && a.largeIcon == b.largeIcon;
}

}  // namespace

// True with an empty schedule when there is no file, false with an empty schedule and `why` when
// it cannot be read or understood. Callers therefore never see half a schedule.
bool ReadNotificationSchedule(const fs::path& file, NotificationSchedule& out, std::string& why) {
    out = NotificationSchedule{};
    std::string text;
    switch (ReadDataFile(file, FileNotifications::MAX_FILE_BYTES, text, why)) {
        case FileRead::Missing:
            why.clear();
            return true;
        case FileRead::Failed:
            return false;
        case FileRead::Read:
            break;
    }
    try {
        json root = json::parse(text);
        if (!root.is_object()) throw std::runtime_error("not a JSON object");
        // A missing list counts as an empty one.
        for (const auto& c : root.value("channels", json::array())) {
            NotificationChannel ch;
            ch.id = Text(c, "id");
            ch.name = Text(c, "name");
            ch.description = Text(c, "description");
            ch.showBadge = Flag(c, "showBadge", ch.showBadge);
            ch.vibrate = Flag(c, "vibrate", ch.vibrate);
            ch.lights = Flag(c, "lights", ch.lights);
            ch.highPriority = Flag(c, "highPriority", ch.highPriority);
            ch.publicOnLockScreen = Flag(c, "publicOnLockScreen", ch.publicOnLockScreen);
            out.channels.push_back(ch);
        }
        for (const auto& n : root.value("notifications", json::array())) {
            ScheduledNotification item;
            item.channelId = Text(n, "channel");
            item.title = Text(n, "title");
            item.body = Text(n, "body");
            auto when = DateTime::ParseStamp(Text(n, "fireTime"));
            // Thrown so that a bad time takes the same way out as a bad text: the catch below.
            if (!when) throw std::runtime_error("a \"fireTime\" is not of the form dd/MM/yyyy HH:mm:ss");
            item.fireTime = *when;
            item.smallIcon = Text(n, "smallIcon");
            item.largeIcon = Text(n, "largeIcon");
            out.notifications.push_back(item);
        }
    } catch (const std::exception& e) {
        // Entries read before the bad one are dropped: if the third channel is faulty, the first
        // two do not survive.
        out = NotificationSchedule{};
        why = e.what();
        return false;
    }
    return true;
}

bool WriteNotificationSchedule(const fs::path& file, const NotificationSchedule& schedule, std::string& why) {
    json root = {{"version", SCHEDULE_VERSION}, {"channels", json::array()}, {"notifications", json::array()}};
    for (const auto& c : schedule.channels) root["channels"].push_back(ChannelJson(c));
    for (const auto& n : schedule.notifications) root["notifications"].push_back(NotificationJson(n));
    // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
    // instead, and one bad title would stop the write.
    std::string text = root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";

    if (WriteDataFile(file, text, why) == FileWrite::Failed) return false;
    return true;
}

// The adapter -----------------------------------------------------------------------

FileNotifications::FileNotifications(fs::path dataDir, Log* log) : dir_(std::move(dataDir)), log_(log) {}

FileNotifications::~FileNotifications() {
    {
        // Set under the mutex, so the writer cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();  // the writer empties the queue first
}

// The calling side owns channels_ and initialized_; the writer works from the copy Queue puts into
// pendingChannels_.
void FileNotifications::Initialize(const std::vector<NotificationChannel>& channels) {
    initialized_ = true;
    channels_ = channels;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Asks for a write even though no reminder changed: pending_ may be empty, and then this
        // flag is what wakes the writer.
        channelsPending_ = true;
    }
    Queue(std::nullopt);
}

void FileNotifications::CancelAll() {
    if (!initialized_) return;
    // A marker in the queue, not an immediate erase: Write discards the file's reminders and
    // whatever was queued before it, and keeps what comes after.
    Queue(Change{.cancel = true, .notification = {}});
}

// True means queued, not stored: a later write failure reaches the log only. The fire time is not
// checked, so a past one is accepted and is due at the next delivery.
bool FileNotifications::Schedule(const ScheduledNotification& notification) {
    if (!initialized_) return false;
    bool known = std::any_of(channels_.begin(), channels_.end(),
                             [&](const NotificationChannel& c) { return c.id == notification.channelId; });
    if (!known) {
        if (log_) log_->Warn("Notifications: no channel \"" + notification.channelId + "\"; not scheduled");
        return false;
    }
    Queue(Change{.cancel = false, .notification = notification});
    return true;
}

void FileNotifications::Queue(std::optional<Change> change) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (change) pending_.push_back(std::move(*change));
        // Copied with each change, so the writer can use the channels without touching channels_.
        pendingChannels_ = channels_;
        // The thread starts with the first change; a run that queues nothing has no thread. It
        // blocks on the mutex until this scope ends.
        if (!writer_.joinable()) writer_ = std::thread([this] { WriteBehind(); });
    }
    changed_.notify_all();
}

// Waits until the queue is written or given up on; it does not tell whether the write succeeded.
// Must not be called on the writer thread, which would wait for itself.
void FileNotifications::Flush() const {
    std::unique_lock<std::mutex> lock(mutex_);
    // writing_ covers the time when the queue is already empty but its batch is not yet on disk.
    changed_.wait(lock, [this] { return pending_.empty() && !channelsPending_ && !writing_; });
}

void FileNotifications::WriteBehind() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The condition is tested before sleeping, so a change queued while the last batch was
        // being written is picked up at once.
        changed_.wait(lock, [this] { return stop_ || !pending_.empty() || channelsPending_; });
        if (pending_.empty() && !channelsPending_) return;  // stopped, nothing left
        std::vector<Change> changes = std::move(pending_);
        // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
        pending_.clear();
        channelsPending_ = false;
        const std::vector<NotificationChannel> channels = pendingChannels_;
        writing_ = true;
        // Released for the disk work, which may wait for the file lock; the game can go on
        // queueing meanwhile.
        lock.unlock();
        Write(channels, changes);
        lock.lock();
        writing_ = false;
        // Wakes those waiting in Flush, who share this condition variable with the writer.
        changed_.notify_all();
    }
}

// Runs on the writer thread without mutex_, so it uses its arguments and not the queue fields. The
// file lock is held from the read to the write, as a change made by another process in between
// would be overwritten.
void FileNotifications::Write(const std::vector<NotificationChannel>& channels, const std::vector<Change>& changes) {
    FileLock lock = ScheduleLock(dir_);
    if (lock.Result() == FileLock::Outcome::Busy) {
        // Written over, the other side's change would be lost; the next
        // change of the schedule writes the whole of it again.
        if (log_) log_->Warn("Notifications: " + lock.Why() + "; the reminders were not rescheduled");
        return;
    }
    if (!lock.Held() && log_) {
        log_->Warn("Notifications: the reminder lock " + lock.Why() + "; the schedule is written without it");
    }
    NotificationSchedule schedule;
    std::string why;
    // After a cancel, what the file held before does not matter: it is not
    // even read.
    auto lastCancel = std::find_if(changes.rbegin(), changes.rend(), [](const Change& c) { return c.cancel; });
    auto from = changes.begin();
    if (lastCancel != changes.rend()) {
        // base() of a reverse iterator points one past its element. For the changes A, cancel, B,
        // C it points to B, so the file ends up with B and C; for A, B without a cancel both are
        // appended to what the file held.
        from = lastCancel.base();
    } else if (!ReadNotificationSchedule(FilePath(), schedule, why) && log_) {
        log_->Warn("Notifications: " + FilePath().string() + " is unreadable (" + why + "); it is replaced");
    }
    // The channels in the file are replaced, not merged. Reminders are appended without looking
    // for duplicates, so one scheduled twice is stored twice.
    schedule.channels = channels;
    for (auto it = from; it != changes.end(); ++it) schedule.notifications.push_back(it->notification);
    if (!WriteNotificationSchedule(FilePath(), schedule, why) && log_) log_->Warn("Notifications: " + why);
}

bool FileNotifications::ReadScheduled(std::vector<ScheduledNotification>& out, std::string& why) const {
    // Changes still queued would otherwise be absent from the answer.
    Flush();
    NotificationSchedule schedule;
    out.clear();
    if (!ReadNotificationSchedule(FilePath(), schedule, why)) return false;
    out = std::move(schedule.notifications);
    why.clear();
    return true;
}

// Delivery ------------------------------------------------------------------------------

NotificationSender DesktopNotificationSender() {
    // libnotify (with GLib and D-Bus behind it) is loaded at the first
    // reminder shown, not by every run of the game.
    return [](const ScheduledNotification& n, std::string& why) {
        const NotifyModule* module = LoadModule<NotifyModule>(NOTIFY_MODULE, NOTIFY_ENTRY, why);
        // A module that did not load gives false just like a failed show, so the delivery stops
        // and keeps the reminder.
        return module != nullptr && module->show(n, why);
    };
}

int DeliverDueNotifications(const fs::path& dataDir, DateTime now, const NotificationSender& send,
                            std::ostream& out, std::ostream& err) {
    const fs::path file = dataDir / FileNotifications::FILE_NAME;
    NotificationSchedule schedule;
    std::string why;
    std::error_code ec;
    // Tested before the lock, because ScheduleLock would make the folder.
    if (!fs::exists(file, ec)) {
        out << "No reminder is due.\n";
        return NOTIFY_EXIT_OK;
    }
    {
        FileLock lock = ScheduleLock(dataDir);
        if (lock.Result() == FileLock::Outcome::Busy) {
            err << "quobbel: the reminder schedule is in use: " << lock.Why() << "; nothing was shown\n";
            return NOTIFY_EXIT_BUSY;
        }
        if (!lock.Held()) err << "quobbel: the reminder lock " << lock.Why() << "; reading without it\n";
        if (!ReadNotificationSchedule(file, schedule, why)) {
            err << "quobbel: the reminder schedule " << file.string() << " is unreadable: " << why << '\n';
            return NOTIFY_EXIT_BAD_SCHEDULE;
        }
    }
    std::vector<ScheduledNotification> due;
    for (const auto& n : schedule.notifications) {
        // A reminder is due from its exact fire time on.
        if (n.fireTime <= now) due.push_back(n);
    }
    // Stable, so reminders with equal times are shown in the order of the file.
    std::stable_sort(due.begin(), due.end(),
                     [](const ScheduledNotification& a, const ScheduledNotification& b) { return a.fireTime < b.fireTime; });
    if (due.empty()) {
        out << "No reminder is due.\n";
        return NOTIFY_EXIT_OK;
    }

    // Shown without the lock: a slow service must not hold up the game.
    std::vector<ScheduledNotification> shown;
    std::string failure;
    for (const auto& n : due) {
        // The first failure ends the round, so `shown` is always the earliest part of `due` and
        // the rest waits for a later run.
        if (!send(n, failure)) break;
        shown.push_back(n);
    }

    // Removed only after being shown: a crash in between repeats a reminder instead of losing it.
    if (!shown.empty()) {
        FileLock lock = ScheduleLock(dataDir);
        NotificationSchedule current;
        if (lock.Result() == FileLock::Outcome::Busy) {
            err << "quobbel: the reminder schedule is in use: " << lock.Why() << "; shown reminders may be shown again\n";
        } else if (ReadNotificationSchedule(file, current, why)) {
            // Dropped by content: a schedule the game replaced meanwhile
            // keeps all of its own reminders.
            for (const auto& s : shown) {
                auto it = std::find_if(current.notifications.begin(), current.notifications.end(),
                                       [&](const ScheduledNotification& c) { return SameNotification(c, s); });
                // One entry goes for each reminder shown, so of two identical ones each removal
                // takes one. Nothing is found if the game has cancelled it meanwhile.
                if (it != current.notifications.end()) current.notifications.erase(it);
            }
            if (!WriteNotificationSchedule(file, current, why)) {
                err << "quobbel: " << why << "; shown reminders may be shown again\n";
            }
        }
    }
    out << "Shown " << shown.size() << " of " << due.size() << " due reminder" << (due.size() == 1 ? "" : "s")
        << ".\n";
    // With 3 due and 1 shown, 2 are reported as kept: they were not in `shown`, so the removal
    // above left them in the file.
    if (shown.size() < due.size()) {
        err << "quobbel: no notification service (" << failure << "); " << (due.size() - shown.size())
            << " due reminder" << (due.size() - shown.size() == 1 ? " is" : "s are") << " kept for the next run\n";
        return NOTIFY_EXIT_NO_SERVICE;
    }
    return NOTIFY_EXIT_OK;
}

}  // namespace qb
