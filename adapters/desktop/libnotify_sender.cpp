/*
 * Starts libnotify at the first reminder and leaves it running, then builds, shows and releases
 * one notification a call, with a reason in `why` for each failure.
 */
#include "adapters/desktop/libnotify_sender.h"

#include <libnotify/notify.h>

namespace qb {

namespace {
constexpr const char* APP_NAME = "Quobbel";
constexpr const char* APP_ICON = "quobbel";
}  // namespace

bool ShowWithLibnotify(const ScheduledNotification& n, std::string& why) {
    if (!notify_is_initted() && !notify_init(APP_NAME)) {
        why = "the notification library did not start";
        return false;
    }
    NotifyNotification* shown = notify_notification_new(n.title.c_str(), n.body.c_str(), APP_ICON);
    if (shown == nullptr) {
        why = "the notification could not be made";
        return false;
    }
    notify_notification_set_urgency(shown, NOTIFY_URGENCY_NORMAL);
    notify_notification_set_hint(shown, "desktop-entry", g_variant_new_string("quobbel"));
    GError* error = nullptr;
    bool ok = notify_notification_show(shown, &error);
    // A failed show may leave no GError, so a fixed text stands in. The message is copied before
    // its owner is freed.
    if (!ok) why = error != nullptr ? error->message : "the notification service refused it";
    if (error != nullptr) g_error_free(error);
    g_object_unref(shown);
    return ok;
}

}  // namespace qb
