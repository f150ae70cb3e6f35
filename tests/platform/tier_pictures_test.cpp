// The catalogue's pictures: every tier reads apart from every other by its
// outline and by its light-and-dark layout, so a player who cannot tell hues
// apart still knows each device. The contact sheets of all tiers and of the
// gold-framed variant, as they sit on the board, are drawn and checked; with
// QB_TIER_SHEET_DIR set they are also written there (tiers.png,
// tiers_special.png).

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <cstdlib>
#include <string>
#include <vector>

#include "art/paint/pictures.h"
#include "rules/objects_manager.h"

namespace qb {
namespace {

constexpr int GRID = 32;  // the pictures are compared at this coarse size

struct Coarse {
    std::vector<bool> mask;     // the cell is mostly covered
    std::vector<double> grey;   // the covered part's mean luminance, 0..1
};

Coarse Reduce(const paint::Picture& p) {
    Coarse c;
    c.mask.assign(GRID * GRID, false);
    c.grey.assign(GRID * GRID, 0.0);
    for (int gy = 0; gy < GRID; ++gy) {
        for (int gx = 0; gx < GRID; ++gx) {
            int x0 = gx * p.width / GRID, x1 = (gx + 1) * p.width / GRID;
            int y0 = gy * p.height / GRID, y1 = (gy + 1) * p.height / GRID;
            double covered = 0, weight = 0, lum = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    uint32_t px = p.argb[static_cast<size_t>(y) * p.width + x];
                    double a = (px >> 24) / 255.0;
                    if (a >= 0.5) covered += 1;
                    double l = (0.2126 * ((px >> 16) & 0xFF) + 0.7152 * ((px >> 8) & 0xFF) + 0.0722 * (px & 0xFF)) /
                               255.0;
                    lum += l * a;
                    weight += a;
                }
            }
            size_t i = static_cast<size_t>(gy) * GRID + gx;
            c.mask[i] = covered * 2 > (x1 - x0) * (y1 - y0);
            c.grey[i] = weight > 0 ? lum / weight : 0.0;
        }
    }
    return c;
}

struct Difference {
    double silhouette = 0;  // share of cells covered in one picture only
    double pattern = 0;     // mean luminance gap where both are covered
};

Difference Compare(const Coarse& a, const Coarse& b) {
    Difference d;
    int differing = 0, shared = 0;
    double gap = 0;
    for (size_t i = 0; i < a.mask.size(); ++i) {
        if (a.mask[i] != b.mask[i]) ++differing;
        if (a.mask[i] && b.mask[i]) {
            ++shared;
            gap += std::fabs(a.grey[i] - b.grey[i]);
        }
    }
    d.silhouette = static_cast<double>(differing) / static_cast<double>(a.mask.size());
    d.pattern = shared > 0 ? gap / shared : 1.0;
    return d;
}

std::string TierPicture(int tier) { return "phone_" + std::to_string(tier); }

TEST(TierPictures, EveryPairDiffersInOutlineAndInLightAndDark) {
    const std::vector<ObjectInfo> catalogue = ObjectsManager::DefaultCatalogue();
    ASSERT_EQ(catalogue.size(), 30u);
    std::vector<Coarse> coarse;
    for (const ObjectInfo& info : catalogue) {
        paint::Picture p = paint::PaintPicture(info.objectSprite);
        ASSERT_EQ(p.argb.size(), static_cast<size_t>(p.width) * p.height) << info.objectName;
        coarse.push_back(Reduce(p));
        size_t covered = static_cast<size_t>(std::count(coarse.back().mask.begin(), coarse.back().mask.end(), true));
        // Big enough to read on a spot, small enough to leave the spot's ring showing.
        EXPECT_GT(covered, coarse.back().mask.size() / 8) << info.objectName;
        EXPECT_LT(covered, coarse.back().mask.size() * 3 / 4) << info.objectName;
    }
    // A tenth of the outline cells differ at least; where two outlines overlap
    // their grey levels differ too, so hue is never the only clue.
    constexpr double MIN_SILHOUETTE = 0.10;
    constexpr double MIN_PATTERN = 0.10;
    for (size_t a = 0; a < coarse.size(); ++a) {
        for (size_t b = a + 1; b < coarse.size(); ++b) {
            Difference d = Compare(coarse[a], coarse[b]);
            EXPECT_GE(d.silhouette, MIN_SILHOUETTE)
                << catalogue[a].objectName << " and " << catalogue[b].objectName << " share an outline";
            EXPECT_GE(d.pattern, MIN_PATTERN)
                << catalogue[a].objectName << " and " << catalogue[b].objectName << " differ only in hue";
        }
    }
}

