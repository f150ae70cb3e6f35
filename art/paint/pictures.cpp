/*
 * Paints the game's pictures in code with cairo and returns each one as a block of pixels. A
 * request names an id and a scale; PaintPicture sends numbered phone ids to the device painter,
 * ids in the Painters table to their own function, and anything else to a plain card coloured from
 * the id. The painters work in unscaled picture units on a fresh surface and context, so line
 * widths, colours and clips set for one picture cannot leak into the next. Inside a painter the
 * order of calls matters: later shapes cover earlier ones, and the source and line settings stay
 * in force until changed. When the painter is done, the pixels are copied out with their alpha
 * multiplication undone.
 */
#include "art/paint/pictures.h"
#include "art/paint/reward_pictures.h"

#include "art/paint/paint_kit.h"
#include "art/paint/reward_wheel_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace qb::paint {

namespace {

// Pictures ------------------------------------------------------------------------------

void PaintBackground(cairo_t* cr, int w, int h) {
    // Deep enough for the white and the gold texts of the interface to read
    // on it at 4.5:1 or better, bokeh dots included.
    VerticalGradient(cr, 0, h, Rgb{0.22, 0.31, 0.62}, Rgb{0.40, 0.25, 0.56});
    cairo_paint(cr);
    // Faint bokeh dots, placed by a fixed pattern so every run looks the same.
    unsigned state = 12345;
    // Each dot takes three steps of a linear congruential generator, for x, y and radius. Unsigned
    // arithmetic wraps by definition, so the sequence is the same on every platform with 32-bit
    // unsigned. The shift by 8 drops the low bits, which repeat with short periods in such a
    // generator.
    for (int i = 0; i < 26; ++i) {
        state = state * 1103515245u + 12345u;
        double x = (state >> 8) % static_cast<unsigned>(w);
        state = state * 1103515245u + 12345u;
        double y = (state >> 8) % static_cast<unsigned>(h);
        state = state * 1103515245u + 12345u;
        // The radius runs from 4 to 21 units, as the remainder is 0 to 17.
        double r = 4 + (state >> 8) % 18;
        // Opacity cycles through 0.03, 0.04, 0.05 and 0.06, so neighbouring dots in the sequence
        // differ slightly.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.03 + 0.01 * (i % 4));
        Circle(cr, x, y, r);
        cairo_fill(cr);
    }
}


// Both boxes share one geometry; the flag changes the colours and decides between the bow with
// sparkles and the question mark. On a 256 by 256 canvas the body spans about x 33 to 223 and y 87
// to 230.
void PaintBox(cairo_t* cr, int w, int h, bool golden) {
    Rgb top = golden ? Rgb{1.00, 0.86, 0.35} : Rgb{0.85, 0.62, 0.38};
    Rgb bottom = golden ? Rgb{0.85, 0.58, 0.10} : Rgb{0.62, 0.40, 0.22};
    Rgb tape = golden ? Rgb{0.85, 0.15, 0.25} : Rgb{0.93, 0.82, 0.62};
    double bw = w * 0.74, bh = h * 0.56;
    double x = (w - bw) / 2, y = h * 0.34;
    // The shadow has to come first, so that the body covers its upper part and leaves the rest
    // showing under the box.
    SoftShadow(cr, w / 2.0, y + bh, bw * 0.6, 16, 0.3);
    // Body and lid.
    RoundedRect(cr, x, y, bw, bh, 14);
    VerticalGradient(cr, y, y + bh, top, bottom);
    // Preserving the path lets the stroke below outline exactly the shape just filled; a plain
    // fill would clear it.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    double lidH = h * 0.16;
    // The lid is 10 units wider than the body on each side and its lower edge lies at y + 8, so it
    // overlaps the body and no gap can show between them.
    RoundedRect(cr, x - 10, y - lidH + 8, bw + 20, lidH, 12);
    VerticalGradient(cr, y - lidH, y + 8, Mix(top, Rgb{1, 1, 1}, 0.25), top);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    // The line width of 3 set for the body still applies here.
    cairo_stroke(cr);
    // Ribbon or tape.
    Set(cr, tape);
    // Starts at the lid's top edge. The height bh + lidH - 8 cancels the offset in the start, so
    // the strip ends exactly at the body's bottom, y + bh.
    cairo_rectangle(cr, w / 2.0 - 16, y - lidH + 8, 32, bh + lidH - 8);
    cairo_fill(cr);
    if (golden) {
        // The cross ribbon uses the tape colour still set from the upright one.
        cairo_rectangle(cr, x, y + bh * 0.45, bw, 26);
        cairo_fill(cr);
        // Bow.
        for (int side = -1; side <= 1; side += 2) {
            // A unit circle drawn under this scale becomes an ellipse 34 units wide and 20 high to
            // each side of its centre. Cairo transforms path points as they are added, so
            // restoring before the fill keeps the ellipse and only drops the translation and
            // scale.
            cairo_save(cr);
            cairo_translate(cr, w / 2.0 + side * 30, y - lidH + 2);
            cairo_scale(cr, 34, 20);
            Circle(cr, 0, 0, 1);
            cairo_restore(cr);
            Set(cr, Rgb{0.95, 0.25, 0.35});
            cairo_fill(cr);
        }
        // The knot is drawn after both loops so that it covers the place where they meet.
        Circle(cr, w / 2.0, y - lidH + 4, 12);
        Set(cr, Rgb{0.75, 0.10, 0.20});
        cairo_fill(cr);
        // Sparkles.
        struct Sparkle {
            double x, y, size;
        };
        // Positions are fractions of the canvas, but the sizes are fixed picture units.
        const Sparkle sparkles[] = {{w * 0.2, h * 0.2, 14.0}, {w * 0.82, h * 0.28, 10.0}, {w * 0.86, h * 0.75, 12.0}};
        // Each sparkle is a four-pointed star: tips at distance s, and between them inner corners
        // at a quarter of s on both axes, which gives the thin, pinched arms.
        for (const Sparkle& sparkle : sparkles) {
            double sx = sparkle.x, sy = sparkle.y, s = sparkle.size;
            cairo_move_to(cr, sx, sy - s);
            cairo_line_to(cr, sx + s * 0.25, sy - s * 0.25);
            cairo_line_to(cr, sx + s, sy);
            cairo_line_to(cr, sx + s * 0.25, sy + s * 0.25);
            cairo_line_to(cr, sx, sy + s);
            cairo_line_to(cr, sx - s * 0.25, sy + s * 0.25);
            cairo_line_to(cr, sx - s, sy);
            cairo_line_to(cr, sx - s * 0.25, sy - s * 0.25);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 1, 1, 0.85, 0.95);
            cairo_fill(cr);
        }
    } else {
        // The offset of 60 puts the mark to the right of the tape, which reaches just 16 units
        // from the centre.
        CentredText(cr, "?", w / 2.0 + 60, y + bh * 0.55, 64, Rgb{1, 1, 1}, 5);
    }
}

