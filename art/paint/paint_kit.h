/*
 * Wraps cairo in small helpers of two kinds. RoundedRect and Circle only add to the current path,
 * so several shapes can be gathered and painted together, while Set and VerticalGradient only
 * replace the source; the caller then fills or strokes. CentredText and SoftShadow do the whole
 * job and consume the path, so any pending path must be painted before they are called.
 */
#pragma once

// Shared brushes of the painted pictures: colours, rounded shapes, gradients
// and the outlined text, so every picture keeps one look.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace qb::paint {

inline constexpr double PI = 3.14159265358979323846;
inline constexpr const char* FONT = "DejaVu Sans";

struct Rgb {
    double r, g, b;
};

inline Rgb Hsv(double h, double s, double v) {
    // fmod keeps the sign of its input, so -30 stays -30 here and the next line turns it into 330.
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360.0;
    double c = v * s;
    double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1));
    double m = v - c;
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = c, g = x;
    } else if (h < 120) {
        r = x, g = c;
    } else if (h < 180) {
        g = c, b = x;
    } else if (h < 240) {
        g = x, b = c;
    } else if (h < 300) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    return {r + m, g + m, b + m};
}

inline Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

inline void Set(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

inline void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Limits the radius to half the shorter side, so the corner arcs can't overlap; a 10-high bar
    // asked for radius 8 gets 5.
    r = std::min({r, w / 2, h / 2});
    // Without a new sub-path, the first arc would be joined by a line to whatever point was
    // current.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
    cairo_arc(cr, x + r, y + r, r, PI, 3 * PI / 2);
    cairo_close_path(cr);
}

inline void Circle(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * PI);
}

inline void VerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so this one can be dropped at once.
    cairo_pattern_destroy(p);
}

inline void CentredText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb color,
                 double outline = 0.0) {
    cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    // The bearing is the gap from the pen position to the ink, so subtracting it centres the
    // visible glyphs and not their advance box.
    double x = cx - ext.width / 2 - ext.x_bearing;
    double y = cy - ext.height / 2 - ext.y_bearing;
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, text.c_str());
    if (outline > 0) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
        cairo_set_line_width(cr, outline);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // Keeps the path for the fill, which then covers the inner half of the outline.
        cairo_stroke_preserve(cr);
    }
    Set(cr, color);
    cairo_fill(cr);
}

inline void SoftShadow(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Scaling turns the unit circle and its radial gradient into a matching ellipse; rx and ry
    // must not be zero.
    cairo_scale(cr, rx, ry);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    Circle(cr, 0, 0, 1);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// The catalogue's devices, one drawing per tier (0 is the lowest); tiers past
// the catalogue reuse the drawings in turn.
void PaintDevice(cairo_t* cr, int w, int h, int tier);

}  // namespace qb::paint
