// The game in the browser: the one scene builder on the browser's ports,
// stepped by the page's animation frames. The page draws what the draw list
// below describes on a 2D canvas, only when the scene's fingerprint moved.

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/crypto.h"
#include "adapters/desktop/desktop_ads.h"
#include "adapters/sdl/sdl_ad_panel.h"
#include "adapters/sdl/sdl_layout.h"
#include "adapters/web/web_draw.h"
#include "adapters/web/web_ports.h"
#include "app/scene/game_scene.h"
#include "record/serializer.h"
#include "record/save_json.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"

// clang-format off
EM_JS(void, qb_after_import, (), { var page = Module.qbPage; if (page && page.afterImport) page.afterImport(); });
// clang-format on

namespace qb::web {

namespace {

constexpr float MAX_FRAME_SECONDS = 0.1f;  // a stall never becomes one huge step
constexpr double PROMPTED_SECONDS = 1.0;
constexpr double UNPROMPTED_LOOK_SECONDS = 1.0 / 15.0 - 0.001;

struct WebGame {
    ConsoleLog log;
    std::unique_ptr<StoragePrefs> prefs;
    PageClock clock;
    SeededRandom random;
    ConsoleAnalytics analytics;
    std::unique_ptr<DesktopAdService> ads;
    PageAudio audio;
    FetchHttpClient http;
    PageDeviceClock deviceClock;
    std::unique_ptr<PageNotifications> notifications;
    std::unique_ptr<PageDevice> device;
    MemorySettings settings;

    std::unique_ptr<Scene> scene;
    std::unique_ptr<AdPanel> adPanel;
    DrawList draw;
    double seconds = 0.0;  // game time since start, for the ads' stand-in
    double lastInput = -100.0;  // game time of the player's last input
    double lastLook = -100.0;   // when the draw list was last looked at
    bool paused = false;
    bool imported = false;  // a save was imported: nothing may write over it now
    uint64_t drawnSignature = 0;
    bool mustDraw = true;
    int width = 1080, height = 1920;

    Ports View() {
        return Ports{.prefs = prefs.get(),
                     .clock = &clock,
                     .random = &random,
                     .log = &log,
                     .analytics = &analytics,
                     .ads = ads.get(),
                     .audio = &audio,
                     .http = &http,
                     .notifications = notifications.get(),
                     .device = device.get(),
                     .deviceClock = &deviceClock,
                     .settings = &settings};
    }

    bool AdUp() { return adPanel && adPanel->Sync(); }
    Scene& PointerScene() { return AdUp() ? adPanel->PanelScene() : *scene; }
    Letterbox Box() const { return Letterbox::Fit(static_cast<float>(width), static_cast<float>(height)); }
};

std::unique_ptr<WebGame> game;
std::string lastText;  // what the last call that returns text returned

Vec2 ToReference(float x, float y) { return game->Box().ToReference(x, y); }

}  // namespace

}  // namespace qb::web

using qb::web::game;

extern "C" {

// Builds and boots the game. `settingsJson`: the site's settings (an
// object of name -> text; "" for none). 0 when it started.
// `seed` 0: a random one (tests give theirs, for the same boxes each run).
EMSCRIPTEN_KEEPALIVE int web_start(const char* settingsJson, int width, int height, double seed) {
    using namespace qb;
    using namespace qb::web;
    if (game) return 0;
    game = std::make_unique<WebGame>();
    game->width = std::max(1, width);
    game->height = std::max(1, height);
    std::string why;
    std::string randomBytes = crypto::RandomBytes(8, why);
    uint64_t s = 0;
    for (unsigned char c : randomBytes) s = s * 256u + c;
    if (seed > 0 && std::isfinite(seed)) s = static_cast<uint64_t>(seed);
    game->random.Seed(s);
    std::string text = settingsJson ? settingsJson : "";
    if (!text.empty()) {
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_object()) {
            for (auto it = doc.begin(); it != doc.end(); ++it) {
                if (it.value().is_string()) game->settings.values[it.key()] = it.value().get<std::string>();
            }
        } else {
            game->log.Warn("Settings: the site's settings are not a JSON object; every setting stays at its default");
        }
    }
    game->prefs = std::make_unique<StoragePrefs>(&game->log);
    game->notifications = std::make_unique<PageNotifications>(game->deviceClock);
    game->device = std::make_unique<PageDevice>(&game->log);
    game->ads = std::make_unique<DesktopAdService>(game->settings.GetNumber(settings::ADS_FAILURE_RATE, 0.0), s ^ 0x9e3779b97f4a7c15ull);
    game->scene = BuildGameScene(game->View());
    game->adPanel = std::make_unique<AdPanel>(*game->ads);
    game->ads->Poll(0.0);
    game->scene->Boot();
    return 0;
}