void PaintRound(cairo_t* cr, int w, int h, bool gold) {
    double cx = w / 2.0, cy = h / 2.0, r = w * 0.46;
    // The inner circle of the gradient sits 0.3 r above the centre, which moves the brightest spot
    // up and makes the disc look lit from above.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy - r * 0.3, r * 0.1, cx, cy, r);
    if (gold) {
        cairo_pattern_add_color_stop_rgba(p, 0, 1.0, 0.95, 0.70, 0.95);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.95, 0.70, 0.15, 0.95);
    } else {
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.75);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.80, 0.86, 0.98, 0.60);
    }
    Circle(cr, cx, cy, r);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // The context holds its own reference to the pattern once it is the source, so this releases
    // just the local one.
    cairo_pattern_destroy(p);
    // A 10-unit stroke centred on r - 5 covers r - 10 to r, so the rim's outer edge falls exactly
    // on the edge of the disc.
    Circle(cr, cx, cy, r - 5);
    if (gold) {
        cairo_set_source_rgba(cr, 0.75, 0.50, 0.05, 1);
    } else {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    }
    cairo_set_line_width(cr, 10);
    cairo_stroke(cr);
}

// A soft ring of light at the picture's edge; tinted by the scene.
void PaintReachRing(cairo_t* cr, int w, int h) {
    double cx = w / 2.0, cy = h / 2.0, r = w * 0.5;
    // Stop offsets count from the inner circle to the outer one, not from the centre. With r = 128
    // the inner circle is at 70.4, so the brightest stop, 0.85, lies at 70.4 + 0.85 * 57.6 =
    // 119.4.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, r * 0.55, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(glow, 0.7, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 0.85, 1, 1, 1, 0.9);
    // Fading back to zero at the outer circle keeps the ring from ending in a hard edge.
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0.0);
    Circle(cr, cx, cy, r);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
}

// The keyboard's marks: a bright ring on the board's cursor and a frame,
// stretched by its corners, round the focused button. Light with a dark edge,
// so that they read on the gold spots and on the green buttons alike.
void PaintKeyCursor(cairo_t* cr, int w, int h) {
    double cx = w / 2.0, cy = h / 2.0, r = w * 0.44;
    // The dark circle is stroked at twice the width of the light one that follows on the same
    // radius. At 256 units that is 17.9 against 9.0, leaving about 4.5 units of dark edge on
    // either side.
    cairo_set_line_width(cr, w * 0.07);
    Circle(cr, cx, cy, r);
    cairo_set_source_rgba(cr, 0.05, 0.10, 0.25, 0.85);
    cairo_stroke(cr);
    cairo_set_line_width(cr, w * 0.035);
    Circle(cr, cx, cy, r);
    cairo_set_source_rgba(cr, 0.55, 0.95, 1.0, 1.0);
    cairo_stroke(cr);
    (void)h;
}

void PaintFocusRing(cairo_t* cr, int w, int h) {
    // The 16-unit stroke is centred 10 units inside the border, so it covers 2 to 18 units from
    // the edge and is not cut off. The corner curves end at 10 + 36 = 46 units, within the slice
    // of 48 in the table; keep them inside it, or stretching will distort the corners.
    cairo_set_line_width(cr, 16);
    RoundedRect(cr, 10, 10, w - 20, h - 20, 36);
    cairo_set_source_rgba(cr, 0.05, 0.10, 0.25, 0.85);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 8);
    RoundedRect(cr, 10, 10, w - 20, h - 20, 36);
    cairo_set_source_rgba(cr, 0.55, 0.95, 1.0, 1.0);
    cairo_stroke(cr);
}

