// A desktop notification service for tests: owns org.freedesktop.Notifications
// on the session bus it is started on and writes one line per notification
// shown to RECORD_FILE (summary, body, icon, app name, tab-separated). Writes
// READY_FILE once it owns the name; ends on SIGTERM.
//
//   notification_peer RECORD_FILE READY_FILE

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <string>

namespace {

// Answers desktop notification calls over GDBus and appends each notification to a text file that
// a test can read. main stores the two paths, parses this interface description and runs the main
// loop; everything else happens in callbacks from that loop. Once connected, the object is
// registered, then the name is acquired and the ready file written, then calls arrive in OnCall.
// The callbacks get no user data and share the globals below, so main must fill these before the
// loop starts.
const char* INTERFACE_XML =
    "<node>"
    " <interface name='org.freedesktop.Notifications'>"
    "  <method name='Notify'>"
    "   <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "   <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "   <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
    "  </method>"
    "  <method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "  <method name='GetServerInformation'>"
    "   <arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "   <arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "  </method>"
    "  <method name='CloseNotification'><arg type='u' direction='in'/></method>"
    " </interface>"
    "</node>";

std::string recordFile;
std::string readyFile;
GMainLoop* loop = nullptr;
guint32 lastId = 0;
GDBusNodeInfo* introspection = nullptr;

// GDBus checks the method name and argument types against the interface description before calling
// this, so the format strings here must agree with INTERFACE_XML.
void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer) {
    std::string name = method;
    if (name == "Notify") {
        const gchar* app = nullptr;
        guint32 replaces = 0;
        const gchar* icon = nullptr;
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        GVariant* actions = nullptr;
        GVariant* hints = nullptr;
        gint32 timeout = 0;
        // The & strings point into parameters and must not be freed. The @ values are new
        // references, released below.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                      &hints, &timeout);
        // Opened and closed for each call, so the line is in the file before the reply goes out; a
        // client that waits for the reply can be followed at once by a read.
        if (FILE* f = std::fopen(recordFile.c_str(), "a")) {
            std::fprintf(f, "%s\t%s\t%s\t%s\n", summary, body, icon, app);
            std::fclose(f);
        }
        g_variant_unref(actions);
        g_variant_unref(hints);
        // Ids count up from 1, so 0 is not handed out at first use; replaces has no effect on the
        // id.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++lastId));
    } else if (name == "GetCapabilities") {
        const gchar* caps[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(ssss)", "recording-peer", "test", "1", "1.2"));
    } else {
        // Reached for CloseNotification, the one declared method left; it has no output, so the
        // reply is empty.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

const GDBusInterfaceVTable VTABLE = {OnCall, nullptr, nullptr, {}};

// Runs before the name is requested, so a client that sees the name also finds the object.
void OnBus(GDBusConnection* connection, const gchar*, gpointer) {
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", introspection->interfaces[0],
                                      &VTABLE, nullptr, nullptr, nullptr);
}

void OnName(GDBusConnection*, const gchar*, gpointer) {
    if (FILE* f = std::fopen(readyFile.c_str(), "w")) {
        std::fputs("ready\n", f);
        std::fclose(f);
    }
}

// Also called when the bus cannot be reached or the name is already taken; the process then ends
// without a ready file.
void OnLost(GDBusConnection*, const gchar*, gpointer) { g_main_loop_quit(loop); }

// GLib runs this from the main loop and not inside the signal handler, so quitting the loop here
// is allowed.
gboolean OnTerm(gpointer) {
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: notification_peer RECORD_FILE READY_FILE\n");
        return 2;
    }
    recordFile = argv[1];
    readyFile = argv[2];
    introspection = g_dbus_node_info_new_for_xml(INTERFACE_XML, nullptr);
    loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, OnTerm, nullptr);
    // Only starts the request; the callbacks run once the loop does.
    guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 OnBus, OnName, OnLost, nullptr, nullptr);
    g_main_loop_run(loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(introspection);
    return 0;
}