// One animation frame of `dt` seconds. 1 when the picture changed and the
// page should draw it (web_draw_list), 0 when what it shows is the same.
EMSCRIPTEN_KEEPALIVE int web_step(float dt) {
    using namespace qb;
    if (!game || game->scene->HasQuit()) return 0;
    if (game->paused) return 0;
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    dt = std::min(dt, qb::web::MAX_FRAME_SECONDS);
    game->seconds += dt;
    game->ads->Poll(game->seconds);
    PollPorts(game->scene->GetPorts());
    game->scene->Step(dt);
    // As the desktop window does: for a second after the player's input
    // every change is drawn at once; changes no player prompted (earning
    // pulses, box wobbles, count-ups) are looked at 15 times a second.
    const bool prompted = game->seconds - game->lastInput < qb::web::PROMPTED_SECONDS;
    if (!game->mustDraw && !prompted && game->seconds - game->lastLook < qb::web::UNPROMPTED_LOOK_SECONDS) return 0;
    game->lastLook = game->seconds;
    bool adUp = game->AdUp();
    // The fingerprint of what would be drawn, not of the scene: an element
    // that moves while it shows nothing (faded out, no picture) costs no frame.
    game->draw.Build(*game->scene, adUp ? &game->adPanel->PanelScene() : nullptr, game->Box());
    uint64_t signature = game->draw.Fingerprint() * 31u + static_cast<uint64_t>(game->width) * 65599u +
                         static_cast<uint64_t>(game->height);
    if (!game->mustDraw && signature == game->drawnSignature) return 0;
    game->mustDraw = false;
    game->drawnSignature = signature;
    return 1;
}