void PaintGlare(cairo_t* cr, int w, int h) {
    // Drawn over a special object: the shine lives in a ring round the edge
    // and leaves the middle clear, so the device under it still reads.
    double cx = w / 2.0, cy = h / 2.0;
    // Twelve wedges, 30 degrees apart and starting at 15 degrees, each a point at 0.30 w that
    // widens to 0.2 radians at 0.5 w. They gather in one path and are filled together below.
    for (int i = 0; i < 12; ++i) {
        double a = i * PI / 6 + PI / 12;
        double inner = w * 0.30, outer = w * 0.5;
        cairo_move_to(cr, cx + std::cos(a) * inner, cy + std::sin(a) * inner);
        cairo_line_to(cr, cx + std::cos(a - 0.10) * outer, cy + std::sin(a - 0.10) * outer);
        cairo_line_to(cr, cx + std::cos(a + 0.10) * outer, cy + std::sin(a + 0.10) * outer);
        cairo_close_path(cr);
    }
    // The gradient starts transparent a little inside the wedge tips and ends transparent at their
    // outer ends, so the rays have no hard beginning or end. Its peak, stop 0.35, lies at 0.28 +
    // 0.35 * 0.22 = 0.357 of the width.
    cairo_pattern_t* rays = cairo_pattern_create_radial(cx, cy, w * 0.28, cx, cy, w * 0.5);
    cairo_pattern_add_color_stop_rgba(rays, 0, 1, 1, 0.85, 0.0);
    cairo_pattern_add_color_stop_rgba(rays, 0.35, 1, 1, 0.85, 0.75);
    cairo_pattern_add_color_stop_rgba(rays, 1, 1, 0.9, 0.5, 0);
    cairo_set_source(cr, rays);
    cairo_fill(cr);
    cairo_pattern_destroy(rays);
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, w * 0.20, cx, cy, w * 0.48);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.95, 0.6, 0.0);
    cairo_pattern_add_color_stop_rgba(glow, 0.6, 1, 0.95, 0.6, 0.35);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.95, 0.6, 0);
    cairo_set_source(cr, glow);
    // This paints the whole surface, which works because a cairo gradient extends its end colours
    // by default and both ends here have zero alpha: the middle and the corners stay untouched.
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    // Twinkles on the ring.
    const double twinkles[4][3] = {{0.20, 0.26, 0.07}, {0.80, 0.70, 0.06}, {0.24, 0.80, 0.05}, {0.70, 0.16, 0.04}};
    // Each row holds x, y and arm length as fractions of the canvas. The first gives a star at
    // (51, 67) with arms of about 18 units on a 256-unit picture.
    for (const auto& t : twinkles) {
        double x = w * t[0], y = h * t[1], s = w * t[2];
        cairo_move_to(cr, x, y - s);
        cairo_line_to(cr, x + s * 0.22, y - s * 0.22);
        cairo_line_to(cr, x + s, y);
        cairo_line_to(cr, x + s * 0.22, y + s * 0.22);
        cairo_line_to(cr, x, y + s);
        cairo_line_to(cr, x - s * 0.22, y + s * 0.22);
        cairo_line_to(cr, x - s, y);
        cairo_line_to(cr, x - s * 0.22, y - s * 0.22);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 1, 1, 0.9, 0.95);
        cairo_fill(cr);
    }
}

void PaintButton(cairo_t* cr, int w, int h) {
    // Green with a darker lip, deep enough for white labels at 4.5:1 or
    // better; a grey tint makes it look switched off. The gloss keeps to the
    // top edge, above the labels.
    RoundedRect(cr, 4, 10, w - 8, h - 12, 36);
    cairo_set_source_rgba(cr, 0.10, 0.42, 0.20, 1);
    cairo_fill(cr);
    // The face starts 8 units above the lip and ends 10 units above the lip's bottom, so that
    // strip of darker green stays visible. At a height of 128 the lip covers y 10 to 126 and the
    // face y 2 to 116.
    RoundedRect(cr, 4, 2, w - 8, h - 14, 36);
    VerticalGradient(cr, 2, h - 12, Rgb{0.17, 0.52, 0.25}, Rgb{0.09, 0.40, 0.18});
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.05, 0.30, 0.12, 0.6);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // The gloss is a fifth of the face's height, about 23 units at the table's size of 128, and
    // ends near y 31.
    RoundedRect(cr, 16, 8, w - 32, (h - 14) * 0.2, 12);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_fill(cr);
}

void PaintPanel(cairo_t* cr, int w, int h) {
    // A deep, slightly see-through card for white texts.
    RoundedRect(cr, 6, 10, w - 12, h - 14, 40);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
    cairo_fill(cr);
    // Same size as the shadow but 6 units higher, so the shadow shows along the bottom edge. As
    // the card has an alpha of 0.92, a trace of the shadow also comes through it.
    RoundedRect(cr, 6, 4, w - 12, h - 14, 40);
    VerticalGradient(cr, 4, h - 10, Rgb{0.27, 0.24, 0.55}, Rgb{0.17, 0.15, 0.38}, 0.92);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.62, 0.58, 0.95, 0.9);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
}

// Plain white shapes that take their colour from the tint.
void PaintPlain(cairo_t* cr, int w, int h, double radius) {
    // With no radius the whole surface is covered, corners included. With one, as for
    // "lock_cover", the corners stay transparent; there the radius equals the table's slice of 40,
    // so the curves lie wholly inside the unstretched corners.
    if (radius <= 0) {
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_paint(cr);
        return;
    }
    RoundedRect(cr, 0, 0, w, h, radius);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
}

