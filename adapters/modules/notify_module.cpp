// quobbel-notify.so: desktop notifications through libnotify, loaded when the
// first reminder is shown.

#include "adapters/desktop/libnotify_sender.h"
#include "engine/module_entries.h"

QUOBBEL_MODULE_VERSION;

extern "C" __attribute__((visibility("default"))) const qb::NotifyModule* quobbel_notify_module() {
    static const qb::NotifyModule table{.show = &qb::ShowWithLibnotify};
    return &table;
}
