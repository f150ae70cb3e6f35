// quobbel-window.so: the game window and its renderer. The pictures are read
// from their cache on disk; the painter (cairo) is a module of its own,
// loaded at the first picture the cache does not have, so a second start
// never loads it.

#include <mutex>

#include "adapters/sdl/picture_cache.h"
#include "adapters/sdl/sdl_window.h"
#include "engine/module_entries.h"
#include "engine/module_loader.h"

QUOBBEL_MODULE_VERSION;

namespace {

// Loaded once, on first use, from any thread; a module that cannot be
// loaded is reported once and its pictures are drawn blank.
class LazyPictures {
public:
    explicit LazyPictures(qb::Log& log) : log_(log) {}

    const qb::PicturesModule* Module() {
        std::call_once(once_, [this] {
            std::string why;
            module_ = qb::LoadModule<qb::PicturesModule>(qb::PICTURES_MODULE, qb::PICTURES_ENTRY, why);
            if (module_ == nullptr) log_.Warn(why + ": pictures not kept on disk are drawn blank, and no screenshot is written");
        });
        return module_;
    }

private:
    qb::Log& log_;
    std::once_flag once_;
    const qb::PicturesModule* module_ = nullptr;
};

int RunGameWindow(qb::Scene& scene, const qb::WindowOptions& options, qb::Log& log, qb::DesktopAdService* ads) {
    qb::WindowOptions withPictures = options;
    LazyPictures pictures(log);
    if (!withPictures.pictures) {
        // The cache belongs to the painter's own file: a new build of it
        // paints afresh. Without that file there is nothing to keep.
        const std::filesystem::path painterFile = qb::ModuleFile(qb::PICTURES_MODULE);
        qb::PictureSource painter;
        painter.paint = [&pictures](const std::string& id, int scale) {
            const qb::PicturesModule* module = pictures.Module();
            return module != nullptr ? module->paint(id, scale) : qb::PictureSource{}.Paint(id, scale);
        };
        if (painterFile.empty()) {
            pictures.Module();  // says why once
        } else {
            const std::string build = qb::BuildOfFile(painterFile.string());
            painter.commonIds = qb::CachedPictureIds(build, [&pictures] {
                const qb::PicturesModule* module = pictures.Module();
                return module != nullptr ? module->commonIds() : std::vector<std::string>{};
            });
            painter = qb::CachedPictures(std::move(painter), build);
        }
        withPictures.pictures = std::move(painter);
    }
    if (!withPictures.writePng) {
        withPictures.writePng = [&pictures](const std::string& path, const unsigned char* xrgb, int width, int height,
                                            int stride, std::string& why) {
            const qb::PicturesModule* module = pictures.Module();
            if (module == nullptr) {
                why = "the pictures module is not loaded";
                return false;
            }
            return module->writePng(path, xrgb, width, height, stride, why);
        };
    }
    return qb::RunWindow(scene, withPictures, log, ads);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const qb::WindowModule* quobbel_window_module() {
    static const qb::WindowModule table{.openVideo = &qb::OpenVideoEarly, .runWindow = &RunGameWindow};
    return &table;
}