void PaintBar(cairo_t* cr, int w, int h, bool fill) {
    // Half of the inset height h - 4, so both ends are full half circles: 30 units for a bar 64
    // high.
    double r = h / 2.0 - 2;
    RoundedRect(cr, 2, 2, w - 4, h - 4, r);
    if (fill) {
        // A deep amber: the white count over it reads as well on the
        // filled part as on the empty one.
        VerticalGradient(cr, 2, h - 2, Rgb{0.74, 0.32, 0.04}, Rgb{0.60, 0.22, 0.02});
        cairo_fill(cr);
        RoundedRect(cr, 10, 6, w - 20, (h - 12) * 0.25, r * 0.5);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
        cairo_fill(cr);
    } else {
        cairo_set_source_rgba(cr, 0.10, 0.09, 0.22, 0.85);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
}

// Icons ----------------------------------------------------------------------------------

void IconShadow(cairo_t* cr) {
    // Expects the icon's outline as the current path and leaves it there for the caller to fill.
    // The caller must set its own source afterwards, and inherits the line width of 10 and the
    // round joins. Half of the stroke lies inside the shape and is covered by that fill, so about
    // 5 units of shadow remain around it.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 10);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
}

void PaintGear(cairo_t* cr, int w, int h) {
    double cx = w / 2.0, cy = h / 2.0;
    const int teeth = 8;
    double outer = w * 0.42, inner = w * 0.32;
    cairo_new_path(cr);
    // Sixteen arcs of 22.5 degrees alternate between the outer and inner radius. Cairo joins each
    // arc to the end of the one before with a straight line, and these lines form the flanks of
    // the teeth. The first arc runs from -11.25 to 11.25 degrees, so a tooth is centred on the
    // right.
    for (int i = 0; i < teeth * 2; ++i) {
        double a0 = i * PI / teeth - PI / teeth / 2;
        double a1 = a0 + PI / teeth;
        double r = i % 2 == 0 ? outer : inner;
        cairo_arc(cr, cx, cy, r, a0, a1);
    }
    cairo_close_path(cr);
    Circle(cr, cx, cy, w * 0.13);
    // The centre circle is part of the same path, and under the even-odd rule the area inside both
    // outlines stays empty. That makes the hole truly transparent instead of painted over.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    IconShadow(cr);
    VerticalGradient(cr, cy - outer, cy + outer, Rgb{0.96, 0.97, 1.0}, Rgb{0.72, 0.76, 0.86});
    cairo_fill(cr);
    // Back to cairo's default rule, so that anything filled later on this context is not affected.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void PaintWheel(cairo_t* cr, int w, int h) {
    // The centre is moved down by 8 to make room for the pointer. At 256 units the rim's centre
    // line tops out at y 33.6, and the pointer runs from 11.6 down to 51.6, 18 units inside the
    // wheel.
    double cx = w / 2.0, cy = h / 2.0 + 8, r = w * 0.40;
    const int segments = 8;
    for (int i = 0; i < segments; ++i) {
        // Starting at the centre turns the arc into a wedge: cairo links the current point to the
        // arc's start, and closing the path returns to the centre. Hues step by 45 degrees.
        cairo_move_to(cr, cx, cy);
        cairo_arc(cr, cx, cy, r, i * 2 * PI / segments, (i + 1) * 2 * PI / segments);
        cairo_close_path(cr);
        Set(cr, Hsv(i * 360.0 / segments, 0.65, 0.98));
        cairo_fill(cr);
    }
    Circle(cr, cx, cy, r);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 12);
    cairo_stroke(cr);
    Circle(cr, cx, cy, r * 0.16);
    Set(cr, Rgb{1.0, 0.85, 0.3});
    cairo_fill(cr);
    // The pointer at the top.
    cairo_move_to(cr, cx - 20, cy - r - 22);
    cairo_line_to(cr, cx + 20, cy - r - 22);
    cairo_line_to(cr, cx, cy - r + 18);
    cairo_close_path(cr);
    Set(cr, Rgb{0.90, 0.15, 0.20});
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

void PaintBag(cairo_t* cr, int w, int h) {
    cairo_set_line_width(cr, 14);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Angles grow clockwise on screen because y points down, so PI to 2 PI is the upper half of
    // the circle. The handle's ends lie below the bag's top edge at 0.36 h and are hidden by the
    // bag drawn next.
    cairo_arc(cr, w / 2.0, h * 0.38, w * 0.16, PI, 2 * PI);
    cairo_set_source_rgba(cr, 0.45, 0.25, 0.10, 1);
    cairo_stroke(cr);
    RoundedRect(cr, w * 0.18, h * 0.36, w * 0.64, h * 0.52, 20);
    IconShadow(cr);
    VerticalGradient(cr, h * 0.36, h * 0.88, Rgb{1.0, 0.66, 0.25}, Rgb{0.90, 0.40, 0.10});
    cairo_fill(cr);
    Circle(cr, w / 2.0, h * 0.62, w * 0.09);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_fill(cr);
}

void PaintClipboard(cairo_t* cr, int w, int h) {
    RoundedRect(cr, w * 0.20, h * 0.14, w * 0.60, h * 0.76, 18);
    IconShadow(cr);
    Set(cr, Rgb{0.98, 0.96, 0.90});
    cairo_fill(cr);
    RoundedRect(cr, w * 0.36, h * 0.08, w * 0.28, h * 0.12, 10);
    Set(cr, Rgb{0.55, 0.40, 0.30});
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int i = 0; i < 3; ++i) {
        // The three rows lie at 0.34, 0.52 and 0.70 of the height; tick and line share the same y.
        double y = h * (0.34 + i * 0.18);
        cairo_set_line_width(cr, 9);
        cairo_move_to(cr, w * 0.28, y);
        cairo_line_to(cr, w * 0.33, y + 10);
        cairo_line_to(cr, w * 0.43, y - 10);
        Set(cr, Rgb{0.20, 0.70, 0.30});
        cairo_stroke(cr);
        cairo_set_line_width(cr, 8);
        cairo_move_to(cr, w * 0.50, y);
        cairo_line_to(cr, w * 0.72, y);
        cairo_set_source_rgba(cr, 0.45, 0.45, 0.55, 1);
        cairo_stroke(cr);
    }
}

void PaintCalendar(cairo_t* cr, int w, int h) {
    RoundedRect(cr, w * 0.16, h * 0.18, w * 0.68, h * 0.68, 22);
    IconShadow(cr);
    Set(cr, Rgb{1, 1, 1});
    cairo_fill(cr);
    cairo_save(cr);
    // The outline has to be built again because the fill above cleared it. Clipping to it gives
    // the red band the page's rounded top corners.
    RoundedRect(cr, w * 0.16, h * 0.18, w * 0.68, h * 0.68, 22);
    cairo_clip(cr);
    cairo_rectangle(cr, 0, h * 0.18, w, h * 0.18);
    Set(cr, Rgb{0.92, 0.22, 0.25});
    cairo_fill(cr);
    // A clip can only be narrowed, so restoring the saved state is what lets the binding rings
    // below stand out above the page.
    cairo_restore(cr);
    for (int side = -1; side <= 1; side += 2) {
        RoundedRect(cr, w / 2.0 + side * w * 0.18 - 8, h * 0.12, 16, h * 0.14, 8);
        Set(cr, Rgb{0.35, 0.35, 0.42});
        cairo_fill(cr);
    }
    CentredText(cr, "7", w / 2.0, h * 0.62, h * 0.34, Rgb{0.25, 0.25, 0.35});
}