// The draw list of the last frame that changed (see web_draw.h).
EMSCRIPTEN_KEEPALIVE const float* web_draw_ops() { return game ? game->draw.ops.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int web_draw_op_count() { return game ? static_cast<int>(game->draw.ops.size() / qb::web::DrawList::STRIDE) : 0; }
EMSCRIPTEN_KEEPALIVE const char* web_draw_texts() { return game ? game->draw.texts.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE const char* web_sprite_name(int index) {
    if (!game || index < 0 || index >= static_cast<int>(game->draw.spriteNames.size())) return "";
    return game->draw.spriteNames[static_cast<size_t>(index)].c_str();
}
EMSCRIPTEN_KEEPALIVE int web_sprite_count() { return game ? static_cast<int>(game->draw.spriteNames.size()) : 0; }

// The canvas's size in device pixels.
EMSCRIPTEN_KEEPALIVE void web_resize(int width, int height) {
    if (!game) return;
    game->width = std::max(1, width);
    game->height = std::max(1, height);
    game->mustDraw = true;
}

// Pointer events in canvas device pixels: kind 0 down, 1 move, 2 up.
EMSCRIPTEN_KEEPALIVE void web_pointer(int kind, int id, float x, float y) {
    if (!game || game->paused || game->scene->HasQuit()) return;
    qb::Vec2 p = qb::web::ToReference(x, y);
    qb::Scene& target = game->PointerScene();
    game->lastInput = game->seconds;
    if (kind == 0) {
        game->audio.Unlocked();
        target.PointerDown(id, p);
    } else if (kind == 1) {
        target.PointerMove(id, p);
    } else {
        target.PointerUp(id, p);
    }
}

EMSCRIPTEN_KEEPALIVE void web_scroll(float x, float y, float notches) {
    if (!game || game->paused) return;
    game->lastInput = game->seconds;
    game->PointerScene().Scroll(qb::web::ToReference(x, y), notches);
}

// A key (its number in engine/keys.h); Escape that nothing takes is back.
EMSCRIPTEN_KEEPALIVE int web_key(int key) {
    if (!game || game->paused || key < 0 || key > static_cast<int>(qb::Key::Escape)) return 0;
    game->lastInput = game->seconds;
    if (game->AdUp()) {
        if (key == static_cast<int>(qb::Key::Escape)) game->ads->Close();
        return 1;
    }
    return game->scene->KeyDown(static_cast<qb::Key>(key)) ? 1 : 0;
}

// The browser's back gesture or button.
EMSCRIPTEN_KEEPALIVE void web_back() {
    if (!game || game->paused) return;
    game->lastInput = game->seconds;
    if (game->AdUp()) {
        game->ads->Close();
        return;
    }
    game->scene->PressBack();
}

// Typing into the entry that has the focus; 1 when one has it.
EMSCRIPTEN_KEEPALIVE int web_typing() { return game && game->scene->FocusedTextEntry() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void web_type(const char* utf8) {
    if (!game || !utf8) return;
    game->lastInput = game->seconds;
    game->scene->TypeIntoFocused(utf8);
}
EMSCRIPTEN_KEEPALIVE void web_delete_back() {
    if (game) game->scene->DeleteBackInFocused();
}
EMSCRIPTEN_KEEPALIVE void web_unfocus() {
    if (game) game->scene->FocusTextEntry(nullptr);
}

// The page went to the background (saves) and came back (pays the time away).
EMSCRIPTEN_KEEPALIVE void web_pause() {
    if (!game || game->paused || game->scene->HasQuit() || game->imported) return;
    game->paused = true;
    game->scene->Pause();
    game->audio.SetSuspended(true);
}
EMSCRIPTEN_KEEPALIVE void web_resume() {
    if (!game || !game->paused || game->scene->HasQuit() || game->imported) return;
    game->paused = false;
    game->audio.SetSuspended(false);
    game->scene->Resume();
    game->mustDraw = true;
}
// The page is closing.
EMSCRIPTEN_KEEPALIVE void web_quit() {
    if (!game || game->scene->HasQuit() || game->imported) return;
    game->scene->Quit();
}

EMSCRIPTEN_KEEPALIVE void web_sound_unlocked() {
    if (game) game->audio.Unlocked();
}

// An answer from fetch: status 0 is no answer (then `error` says why).
EMSCRIPTEN_KEEPALIVE void web_http_settle(int id, int status, const char* body, const char* error) {
    if (!game) return;
    qb::HttpResponse r;
    r.status = status;
    r.ok = status >= 200 && status < 300;
    r.body = body ? body : "";
    r.error = error ? error : (status == 0 ? "no answer" : "");
    if (!r.ok && r.error.empty()) r.error = "HTTP status " + std::to_string(status);
    if (r.ok) r.error.clear();
    game->http.Settle(id, std::move(r));
}

// The screen the player is on ("main", "settings", ...).
EMSCRIPTEN_KEEPALIVE const char* web_screen() {
    if (!game) return "";
    qb::ScreenManager* nav = qb::Game(*game->scene).screenManager;
    qb::web::lastText = nav ? nav->currentScreen : "";
    return qb::web::lastText.c_str();
}

// The save as the desktop's `save export` writes it: the stored save text
// and a newline, after storing what the game holds now.
EMSCRIPTEN_KEEPALIVE const char* web_export_save() {
    using namespace qb;
    if (!game) return "";
    if (!game->imported && !game->scene->HasQuit()) {
        if (DataManager* dm = Game(*game->scene).dataManager) {
            dm->Save();
            game->prefs->Flush();
        }
    }
    web::lastText = game->prefs->HasKey(DataManager::SAVE_KEY) ? game->prefs->GetString(DataManager::SAVE_KEY) + "\n" : "";
    return web::lastText.c_str();
}

// Replaces the save with `text` (JSON of a record or save text), as the
// desktop's `save import` does: checked whole first, the replaced save kept
// under "save_backup_<stamp>". "" when done (the page then reloads: the
// running game must not write over it), else why not.
EMSCRIPTEN_KEEPALIVE const char* web_import_save(const char* raw) {
    using namespace qb;
    if (!game || !raw) return "no game";
    std::string trimmed = raw;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
    size_t first = 0;
    while (first < trimmed.size() && std::isspace(static_cast<unsigned char>(trimmed[first]))) ++first;
    trimmed = trimmed.substr(first);
    std::string text;
    if (!trimmed.empty() && trimmed[0] == '{') {
        nlohmann::ordered_json json = nlohmann::ordered_json::parse(trimmed, nullptr, false);
        if (json.is_discarded()) {
            web::lastText = "not valid JSON";
            return web::lastText.c_str();
        }
        std::string error;
        std::optional<Data> d = DataFromJson(json, &error);
        if (!d) {
            web::lastText = "not a save record: " + error;
            return web::lastText.c_str();
        }
        text = EncodeSaveText(*d);
    } else {
        std::string error;
        if (!DecodeSaveText(trimmed, &error)) {
            web::lastText = error.empty() ? "not a save" : error;
            return web::lastText.c_str();
        }
        text = trimmed;
    }
    web::StoragePrefs& prefs = *game->prefs;
    // What the game holds now is what would be replaced.
    if (!game->scene->HasQuit()) {
        if (DataManager* dm = Game(*game->scene).dataManager) dm->Save();
    }
    if (prefs.HasKey(DataManager::SAVE_KEY)) {
        const std::string old = prefs.GetString(DataManager::SAVE_KEY);
        if (old != text) prefs.SetString(SpareKey(prefs, "save_backup_", game->clock.Now()), old);
    }
    prefs.SetString(DataManager::SAVE_KEY, text);
    if (!prefs.Flush()) {
        web::lastText = "the browser's storage could not be written";
        return web::lastText.c_str();
    }
    game->imported = true;
    game->paused = true;
    qb_after_import();
    web::lastText.clear();
    return web::lastText.c_str();
}

// For the page's tests and tools: where the shown element of that name
// (or "spot:N", the board's spot N) is, as "x y" in canvas device pixels;
// "" when it is not shown.
EMSCRIPTEN_KEEPALIVE const char* web_locate(const char* name) {
    using namespace qb;
    web::lastText.clear();
    if (!game || !name) return "";
    std::string wanted = name;
    Scene& scene = game->AdUp() ? game->adPanel->PanelScene() : *game->scene;
    Element* e = nullptr;
    if (wanted.rfind("spot:", 0) == 0) {
        Element* layout = scene.Find("BoardLayout");
        int spot = std::atoi(wanted.c_str() + 5);
        if (layout && spot >= 0 && spot < layout->ChildCount()) {
            e = layout->Child(spot);
            if (e && e->ChildCount() > 0) e = e->Child(0);
        }
    } else {
        e = scene.Find(wanted);
    }
    if (!e || !e->ActiveInHierarchy()) return "";
    Vec2 at = game->Box().ToWindow(PlaceElement(*e, scene.MainCamera()).centre);
    web::lastText = std::to_string(at.x) + " " + std::to_string(at.y);
    return web::lastText.c_str();
}

// For the page's tests: the record's main facts as JSON.
EMSCRIPTEN_KEEPALIVE const char* web_facts() {
    using namespace qb;
    web::lastText = "{}";
    if (!game) return web::lastText.c_str();
    DataManager* dm = Game(*game->scene).dataManager;
    if (!dm) return web::lastText.c_str();
    nlohmann::json facts = {{"coins", dm->GetCoins()},
                            {"gems", dm->GetGems()},
                            {"highestTier", dm->GetHighestTierIndex()},
                            {"tutorialStage", dm->data.tutorialStage},
                            {"tiers", dm->data.tiersOwned ? *dm->data.tiersOwned : std::vector<int32_t>{}},
                            {"screen", web_screen()},
                            {"username", dm->data.username.value_or("")},
                            {"paused", game->paused},
                            {"adShowing", game->AdUp()}};
    web::lastText = facts.dump();
    return web::lastText.c_str();
}

}  // extern "C"

int main() { return 0; }