TEST(TierPictures, TiersPastTheCatalogueStillGetADevice) {
    // A save from a longer catalogue must not show an empty spot.
    for (int tier : {30, 31, 59, 9999}) {
        paint::Picture p = paint::PaintPicture(TierPicture(tier));
        size_t visible = static_cast<size_t>(
            std::count_if(p.argb.begin(), p.argb.end(), [](uint32_t px) { return (px >> 24) > 128; }));
        EXPECT_GT(visible, p.argb.size() / 8) << tier;
    }
}

double Luminance(uint32_t px) {
    auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(((px >> 16) & 0xFF) / 255.0) + 0.7152 * lin(((px >> 8) & 0xFF) / 255.0) +
           0.0722 * lin((px & 0xFF) / 255.0);
}

double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Pictures as cairo surfaces (premultiplied), to lay them out as the board does.
cairo_surface_t* ToSurface(const paint::Picture& p) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < p.width; ++x) {
            uint32_t px = p.argb[static_cast<size_t>(y) * p.width + x];
            uint32_t a = px >> 24;
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre((px >> 16) & 0xFF) << 16) | (pre((px >> 8) & 0xFF) << 8) | pre(px & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

void Draw(cairo_t* cr, const std::string& id, double cx, double cy, double size) {
    paint::Picture p = paint::PaintPicture(id);
    cairo_surface_t* s = ToSurface(p);
    cairo_save(cr);
    cairo_translate(cr, cx - size / 2, cy - size / 2);
    cairo_scale(cr, size / p.width, size / p.height);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

// One spot as the board lays it out: ring, device, glare for a special one and
// the tier badge over the top-right corner, in board units of `unit` pixels.
void DrawSpot(cairo_t* cr, int tier, bool special, double cx, double cy, double unit) {
    Draw(cr, special ? "round_gold" : "round_default", cx, cy, 2.1 * unit);
    Draw(cr, TierPicture(tier), cx, cy, 1.6 * unit);
    if (special) Draw(cr, "glare", cx, cy, 2.1 * unit);
    double bx = cx + 0.75 * unit, by = cy - 0.75 * unit;
    Draw(cr, "badge", bx, by, 0.62 * unit);
    std::string number = std::to_string(tier + 1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 0.27 * unit);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, number.c_str(), &ext);
    cairo_move_to(cr, bx - ext.width / 2 - ext.x_bearing, by - ext.height / 2 - ext.y_bearing);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_show_text(cr, number.c_str());
}

struct Sheet {
    cairo_surface_t* surface = nullptr;
    double unit = 0, cellW = 0, cellH = 0;
    int columns = 1;
    // Where the device of cell `i` is centred.
    double Cx(size_t i) const { return cellW * (static_cast<double>(i % columns) + 0.5); }
    double Cy(size_t i) const { return cellH * static_cast<double>(i / columns) + unit * 1.2; }
};

Sheet DrawSheet(const std::vector<int>& tiers, bool special, int columns) {
    const std::vector<ObjectInfo> catalogue = ObjectsManager::DefaultCatalogue();
    // QB_TIER_SHEET_UNIT picks the board unit in pixels (the window shows about 50).
    const char* unitText = std::getenv("QB_TIER_SHEET_UNIT");
    const double unit = unitText ? std::clamp(std::atof(unitText), 20.0, 200.0) : 72.0;
    const double cellW = unit * 2.5, cellH = unit * 2.72;
    int rows = (static_cast<int>(tiers.size()) + columns - 1) / columns;
    int width = static_cast<int>(cellW * columns), height = static_cast<int>(cellH * rows);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(sheet);
    paint::Picture back = paint::PaintPicture("background");
    cairo_surface_t* backSurface = ToSurface(back);
    cairo_save(cr);
    cairo_scale(cr, static_cast<double>(width) / back.width, static_cast<double>(height) / back.height);
    cairo_set_source_surface(cr, backSurface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(backSurface);
    for (size_t i = 0; i < tiers.size(); ++i) {
        double cx = cellW * (static_cast<double>(i % columns) + 0.5);
        double top = cellH * static_cast<double>(i / columns);
        DrawSpot(cr, tiers[i], special, cx, top + unit * 1.2, unit);
        const std::string& name = catalogue[static_cast<size_t>(tiers[i])].objectName;
        cairo_set_font_size(cr, unit * 0.21);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, name.c_str(), &ext);
        cairo_move_to(cr, cx - ext.width / 2 - ext.x_bearing, top + unit * 2.53);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_show_text(cr, name.c_str());
    }
    cairo_destroy(cr);
    cairo_surface_flush(sheet);
    return Sheet{sheet, unit, cellW, cellH, columns};
}

// The pixels of a square of `half` pixels either side of (cx, cy).
std::vector<uint32_t> Square(const Sheet& sheet, double cx, double cy, int half) {
    const unsigned char* data = cairo_image_surface_get_data(sheet.surface);
    const int stride = cairo_image_surface_get_stride(sheet.surface);
    std::vector<uint32_t> out;
    for (int y = static_cast<int>(cy) - half; y < static_cast<int>(cy) + half; ++y) {
        for (int x = static_cast<int>(cx) - half; x < static_cast<int>(cx) + half; ++x) {
            out.push_back(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x]);
        }
    }
    return out;
}

uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s))[x];
}

TEST(TierPictures, TheBadgeStaysReadableOnTheGoldFrame) {
    // White numbers on the badge's face, and the badge's rim against the gold
    // ring and glare under it, both keep a clear contrast.
    const double unit = 100;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 300);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.40, 0.38, 0.76);  // the background's middle
    cairo_paint(cr);
    Draw(cr, "round_gold", 150, 150, 2.1 * unit);
    Draw(cr, TierPicture(29), 150, 150, 1.6 * unit);
    Draw(cr, "glare", 150, 150, 2.1 * unit);
    cairo_surface_flush(s);
    cairo_surface_t* under = cairo_surface_create_similar_image(s, CAIRO_FORMAT_ARGB32, 300, 300);
    cairo_t* copy = cairo_create(under);
    cairo_set_source_surface(copy, s, 0, 0);
    cairo_paint(copy);
    cairo_destroy(copy);
    double bx = 150 + 0.75 * unit, by = 150 - 0.75 * unit, br = 0.31 * unit;
    Draw(cr, "badge", bx, by, 0.62 * unit);
    cairo_destroy(cr);
    double face = Luminance(PixelAt(s, static_cast<int>(bx), static_cast<int>(by + br * 0.3)));
    EXPECT_GE(Contrast(face, 1.0), 4.5) << "white numbers on the badge";
    // Around the rim: the badge's outermost ring against what lies under it.
    double worst = 1e9;
    for (int k = 0; k < 16; ++k) {
        double a = k * 2 * 3.14159265358979 / 16;
        int x = static_cast<int>(bx + std::cos(a) * br * 0.88), y = static_cast<int>(by + std::sin(a) * br * 0.88);
        worst = std::min(worst, Contrast(Luminance(PixelAt(s, x, y)), Luminance(PixelAt(under, x, y))));
    }
    EXPECT_GE(worst, 2.0) << "the badge's rim melts into the gold frame";
    cairo_surface_destroy(under);
    cairo_surface_destroy(s);

}

TEST(TierPictures, ContactSheets) {
    const int tiers = static_cast<int>(ObjectsManager::DefaultCatalogue().size());
    // No two tiers share a picture.
    std::vector<paint::Picture> pictures;
    for (int t = 0; t < tiers; ++t) pictures.push_back(paint::PaintPicture(TierPicture(t)));
    for (int a = 0; a < tiers; ++a) {
        for (int b = a + 1; b < tiers; ++b) {
            EXPECT_NE(pictures[static_cast<size_t>(a)].argb, pictures[static_cast<size_t>(b)].argb) << a << " " << b;
        }
    }
    std::vector<int> all(static_cast<size_t>(tiers));
    for (int t = 0; t < tiers; ++t) all[static_cast<size_t>(t)] = t;
    const std::vector<int> specials = {0, 5, 11, 17, 23, 29};
    const Sheet plain = DrawSheet(all, false, 6);
    const Sheet gold = DrawSheet(specials, true, 6);
    ASSERT_EQ(cairo_image_surface_get_width(plain.surface), cairo_image_surface_get_width(gold.surface));
    // Each cell shows its own device over the background, unlike its neighbour.
    const int half = static_cast<int>(plain.unit * 0.5);
    for (size_t i = 0; i < all.size(); ++i) {
        const std::vector<uint32_t> cell = Square(plain, plain.Cx(i), plain.Cy(i), half);
        EXPECT_GT(std::set<uint32_t>(cell.begin(), cell.end()).size(), 20u) << "cell " << i << " shows no device";
        if (i + 1 < all.size()) EXPECT_NE(cell, Square(plain, plain.Cx(i + 1), plain.Cy(i + 1), half)) << i;
    }
    // A special one is framed in gold: its ring is not the plain one's.
    for (size_t i = 0; i < specials.size(); ++i) {
        const size_t at = static_cast<size_t>(specials[i]);
        const double ring = plain.unit * 0.95;
        EXPECT_NE(Square(gold, gold.Cx(i) - ring, gold.Cy(i), 3), Square(plain, plain.Cx(at) - ring, plain.Cy(at), 3))
            << specials[i];
    }
    if (const char* dir = std::getenv("QB_TIER_SHEET_DIR")) {
        EXPECT_EQ(cairo_surface_write_to_png(plain.surface, (std::string(dir) + "/tiers.png").c_str()),
                  CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_surface_write_to_png(gold.surface, (std::string(dir) + "/tiers_special.png").c_str()),
                  CAIRO_STATUS_SUCCESS);
    }
    for (const Sheet* sheet : {&plain, &gold}) cairo_surface_destroy(sheet->surface);
}

}  // namespace
}  // namespace qb
