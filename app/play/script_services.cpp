// Script commands of the services: the settings switches, the name entry,
// waiting for HTTP answers, and the dumps of the settings, the leaderboard
// and the reminders.
//
//   settings sound|music|unlimited   presses that switch (the settings screen must be open)
//   name TEXT                        the rest of the line, as typed, replaces the name entry's
//                                    text (an empty rest gives an empty name; screen open)
//   await http                       frames at the fixed frame time, paced to the wall clock,
//                                    until no request is in flight; an error after 10 s
//   dump settings                    lines:
//       settings sound=on|off music=on|off unlimited=on|off name="..." version="..."
//       switches sound=on|off music=on|off unlimited=on|off     (switches - before the screen opened)
//       audio effects=muted|audible music=muted|audible music_clip="..."
//       links feedback="..." privacy="..." terms="..."
//       leaderboard address="..." key=set|unset suffix=set|unset
//       ads game_id="..." test_mode=true|false initialized=yes|no
//   dump leaderboard                 lines:
//       leaderboard view=loading|list|error|- requests=N skipped=N in_flight=yes|no
//       rank="..." passed="..." starting=N passed_players=N
//       own position="..." name="..." earned="..."
//       row N position="..." name="..." earned="..."        (one per row shown)
//   dump notifications               a line "notifications count=N", then one per reminder:
//       notification "dd/MM/yyyy HH:mm:ss" channel=ID title="..." body="..." small=ID large=ID
// Texts are JSON strings; the signing key is never shown.

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/play/script.h"
#include "engine/element.h"
#include "engine/element_helpers.h"
#include "services/leaderboard_manager.h"
#include "services/settings_screen.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