void PaintTrophy(cairo_t* cr, int w, int h) {
    Rgb gold{1.0, 0.80, 0.20}, deep{0.85, 0.55, 0.05};
    cairo_set_line_width(cr, 12);
    for (int side = -1; side <= 1; side += 2) {
        cairo_new_sub_path(cr);
        // Whole circles are drawn for the handles; the cup painted over them hides their inner
        // parts.
        cairo_arc(cr, w / 2.0 + side * w * 0.26, h * 0.34, w * 0.10, 0, 2 * PI);
        Set(cr, deep);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, w * 0.26, h * 0.18);
    cairo_line_to(cr, w * 0.74, h * 0.18);
    // The two curves mirror each other about the middle of the picture and meet at the cup's
    // bottom; change their control points in pairs to keep it symmetrical.
    cairo_curve_to(cr, w * 0.74, h * 0.50, w * 0.62, h * 0.58, w * 0.50, h * 0.60);
    cairo_curve_to(cr, w * 0.38, h * 0.58, w * 0.26, h * 0.50, w * 0.26, h * 0.18);
    cairo_close_path(cr);
    IconShadow(cr);
    VerticalGradient(cr, h * 0.18, h * 0.6, gold, deep);
    cairo_fill(cr);
    // The stem starts at 0.58 h, slightly above the cup's lowest point at 0.60 h, so that the two
    // overlap.
    cairo_rectangle(cr, w * 0.45, h * 0.58, w * 0.10, h * 0.14);
    Set(cr, deep);
    cairo_fill(cr);
    RoundedRect(cr, w * 0.30, h * 0.72, w * 0.40, h * 0.12, 8);
    Set(cr, Rgb{0.55, 0.35, 0.20});
    cairo_fill(cr);
    CentredText(cr, "1", w / 2.0, h * 0.36, h * 0.2, Rgb{1, 1, 1});
}

void PaintLock(cairo_t* cr, int w, int h) {
    cairo_set_line_width(cr, 18);
    cairo_arc(cr, w / 2.0, h * 0.42, w * 0.18, PI, 2 * PI);
    // The arc ends on the right, so this line continues it as the right leg. The left leg needs
    // its own move. Both reach down to 0.50 h, past the body's top at 0.46 h, and the body then
    // covers their ends.
    cairo_line_to(cr, w / 2.0 + w * 0.18, h * 0.50);
    cairo_move_to(cr, w / 2.0 - w * 0.18, h * 0.50);
    cairo_line_to(cr, w / 2.0 - w * 0.18, h * 0.42);
    cairo_set_source_rgba(cr, 0.80, 0.82, 0.88, 1);
    cairo_stroke(cr);
    RoundedRect(cr, w * 0.22, h * 0.46, w * 0.56, h * 0.42, 18);
    IconShadow(cr);
    VerticalGradient(cr, h * 0.46, h * 0.88, Rgb{1.0, 0.82, 0.30}, Rgb{0.88, 0.58, 0.10});
    cairo_fill(cr);
    Circle(cr, w / 2.0, h * 0.63, w * 0.06);
    cairo_rectangle(cr, w / 2.0 - 6, h * 0.63, 12, h * 0.14);
    cairo_set_source_rgba(cr, 0.35, 0.22, 0.05, 1);
    cairo_fill(cr);
}

void PaintRocket(cairo_t* cr, int w, int h) {
    double cx = w / 2.0;
    // Flame.
    cairo_move_to(cr, cx - 20, h * 0.74);
    cairo_curve_to(cr, cx - 22, h * 0.86, cx - 6, h * 0.90, cx, h * 0.97);
    cairo_curve_to(cr, cx + 6, h * 0.90, cx + 22, h * 0.86, cx + 20, h * 0.74);
    cairo_close_path(cr);
    VerticalGradient(cr, h * 0.74, h * 0.97, Rgb{1.0, 0.90, 0.30}, Rgb{1.0, 0.35, 0.10});
    cairo_fill(cr);
    // Fins.
    for (int side = -1; side <= 1; side += 2) {
        cairo_move_to(cr, cx + side * 28, h * 0.52);
        cairo_line_to(cr, cx + side * 62, h * 0.76);
        cairo_line_to(cr, cx + side * 26, h * 0.72);
        cairo_close_path(cr);
        Set(cr, Rgb{0.90, 0.20, 0.25});
        cairo_fill(cr);
    }
    // Body.
    cairo_move_to(cr, cx, h * 0.06);
    cairo_curve_to(cr, cx + 52, h * 0.22, cx + 40, h * 0.60, cx + 28, h * 0.76);
    cairo_line_to(cr, cx - 28, h * 0.76);
    cairo_curve_to(cr, cx - 40, h * 0.60, cx - 52, h * 0.22, cx, h * 0.06);
    cairo_close_path(cr);
    IconShadow(cr);
    VerticalGradient(cr, h * 0.06, h * 0.76, Rgb{1, 1, 1}, Rgb{0.78, 0.82, 0.90});
    cairo_fill(cr);
    Circle(cr, cx, h * 0.36, 18);
    Set(cr, Rgb{0.30, 0.65, 0.95});
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.25, 0.30, 0.45, 1);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
}

void PaintCoin(cairo_t* cr, int w, int h) {
    double cx = w / 2.0, cy = h / 2.0, r = w * 0.44;
    SoftShadow(cr, cx + 4, cy + 8, r, r, 0.25);
    Circle(cr, cx, cy, r);
    // The gradient runs from the upper left to the lower right of the coin, as if light came from
    // the upper left.
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.92, 0.45);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.88, 0.58, 0.08);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    Circle(cr, cx, cy, r * 0.78);
    cairo_set_source_rgba(cr, 0.70, 0.45, 0.02, 0.8);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    // Embossed star.
    cairo_new_path(cr);
    // Ten corners, 36 degrees apart, alternate between the long and the short radius and make a
    // five-pointed star. Starting at -PI / 2 puts the first tip at the top.
    for (int i = 0; i < 10; ++i) {
        double a = -PI / 2 + i * PI / 5;
        double rr = (i % 2 == 0) ? r * 0.48 : r * 0.2;
        if (i == 0) {
            cairo_move_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr);
        } else {
            cairo_line_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr);
        }
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 0.97, 0.75, 1);
    cairo_fill(cr);
}

