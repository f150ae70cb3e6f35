#include "art/paint/reward_wheel_pictures.h"

#include <cairo.h>

#include <string>
#include <vector>

#include "art/paint/paint_kit.h"
#include "art/paint/pictures.h"
#include "art/wheel_layout.h"

namespace qb::paint {

namespace {

// Splits 0xRRGGBB into fractions of 1: 0xF5A623 gives about 0.96, 0.65 and 0.14.
Rgb FromHex(uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

double Radians(double degrees) { return degrees * PI / 180.0; }

// A point of the picture at the direction `degrees` (counter-clockwise, y up)
// and distance `r` from the centre; cairo's y runs downwards.
void At(double cx, double cy, double degrees, double r, double& x, double& y) {
    x = cx + r * std::cos(Radians(degrees));
    // The minus turns y-up angles into cairo's y-down space: 90 degrees at distance 10 lands at cy
    // - 10, above the centre.
    y = cy - r * std::sin(Radians(degrees));
}

// Draws another painted picture centred at the current origin, `size` wide.
void DrawPicture(cairo_t* cr, const std::string& id, double size) {
    Picture p = PaintPicture(id);
    if (p.width <= 0 || p.height <= 0) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
        // The stride is in bytes and may exceed the row's pixels, so rows are found through it and
        // not through the width.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.argb[static_cast<size_t>(y) * p.width + x];
            const uint32_t a = c >> 24;
            // Cairo's ARGB32 wants colour multiplied by alpha, while Picture holds it straight.
            // Adding 127 rounds to nearest: 255 at alpha 128 gives 128.
            auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
            row[x] = (a << 24) | (pre((c >> 16) & 0xFF) << 16) | (pre((c >> 8) & 0xFF) << 8) |
                     pre(c & 0xFF);
        }
    }
    // Cairo must be told that the pixels were written directly, or it may use stale contents.
    cairo_surface_mark_dirty(s);
    cairo_save(cr);
    const double scale = size / p.width;
    cairo_scale(cr, scale, scale);
    // Shifting by half the size puts the picture's middle on the origin; the scale comes from the
    // width alone, so proportions are kept.
    cairo_set_source_surface(cr, s, -p.width / 2.0, -p.height / 2.0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

// The picture drawn in each sector ("" for none). What the sector pays is a
// text of the scene over the picture (art/wheel_labels.h), so that it can
// stay upright while the wheel turns.
const char* IconOf(SpinReward reward) {
    switch (reward) {
        case SpinReward::Coins2h: return "coin";
        case SpinReward::Coins6h: return "coin";
        case SpinReward::Gems: return "gem";
        case SpinReward::GoldenBox: return "golden_box";
        case SpinReward::Multiplier2: return "rocket";
        case SpinReward::Multiplier5: return "rocket";
    }
    return "";
}

}  // namespace

void PaintRewardWheel(cairo_t* cr, int w, int h) {
    const double cx = w / 2.0, cy = h / 2.0;
    const double outer = std::min(w, h) / 2.0 - 2.0;
    const double sectorR = outer * WHEEL_SECTOR_RADIUS;

    SoftShadow(cr, cx, cy + outer * 0.03, outer, outer, 0.35);

    // The sectors, flat in their colours so the pointer's sector reads at a glance.
    for (int k = 0; k < wheel::SECTOR_COUNT; ++k) {
        const double mid = wheel::SectorCentreDegrees(k);
        const double a0 = mid - wheel::SECTOR_DEGREES / 2.0, a1 = mid + wheel::SECTOR_DEGREES / 2.0;
        cairo_move_to(cr, cx, cy);
        // Counter-clockwise on screen is negative in cairo's angles.
        cairo_arc_negative(cr, cx, cy, sectorR, -Radians(a0), -Radians(a1));
        cairo_close_path(cr);
        Set(cr, FromHex(wheel::SECTOR_COLOURS[static_cast<size_t>(k)]));
        cairo_fill(cr);
    }
    // A soft shine towards the hub, leaving the outer band in the pure colours.
    {
        cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, sectorR * 0.75);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.35);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.0);
        cairo_set_source(cr, p);
        Circle(cr, cx, cy, sectorR * 0.75);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    // Separators.
    cairo_set_line_width(cr, outer * 0.018);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    for (int k = 0; k < wheel::SECTOR_COUNT; ++k) {
        double x, y;
        At(cx, cy, wheel::SectorCentreDegrees(k) + wheel::SECTOR_DEGREES / 2.0, sectorR, x, y);
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);

