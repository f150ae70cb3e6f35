/*
 * Draws the present, the x5 medal, the day tiles and the tick with cairo, and hands them out
 * through a table from picture id to size, slice and painter. A painter builds a path, sets a
 * colour or gradient as the source, then fills or strokes. The present, medal and tick scale the
 * context to a fixed design grid, while the tiles work in real pixels. That scale and the line
 * settings stay on the context afterwards, so a caller that reuses it must save and restore around
 * a painter.
 */
#include "art/paint/reward_pictures.h"

#include <algorithm>
#include <cmath>

namespace qb::paint {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr const char* FONT = "DejaVu Sans";

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Capped at half the shorter side so that opposite corners cannot overlap; a 50 x 16 bar with
    // r = 8 becomes a pill.
    r = std::min({r, w / 2, h / 2});
    // Without a new sub-path cairo would join the previous current point to the first arc with a
    // line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
    cairo_arc(cr, x + r, y + r, r, PI, 3 * PI / 2);
    cairo_close_path(cr);
}

// Vertical gradient between y0 and y1, read in the coordinates in force at the call, so any
// temporary transform must be undone first. Above y0 and below y1 the end colours carry on.
void Gradient(cairo_t* cr, double y0, double y1, double r0, double g0, double b0, double r1,
              double g1, double b1, double alpha = 1.0) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, r0, g0, b0, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, r1, g1, b1, alpha);
    cairo_set_source(cr, p);
    // The context keeps its own reference to the pattern, so this one can go.
    cairo_pattern_destroy(p);
}

// A wrapped gift: red box, gold ribbon crossing it, a bow on the lid.
void PaintPresent(cairo_t* cr, int w, int h) {
    const double s = std::min(w, h) / 256.0;
    cairo_scale(cr, s, s);
    // Shadow on the ground.
    cairo_save(cr);
    cairo_translate(cr, 128, 236);
    cairo_scale(cr, 90, 12);
    cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
    // Points already in the path keep their place when the transform is restored, so the unit
    // circle stays a flat ellipse.
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
    cairo_fill(cr);
    // Box body.
    RoundedRect(cr, 40, 118, 176, 112, 14);
    Gradient(cr, 118, 230, 0.93, 0.22, 0.30, 0.68, 0.08, 0.18);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.35, 0.02, 0.08, 0.9);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    // Lid.
    RoundedRect(cr, 30, 92, 196, 40, 12);
    Gradient(cr, 92, 132, 1.0, 0.36, 0.42, 0.82, 0.14, 0.24);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.35, 0.02, 0.08, 0.9);
    // Still uses the line width of 5 set for the body.
    cairo_stroke(cr);
    // Ribbons.
    cairo_rectangle(cr, 112, 92, 32, 138);
    Gradient(cr, 92, 230, 1.0, 0.90, 0.42, 0.93, 0.64, 0.10);
    cairo_fill(cr);
    cairo_rectangle(cr, 40, 160, 176, 22);
    Gradient(cr, 160, 182, 1.0, 0.90, 0.42, 0.93, 0.64, 0.10);
    cairo_fill(cr);
    // Bow: two loops and a knot.
    for (int side : {-1, 1}) {
        cairo_save(cr);
        cairo_translate(cr, 128 + side * 34, 72);
        // The opposite signs tilt the loops as mirror images, with their inner ends dipping
        // towards the knot.
        cairo_rotate(cr, side * -0.45);
        cairo_scale(cr, 36, 22);
        cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
        cairo_restore(cr);
        Gradient(cr, 48, 96, 1.0, 0.92, 0.50, 0.90, 0.60, 0.08);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0.55, 0.35, 0.02, 0.9);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }
    cairo_arc(cr, 128, 80, 16, 0, 2 * PI);
    Gradient(cr, 64, 96, 1.0, 0.95, 0.60, 0.92, 0.62, 0.10);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.55, 0.35, 0.02, 0.9);
    cairo_stroke(cr);
    // Shine on the box.
    RoundedRect(cr, 52, 124, 50, 16, 8);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.30);
    cairo_fill(cr);
}