namespace {

using Args = std::vector<std::string>;

// Real elapsed seconds, not game time. The error text of `await http` spells out "10 s" by hand,
// so the two have to be changed together.
constexpr double AWAIT_HTTP_WALL_SECONDS = 10.0;

// Makes a text safe to put on a dump line. Line breaks and quotes inside it are escaped, so `a"b`
// comes out as `"a\"b"` and one value never spreads over two lines. Letters outside ASCII stay
// readable, and bytes that are not valid UTF-8 are replaced, where the library's default would
// throw and end the dump.
std::string Quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

// The settings screen, when it is open.
SettingsScreen* OpenSettings(ScriptContext& ctx) {
    // Null stands for every way of not being open: no such component, no element, or an element
    // hidden by itself or by a parent. Callers therefore need just one test before they press or
    // type.
    SettingsScreen* screen = ctx.driver.scene.FindComponent<SettingsScreen>();
    if (screen == nullptr || screen->GetElement() == nullptr || !screen->GetElement()->ActiveInHierarchy()) {
        return nullptr;
    }
    return screen;
}

// A scene without a settings port reads as if each setting were empty, so the dump prints "" or
// "unset" for it and carries on.
std::string SettingText(const Ports& ports, const char* name) {
    return ports.settings != nullptr ? ports.settings->GetString(name) : std::string();
}

// The caller must have checked that the scene has a data manager, since it is used here without a
// test. The settings screen may be missing; the fields that come from it are then empty or "-".
void DumpSettings(ScriptContext& ctx) {
    Scene& scene = ctx.driver.scene;
    const Ports& ports = scene.GetPorts();
    DataManager* dm = Game(scene).dataManager;
    SettingsScreen* screen = scene.FindComponent<SettingsScreen>();
    std::ostream& out = ctx.out;

    // These values come from the saved data, while the "switches" line below asks the switches
    // themselves. Keeping both lets a script notice when the screen and the data disagree.
    out << "settings sound=" << OnOff(dm->data.soundOn) << " music=" << OnOff(dm->data.musicOn)
        << " unlimited=" << OnOff(dm->data.unlimitedMoney) << " name=" << Quoted(dm->GetUsername())
        << " version=" << Quoted(screen != nullptr ? TextOf(screen->versionText) : std::string()) << '\n';
    // Until the screen has started, the whole line is a single "-", so a reader can't take a
    // switch's initial state for a real one.
    if (screen != nullptr && screen->HasStarted()) {
        // A missing switch gives "-" for its own field and leaves the other two readable.
        auto state = [](const Switch* s) { return s != nullptr ? OnOff(s->State()) : "-"; };
        out << "switches sound=" << state(screen->soundSwitch) << " music=" << state(screen->musicSwitch)
            << " unlimited=" << state(screen->unlimitedMoneySwitch) << '\n';
    } else {
        out << "switches -\n";
    }
    const RecordingAudio& audio = ctx.driver.ports.audio;
    out << "audio effects=" << (audio.effectsMuted ? "muted" : "audible")
        << " music=" << (audio.musicMuted ? "muted" : "audible") << " music_clip=" << Quoted(audio.music) << '\n';
    out << "links feedback=" << Quoted(screen != nullptr ? screen->FeedbackLink() : std::string())
        << " privacy=" << Quoted(SettingText(ports, settings::PRIVACY_LINK))
        << " terms=" << Quoted(SettingText(ports, settings::TERMS_LINK)) << '\n';
    // The key and the suffix are only tested for being empty. Their values must stay out of the
    // output, which may end up in logs.
    out << "leaderboard address=" << Quoted(SettingText(ports, settings::LEADERBOARD_URL))
        << " key=" << (SettingText(ports, settings::LEADERBOARD_KEY).empty() ? "unset" : "set")
        << " suffix=" << (SettingText(ports, settings::LEADERBOARD_SUFFIX).empty() ? "unset" : "set") << '\n';
    const ScriptedAdService& ads = ctx.driver.ports.ads;
    out << "ads game_id=" << Quoted(ads.gameId) << " test_mode=" << (ads.testMode ? "true" : "false")
        << " initialized=" << (ads.initialized ? "yes" : "no") << '\n';
}

void DumpLeaderboard(ScriptContext& ctx, const LeaderboardManager& lb) {
    std::ostream& out = ctx.out;
    std::string view;
    // Looks at the element's own flag, not at its parents, so the view is reported even while the
    // screen around it is hidden. If more than one is active they are joined, as in
    // "loading,list"; with none the dump prints "-".
    auto add = [&view](const Element* e, const char* name) {
        if (e == nullptr || !e->ActiveSelf()) return;
        if (!view.empty()) view += ',';
        view += name;
    };
    add(lb.loadingGO, "loading");
    add(lb.leaderboardGO, "list");
    add(lb.errorGO, "error");
    out << "leaderboard view=" << (view.empty() ? "-" : view) << " requests=" << lb.RequestsSent()
        << " skipped=" << lb.TicksSkipped() << " in_flight=" << (lb.RequestInFlight() ? "yes" : "no") << '\n';
    out << "rank=" << Quoted(TextOf(lb.positionTxt)) << " passed=" << Quoted(TextOf(lb.passedPlayersText))
        << " starting=" << lb.startingPosition << " passed_players=" << lb.passedXPlayers << '\n';
    // A missing item still prints all three keys with empty texts, so each line keeps the same
    // shape for whoever parses it.
    auto item = [](const LeaderboardItem* i) {
        if (i == nullptr) return std::string("position=\"\" name=\"\" earned=\"\"");
        return "position=" + Quoted(TextOf(i->positionTxt)) + " name=" + Quoted(TextOf(i->nameTxt)) +
               " earned=" + Quoted(TextOf(i->earnedTxt));
    };
    out << "own " << item(lb.ownPlayerItem) << '\n';
    if (lb.leaderboardContent != nullptr) {
        int n = 0;
        for (const Element* row : lb.leaderboardContent->Children()) {
            // Destroyed rows can still be among the children. They are skipped before the number
            // is raised, so the numbering has no gaps: with the second of three rows destroyed,
            // the others print as row 1 and row 2.
            if (row->IsDestroyed()) continue;
            out << "row " << ++n << ' ' << item(row->GetComponent<LeaderboardItem>()) << '\n';
        }
    }
}

}  // namespace