    // Icons, upright when their sector is under the pointer.
    for (int k = 0; k < wheel::SECTOR_COUNT; ++k) {
        const double mid = wheel::SectorCentreDegrees(k);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, -Radians(mid - wheel::POINTER_DEGREES));
        cairo_translate(cr, 0, -sectorR * 0.62);
        DrawPicture(cr, IconOf(wheel::SECTORS[static_cast<size_t>(k)]), sectorR * 0.34);
        cairo_restore(cr);
    }

    // The gold rim with its lights.
    cairo_set_line_width(cr, outer - sectorR + 2);
    Circle(cr, cx, cy, (outer + sectorR) / 2.0);
    {
        cairo_pattern_t* p = cairo_pattern_create_linear(cx - outer, cy - outer, cx + outer, cy + outer);
        cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.88, 0.45);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.80, 0.52, 0.10);
        cairo_set_source(cr, p);
        cairo_stroke(cr);
        cairo_pattern_destroy(p);
    }
    for (int i = 0; i < wheel::SECTOR_COUNT * 3; ++i) {
        double x, y;
        At(cx, cy, wheel::POINTER_DEGREES + wheel::SECTOR_DEGREES / 2.0 + i * wheel::SECTOR_DEGREES / 3.0,
           (outer + sectorR) / 2.0, x, y);
        Circle(cr, x, y, (outer - sectorR) * 0.28);
        cairo_set_source_rgba(cr, 1, 0.98, 0.85, 1);
        cairo_fill(cr);
    }
    Circle(cr, cx, cy, outer);
    cairo_set_source_rgba(cr, 0.45, 0.25, 0.05, 0.9);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);

    // The hub.
    Circle(cr, cx, cy, sectorR * 0.16);
    VerticalGradient(cr, cy - sectorR * 0.16, cy + sectorR * 0.16, Rgb{1.0, 0.92, 0.55}, Rgb{0.85, 0.55, 0.10});
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.45, 0.25, 0.05, 0.9);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

void PaintWheelPointer(cairo_t* cr, int w, int h) {
    // A drop pointing down onto the wheel, its tip at the bottom centre.
    const double cx = w / 2.0;
    // The knob is sized by the width and the tip is placed by the height, so a taller picture
    // lengthens the point without changing the knob.
    const double knobR = w * 0.36;
    const double knobY = knobR + 4;
    cairo_move_to(cr, cx - knobR * 0.92, knobY + knobR * 0.35);
    cairo_line_to(cr, cx, h - 4);
    cairo_line_to(cr, cx + knobR * 0.92, knobY + knobR * 0.35);
    cairo_close_path(cr);
    Circle(cr, cx, knobY, knobR);
    VerticalGradient(cr, 0, h, Rgb{1.0, 0.40, 0.38}, Rgb{0.75, 0.08, 0.12});
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_set_line_width(cr, w * 0.05);
    // A mitred corner would push the outline well past the sharp tip, towards the picture's bottom
    // edge.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    Circle(cr, cx, knobY, knobR * 0.38);
    cairo_set_source_rgba(cr, 1, 0.92, 0.6, 1);
    cairo_fill(cr);
}

void PaintBoost(cairo_t* cr, int w, int h, int factor) {
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) * 0.44;
    // These are positions in SECTOR_COLOURS, so they must change if the wheel's sectors are
    // reordered. Any factor below 5 takes the x2 colour.
    const size_t sector = factor >= 5 ? 0 : 3;  // the colours of the wheel's x5 and x2 sectors
    const Rgb base = FromHex(wheel::SECTOR_COLOURS[sector]);
    SoftShadow(cr, cx + 4, cy + 8, r, r, 0.25);
    Circle(cr, cx, cy, r);
    VerticalGradient(cr, cy - r, cy + r, Mix(base, Rgb{1, 1, 1}, 0.35), Mix(base, Rgb{0, 0, 0}, 0.2));
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_set_line_width(cr, r * 0.09);
    cairo_stroke(cr);
    // The text follows the factor itself, so 2 reads "x2".
    CentredText(cr, "x" + std::to_string(factor), cx, cy + r * 0.04, r * 0.95, Rgb{1, 1, 1}, r * 0.12);
}

}  // namespace qb::paint
