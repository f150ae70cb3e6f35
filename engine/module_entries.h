#pragma once

// The entry tables of the game's modules (see module_loader.h). A module
// defines `quobbel_module_version` (QUOBBEL_VERSION) and its entry function;
// the game and its modules are built together, so the tables hold plain C++
// types: the same port interfaces the game uses everywhere else.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

class Scene;
class Log;
class Audio;
class HttpClient;
class DesktopAdService;
struct WindowOptions;
struct PaintedPicture;
struct ScheduledNotification;
struct PlotProfile;
struct SweepPlot;
namespace crypto {
enum class Digest;
}

// quobbel-window.so: SDL2, SDL2_ttf and fontconfig.
struct WindowModule {
    // Connects to the display; called while the process has one thread (see
    // OpenVideoEarly). A failure is reported by runWindow.
    void (*openVideo)();
    int (*runWindow)(Scene& scene, const WindowOptions& options, Log& log, DesktopAdService* ads);
};
constexpr const char* WINDOW_MODULE = "window";
constexpr const char* WINDOW_ENTRY = "quobbel_window_module";

// quobbel-pictures.so: the game's pictures painted with cairo, and PNG
// files; the window loads it at its first picture missing from the cache.
struct PicturesModule {
    PaintedPicture (*paint)(const std::string& id, int scale);
    std::vector<std::string> (*commonIds)();
    bool (*writePng)(const std::string& path, const unsigned char* xrgb, int width, int height, int stride,
                     std::string& why);
};
constexpr const char* PICTURES_MODULE = "pictures";
constexpr const char* PICTURES_ENTRY = "quobbel_pictures_module";

// quobbel-audio.so: the sound device through SDL and the game's own mixer.
struct AudioModule {
    std::unique_ptr<Audio> (*makeAudio)(Log& log);
};
constexpr const char* AUDIO_MODULE = "audio";
constexpr const char* AUDIO_ENTRY = "quobbel_audio_module";

// quobbel-http.so: libcurl.
struct HttpModule {
    std::unique_ptr<HttpClient> (*makeClient)(Log* log);
};
constexpr const char* HTTP_MODULE = "http";
constexpr const char* HTTP_ENTRY = "quobbel_http_module";

// quobbel-notify.so: libnotify (and through it GLib and D-Bus).
struct NotifyModule {
    bool (*show)(const ScheduledNotification& notification, std::string& why);
};
constexpr const char* NOTIFY_MODULE = "notify";
constexpr const char* NOTIFY_ENTRY = "quobbel_notify_module";

// quobbel-plot.so: the simulator's SVG plot, painted with cairo.
struct PlotModule {
    bool (*writePlot)(const std::string& path, const std::vector<PlotProfile>& profiles, double hours,
                      std::string& error);
    bool (*writeSweepPlot)(const std::string& path, const SweepPlot& sweep, std::string& error);
};
constexpr const char* PLOT_MODULE = "plot";
constexpr const char* PLOT_ENTRY = "quobbel_plot_module";

// quobbel-crypto.so: OpenSSL's libcrypto (see adapters/crypto/crypto.h).
struct CryptoModule {
    std::string (*hmac)(crypto::Digest digest, std::string_view key, std::string_view data, std::string& why);
    std::string (*randomBytes)(size_t count, std::string& why);
};
constexpr const char* CRYPTO_MODULE = "crypto";
constexpr const char* CRYPTO_ENTRY = "quobbel_crypto_module";

}  // namespace qb

// Each module's source defines this once, beside its entry.
#define QUOBBEL_MODULE_VERSION \
    extern "C" __attribute__((visibility("default"))) const char* const quobbel_module_version = QUOBBEL_VERSION