void RegisterServiceScriptCommands(ScriptRunner& runner) {
    runner.Register("settings", [](ScriptContext& ctx, const Args& args) -> std::string {
        static const char* USAGE = "settings: expects sound, music or unlimited";
        if (args.size() != 1) return USAGE;
        const std::string element = args[0] == "sound"       ? "SettingsSoundSwitch"
                                    : args[0] == "music"     ? "SettingsMusicSwitch"
                                    : args[0] == "unlimited" ? "SettingsUnlimitedSwitch"
                                                             : "";
        // An unknown word has become an empty name by now. It is reported before the screen is
        // looked at, so a typing mistake gets the usage text even while the screen is closed.
        if (element.empty()) return USAGE;
        if (OpenSettings(ctx) == nullptr) return "settings: the settings screen is not open (goto settings)";
        if (!ctx.driver.Click(element)) return "settings: the " + args[0] + " switch cannot be pressed";
        return "";
    });

    // Takes the raw rest of the line instead of the split words, which keeps spaces and quotes as
    // typed. The number of words isn't checked, because an empty name is allowed.
    runner.Register("name", [](ScriptContext& ctx, const Args& /*args*/) -> std::string {
        SettingsScreen* screen = OpenSettings(ctx);
        if (screen == nullptr) return "name: the settings screen is not open (goto settings)";
        Element* field = screen->nameInputField;
        if (field == nullptr || !ctx.driver.scene.TypeText(field->name, ctx.rest)) {
            return "name: the name entry does not take input";
        }
        return "";
    });

    runner.Register("await http", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "await http: takes no arguments";
        HttpClient* http = ctx.driver.scene.GetPorts().http;
        // Without an HTTP port no request can be open, so the wait is already over and counts as
        // success.
        if (http == nullptr) return "";
        using Clock = std::chrono::steady_clock;
        // A steady clock, so a change of the system time can neither shorten nor stretch the
        // limit.
        const auto start = Clock::now();
        const auto frame = std::chrono::duration<double>(ctx.driver.frameTime);
        auto next = start;
        // Tested before the first frame: with nothing in flight the command returns at once and
        // game time does not move. The limit is also checked ahead of each frame, so the wait can
        // overrun it by about one frame.
        while (http->Busy()) {
            if (Clock::now() - start > std::chrono::duration<double>(AWAIT_HTTP_WALL_SECONDS)) {
                return "await http: " + std::to_string(http->InFlight()) + " request(s) still open after 10 s";
            }
            ctx.driver.Frame();
            // Each deadline is counted from the previous deadline, not from now, so delays don't
            // add up. With frames of 0.02 s the deadlines are 0.02, 0.04 and 0.06; if the first
            // frame takes 0.03 s, its sleep returns immediately and the second still ends at 0.04.
            // Without the sleep, game time would race far ahead while the answer is on its way.
            next += std::chrono::duration_cast<Clock::duration>(frame);
            std::this_thread::sleep_until(next);
        }
        return "";
    });

    runner.Register("dump settings", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "dump settings: takes no arguments";
        // DumpSettings relies on this check.
        if (Game(ctx.driver.scene).dataManager == nullptr) return "dump settings: the scene has no game state";
        DumpSettings(ctx);
        ctx.out.flush();
        return "";
    });

    runner.Register("dump leaderboard", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "dump leaderboard: takes no arguments";
        LeaderboardManager* lb = ctx.driver.scene.FindComponent<LeaderboardManager>();
        if (lb == nullptr) return "dump leaderboard: the scene has no leaderboard";
        DumpLeaderboard(ctx, *lb);
        ctx.out.flush();
        return "";
    });

    runner.Register("dump notifications", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "dump notifications: takes no arguments";
        Notifications* port = ctx.driver.scene.GetPorts().notifications;
        if (port == nullptr) return "dump notifications: the scene has no reminder service";
        std::vector<ScheduledNotification> list;
        std::string why;
        // Nothing is written until the read has succeeded, so a failure leaves only the error and
        // no half-finished list. An empty list is a success and prints count=0.
        if (!port->ReadScheduled(list, why)) return "dump notifications: " + why;
        ctx.out << "notifications count=" << list.size() << '\n';
        for (const ScheduledNotification& n : list) {
            ctx.out << "notification " << Quoted(n.fireTime.ToStamp()) << " channel=" << n.channelId
                    << " title=" << Quoted(n.title) << " body=" << Quoted(n.body) << " small=" << n.smallIcon
                    << " large=" << n.largeIcon << '\n';
        }
        ctx.out.flush();
        return "";
    });
}

}  // namespace qb
