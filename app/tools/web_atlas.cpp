// Paints the game's pictures ahead, with the game's own painter, for the
// browser build: one sheet (PNG) with a JSON map of where each picture is,
// and the page's icons. The page cannot run cairo; it draws from the sheet.
//
//   quobbel-atlas OUT_DIR [SCALE]
// writes OUT_DIR/atlas.png, OUT_DIR/atlas.json, OUT_DIR/icon-192.png and
// OUT_DIR/icon-512.png. Exit 1 with a message when the sheet cannot be
// made or written.

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adapters/desktop/desktop_ads.h"
#include "adapters/headless/headless_ports.h"
#include "adapters/sdl/sdl_ad_panel.h"
#include "app/scene/game_scene.h"
#include "art/paint/pictures.h"
#include "engine/scene.h"

namespace {

// The sheet's width is fixed; its height is found by the packing in main, so more pictures make it
// taller, never wider.
constexpr int SHEET_WIDTH = 2048;
constexpr int PAD = 2;  // transparent pixels around each picture: scaled drawing never reads a neighbour

// One picture with its place on the sheet. x and y stay 0 until main's packing sets them; they are
// the corner of the picture itself, inside its padding.
struct Placed {
    std::string id;
    qb::paint::Picture picture;
    int x = 0, y = 0;
};

// Every picture id a scene shows at some time: all elements, shown or not,
// after a few frames (rows are made at start-up).
void CollectSprites(qb::Scene& scene, std::set<std::string>& ids) {
    // Takes the sprite each element holds at this moment; a sprite set only later has to come from
    // CommonPictureIds. The set keeps one copy of an id that several elements share.
    scene.ForEachElement([&ids](qb::Element& e) {
        if (e.image && !e.image->sprite.empty()) ids.insert(e.image->sprite);
    });
}

// Copies a picture into a new cairo surface, turning its straight alpha into premultiplied. The
// caller owns the result and must destroy it.
cairo_surface_t* SurfaceOf(const qb::paint::Picture& p) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // cairo wants a flush before its pixels are touched directly, and cairo_surface_mark_dirty
    // after, or it may go on using what it knew of the old pixels.
    cairo_surface_flush(s);
    for (int y = 0; y < p.height; ++y) {
        // The stride is in bytes and chosen by cairo, so the row is found on the byte pointer
        // first and only then read as 32-bit pixels.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < p.width; ++x) {
            // Example: 0x80FF0000, red at alpha 128, has r = 255 * 128 / 255 = 128 and is stored
            // as 0x80800000. The division rounds down, so no colour exceeds its alpha.
            uint32_t v = p.argb[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
            uint32_t a = v >> 24;
            // cairo keeps premultiplied alpha.
            uint32_t r = ((v >> 16) & 0xFF) * a / 255, g = ((v >> 8) & 0xFF) * a / 255, b = (v & 0xFF) * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

bool WriteIcon(const std::string& file, int size) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(out);
    // The board's background, then the first phone, as on the board.
    qb::paint::Picture back = qb::paint::PaintPicture("background", 1);
    cairo_surface_t* b = SurfaceOf(back);
    // The width fills the icon, and the same factor for both axes keeps the proportions. The
    // offset below is therefore in picture pixels: a background 100 wide and 200 high is moved up
    // by 50, so its rows 50 to 150 make the square.
    cairo_scale(cr, static_cast<double>(size) / back.width, static_cast<double>(size) / back.width);
    cairo_set_source_surface(cr, b, 0, -(back.height - back.width) / 2.0);
    cairo_paint(cr);
    // Drops the background's scale, so that the phone is placed in icon pixels.
    cairo_identity_matrix(cr);
    qb::paint::Picture phone = qb::paint::PaintPicture("phone_3", 4);
    cairo_surface_t* p = SurfaceOf(phone);
    // The phone's longer side takes 72% of the icon. For a picture of 100 x 200 at size 192, k is
    // 0.6912 and the phone is drawn 69.12 x 138.24, with its corner at (61.44, 26.88). The
    // translate comes before the scale because that corner is in icon pixels.
    double k = 0.72 * size / std::max(phone.width, phone.height);
    cairo_translate(cr, (size - phone.width * k) / 2.0, (size - phone.height * k) / 2.0);
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, p, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(out, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(b);
    cairo_surface_destroy(p);
    cairo_surface_destroy(out);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: quobbel-atlas OUT_DIR [SCALE]\n";
        return 1;
    }
    const std::string dir = argv[1];
    // atoi gives 0 for text that is no number, which the range check then refuses.
    const int scale = argc == 3 ? std::atoi(argv[2]) : 1;
    if (scale < 1 || scale > 4) {
        std::cerr << "quobbel-atlas: SCALE is 1 to 4\n";
        return 1;
    }

    std::set<std::string> ids;
    for (const std::string& id : qb::paint::CommonPictureIds()) ids.insert(id);
    {
        // Declared before the scene, the ports are destroyed after it; the same goes for the ads
        // and their panel below. The block ends both before any painting, as only the ids are
        // needed from here on.
        qb::HeadlessPorts ports;
        auto scene = qb::BuildGameScene(ports.View());
        scene->Boot();
        for (int i = 0; i < 10; ++i) scene->Step(1.0f / 60.0f);
        CollectSprites(*scene, ids);
        qb::DesktopAdService ads;
        qb::AdPanel panel(ads);
        CollectSprites(panel.PanelScene(), ids);
    }

    std::vector<Placed> placed;
    for (const std::string& id : ids) placed.push_back(Placed{id, qb::paint::PaintPicture(id, scale)});
    // Skyline packing, tallest first: each picture goes where its top ends
    // lowest, so short pictures fill the room beside tall ones.
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.picture.height != b.picture.height) return a.picture.height > b.picture.height;
        if (a.picture.width != b.picture.width) return a.picture.width > b.picture.width;
        // The ids are unique, so no two entries compare equal and the same pictures always give
        // the same order and the same layout.
        return a.id < b.id;
    });
    // A stretch of the skyline: from x across w pixels, y is the first row still free. Together
    // the segments cover the sheet's whole width, left to right, without gap or overlap.
    struct Segment {
        int x, y, w;
    };
    std::vector<Segment> skyline{{0, 0, SHEET_WIDTH}};
    int height = 0;
    for (Placed& p : placed) {
        // The padding counts on both sides: a picture of 100 x 200 takes 104 x 204.
        const int w = p.picture.width + 2 * PAD, h = p.picture.height + 2 * PAD;
        if (w > SHEET_WIDTH) {
            std::cerr << "quobbel-atlas: picture " << p.id << " is wider than the sheet\n";
            return 1;
        }
        // The first segment starts at 0 and w is at most the sheet's width, so at least one place
        // always fits and replaces this start value.
        int bestTop = 1 << 30, bestY = 0, bestX = 0;
        for (size_t i = 0; i < skyline.size(); ++i) {
            const int x = skyline[i].x;
            // The segments run left to right, so once one starts too far right, the later ones do
            // too.
            if (x + w > SHEET_WIDTH) break;
            int y = 0;
            // The picture may lie across several segments and has to clear the one that reaches
            // furthest down.
            for (size_t j = i; j < skyline.size() && skyline[j].x < x + w; ++j) y = std::max(y, skyline[j].y);
            if (y + h < bestTop || (y + h == bestTop && x < bestX)) {
                bestTop = y + h;
                bestY = y;
                bestX = x;
            }
        }
        p.x = bestX + PAD;
        p.y = bestY + PAD;
        height = std::max(height, bestTop);
        // The new segment over [bestX, bestX + w), the ones under it cut away.
        std::vector<Segment> next;
        for (const Segment& seg : skyline) {
            const int end = seg.x + seg.w;
            if (end <= bestX || seg.x >= bestX + w) {
                next.push_back(seg);
                continue;
            }
            if (seg.x < bestX) next.push_back({seg.x, seg.y, bestX - seg.x});
            if (seg.x <= bestX) next.push_back({bestX, bestTop, w});
            // What sticks out to the right keeps its old y. After a first picture of 104 x 204 the
            // skyline is {0, 204, 104} and {104, 0, 1944}, so a second one of 104 x 154 goes to x
            // = 104, ending at row 154 instead of 358.
            if (end > bestX + w) next.push_back({bestX + w, seg.y, end - bestX - w});
        }
        std::sort(next.begin(), next.end(), [](const Segment& a, const Segment& b) { return a.x < b.x; });
        skyline.clear();
        for (const Segment& seg : next) {
            // Neighbours at the same y become one segment, which leaves fewer starting places to
            // try.
            if (!skyline.empty() && skyline.back().y == seg.y && skyline.back().x + skyline.back().w == seg.x) {
                skyline.back().w += seg.w;
            } else {
                skyline.push_back(seg);
            }
        }
    }

    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SHEET_WIDTH, height);
    cairo_t* cr = cairo_create(sheet);
    nlohmann::json map = nlohmann::json::object();
    for (const Placed& p : placed) {
        cairo_surface_t* s = SurfaceOf(p.picture);
        cairo_set_source_surface(cr, s, p.x, p.y);
        cairo_paint(cr);
        cairo_surface_destroy(s);
        // A single pixel with alpha below 255 makes the picture not opaque.
        bool opaque = std::all_of(p.picture.argb.begin(), p.picture.argb.end(), [](uint32_t v) { return (v >> 24) == 255; });
        map[p.id] = {{"x", p.x}, {"y", p.y}, {"w", p.picture.width}, {"h", p.picture.height},
                     {"slice", p.picture.slice}, {"scale", p.picture.scale}, {"opaque", opaque}};
    }
    cairo_destroy(cr);
    const std::string png = dir + "/atlas.png";
    // A surface that cairo could not create carries its error with it, so this check catches that
    // too.
    if (cairo_surface_write_to_png(sheet, png.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::cerr << "quobbel-atlas: cannot write " << png << "\n";
        return 1;
    }
    cairo_surface_destroy(sheet);
    nlohmann::json doc = {{"width", SHEET_WIDTH}, {"height", height}, {"pictures", map}};
    std::ofstream out(dir + "/atlas.json");
    out << doc.dump() << "\n";
    if (!out) {
        std::cerr << "quobbel-atlas: cannot write " << dir << "/atlas.json\n";
        return 1;
    }
    if (!WriteIcon(dir + "/icon-192.png", 192) || !WriteIcon(dir + "/icon-512.png", 512)) {
        std::cerr << "quobbel-atlas: cannot write the icons\n";
        return 1;
    }
    std::cout << placed.size() << " pictures on a " << SHEET_WIDTH << " x " << height << " sheet\n";
    return 0;
}