void PaintGem(cairo_t* cr, int w, int h) {
    double cx = w / 2.0;
    double top = h * 0.22, mid = h * 0.40, bottom = h * 0.86;
    double half = w * 0.40, topHalf = w * 0.24;
    SoftShadow(cr, cx, bottom, half * 0.7, 14, 0.25);
    // Crown facets.
    struct Facet {
        // Four corners in drawing order. A triangle is stored by repeating its last corner, as the
        // middle facet does; the extra edge has no length.
        double x0, y0, x1, y1, x2, y2, x3, y3;
        Rgb c;
    };
    Rgb light{0.55, 0.95, 1.0}, base{0.15, 0.65, 0.95}, deep{0.10, 0.35, 0.80};
    Facet facets[] = {
        {cx - topHalf, top, cx, top, cx - half * 0.35, mid, cx - half, mid, light},
        {cx, top, cx + topHalf, top, cx + half, mid, cx + half * 0.35, mid, base},
        {cx, top, cx + half * 0.35, mid, cx - half * 0.35, mid, cx - half * 0.35, mid,
         Mix(light, Rgb{1, 1, 1}, 0.4)},
    };
    for (const Facet& f : facets) {
        cairo_move_to(cr, f.x0, f.y0);
        cairo_line_to(cr, f.x1, f.y1);
        cairo_line_to(cr, f.x2, f.y2);
        cairo_line_to(cr, f.x3, f.y3);
        cairo_close_path(cr);
        Set(cr, f.c);
        cairo_fill(cr);
    }
    // Pavilion.
    cairo_move_to(cr, cx - half, mid);
    // The three lower triangles share the bottom tip and split the girdle at the same 0.35 of the
    // half width as the crown facets, so the edges above and below line up.
    cairo_line_to(cr, cx - half * 0.35, mid);
    cairo_line_to(cr, cx, bottom);
    cairo_close_path(cr);
    Set(cr, base);
    cairo_fill(cr);
    cairo_move_to(cr, cx - half * 0.35, mid);
    cairo_line_to(cr, cx + half * 0.35, mid);
    cairo_line_to(cr, cx, bottom);
    cairo_close_path(cr);
    Set(cr, Mix(base, light, 0.5));
    cairo_fill(cr);
    cairo_move_to(cr, cx + half * 0.35, mid);
    cairo_line_to(cr, cx + half, mid);
    cairo_line_to(cr, cx, bottom);
    cairo_close_path(cr);
    Set(cr, deep);
    cairo_fill(cr);
    // Outline.
    cairo_move_to(cr, cx - topHalf, top);
    cairo_line_to(cr, cx + topHalf, top);
    cairo_line_to(cr, cx + half, mid);
    cairo_line_to(cr, cx, bottom);
    cairo_line_to(cr, cx - half, mid);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.05, 0.20, 0.50, 0.8);
    cairo_set_line_width(cr, 4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void PaintHand(cairo_t* cr, int w, int h) {
    Rgb skin{1.0, 0.85, 0.70};
    Rgb line{0.55, 0.35, 0.25};
    cairo_set_line_width(cr, 6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Pointing finger (tip at the top centre, where the hint points).
    RoundedRect(cr, w * 0.42, h * 0.06, w * 0.16, h * 0.50, w * 0.08);
    Set(cr, skin);
    cairo_fill_preserve(cr);
    Set(cr, line);
    cairo_stroke(cr);
    // Palm with folded fingers.
    RoundedRect(cr, w * 0.30, h * 0.44, w * 0.46, h * 0.42, w * 0.12);
    Set(cr, skin);
    cairo_fill_preserve(cr);
    Set(cr, line);
    cairo_stroke(cr);
    // The three folds are collected in one path and stroked once, in the outline colour still set
    // from the palm.
    for (int i = 0; i < 3; ++i) {
        double fy = h * (0.50 + i * 0.10);
        cairo_move_to(cr, w * 0.60, fy);
        cairo_line_to(cr, w * 0.74, fy);
    }
    cairo_stroke(cr);
    // Thumb.
    RoundedRect(cr, w * 0.18, h * 0.50, w * 0.20, h * 0.12, h * 0.06);
    Set(cr, skin);
    cairo_fill_preserve(cr);
    Set(cr, line);
    cairo_stroke(cr);
    // Cuff.
    RoundedRect(cr, w * 0.32, h * 0.84, w * 0.42, h * 0.12, 8);
    Set(cr, Rgb{0.30, 0.55, 0.95});
    cairo_fill_preserve(cr);
    Set(cr, line);
    cairo_stroke(cr);
}

void PaintDelete(cairo_t* cr, int w, int h) {
    double cx = w / 2.0, cy = h / 2.0;
    Circle(cr, cx, cy, w * 0.45);
    VerticalGradient(cr, 0, h, Rgb{1.0, 0.42, 0.42}, Rgb{0.78, 0.12, 0.18});
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    // Bin.
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    // Lid, handle and bin are filled with the one white source set above. The lid ends at cy - 42
    // and the bin starts at cy - 36, so a 6-unit strip of red separates them.
    RoundedRect(cr, cx - 44, cy - 58, 88, 16, 5);
    cairo_fill(cr);
    RoundedRect(cr, cx - 14, cy - 70, 28, 14, 4);
    cairo_fill(cr);
    cairo_move_to(cr, cx - 38, cy - 36);
    cairo_line_to(cr, cx + 38, cy - 36);
    cairo_line_to(cr, cx + 30, cy + 66);
    cairo_line_to(cr, cx - 30, cy + 66);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.80, 0.15, 0.20, 1);
    cairo_set_line_width(cr, 7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = -1; i <= 1; ++i) {
        cairo_move_to(cr, cx + i * 18, cy - 20);
        // The slots lean inwards, from 18 units off the centre at the top to 15 at the bottom,
        // following the bin's narrowing sides.
        cairo_line_to(cr, cx + i * 15, cy + 50);
    }
    cairo_stroke(cr);
}

void PaintBadge(cairo_t* cr, int w, int h) {
    double cx = w / 2.0, cy = h / 2.0, r = w * 0.40;
    // A dark outer rim keeps the badge apart from a gold frame or glare under it.
    Circle(cr, cx, cy, w * 0.455);
    cairo_set_source_rgba(cr, 0.28, 0.04, 0.10, 1);
    cairo_fill(cr);
    Circle(cr, cx, cy, r);
    // Deep enough for the white number on it.
    VerticalGradient(cr, cy - r, cy + r, Rgb{0.78, 0.10, 0.12}, Rgb{0.58, 0.02, 0.07});
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, w * 0.06);
    cairo_stroke(cr);
    // No mark of its own: the scene writes a number or nothing on it.
    Circle(cr, cx - r * 0.25, cy - r * 0.35, r * 0.35);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_fill(cr);
}

