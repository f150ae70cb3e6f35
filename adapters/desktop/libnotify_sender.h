#pragma once

// Shows a reminder through libnotify (the desktop notification service on
// the session D-Bus). Built into the notify module, so that only runs that
// show a reminder load libnotify and GLib.

#include <string>

#include "engine/ports.h"

namespace qb {

// False with `why` when the service cannot take it.
bool ShowWithLibnotify(const ScheduledNotification& notification, std::string& why);

}  // namespace qb
