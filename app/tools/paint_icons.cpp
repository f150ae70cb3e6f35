// Paints the desktop icon of the game from its own pictures, as PNG files of
// the usual theme sizes: `quobbel-icons DIR` writes
// DIR/hicolor/<N>x<N>/apps/quobbel.png for each size.

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "art/paint/paint_kit.h"
#include "art/paint/pictures.h"

namespace {

namespace fs = std::filesystem;
using namespace qb::paint;

// PaintIcon derives the scale it paints the pictures at from these: 48 and 64 give 1, 128 gives 2,
// 256 gives 3 and 512 gives 5.
constexpr int SIZES[] = {48, 64, 128, 256, 512};
constexpr const char* PHONE = "phone_5";  // a bright mid-game phone reads well small

// A painted picture (straight alpha) as a cairo surface (premultiplied).
cairo_surface_t* SurfaceOf(const Picture& p) {
    // The caller owns the surface returned, also the failed one. Draw reads a width of 0 from that
    // one and leaves it out.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
        // Rows are found by cairo's stride, which may be wider than the pixels need, while p.argb
        // is packed by width alone.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < p.width; ++x) {
            uint32_t v = p.argb[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
            uint32_t a = v >> 24;
            // Adding 127 rounds to nearest: 255 at alpha 128 gives 32767 / 255 = 128. A channel
            // never comes out above its alpha, as premultiplied pixels require.
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre((v >> 16) & 255) << 16) | (pre((v >> 8) & 255) << 8) | pre(v & 255);
        }
    }
    // Cairo has to be told that the pixels were changed behind its back.
    cairo_surface_mark_dirty(s);
    return s;
}

// Fits the picture into the box without distorting it and centres what is left over. A 100x200
// picture in a 72x78 box gets scale 0.39, so it is 39 wide and starts 16.5 in.
void Draw(cairo_t* cr, cairo_surface_t* picture, double x, double y, double w, double h) {
    int pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    if (pw <= 0 || ph <= 0) return;
    double scale = std::min(w / pw, h / ph);
    cairo_save(cr);
    // Moving comes before scaling, so the offset is counted in icon units and not in picture
    // pixels.
    cairo_translate(cr, x + (w - pw * scale) / 2, y + (h - ph * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture, 0, 0);
    // The filter belongs to the source pattern, so it can be set only once the surface is the
    // source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_restore(cr);
}

bool PaintIcon(int size, const fs::path& file) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(out);
    const double n = size;
    // The game's evening sky on a rounded tile, a phone of the catalogue on it
    // and a coin in the corner.
    RoundedRect(cr, n * 0.04, n * 0.04, n * 0.92, n * 0.92, n * 0.2);
    cairo_save(cr);
    // The path survives the clip for the fill below. The restore after it lifts the clip again, so
    // phone and coin are not cut by the tile.
    cairo_clip_preserve(cr);
    VerticalGradient(cr, n * 0.04, n * 0.96, Rgb{0.36, 0.30, 0.72}, Rgb{0.16, 0.12, 0.36});
    cairo_fill(cr);
    cairo_restore(cr);
    int scale = std::clamp(size / 128 + 1, 1, 8);
    cairo_surface_t* phone = SurfaceOf(PaintPicture(PHONE, scale));
    cairo_surface_t* coin = SurfaceOf(PaintPicture("coin", scale));
    Draw(cr, phone, n * 0.14, n * 0.1, n * 0.72, n * 0.78);
    Draw(cr, coin, n * 0.6, n * 0.6, n * 0.32, n * 0.32);
    cairo_surface_destroy(phone);
    cairo_surface_destroy(coin);
    cairo_destroy(cr);
    std::error_code ec;
    // The error is not looked at here: without the folder the PNG write below fails and reports
    // it.
    fs::create_directories(file.parent_path(), ec);
    bool ok = cairo_surface_write_to_png(out, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quobbel-icons DIR\n");
        return 1;
    }
    for (int size : SIZES) {
        std::string dir = std::to_string(size) + "x" + std::to_string(size);
        fs::path file = fs::path(argv[1]) / "hicolor" / dir / "apps" / "quobbel.png";
        // The first failure ends the run, and sizes written before it stay on disk.
        if (!PaintIcon(size, file)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