// The 32-bit FNV-1a hash. It gives the same value on every run and platform, which std::hash does
// not promise, so a colour derived from it stays put. Reading the bytes as unsigned char keeps
// those above 127 from being sign-extended before the XOR.
uint32_t Fnv1a(const std::string& s) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : s) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

void PaintOther(cairo_t* cr, int w, int h, const std::string& id) {
    uint32_t hash = Fnv1a(id);
    // The hue is a whole degree from 0 to 359 and the saturation 0.45 to 0.64, taken from higher
    // bits so that it does not simply follow the hue. Brightness is fixed. Different ids can still
    // land on the same colour.
    Rgb c = Hsv(hash % 360, 0.45 + (hash >> 9) % 20 / 100.0, 0.85);
    RoundedRect(cr, 6, 10, w - 12, h - 14, 36);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
    cairo_fill(cr);
    RoundedRect(cr, 6, 4, w - 12, h - 14, 36);
    VerticalGradient(cr, 4, h - 10, Mix(c, Rgb{1, 1, 1}, 0.25), c);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

// An on/off toggle: a rounded track, green with the knob on the right when
// on, a dim slate with the knob on the left when off.
void PaintSwitch(cairo_t* cr, int w, int h, bool on) {
    double r = h / 2.0 - 6;
    RoundedRect(cr, 6, 10, w - 12, h - 14, r);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
    RoundedRect(cr, 6, 4, w - 12, h - 14, r);
    if (on) {
        VerticalGradient(cr, 4, h - 10, Rgb{0.42, 0.86, 0.45}, Rgb{0.18, 0.62, 0.30});
    } else {
        VerticalGradient(cr, 4, h - 10, Rgb{0.36, 0.36, 0.48}, Rgb{0.24, 0.24, 0.34});
    }
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // The knob keeps 6 units of track around it. For 256 by 128 its radius is 57 - 6 = 51 and its
    // centre is at y 61, with x 193 when on and 63 when off.
    double kr = (h - 14) / 2.0 - 6;
    double cy = 4 + (h - 14) / 2.0;
    double cx = on ? w - 6 - 6 - kr : 6 + 6 + kr;
    Circle(cr, cx, cy + 3, kr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
    Circle(cr, cx, cy, kr);
    VerticalGradient(cr, cy - kr, cy + kr, Rgb{1.0, 1.0, 1.0}, Rgb{0.86, 0.87, 0.93});
    cairo_fill(cr);
}

// Accepts "phone_" followed by one to four decimal digits and nothing else, and writes the tier
// only on success. "phone_07" gives 7; "phone_", "phone_x" and "phone_12345" are refused and go
// through the normal lookup.
bool PhoneTier(const std::string& id, int& tier) {
    const std::string prefix = "phone_";
    if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string digits = id.substr(prefix.size());
    // The limit of four digits keeps the number at 9999 or below, so atoi cannot overflow.
    if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return false;
    }
    tier = std::atoi(digits.c_str());
    return true;
}

// How each known picture is painted, its size and its stretchable border.
struct Painter {
    // Size and slice are in unscaled picture units. Several painters mix fractions of the size
    // with fixed distances, so changing a size here can upset a drawing's proportions.
    int width, height, slice;
    // A plain function pointer, so a lambda in the table can bind a flag or number only by writing
    // it in its body; one with captures would not convert.
    void (*paint)(cairo_t*, int, int);
};

// The rewards' pictures join the registry's own.
std::map<std::string, Painter> WithRewardPictures(std::map<std::string, Painter> painters) {
    // emplace leaves an existing entry alone, so if a reward picture has the same id as one in the
    // table below, the table's painter is kept.
    for (const auto& [id, p] : RewardPainters()) painters.emplace(id, Painter{p.width, p.height, p.slice, p.paint});
    return painters;
}

const std::map<std::string, Painter>& Painters() {
    // Built on the first call and constant from then on; C++ guarantees that the initialisation
    // runs once even when threads race for it. Iterators and references into the map stay valid
    // because nothing changes it.
    static const std::map<std::string, Painter> painters = WithRewardPictures({
        {"background", {270, 480, 0, PaintBackground}},
        {"box", {256, 256, 0, [](cairo_t* cr, int w, int h) { PaintBox(cr, w, h, false); }}},
        {"golden_box", {256, 256, 0, [](cairo_t* cr, int w, int h) { PaintBox(cr, w, h, true); }}},
        {"round_default", {256, 256, 0, [](cairo_t* cr, int w, int h) { PaintRound(cr, w, h, false); }}},
        {"round_gold", {256, 256, 0, [](cairo_t* cr, int w, int h) { PaintRound(cr, w, h, true); }}},
        {"glare", {256, 256, 0, PaintGlare}},
        {"reach_ring", {256, 256, 0, PaintReachRing}},
        {"key_cursor", {256, 256, 0, PaintKeyCursor}},
        {"focus_ring", {256, 256, 48, PaintFocusRing}},
        {"button", {384, 128, 44, PaintButton}},
        {"panel", {256, 256, 48, PaintPanel}},
        {"panel_backdrop", {8, 8, 0, [](cairo_t* cr, int w, int h) { PaintPlain(cr, w, h, 0); }}},
        {"panel_band", {256, 128, 0, [](cairo_t* cr, int w, int h) { PaintPlain(cr, w, h, 0); }}},
        {"lock_cover", {256, 256, 40, [](cairo_t* cr, int w, int h) { PaintPlain(cr, w, h, 40); }}},
        {"bar_back", {256, 64, 30, [](cairo_t* cr, int w, int h) { PaintBar(cr, w, h, false); }}},
        {"bar_fill", {256, 64, 30, [](cairo_t* cr, int w, int h) { PaintBar(cr, w, h, true); }}},
        {"coin", {256, 256, 0, PaintCoin}},
        {"gem", {256, 256, 0, PaintGem}},
        {"hand", {256, 256, 0, PaintHand}},
        {"delete", {256, 256, 0, PaintDelete}},
        {"badge", {128, 128, 0, PaintBadge}},
        {"icon_settings", {256, 256, 0, PaintGear}},
        {"icon_spin", {256, 256, 0, PaintWheel}},
        {"icon_shop", {256, 256, 0, PaintBag}},
        {"icon_tasks", {256, 256, 0, PaintClipboard}},
        {"icon_daily", {256, 256, 0, PaintCalendar}},
        {"icon_leaderboard", {256, 256, 0, PaintTrophy}},
        {"icon_lock", {256, 256, 0, PaintLock}},
        {"rocket", {256, 256, 0, PaintRocket}},
        {"reward_wheel", {512, 512, 0, PaintRewardWheel}},
        {"wheel_pointer", {128, 160, 0, PaintWheelPointer}},
        {"boost_x2", {256, 256, 0, [](cairo_t* cr, int w, int h) { PaintBoost(cr, w, h, 2); }}},
        {"boost_x5", {256, 256, 0, [](cairo_t* cr, int w, int h) { PaintBoost(cr, w, h, 5); }}},
        {"switch_on", {256, 128, 0, [](cairo_t* cr, int w, int h) { PaintSwitch(cr, w, h, true); }}},
        {"switch_off", {256, 128, 0, [](cairo_t* cr, int w, int h) { PaintSwitch(cr, w, h, false); }}},
    });
    return painters;
}

}  // namespace