// The x5 boost: a purple medal with a bold "x5".
void PaintX5(cairo_t* cr, int w, int h) {
    const double s = std::min(w, h) / 256.0;
    cairo_scale(cr, s, s);
    // Star-shaped rim.
    const int points = 12;
    cairo_new_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        const double a = PI * i / points - PI / 2;
        // Even corners reach out to 122 and odd ones to 104. Corner 0 points straight up to (128,
        // 6), which is where the rim's gradient starts.
        const double r = i % 2 == 0 ? 122 : 104;
        cairo_line_to(cr, 128 + r * std::cos(a), 128 + r * std::sin(a));
    }
    cairo_close_path(cr);
    Gradient(cr, 6, 250, 1.0, 0.86, 0.36, 0.92, 0.56, 0.08);
    cairo_fill(cr);
    cairo_arc(cr, 128, 128, 92, 0, 2 * PI);
    Gradient(cr, 36, 220, 0.62, 0.30, 0.95, 0.34, 0.10, 0.62);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 104);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, "x5", &ext);
    // Centres the inked box, not the text origin: with a width of 100 and a bearing of 4, x is 74
    // and the ink runs from 78 to 178.
    const double x = 128 - ext.width / 2 - ext.x_bearing;
    const double y = 128 - ext.height / 2 - ext.y_bearing;
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, "x5");
    cairo_set_source_rgba(cr, 0.20, 0.04, 0.36, 1);
    cairo_set_line_width(cr, 10);
    // The dark outline goes first; the white fill then covers its inner half and leaves about 5
    // units showing around the glyphs.
    cairo_stroke_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
}

// A day tile: a card, plain or lit in gold for the day that can be collected.
void PaintTile(cairo_t* cr, int w, int h, bool redeemable) {
    // The shadow ends at h - 2 and the card at h - 8, so a strip of shadow shows below the card.
    RoundedRect(cr, 4, 8, w - 8, h - 10, 30);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
    RoundedRect(cr, 4, 4, w - 8, h - 12, 30);
    if (redeemable) {
        Gradient(cr, 4, h - 8, 1.0, 0.80, 0.30, 0.93, 0.50, 0.10);
    } else {
        Gradient(cr, 4, h - 8, 0.36, 0.33, 0.70, 0.24, 0.21, 0.50);
    }
    cairo_fill_preserve(cr);
    if (redeemable) {
        cairo_set_source_rgba(cr, 1, 0.97, 0.75, 1);
        // Half of the 8 pixel line falls outside the card, which starts at 4, so it just reaches
        // the picture's edge.
        cairo_set_line_width(cr, 8);
    } else {
        cairo_set_source_rgba(cr, 0.66, 0.62, 0.98, 0.9);
        cairo_set_line_width(cr, 5);
    }
    cairo_stroke(cr);
    // A soft gloss over the upper part.
    RoundedRect(cr, 16, 12, w - 32, (h - 24) * 0.35, 22);
    cairo_set_source_rgba(cr, 1, 1, 1, redeemable ? 0.25 : 0.10);
    cairo_fill(cr);
}

// A collected day: a green disc with a white tick.
void PaintCheck(cairo_t* cr, int w, int h) {
    const double s = std::min(w, h) / 128.0;
    cairo_scale(cr, s, s);
    cairo_arc(cr, 64, 66, 58, 0, 2 * PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
    cairo_arc(cr, 64, 62, 56, 0, 2 * PI);
    Gradient(cr, 6, 118, 0.45, 0.90, 0.45, 0.16, 0.62, 0.24);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    cairo_move_to(cr, 36, 64);
    cairo_line_to(cr, 56, 84);
    cairo_line_to(cr, 92, 44);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 14);
    cairo_stroke(cr);
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The tiles' slice of 44 exceeds the 34 pixels their rounded corners take up (4 inset plus radius
// 30), which keeps those corners unstretched.
const std::map<std::string, RewardPainter>& RewardPainters() {
    static const std::map<std::string, RewardPainter> painters = {
        {"present", {256, 256, 0, PaintPresent}},
        {"x5", {256, 256, 0, PaintX5}},
        {"check", {128, 128, 0, PaintCheck}},
        {"tile_normal", {256, 256, 44, [](cairo_t* cr, int w, int h) { PaintTile(cr, w, h, false); }}},
        {"tile_redeemable", {256, 256, 44, [](cairo_t* cr, int w, int h) { PaintTile(cr, w, h, true); }}},
    };
    return painters;
}

}  // namespace qb::paint