Picture PaintPicture(const std::string& id) { return PaintPicture(id, 1); }

Picture PaintPicture(const std::string& id, int scale) {
    // A scale of 0 or less becomes 1 and one above 8 becomes 8; the value actually used is
    // reported in Picture::scale.
    scale = std::clamp(scale, 1, 8);
    // These values stand for ids with no table entry. Phones keep the 256 by 256 size but drop the
    // slice.
    int w = 256, h = 256, slice = 44;
    int tier = 0;
    bool phone = PhoneTier(id, tier);
    const auto& painters = Painters();
    auto known = painters.find(id);
    // The phone test comes first here and again when painting, so a table entry with such an id
    // would have no effect. Both chains must keep the same order, or a picture would get another
    // one's size.
    if (phone) {
        slice = 0;
    } else if (known != painters.end()) {
        w = known->second.width;
        h = known->second.height;
        slice = known->second.slice;
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
    // The painters draw in picture units; the surface holds `scale` pixels for each.
    cairo_scale(cr, scale, scale);
    if (phone) {
        PaintDevice(cr, w, h, tier);
    } else if (known != painters.end()) {
        known->second.paint(cr, w, h);
    } else {
        PaintOther(cr, w, h, id);
    }

    // The context goes first, then the flush makes sure that all drawing has reached the surface's
    // memory before it is read directly.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // From here on w and h count pixels, so this has to stay after the painters have run. A
    // "button" at scale 2 comes out as 768 by 256 with a slice of 88.
    w *= scale;
    h *= scale;

    Picture picture;
    picture.width = w;
    picture.height = h;
    picture.slice = slice * scale;
    picture.scale = scale;
    picture.argb.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        // Rows are stride bytes apart, which may be more than w * 4. ARGB32 pixels are 32-bit
        // words in the machine's own byte order with alpha on top, so the shifts below work
        // whatever that order is.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            uint32_t a = p >> 24;
            // Fully transparent pixels stay 0, which also keeps a zero alpha out of the division
            // below.
            uint32_t out = 0;
            if (a == 255) {
                out = p;
            } else if (a > 0) {
                // cairo keeps colours multiplied by alpha; the renderer wants them straight.
                auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
                // Each channel is divided by alpha with rounding: for a = 128 and c = 64, (64 *
                // 255 + 64) / 128 = 128. The cap at 255 keeps a result from spilling into the next
                // channel.
                out = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
            }
            picture.argb[static_cast<size_t>(y) * w + x] = out;
        }
    }
    // The surface owns the memory behind data, so it may be released only after the copy.
    cairo_surface_destroy(surface);
    return picture;
}

// Lists the table's ids in the map's sorted order, then "phone_0" to "phone_11". This is not a
// limit on what can be painted: higher tiers and unknown ids still get a picture on request.
std::vector<std::string> CommonPictureIds() {
    std::vector<std::string> ids;
    for (const auto& [id, painter] : Painters()) ids.push_back(id);
    for (int tier = 0; tier < 12; ++tier) ids.push_back("phone_" + std::to_string(tier));
    return ids;
}

PictureSource GamePictures() {
    PictureSource source;
    // The lambda captures nothing, so the source can be copied and kept without regard to
    // lifetimes. Naming both arguments also picks the scaled overload of PaintPicture.
    source.paint = [](const std::string& id, int scale) { return PaintPicture(id, scale); };
    source.commonIds = CommonPictureIds();
    return source;
}

}  // namespace qb::paint
