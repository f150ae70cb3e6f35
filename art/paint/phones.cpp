// The devices of the catalogue, from the first handset with an antenna to
// gadgets nobody has built yet. Each one has an outline of its own and its own
// light-and-dark layout, so tiers read apart by shape alone; colour only adds.
// Later tiers glow more, so reaching them feels like a reward.
//
// Every drawing works in a 256 x 256 design square; the top-right corner is
// left calm because the tier badge sits over it on the board.

#include <array>
#include <cmath>

#include "art/paint/paint_kit.h"

namespace qb::paint {

namespace {

constexpr Rgb INK{0.10, 0.08, 0.20};
constexpr Rgb WHITE{1, 1, 1};

// Blends towards white: t = 0 leaves the colour alone and t = 1 gives pure white.
Rgb Lighter(Rgb c, double t) { return Mix(c, WHITE, t); }
Rgb Darker(Rgb c, double t) { return Mix(c, Rgb{0, 0, 0}, t); }

// Fills the current path as a glossy cartoon part: a dark outline, a vertical
// gradient and a hard-edged highlight across its upper left. Consumes the path.
void Shell(cairo_t* cr, Rgb top, Rgb bottom, double ink = 7.0, double gloss = 0.30) {
    double x0, y0, x1, y1;
    // The box is that of the path itself, without the outline's width. The gradient and the gloss
    // both take their span from it, so when several shapes are gathered in one path they share a
    // single run of light.
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (ink > 0) {
        Set(cr, INK, 0.92);
        cairo_set_line_width(cr, ink);
        // The outline goes down before the fill, which then hides its inner half. An ink of 7
        // therefore shows as 3.5 units outside the shape.
        cairo_stroke_preserve(cr);
    }
    VerticalGradient(cr, y0, y1, top, bottom);
    cairo_fill_preserve(cr);
    if (gloss <= 0) {
        // The path was kept for the gloss step. Leaving it would merge this shape into the next
        // one drawn.
        cairo_new_path(cr);
        return;
    }
    cairo_save(cr);
    // Clipping uses up the path, so this branch also ends with an empty one. The matching restore
    // lifts the clip again.
    cairo_clip(cr);
    // The gradient covers 55% of the way from the top-left to the bottom-right of the box. With a
    // gloss of 0.30 the white fades to 0.105 at stop 0.62 and drops to nothing at 0.63, which
    // makes the hard edge. Past its end the gradient stays transparent.
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x0 + (x1 - x0) * 0.55, y0 + (y1 - y0) * 0.55);
    cairo_pattern_add_color_stop_rgba(p, 0.0, 1, 1, 1, gloss);
    cairo_pattern_add_color_stop_rgba(p, 0.62, 1, 1, 1, gloss * 0.35);
    cairo_pattern_add_color_stop_rgba(p, 0.63, 1, 1, 1, 0.0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void ShellRect(cairo_t* cr, double x, double y, double w, double h, double r, Rgb top, Rgb bottom,
               double ink = 7.0) {
    // Uses the default gloss; callers that want a matt rectangle build the path themselves and
    // call Shell with a gloss of 0.
    RoundedRect(cr, x, y, w, h, r);
    Shell(cr, top, bottom, ink);
}

// A screen: dark (or lit) glass with its content clipped inside and a diagonal
// reflection over it.
template <typename Content>
void Screen(cairo_t* cr, double x, double y, double w, double h, double r, Rgb top, Rgb bottom,
            Content content) {
    RoundedRect(cr, x, y, w, h, r);
    Set(cr, INK);
    cairo_set_line_width(cr, 4);
    cairo_stroke_preserve(cr);
    VerticalGradient(cr, y, y + h, top, bottom);
    // Preserved once more so that the same outline can serve as the clip.
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    // Content draws in the caller's coordinates, not relative to x and y. It has to fill, stroke
    // or clear its own path, because a leftover path would be painted along with the reflection
    // below.
    content();
    // The reflection's lower edge slopes from 62% of the height on the left to 18% on the right.
    // On a screen 100 high that is from 62 down to 18 below the top. It is painted after the
    // content, so the content looks as if it lies behind the glass.
    cairo_move_to(cr, x, y + h * 0.62);
    cairo_line_to(cr, x + w, y + h * 0.18);
    cairo_line_to(cr, x + w, y);
    cairo_line_to(cr, x, y);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.13);
    cairo_fill(cr);
    cairo_restore(cr);
}

// A grid of rounded keys with a lit top edge.
void Keys(cairo_t* cr, double x, double y, int cols, int rows, double kw, double kh, double gx, double gy,
          Rgb color, double r = 3.0) {
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            // Positions step by key size plus gap, so the grid is cols * kw + (cols - 1) * gx
            // wide. Three keys of 18 with gaps of 7 take 68 units.
            double kx = x + col * (kw + gx), ky = y + row * (kh + gy);
            // A darker copy sits 1.5 lower, and the face is 1 shorter than the key. Together they
            // leave a dark lip of 2.5 units under each key.
            RoundedRect(cr, kx, ky + 1.5, kw, kh, r);
            Set(cr, Darker(color, 0.45));
            cairo_fill(cr);
            RoundedRect(cr, kx, ky, kw, kh - 1, r);
            VerticalGradient(cr, ky, ky + kh, Lighter(color, 0.3), color);
            cairo_fill(cr);
        }
    }
}

// A soft halo behind the late devices.
void Glow(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha) {
    // The outer stop keeps the same colour at zero alpha, so the halo fades out at radius r
    // without a visible rim or a shift in hue.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0.0, c.r, c.g, c.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 0.45, c.r, c.g, c.b, alpha * 0.45);
    cairo_pattern_add_color_stop_rgba(p, 1.0, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    Circle(cr, cx, cy, r);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// The reward glow of the far-future devices: stronger with every tier, deep
// enough in colour to show on the spot's pale ring.
void Aura(cairo_t* cr, Rgb c, int tier) {
    // Tier 17 gives 0.45 and tier 29 gives 0.45 + 12 * 0.04 = 0.93. The cap of 0.95 takes effect
    // from tier 30.
    double strength = std::min(0.95, 0.45 + (tier - 17) * 0.04);
    cairo_pattern_t* p = cairo_pattern_create_radial(128, 128, 20, 128, 128, 128);
    cairo_pattern_add_color_stop_rgba(p, 0.0, c.r, c.g, c.b, strength);
    cairo_pattern_add_color_stop_rgba(p, 0.55, c.r, c.g, c.b, strength * 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1.0, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    // Radius 128 around the centre just touches the edges of the 256 square, and the gradient
    // reaches zero there, so the aura isn't cut off.
    Circle(cr, 128, 128, 128);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // A white core goes on top of the colour. Its strength follows the aura: 0.385 at tier 17,
    // about 0.53 at tier 29.
    Glow(cr, 128, 128, 70, WHITE, 0.25 + strength * 0.3);
}

// A four-pointed star. It starts with a plain move, so the path must be empty or the older shapes
// would be filled in the sparkle's colour too.
void Sparkle(cairo_t* cr, double x, double y, double s, double alpha = 0.95) {
    cairo_move_to(cr, x, y - s);
    // Both control points sit at 12% of the size from the centre, which pulls each side inwards.
    // For s = 10 the tips are 10 out and the sides are drawn towards points 1.2 from the centre on
    // each axis.
    cairo_curve_to(cr, x + s * 0.12, y - s * 0.12, x + s * 0.12, y - s * 0.12, x + s, y);
    cairo_curve_to(cr, x + s * 0.12, y + s * 0.12, x + s * 0.12, y + s * 0.12, x, y + s);
    cairo_curve_to(cr, x - s * 0.12, y + s * 0.12, x - s * 0.12, y + s * 0.12, x - s, y);
    cairo_curve_to(cr, x - s * 0.12, y - s * 0.12, x - s * 0.12, y - s * 0.12, x, y - s);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 0.92, alpha);
    cairo_fill(cr);
}

void Dot(cairo_t* cr, double x, double y, double r, Rgb c, double a = 1.0) {
    Circle(cr, x, y, r);
    Set(cr, c, a);
    cairo_fill(cr);
}

// Called before the device is drawn, so the body covers the middle of its own shadow. The height
// of the ellipse is fixed; only its width follows the device.
void Ground(cairo_t* cr, double cx, double y, double rx) { SoftShadow(cr, cx, y, rx, 12, 0.30); }

// Strokes and consumes the current path. Width, round caps and round joins stay set on the context
// afterwards, until a restore brings back earlier values.
void Stroke(cairo_t* cr, double width, Rgb c, double a = 1.0) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Set(cr, c, a);
    cairo_stroke(cr);
}

// A little app grid: squares of cycling colours, for the touch-era screens.
void Apps(cairo_t* cr, double x, double y, int cols, int rows, double size, double gap, int seed) {
    static const std::array<Rgb, 6> colours = {Rgb{1.0, 0.42, 0.35}, Rgb{1.0, 0.78, 0.25}, Rgb{0.35, 0.82, 0.45},
                                               Rgb{0.30, 0.65, 1.00}, Rgb{0.72, 0.45, 1.0}, Rgb{1.0, 1.0, 1.0}};
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            RoundedRect(cr, x + col * (size + gap), y + row * (size + gap), size, size, size * 0.28);
            // Counts cells row by row and wraps at six colours, with seed choosing the first. Seed
            // 3 in a row of four picks 3, 4, 5, 0. With four columns the next row starts four
            // colours further on, so neighbouring rows differ.
            Set(cr, colours[static_cast<size_t>(row * cols + col + seed) % colours.size()]);
            cairo_fill(cr);
        }
    }
}

// Tiers ------------------------------------------------------------------------------------

void BrickPhone(cairo_t* cr) {
    Ground(cr, 128, 234, 52);
    // The pull-out antenna, kept on the left where the badge leaves it visible.
    RoundedRect(cr, 90, 12, 15, 60, 7);
    // Drawn before the body, whose top edge at y = 58 then hides the antenna's lower end at 72.
    Shell(cr, Rgb{0.45, 0.45, 0.50}, Rgb{0.18, 0.18, 0.22}, 6);
    Circle(cr, 97.5, 14, 10);
    Shell(cr, Rgb{0.55, 0.55, 0.60}, Rgb{0.20, 0.20, 0.24}, 5);
    ShellRect(cr, 80, 58, 96, 178, 16, Rgb{0.38, 0.38, 0.42}, Rgb{0.14, 0.14, 0.17});
    for (int i = 0; i < 3; ++i) {
        // Slots 2.5 high at steps of 5, so each gap equals a slot.
        RoundedRect(cr, 112, 68 + i * 5, 32, 2.5, 1);
        Set(cr, INK);
        cairo_fill(cr);
    }
    Screen(cr, 94, 88, 68, 30, 4, Rgb{0.78, 0.86, 0.42}, Rgb{0.56, 0.68, 0.26}, [cr] {
        for (int i = 0; i < 4; ++i) {
            // The top rises by 4 as the height grows by 4, so the bars share a baseline: 110 + 4
            // and 98 + 16 both come to 114. The bars and the block beside them are gathered into
            // one path and filled once.
            cairo_rectangle(cr, 104 + i * 6, 110 - i * 4, 4, 4 + i * 4);
        }
        cairo_rectangle(cr, 132, 98, 20, 6);
        Set(cr, Rgb{0.20, 0.26, 0.10});
        cairo_fill(cr);
    });
    RoundedRect(cr, 94, 126, 28, 12, 5);
    Set(cr, Rgb{0.30, 0.75, 0.35});
    cairo_fill(cr);
    RoundedRect(cr, 134, 126, 28, 12, 5);
    Set(cr, Rgb{0.90, 0.28, 0.25});
    cairo_fill(cr);
    // Three keys of 18 with gaps of 7 run from 94 to 162, the same left and right edges as the
    // screen above.
    Keys(cr, 94, 146, 3, 4, 18, 15, 7, 6, Rgb{0.82, 0.80, 0.72});
}

void BagPhone(cairo_t* cr) {
    Ground(cr, 128, 232, 94);
    // The carrying strap.
    cairo_move_to(cr, 64, 126);
    cairo_curve_to(cr, 60, 20, 196, 20, 192, 126);
    // Stroking consumes the path, so the same curve is laid twice. The 20-wide ink under the
    // 11-wide strap leaves a rim of 4.5 on either side.
    Stroke(cr, 20, INK, 0.92);
    cairo_move_to(cr, 64, 126);
    cairo_curve_to(cr, 60, 20, 196, 20, 192, 126);
    Stroke(cr, 11, Rgb{0.45, 0.30, 0.18});
    // The bag.
    cairo_move_to(cr, 50, 118);
    cairo_line_to(cr, 206, 118);
    cairo_curve_to(cr, 222, 118, 226, 128, 226, 146);
    cairo_line_to(cr, 222, 214);
    cairo_curve_to(cr, 222, 226, 214, 230, 202, 230);
    cairo_line_to(cr, 54, 230);
    cairo_curve_to(cr, 42, 230, 34, 226, 34, 214);
    cairo_line_to(cr, 30, 146);
    cairo_curve_to(cr, 30, 128, 34, 118, 50, 118);
    cairo_close_path(cr);
    // Painted over the strap, whose ends at y = 126 disappear behind the bag's top edge at 118.
    Shell(cr, Rgb{0.80, 0.68, 0.46}, Rgb{0.55, 0.43, 0.27});
    // Stitched pocket with a buckle.
    RoundedRect(cr, 56, 150, 144, 64, 10);
    Set(cr, Rgb{0.42, 0.32, 0.20}, 0.9);
    double dash = 6;
    // A single dash value is used for both the mark and the gap, so the stitches are 6 long and 6
    // apart.
    cairo_set_dash(cr, &dash, 1, 0);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // Dashes belong to the context and not to the path. Without this reset, the buckle's outline
    // and the later strokes of this drawing would be dashed as well.
    cairo_set_dash(cr, nullptr, 0, 0);
    ShellRect(cr, 112, 140, 32, 28, 5, Rgb{0.95, 0.82, 0.35}, Rgb{0.75, 0.55, 0.15}, 5);
    Keys(cr, 64, 176, 4, 2, 18, 12, 8, 6, Rgb{0.30, 0.28, 0.26});
    // One wide key per row, starting at 160 where the four narrow columns end: 64 + 3 * 26 + 18.
    // With a single column the zero gap is never used.
    Keys(cr, 160, 176, 1, 2, 32, 12, 0, 6, Rgb{0.30, 0.28, 0.26});
    // The corded handset lying on top.
    cairo_move_to(cr, 54, 108);
    cairo_curve_to(cr, 40, 120, 30, 140, 40, 150);
    // The cord comes before the handset, which hides its upper end.
    Stroke(cr, 4, INK);
    cairo_move_to(cr, 62, 86);
    cairo_curve_to(cr, 80, 100, 176, 100, 194, 86);
    cairo_line_to(cr, 208, 102);
    cairo_curve_to(cr, 214, 114, 200, 122, 186, 116);
    cairo_curve_to(cr, 160, 110, 96, 110, 70, 116);
    cairo_curve_to(cr, 56, 122, 42, 114, 48, 102);
    cairo_close_path(cr);
    // The handset is the last part painted, so it lies across the bag's top edge and both ends of
    // the strap.
    Shell(cr, Rgb{0.32, 0.32, 0.36}, Rgb{0.12, 0.12, 0.15});
}

// Everything between the outer save and restore is drawn upright around the centre line x = 128
// and tilted by the transform. The ground shadow is drawn before it and stays level.
void CandyBarPhone(cairo_t* cr) {
    Ground(cr, 128, 232, 52);
    // Leaning a little, as if just picked up.
    cairo_save(cr);
    cairo_translate(cr, 128, 128);
    // The two translations make the turn pivot on the centre of the square instead of its corner.
    // The y axis points down, so a negative angle leans the top to the left, here by about 15
    // degrees.
    cairo_rotate(cr, -0.26);
    cairo_translate(cr, -128, -128);
    RoundedRect(cr, 88, 16, 18, 24, 7);
    // The stub antenna reaches down to y = 40 and is covered from 28 on by the bar painted next.
    Shell(cr, Rgb{0.28, 0.30, 0.40}, Rgb{0.12, 0.12, 0.20}, 6);
    // A gently waisted bar.
    cairo_move_to(cr, 104, 28);
    cairo_line_to(cr, 152, 28);
    cairo_curve_to(cr, 170, 28, 176, 40, 176, 60);
    cairo_curve_to(cr, 176, 100, 168, 130, 168, 150);
    cairo_curve_to(cr, 168, 170, 180, 190, 180, 208);
    cairo_curve_to(cr, 180, 224, 166, 234, 128, 234);
    cairo_curve_to(cr, 90, 234, 76, 224, 76, 208);
    cairo_curve_to(cr, 76, 190, 88, 170, 88, 150);
    cairo_curve_to(cr, 88, 130, 80, 100, 80, 60);
    cairo_curve_to(cr, 80, 40, 86, 28, 104, 28);
    cairo_close_path(cr);
    // The gradient lives in the tilted coordinates too, so the shading turns with the body.
    Shell(cr, Rgb{0.30, 0.45, 0.90}, Rgb{0.12, 0.20, 0.50});
    Screen(cr, 96, 52, 64, 52, 8, Rgb{0.62, 0.85, 0.70}, Rgb{0.42, 0.68, 0.55}, [cr] {
        cairo_rectangle(cr, 104, 60, 30, 5);
        cairo_rectangle(cr, 104, 70, 44, 4);
        cairo_rectangle(cr, 104, 90, 14, 7);
        cairo_rectangle(cr, 138, 90, 14, 7);
        Set(cr, Rgb{0.12, 0.25, 0.18});
        // The four blocks form one path, so a single fill paints the lines of text and the two
        // soft-key labels together.
        cairo_fill(cr);
    });
    // The big navigation key and round number keys.
    cairo_save(cr);
    cairo_translate(cr, 128, 122);
    cairo_scale(cr, 26, 11);
    Circle(cr, 0, 0, 1);
    // Restored before Shell on purpose. The path keeps its stretched shape, but the outline is
    // stroked at normal scale; otherwise the ink would be 26 times wider across and 11 times down.
    cairo_restore(cr);
    Shell(cr, Rgb{0.95, 0.95, 1.0}, Rgb{0.68, 0.72, 0.82}, 4);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Columns sit at 106, 128 and 150, centred on the body's axis. Each key is its own
            // Shell, so each gets its own gradient.
            Circle(cr, 106 + col * 22, 150 + row * 19, 8);
            Shell(cr, Rgb{0.92, 0.94, 1.0}, Rgb{0.62, 0.66, 0.78}, 3, 0.0);
        }
    }
    cairo_restore(cr);
}

// Paints from back to front: lower half, then the tilted lid, then the hinge. The lid is drawn in
// coordinates whose origin is the hinge, so its y values are negative.
void FlipPhone(cairo_t* cr) {
    Ground(cr, 128, 236, 60);
    Rgb metal{0.96, 0.72, 0.84}, metalDark{0.70, 0.38, 0.55};
    // The lower half with its keys.
    ShellRect(cr, 76, 136, 104, 100, 18, metal, metalDark);
    Keys(cr, 92, 152, 3, 4, 18, 13, 8, 6, Rgb{0.98, 0.92, 0.96});
    // The lid, swung open and leaning back, with its stubby antenna.
    cairo_save(cr);
    cairo_translate(cr, 128, 134);
    // Turning about (128, 134) keeps the lid's foot at the hinge whatever the angle is. Changing
    // the angle therefore needs no other numbers changed.
    cairo_rotate(cr, -0.24);
    RoundedRect(cr, -50, -132, 18, 30, 8);
    // Goes under the lid, which starts at y = -116 and hides the lower part of the antenna.
    Shell(cr, metalDark, Darker(metalDark, 0.4), 6);
    ShellRect(cr, -52, -116, 104, 110, 22, metal, metalDark);
    Screen(cr, -40, -102, 80, 78, 8, Rgb{0.40, 0.75, 1.0}, Rgb{0.15, 0.30, 0.70}, [cr] {
        Circle(cr, 14, -78, 12);
        cairo_set_source_rgba(cr, 1, 0.95, 0.6, 0.9);
        cairo_fill(cr);
        cairo_move_to(cr, -40, -40);
        cairo_curve_to(cr, -10, -60, 10, -50, 40, -62);
        cairo_line_to(cr, 40, -20);
        cairo_line_to(cr, -40, -20);
        // The hill runs down to y = -20, past the screen's lower edge at -102 + 78 = -24. Screen's
        // clip trims the rest.
        cairo_close_path(cr);
        Set(cr, Rgb{0.35, 0.75, 0.45});
        cairo_fill(cr);
    });
    RoundedRect(cr, -14, -112, 28, 4, 2);
    Set(cr, INK);
    cairo_fill(cr);
    // Back to upright coordinates, so that the hinge lies level.
    cairo_restore(cr);
    // The hinge, wider than both halves.
    RoundedRect(cr, 54, 122, 148, 26, 13);
    // Painted last, covering y from 122 to 148. This hides both the top edge of the lower half at
    // 136 and the tilted foot of the lid.
    Shell(cr, Rgb{0.85, 0.85, 0.92}, Rgb{0.48, 0.48, 0.58}, 6);
}

// The keypad half is painted first and the face over it, so the overlap itself shows which part is
// in front.
void SliderPhone(cairo_t* cr) {
    Ground(cr, 128, 236, 52);
    // The keypad half, slid out below the face.
    ShellRect(cr, 94, 110, 68, 126, 14, Rgb{0.25, 0.25, 0.28}, Rgb{0.08, 0.08, 0.10});
    // The keys start at 166, ten units below the face's bottom edge at 30 + 126 = 156, so none of
    // them is covered.
    Keys(cr, 101, 166, 3, 4, 15, 11, 5, 5, Rgb{0.90, 0.90, 0.92}, 2.5);
    // The face half.
    ShellRect(cr, 50, 30, 156, 126, 28, Rgb{1.0, 0.38, 0.34}, Rgb{0.72, 0.10, 0.12});
    Screen(cr, 66, 44, 124, 80, 8, Rgb{0.30, 0.30, 0.45}, Rgb{0.08, 0.08, 0.15}, [cr] {
        cairo_move_to(cr, 66, 110);
        cairo_curve_to(cr, 100, 86, 150, 120, 190, 90);
        cairo_line_to(cr, 190, 124);
        cairo_line_to(cr, 66, 124);
        // Closed along the screen's own sides and bottom, x from 66 to 190 and y = 124, so the
        // colour fills everything beneath the curve.
        cairo_close_path(cr);
        Set(cr, Rgb{1.0, 0.55, 0.35});
        cairo_fill(cr);
    });
    RoundedRect(cr, 112, 132, 32, 14, 7);
    Set(cr, Rgb{0.98, 0.85, 0.85});
    cairo_fill(cr);
    // Arrows on the rails: this one slides.
    for (int side = -1; side <= 1; side += 2) {
        // Gives 76 and 180, either side of the keypad half, which spans 94 to 162.
        double x = 128 + side * 52;
        cairo_move_to(cr, x - 7, 180);
        cairo_line_to(cr, x, 170);
        cairo_line_to(cr, x + 7, 180);
        cairo_move_to(cr, x - 7, 194);
        cairo_line_to(cr, x, 184);
        cairo_line_to(cr, x + 7, 194);
        // Two open chevrons are gathered in one path and stroked together on each pass.
        Stroke(cr, 3, Rgb{0.75, 0.75, 0.80});
    }
}

void KeyboardMessenger(cairo_t* cr) {
    Ground(cr, 128, 200, 104);
    // A wide body held sideways, with shoulder keys.
    RoundedRect(cr, 40, 54, 34, 18, 6);
    Shell(cr, Rgb{0.20, 0.45, 0.45}, Rgb{0.10, 0.28, 0.30}, 6);
    RoundedRect(cr, 182, 54, 34, 18, 6);
    // Both shoulder keys reach down to y = 72. The body starts at 64 and is painted over them, so
    // only their tops stick out.
    Shell(cr, Rgb{0.20, 0.45, 0.45}, Rgb{0.10, 0.28, 0.30}, 6);
    ShellRect(cr, 18, 64, 220, 132, 44, Rgb{0.25, 0.80, 0.78}, Rgb{0.05, 0.45, 0.48});
    Screen(cr, 50, 76, 156, 56, 8, Rgb{0.95, 0.98, 1.0}, Rgb{0.75, 0.85, 0.95}, [cr] {
        for (int i = 0; i < 3; ++i) {
            // Even rows start at 58 and are 70 wide; the odd row starts at 110 and is 88 wide,
            // ending at 198. The bubbles lean to alternate sides, as in a chat, and the colour
            // below follows the same test.
            RoundedRect(cr, i % 2 ? 110 : 58, 82 + i * 16, i % 2 ? 88 : 70, 12, 6);
            Set(cr, i % 2 ? Rgb{0.30, 0.60, 1.0} : Rgb{0.80, 0.82, 0.86});
            cairo_fill(cr);
        }
    });
    // Ten keys of 13 with gaps of 4 run from 44 to 210, and three rows end at 181, inside the
    // body's lower edge at 196.
    Keys(cr, 44, 140, 10, 3, 13, 11, 4, 4, Rgb{0.95, 0.96, 0.98}, 3);
    // The trackball.
    Circle(cr, 30, 130, 8);
    Shell(cr, Rgb{0.95, 0.95, 1.0}, Rgb{0.55, 0.60, 0.70}, 4);
}

// The body is described at one size and then stretched about its foot. The screen and the keys are
// placed in plain design coordinates, so they don't move if the stretch is changed.
void ColorScreenPhone(cairo_t* cr) {
    Ground(cr, 128, 234, 60);
    // A rounded pebble, plump at the foot.
    cairo_save(cr);
    cairo_translate(cr, 128, 0);
    cairo_translate(cr, 0, 234);
    // The moves around the scale keep the foot at y = 234 fixed. The top at y = 34 is 200 above it
    // and becomes 234 - 200 * 0.88 = 58, while the width grows by 30%.
    cairo_scale(cr, 1.30, 0.88);
    cairo_translate(cr, -128, -234);
    cairo_move_to(cr, 128, 34);
    cairo_curve_to(cr, 162, 34, 176, 70, 186, 120);
    cairo_curve_to(cr, 198, 180, 184, 234, 128, 234);
    cairo_curve_to(cr, 72, 234, 58, 180, 70, 120);
    cairo_curve_to(cr, 80, 70, 94, 34, 128, 34);
    cairo_close_path(cr);
    // The path survives the restore, so Shell strokes an even outline on the stretched shape.
    cairo_restore(cr);
    Shell(cr, Rgb{1.0, 0.72, 0.30}, Rgb{0.90, 0.40, 0.08});
    Screen(cr, 92, 72, 72, 64, 14, Rgb{0.98, 0.40, 0.55}, Rgb{0.45, 0.25, 0.85}, [cr] {
        Circle(cr, 128, 116, 22);
        Set(cr, Rgb{1.0, 0.85, 0.30});
        cairo_fill(cr);
        for (int i = 0; i < 3; ++i) {
            // The stripes lie over the sun's lower half, and the later passes cover it further
            // down; the sun itself ends at 138, just past the screen's edge at 136.
            cairo_rectangle(cr, 92, 118 + i * 6, 72, 3);
            Set(cr, Rgb{1.0, 0.55, 0.35}, 0.8);
            cairo_fill(cr);
        }
    });
    // A four-way pad in a ring of coloured keys.
    Circle(cr, 128, 168, 18);
    Shell(cr, Rgb{1.0, 1.0, 1.0}, Rgb{0.80, 0.80, 0.86}, 5);
    Circle(cr, 128, 168, 7);
    Set(cr, Rgb{0.90, 0.45, 0.10});
    cairo_fill(cr);
    static const Rgb keys[] = {{0.35, 0.80, 0.40}, {0.95, 0.30, 0.30}, {0.30, 0.60, 0.95}, {0.95, 0.85, 0.25}};
    for (int i = 0; i < 4; ++i) {
        // The low bit picks the side and i / 2 the row: 0 and 1 are left and right at y = 154, 2
        // and 3 the same at 186.
        double x = i % 2 ? 170 : 86, y = 154 + (i / 2) * 32;
        Circle(cr, x, y, 9);
        Set(cr, INK);
        cairo_fill(cr);
        // The coloured disc of radius 7 on a dark one of radius 9 leaves a rim of 2.
        Circle(cr, x, y, 7);
        Set(cr, keys[i]);
        cairo_fill(cr);
    }
    Keys(cr, 104, 200, 3, 1, 12, 10, 6, 0, Rgb{1.0, 0.95, 0.88});
    // Two keys under three, both rows centred on x = 128: the upper spans 104 to 152 and the lower
    // 112 to 144.
    Keys(cr, 112, 216, 2, 1, 12, 8, 8, 0, Rgb{1.0, 0.95, 0.88});
}

void CameraPhone(cairo_t* cr) {
    // The shadow is centred on 140 because the body spans 98 to 184; the camera hangs out to its
    // left.
    Ground(cr, 140, 234, 54);
    ShellRect(cr, 98, 40, 86, 194, 16, Rgb{0.98, 0.96, 0.90}, Rgb{0.78, 0.74, 0.66});
    Screen(cr, 110, 96, 62, 62, 6, Rgb{0.55, 0.80, 1.0}, Rgb{0.30, 0.55, 0.35}, [cr] {
        Circle(cr, 141, 126, 12);
        Set(cr, Rgb{1.0, 0.90, 0.40});
        cairo_fill(cr);
        cairo_rectangle(cr, 114, 100, 8, 8);
        cairo_rectangle(cr, 160, 100, 8, 8);
        Set(cr, WHITE, 0.7);
        cairo_set_line_width(cr, 2);
        // The two small squares are stroked and not filled, so the scene shows through them.
        cairo_stroke(cr);
    });
    Keys(cr, 112, 170, 3, 3, 14, 10, 6, 6, Rgb{0.70, 0.72, 0.78});
    // The swivel camera, proud of the body on the left.
    RoundedRect(cr, 30, 42, 96, 60, 22);
    // The barrel ends at x = 126 and is painted after the body, whose left edge is at 98, so it
    // sits in front of the body's corner.
    Shell(cr, Rgb{0.40, 0.40, 0.45}, Rgb{0.12, 0.12, 0.16});
    Circle(cr, 62, 72, 26);
    Shell(cr, Rgb{0.75, 0.75, 0.80}, Rgb{0.40, 0.40, 0.45}, 5);
    Circle(cr, 62, 72, 17);
    // The inner circle is set up and left of the lens centre, which puts the bright spot there and
    // makes the glass look domed.
    cairo_pattern_t* lens = cairo_pattern_create_radial(56, 66, 2, 62, 72, 17);
    cairo_pattern_add_color_stop_rgb(lens, 0, 0.45, 0.60, 1.0);
    cairo_pattern_add_color_stop_rgb(lens, 1, 0.02, 0.02, 0.10);
    cairo_set_source(cr, lens);
    // Fills the circle added before the pattern was built. Creating and setting a source doesn't
    // touch the path.
    cairo_fill(cr);
    cairo_pattern_destroy(lens);
    Dot(cr, 56, 65, 5, WHITE, 0.8);
    RoundedRect(cr, 96, 56, 18, 12, 3);
    Set(cr, Rgb{1.0, 0.95, 0.70});
    cairo_fill(cr);
    Sparkle(cr, 104, 38, 14);
}

void MusicPhone(cairo_t* cr) {
    Ground(cr, 140, 232, 50);
    // Earbuds on their cable, hanging off the left.
    cairo_move_to(cr, 120, 226);
    cairo_curve_to(cr, 90, 250, 60, 220, 56, 190);
    cairo_move_to(cr, 120, 226);
    cairo_curve_to(cr, 100, 246, 40, 240, 34, 214);
    // Both cables are one path with two sub-paths, laid once for the dark stroke and again for the
    // white one. The widths of 7 and 3 leave an edge of 2 on each side.
    Stroke(cr, 7, INK);
    cairo_move_to(cr, 120, 226);
    cairo_curve_to(cr, 90, 250, 60, 220, 56, 190);
    cairo_move_to(cr, 120, 226);
    cairo_curve_to(cr, 100, 246, 40, 240, 34, 214);
    Stroke(cr, 3, WHITE);
    Circle(cr, 56, 180, 13);
    Shell(cr, WHITE, Rgb{0.80, 0.80, 0.86}, 5);
    Circle(cr, 32, 204, 13);
    Shell(cr, WHITE, Rgb{0.80, 0.80, 0.86}, 5);
    ShellRect(cr, 100, 28, 80, 196, 18, Rgb{0.72, 0.50, 1.0}, Rgb{0.40, 0.18, 0.70});
    Screen(cr, 110, 42, 60, 64, 6, Rgb{0.25, 0.20, 0.40}, Rgb{0.08, 0.05, 0.15}, [cr] {
        for (int i = 0; i < 7; ++i) {
            // fabs keeps the height between 10 and 40. The rectangle starts at 102 minus the
            // height, so the bars stand on a common line at y = 102. The first one is about 24
            // high.
            double bh = 10 + 30 * std::fabs(std::sin(i * 1.3 + 0.5));
            cairo_rectangle(cr, 114 + i * 8, 102 - bh, 5, bh);
        }
        Set(cr, Rgb{0.40, 0.95, 0.80});
        cairo_fill(cr);
    });
    // The click wheel.
    Circle(cr, 140, 158, 32);
    Shell(cr, Rgb{1.0, 1.0, 1.0}, Rgb{0.82, 0.80, 0.90}, 5);
    Circle(cr, 140, 158, 12);
    // The hub is painted on top of the wheel and without gloss, so that it reads as a flat button.
    Shell(cr, Rgb{0.72, 0.50, 1.0}, Rgb{0.45, 0.25, 0.75}, 4, 0);
    // A floating note.
    cairo_move_to(cr, 52, 60);
    cairo_line_to(cr, 52, 110);
    cairo_move_to(cr, 52, 60);
    cairo_line_to(cr, 80, 52);
    cairo_line_to(cr, 80, 100);
    // The stem, the bar and the second stem form one path; the round caps and joins soften their
    // corners.
    Stroke(cr, 6, Rgb{0.55, 0.25, 0.90});
    cairo_save(cr);
    cairo_translate(cr, 44, 112);
    cairo_scale(cr, 11, 8);
    Circle(cr, 0, 0, 1);
    // The first ellipse stays in the path after the restore, and the second is added to it under
    // another transform. One fill then paints both note heads.
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, 72, 102);
    cairo_scale(cr, 11, 8);
    Circle(cr, 0, 0, 1);
    cairo_restore(cr);
    Set(cr, Rgb{0.55, 0.25, 0.90});
    cairo_fill(cr);
}

void StylusPhone(cairo_t* cr) {
    Ground(cr, 136, 232, 66);
    ShellRect(cr, 70, 40, 132, 190, 14, Rgb{0.85, 0.88, 0.92}, Rgb{0.52, 0.56, 0.64});
    Screen(cr, 84, 54, 104, 126, 4, Rgb{0.82, 0.92, 0.80}, Rgb{0.62, 0.78, 0.64}, [cr] {
        // Set before the lines are built, but applied only at the stroke. The handwriting below
        // goes through Stroke, which sets its own width.
        cairo_set_line_width(cr, 1);
        for (int i = 1; i < 6; ++i) {
            // Five rulings at steps of 21, from 75 to 159, divide the 126-high screen into six
            // equal rows.
            cairo_move_to(cr, 84, 54 + i * 21);
            cairo_line_to(cr, 188, 54 + i * 21);
        }
        Set(cr, Rgb{0.30, 0.45, 0.35}, 0.5);
        cairo_stroke(cr);
        // Handwriting under the pen.
        cairo_move_to(cr, 96, 140);
        cairo_curve_to(cr, 104, 120, 112, 150, 120, 132);
        cairo_curve_to(cr, 128, 116, 134, 150, 144, 136);
        Stroke(cr, 4, Rgb{0.10, 0.20, 0.50});
    });
    for (int i = 0; i < 4; ++i) {
        Circle(cr, 94 + i * 28, 205, 9);
        Shell(cr, Rgb{0.40, 0.45, 0.55}, Rgb{0.18, 0.20, 0.28}, 4, 0);
    }
    // The pen, its tip on the screen, its end out to the upper left.
    cairo_move_to(cr, 146, 134);
    cairo_line_to(cr, 26, 10);
    // The pen is drawn outside Screen, so the clip doesn't cut it and it can cross the body's edge
    // to the upper left.
    Stroke(cr, 16, INK);
    cairo_move_to(cr, 140, 128);
    cairo_line_to(cr, 28, 12);
    // Shorter than the ink stroke at both ends and 7 narrower, so a dark border is left all the
    // way round.
    Stroke(cr, 9, Rgb{1.0, 0.82, 0.20});
    cairo_move_to(cr, 146, 134);
    cairo_line_to(cr, 134, 122);
    // Covers the lower end with a dark tip that ends where the ink line does.
    Stroke(cr, 6, Rgb{0.25, 0.25, 0.30});
}

void TouchPhone(cairo_t* cr) {
    Ground(cr, 128, 232, 60);
    // Chrome rim around a glossy black slab.
    ShellRect(cr, 70, 24, 116, 208, 30, Rgb{0.92, 0.93, 0.96}, Rgb{0.55, 0.57, 0.62});
    // No ink, since the chrome behind already frames it: the slab is inset by 8 on every side.
    ShellRect(cr, 78, 32, 100, 192, 24, Rgb{0.22, 0.22, 0.26}, Rgb{0.04, 0.04, 0.06}, 0);
    Screen(cr, 86, 56, 84, 134, 4, Rgb{0.15, 0.35, 0.75}, Rgb{0.05, 0.10, 0.35}, [cr] {
        Apps(cr, 92, 64, 4, 4, 15, 5, 0);
        // A separate bottom row at y = 170, well below the grid that ends at 139. Seed 3 keeps it
        // from repeating the colours of the grid's first row.
        Apps(cr, 92, 170, 4, 1, 15, 5, 3);
    });
    // A tap on the glass, its ripples spreading past the edge.
    for (int i = 0; i < 3; ++i) {
        cairo_new_sub_path(cr);
        // With y pointing down, angles from 0.45 PI to 1.25 PI run from below, through the left,
        // to the upper left. The radii are 16, 32 and 48, so the outer arcs leave the phone on the
        // left.
        cairo_arc(cr, 92, 170, 16 + i * 16, PI * 0.45, PI * 1.25);
        Stroke(cr, 11, INK, 0.9);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 92, 170, 16 + i * 16, PI * 0.45, PI * 1.25);
        // The same arc in a width of 5 over 11, leaving 3 of ink on each side.
        Stroke(cr, 5, Rgb{0.55, 0.90, 1.0});
    }
    Dot(cr, 92, 170, 9, WHITE, 0.95);
    Circle(cr, 128, 207, 10);
    Set(cr, Rgb{0.75, 0.75, 0.80});
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    RoundedRect(cr, 114, 42, 28, 4, 2);
    Set(cr, Rgb{0.40, 0.40, 0.45});
    cairo_fill(cr);
}

// Drawn around a local origin at the centre of the square, so the coordinates below are symmetric
// about 0. The positive angle leans the top to the right.
void Smartphone(cairo_t* cr) {
    Ground(cr, 128, 238, 54);
    cairo_save(cr);
    cairo_translate(cr, 128, 128);
    cairo_rotate(cr, 0.20);
    ShellRect(cr, -42, -116, 84, 228, 22, Rgb{0.98, 0.98, 1.0}, Rgb{0.72, 0.74, 0.82});
    Screen(cr, -35, -109, 70, 214, 16, Rgb{0.20, 0.85, 0.85}, Rgb{0.45, 0.25, 0.85}, [cr] {
        // Four icons of 11 with gaps of 5 take 59 units, from -28 to 31, within the screen's -35
        // to 35.
        Apps(cr, -28, -80, 4, 5, 11, 5, 1);
        RoundedRect(cr, -30, 76, 60, 22, 10);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        cairo_fill(cr);
        // The dock's icons are 12 high at y = 81, inside the panel that spans 76 to 98. They come
        // after the panel so that its white tint doesn't wash them out.
        Apps(cr, -24, 81, 3, 1, 12, 6, 4);
    });
    // The notch.
    RoundedRect(cr, -16, -112, 32, 10, 5);
    Set(cr, INK);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Uses a tilted local frame with its origin near the middle of the body. Screen content is given
// in that frame as well, so the film and the text lean with the phone.
void Phablet(cairo_t* cr) {
    Ground(cr, 128, 238, 84);
    cairo_save(cr);
    cairo_translate(cr, 128, 130);
    cairo_rotate(cr, -0.22);
    ShellRect(cr, -76, -108, 152, 214, 24, Rgb{0.98, 0.86, 0.62}, Rgb{0.78, 0.58, 0.30});
    Screen(cr, -66, -98, 132, 194, 14, Rgb{0.12, 0.12, 0.20}, Rgb{0.05, 0.05, 0.10}, [cr] {
        // A film playing, with a play mark and a progress line.
        RoundedRect(cr, -58, -72, 116, 74, 8);
        // The ends match the film's rectangle, from -72 to -72 + 74 = 2, so it shows the full
        // range of both colours.
        VerticalGradient(cr, -72, 2, Rgb{1.0, 0.55, 0.30}, Rgb{0.70, 0.20, 0.45});
        cairo_fill(cr);
        cairo_move_to(cr, -10, -50);
        cairo_line_to(cr, 16, -35);
        cairo_line_to(cr, -10, -20);
        cairo_close_path(cr);
        Set(cr, WHITE);
        cairo_fill(cr);
        RoundedRect(cr, -58, 14, 116, 6, 3);
        Set(cr, Rgb{0.35, 0.35, 0.45});
        cairo_fill(cr);
        // The same start as the track behind it and 70 of its 116 units, so the film looks about
        // 60% played.
        RoundedRect(cr, -58, 14, 70, 6, 3);
        Set(cr, Rgb{1.0, 0.40, 0.35});
        cairo_fill(cr);
        for (int i = 0; i < 3; ++i) {
            // Each line is 30 shorter than the one before: 116, 86, 56.
            RoundedRect(cr, -58, 34 + i * 18, 116 - i * 30, 10, 5);
            Set(cr, Rgb{0.45, 0.45, 0.55});
            cairo_fill(cr);
        }
    });
    cairo_restore(cr);
}

void WaterproofPhone(cairo_t* cr) {
    Ground(cr, 128, 236, 64);
    // Splash at the foot.
    cairo_move_to(cr, 46, 236);
    for (int i = 0; i < 6; ++i) {
        double x = 46 + i * 28;
        // Each hump starts where the last one ended, so six steps of 28 carry the edge from 46 to
        // 214. The control points at y = 206 lift a crest to about 213.5.
        cairo_curve_to(cr, x + 4, 206, x + 24, 206, x + 28, 236);
    }
    cairo_close_path(cr);
    Shell(cr, Rgb{0.55, 0.85, 1.0}, Rgb{0.20, 0.55, 0.95}, 6);
    // Painted over the splash, which stays visible on both sides of the body's foot.
    ShellRect(cr, 80, 30, 96, 190, 16, Rgb{1.0, 0.88, 0.25}, Rgb{0.90, 0.60, 0.05});
    // Rubber bumpers on every corner.
    const double corners[4][2] = {{82, 32}, {174, 32}, {82, 218}, {174, 218}};
    for (const auto& c : corners) {
        Circle(cr, c[0], c[1], 17);
        // The bumpers go on after the body, so they cover its corners. Their outline is drawn per
        // corner, which keeps each one a separate piece.
        Shell(cr, Rgb{0.30, 0.30, 0.34}, Rgb{0.10, 0.10, 0.12}, 6);
        Dot(cr, c[0], c[1], 4, Rgb{0.75, 0.75, 0.80});
    }
    Screen(cr, 94, 54, 68, 118, 6, Rgb{0.30, 0.75, 1.0}, Rgb{0.05, 0.25, 0.60}, [cr] {
        // A fish swimming past bubbles.
        cairo_save(cr);
        cairo_translate(cr, 126, 114);
        cairo_scale(cr, 16, 10);
        Circle(cr, 0, 0, 1);
        // Only the ellipse needs the stretch; the tail is added in normal coordinates to the same
        // path.
        cairo_restore(cr);
        cairo_move_to(cr, 140, 114);
        cairo_line_to(cr, 154, 104);
        cairo_line_to(cr, 154, 124);
        cairo_close_path(cr);
        // The tail's tip at x = 140 lies inside the ellipse, which ends at 142. Both shapes run in
        // the same direction, so the overlap stays filled and no gap shows.
        Set(cr, Rgb{1.0, 0.55, 0.20});
        cairo_fill(cr);
        Dot(cr, 118, 111, 2.5, INK);
        for (int i = 0; i < 3; ++i) {
            // The bubbles grow as they rise: radius 3 at y = 92, then 4 at 80 and 5 at 68.
            Circle(cr, 108 + i * 6, 92 - i * 12, 3 + i);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
    });
    RoundedRect(cr, 108, 184, 40, 20, 8);
    Shell(cr, Rgb{0.30, 0.30, 0.34}, Rgb{0.10, 0.10, 0.12}, 4, 0);
    // Drops flying off on the left.
    const double drops[3][3] = {{44, 70, 12}, {30, 118, 9}, {52, 150, 7}};
    for (const auto& d : drops) {
        double x = d[0], y = d[1], r = d[2];
        cairo_move_to(cr, x, y - r * 2.0);
        cairo_curve_to(cr, x + r * 0.4, y - r, x + r, y - r * 0.2, x + r, y + r * 0.3);
        // The arc from 0 to PI passes underneath because y points down. It links the right side to
        // the left one, whose curve then returns to the tip 2r above the centre.
        cairo_arc(cr, x, y + r * 0.3, r, 0, PI);
        cairo_curve_to(cr, x - r, y - r * 0.2, x - r * 0.4, y - r, x, y - r * 2.0);
        cairo_close_path(cr);
        // Shell runs once per drop, so each gets a full gradient of its own.
        Shell(cr, Rgb{0.70, 0.92, 1.0}, Rgb{0.25, 0.60, 0.98}, 4);
    }
}

// Both panels come from one set of formulas mirrored by side, which is -1 or 1. A change to the
// offsets moves both halves.
void DualScreenPhone(cairo_t* cr) {
    Ground(cr, 128, 226, 100);
    // Two panels opened like a book; the outer edges stand taller.
    for (int side = -1; side <= 1; side += 2) {
        // Gives 122 and 24 on the left, 134 and 232 on the right. The spine painted at the end
        // covers the gap of 12 between the inner edges.
        double inner = 128 + side * 6, outer = 128 + side * 104;
        cairo_move_to(cr, inner, 66);
        cairo_line_to(cr, outer, 22);
        cairo_line_to(cr, outer, 234);
        cairo_line_to(cr, inner, 194);
        cairo_close_path(cr);
        Shell(cr, Rgb{0.42, 0.44, 0.50}, Rgb{0.16, 0.17, 0.22});
        double in2 = 128 + side * 14, out2 = 128 + side * 94;
        cairo_move_to(cr, in2, 76);
        cairo_line_to(cr, out2, 38);
        cairo_line_to(cr, out2, 220);
        cairo_line_to(cr, in2, 184);
        cairo_close_path(cr);
        Set(cr, INK);
        cairo_set_line_width(cr, 3);
        // The path is kept here and filled after the source has been chosen for this side.
        cairo_stroke_preserve(cr);
        if (side < 0) {
            VerticalGradient(cr, 44, 212, Rgb{0.95, 0.97, 1.0}, Rgb{0.72, 0.80, 0.92});
        } else {
            VerticalGradient(cr, 44, 212, Rgb{0.30, 0.55, 0.95}, Rgb{0.10, 0.20, 0.55});
        }
        cairo_fill(cr);
    }
    // Text on the left page, a keyboard on the right.
    for (int i = 0; i < 6; ++i) {
        double y0 = 76 + i * 20;
        // The slope flattens on the way down: the first line falls by 12 from right to left and
        // the sixth by 6.5, which suggests perspective. All six are stroked as one path.
        cairo_move_to(cr, 110, y0 + 2 - i * 0.5);
        cairo_line_to(cr, 46, y0 - 10 + i * 0.6);
    }
    Stroke(cr, 5, Rgb{0.55, 0.60, 0.70});
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Each column sits 3 higher than the one to its left, so the rows climb towards the
            // taller outer edge.
            double x = 148 + col * 18, y = 130 + row * 20 - col * 3;
            RoundedRect(cr, x, y, 13, 13, 3);
            Set(cr, Rgb{0.85, 0.92, 1.0});
            cairo_fill(cr);
        }
    }
    RoundedRect(cr, 120, 58, 16, 142, 8);
    // Covers x from 120 to 136, which takes in both inner edges at 122 and 134.
    Shell(cr, Rgb{0.75, 0.76, 0.82}, Rgb{0.35, 0.36, 0.42}, 5);
}

// Paints the lying half first and the standing half second. The standing half ends at y = 152,
// just past the other's top edge at 150, so no gap opens between them.
void FoldablePhone(cairo_t* cr) {
    Ground(cr, 128, 232, 98);
    Rgb frame{0.82, 0.74, 1.0}, frameDark{0.50, 0.38, 0.80};
    // The lower half lies back in perspective; the upper half stands.
    cairo_move_to(cr, 70, 150);
    cairo_line_to(cr, 186, 150);
    cairo_line_to(cr, 244, 230);
    cairo_line_to(cr, 12, 230);
    cairo_close_path(cr);
    // Fills the frame; the screen is a smaller trapezoid laid over it, so the frame's visible
    // border is whatever the two shapes leave.
    Shell(cr, frame, frameDark);
    cairo_move_to(cr, 76, 156);
    cairo_line_to(cr, 180, 156);
    cairo_line_to(cr, 228, 222);
    cairo_line_to(cr, 28, 222);
    cairo_close_path(cr);
    VerticalGradient(cr, 156, 218, Rgb{0.55, 0.30, 0.75}, Rgb{0.20, 0.10, 0.40});
    cairo_fill(cr);
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Row 0 gives t = 0 and row 1 gives 0.5, so the nearer row is wider. The column step
            // grows from 96 / 4 = 24 to 132 / 4 = 33.
            double t = row / 2.0;
            double left = 80 - t * 36 + 10, width = 96 + t * 72;
            // Row 0 starts at x = 90 and row 1 at 72 + 4 = 76. The icons grow from 16 x 14 to 20 x
            // 16 as well, so they appear to come nearer.
            double x = left + col * width / 4 + row * 4, y = 166 + row * 24;
            RoundedRect(cr, x, y, 16 + row * 4, 14 + row * 2, 4);
            Set(cr, col % 2 ? Rgb{1.0, 0.70, 0.40} : Rgb{0.55, 0.90, 1.0});
            cairo_fill(cr);
        }
    }
    cairo_move_to(cr, 90, 40);
    cairo_line_to(cr, 166, 40);
    cairo_line_to(cr, 186, 152);
    cairo_line_to(cr, 70, 152);
    cairo_close_path(cr);
    Shell(cr, frame, frameDark);
    cairo_move_to(cr, 96, 48);
    cairo_line_to(cr, 160, 48);
    cairo_line_to(cr, 176, 146);
    cairo_line_to(cr, 80, 146);
    cairo_close_path(cr);
    Set(cr, INK);
    cairo_set_line_width(cr, 3);
    cairo_stroke_preserve(cr);
    VerticalGradient(cr, 48, 146, Rgb{0.95, 0.55, 0.80}, Rgb{0.55, 0.30, 0.75});
    // Filled with the path kept, because the clip below needs the same outline.
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    {
        Circle(cr, 128, 140, 40);
        Set(cr, Rgb{1.0, 0.85, 0.45});
        // The disc reaches y = 180, but the clip ends at 146, so it shows as a sun rising from the
        // fold.
        cairo_fill(cr);
        Circle(cr, 108, 70, 9);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        cairo_fill(cr);
    }
    // Lifts the clip; the crease would otherwise be cut to the upper screen.
    cairo_restore(cr);
    // The crease.
    cairo_move_to(cr, 72, 152);
    cairo_line_to(cr, 184, 152);
    Stroke(cr, 5, Rgb{0.35, 0.25, 0.55});
}

// The sheet is drawn flat with wavy long edges. The rollers go over its straight ends, so those
// edges need no finish of their own.
void RollOutPhone(cairo_t* cr) {
    Ground(cr, 128, 230, 104);
    // The unrolled screen, its edges wavy where it leaves the rollers.
    cairo_move_to(cr, 50, 76);
    cairo_curve_to(cr, 100, 62, 150, 90, 206, 72);
    cairo_line_to(cr, 206, 184);
    cairo_curve_to(cr, 150, 200, 100, 174, 50, 190);
    cairo_close_path(cr);
    // A little less gloss than the default of 0.30, as the sheet is wide and mostly covered by its
    // screen.
    Shell(cr, Rgb{0.30, 0.85, 0.70}, Rgb{0.10, 0.40, 0.60}, 6, 0.22);
    cairo_move_to(cr, 60, 92);
    cairo_curve_to(cr, 100, 82, 150, 106, 196, 90);
    cairo_line_to(cr, 196, 168);
    cairo_curve_to(cr, 150, 182, 100, 160, 60, 172);
    cairo_close_path(cr);
    VerticalGradient(cr, 78, 196, Rgb{0.10, 0.15, 0.30}, Rgb{0.05, 0.05, 0.15});
    cairo_fill(cr);
    Apps(cr, 74, 108, 5, 1, 18, 8, 2);
    RoundedRect(cr, 74, 138, 100, 8, 4);
    // Added to the same path as the bar above, so one fill paints both with the same translucent
    // colour.
    RoundedRect(cr, 74, 152, 64, 8, 4);
    Set(cr, Rgb{0.40, 0.90, 0.80}, 0.8);
    cairo_fill(cr);
    // Two copper rollers with caps.
    for (int side = -1; side <= 1; side += 2) {
        // The rollers span 26 to 54 and 202 to 230. The sheet runs from 50 to 206, so 4 units at
        // each end are tucked underneath.
        double x = side < 0 ? 26 : 202;
        RoundedRect(cr, x, 34, 28, 190, 14);
        // Runs across the roller and not down it, with the light stop at 40% of the width, which
        // makes the bar look round. Shell shades from top to bottom, so this part is painted by
        // hand.
        cairo_pattern_t* p = cairo_pattern_create_linear(x, 0, x + 28, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.70, 0.35, 0.15);
        cairo_pattern_add_color_stop_rgb(p, 0.4, 1.0, 0.75, 0.50);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.55, 0.25, 0.10);
        Set(cr, INK);
        cairo_set_line_width(cr, 7);
        cairo_stroke_preserve(cr);
        // The ink colour replaced the source for the outline, so the pattern is set only now, just
        // before the fill.
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        for (double y : {26.0, 226.0}) {
            cairo_save(cr);
            cairo_translate(cr, x + 14, y);
            cairo_scale(cr, 20, 9);
            Circle(cr, 0, 0, 1);
            cairo_restore(cr);
            // A cap is 40 wide against the roller's 28. The transform was restored first, so the
            // outline keeps an even width around the ellipse.
            Shell(cr, Rgb{0.95, 0.70, 0.45}, Rgb{0.60, 0.30, 0.12}, 5, 0);
        }
    }
}

// Like the drawings after it, starts with an aura given its own tier number, which must match its
// place in DEVICES for the glow to grow steadily.
void GlassPhone(cairo_t* cr) {
    Aura(cr, Rgb{0.10, 0.75, 1.0}, 17);
    // A pane of glass with a cut corner, seen through.
    cairo_move_to(cr, 130, 18);
    cairo_line_to(cr, 214, 18);
    cairo_line_to(cr, 166, 236);
    cairo_line_to(cr, 42, 236);
    // The edge from here to (130, 18) is the cut corner: a straight line across where the pane's
    // upper left would be.
    cairo_line_to(cr, 80, 62);
    cairo_close_path(cr);
    Set(cr, Rgb{0.20, 0.45, 0.60}, 0.9);
    cairo_set_line_width(cr, 7);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The outline is drawn under a fill that lets light through, so its inner half stays faintly
    // visible as the edge of the glass. Shell's opaque gradient would hide both that and the aura.
    cairo_stroke_preserve(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(60, 18, 200, 236);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.85, 1.0, 1.0, 0.85);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 0.55, 0.90, 1.0, 0.62);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.35, 0.70, 0.95, 0.80);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Light streaks through the glass.
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, 70 + i * 34, 222);
        cairo_line_to(cr, 176, 100 - i * 36);
        // The widths are 7, 5 and 3, while the lines get steeper from left to right.
        Stroke(cr, 7 - i * 2, WHITE, 0.7);
    }
    // Floating rings and text lines shown on the glass.
    Circle(cr, 140, 96, 26);
    Stroke(cr, 6, Rgb{0.10, 0.40, 0.70});
    cairo_move_to(cr, 140, 96);
    cairo_line_to(cr, 140, 80);
    cairo_move_to(cr, 140, 96);
    cairo_line_to(cr, 154, 104);
    Stroke(cr, 4, Rgb{0.10, 0.40, 0.70});
    for (int i = 0; i < 3; ++i) {
        // Each bar starts 4 further left than the last, following the slant of the pane, and is 16
        // shorter: 76, 60, 44.
        RoundedRect(cr, 90 - i * 4, 150 + i * 18, 76 - i * 16, 8, 4);
        Set(cr, Rgb{0.10, 0.40, 0.70}, 0.85);
        cairo_fill(cr);
    }
    Sparkle(cr, 60, 40, 14);
    Sparkle(cr, 200, 210, 10);
}

// The centre line is a function of t from 0 to 1, and both the ribbon's edges and the icons are
// placed with it. Changing the wave in that one place keeps them together.
void BendyBand(cairo_t* cr) {
    Aura(cr, Rgb{0.35, 0.90, 0.15}, 18);
    Ground(cr, 128, 222, 100);
    // A flexible strip bent into a wave; its screen follows the curve.
    auto centre = [](double t, double& x, double& y, double& nx, double& ny) {
        x = 30 + t * 196;
        y = 132 + 50 * std::sin(t * 2 * PI);
        // The slope dy/dx of the wave: the derivative by t divided by the 196 units that x covers.
        // At t = 0 it is about 1.6, at the crests it is 0.
        double dy = 50 * 2 * PI * std::cos(t * 2 * PI) / 196;
        double len = std::sqrt(1 + dy * dy);
        // The normal is (-slope, 1) scaled to length 1, so the ribbon has the same thickness on
        // steep and flat parts. At t = 0.25 it is (0, 1), straight down the screen.
        nx = -dy / len;
        ny = 1 / len;
    };
    auto ribbon = [&](double half) {
        // 32 steps give 33 points on each edge, close enough for the straight pieces to look
        // curved.
        const int steps = 32;
        for (int i = 0; i <= steps; ++i) {
            double x, y, nx, ny;
            centre(static_cast<double>(i) / steps, x, y, nx, ny);
            if (i == 0) {
                cairo_move_to(cr, x - nx * half, y - ny * half);
            } else {
                cairo_line_to(cr, x - nx * half, y - ny * half);
            }
        }
        // Comes back in reverse order so that the outline goes round the strip. Going forwards
        // again would make it cross itself.
        for (int i = steps; i >= 0; --i) {
            double x, y, nx, ny;
            centre(static_cast<double>(i) / steps, x, y, nx, ny);
            cairo_line_to(cr, x + nx * half, y + ny * half);
        }
        cairo_close_path(cr);
    };
    ribbon(38);
    Shell(cr, Rgb{0.70, 1.0, 0.45}, Rgb{0.25, 0.65, 0.15});
    // 10 less than the body's half-width, so a border of 10 is left along both edges.
    ribbon(28);
    VerticalGradient(cr, 80, 190, Rgb{0.12, 0.25, 0.20}, Rgb{0.02, 0.10, 0.08});
    cairo_fill(cr);
    // Icons riding the wave.
    for (int i = 0; i < 5; ++i) {
        double x, y, nx, ny;
        // Places the icons at t = 0.1, 0.3, 0.5, 0.7 and 0.9, evenly spaced in x and clear of both
        // ends. The normal is returned too but not needed here.
        centre(0.1 + i * 0.2, x, y, nx, ny);
        static const Rgb colours[] = {{1.0, 0.85, 0.25}, {0.35, 0.85, 1.0}, {1.0, 0.45, 0.45},
                                      {0.70, 1.0, 0.45}, {0.85, 0.55, 1.0}};
        Circle(cr, x, y, 11);
        Set(cr, colours[i]);
        cairo_fill(cr);
    }
}

void WristPhone(cairo_t* cr) {
    Aura(cr, Rgb{1.0, 0.35, 0.35}, 19);
    // The strap, with holes, running off the top and bottom.
    RoundedRect(cr, 100, 6, 56, 244, 18);
    // The strap is one piece from top to bottom; the face, painted later, covers its middle from y
    // = 66 to 190.
    Shell(cr, Rgb{1.0, 0.55, 0.50}, Rgb{0.80, 0.25, 0.30});
    for (int i = 0; i < 3; ++i) Dot(cr, 128, 200 + i * 14, 4, Rgb{0.55, 0.12, 0.18});
    // The crown on the side.
    RoundedRect(cr, 184, 112, 20, 32, 6);
    // The crown starts at x = 184 and the face ends at 190, so its inner end is hidden and it
    // looks attached.
    Shell(cr, Rgb{0.85, 0.85, 0.90}, Rgb{0.45, 0.45, 0.52}, 5);
    // The face.
    ShellRect(cr, 66, 66, 124, 124, 36, Rgb{0.85, 0.86, 0.92}, Rgb{0.45, 0.47, 0.56});
    Screen(cr, 78, 78, 100, 100, 26, Rgb{0.12, 0.12, 0.20}, Rgb{0.02, 0.02, 0.06}, [cr] {
        // Activity rings.
        const Rgb rings[] = {{1.0, 0.30, 0.45}, {0.55, 1.0, 0.35}, {0.30, 0.85, 1.0}};
        for (int i = 0; i < 3; ++i) {
            cairo_new_sub_path(cr);
            // Starts at the top and runs clockwise through 85%, 65% and 45% of a turn. The radii
            // are 36, 25 and 14; with a stroke of 8 that leaves 3 between neighbouring rings.
            cairo_arc(cr, 128, 128, 36 - i * 11, -PI / 2, -PI / 2 + 2 * PI * (0.85 - i * 0.2));
            Stroke(cr, 8, rings[i]);
        }
    });
}

// Works from back to front: beam, bubble, caller, scan lines, base. The base comes last of these
// so that it hides the beam's lower end.
void HologramPhone(cairo_t* cr) {
    Aura(cr, Rgb{0.0, 0.80, 1.0}, 20);
    // The beam.
    cairo_move_to(cr, 108, 206);
    cairo_line_to(cr, 70, 100);
    cairo_line_to(cr, 186, 100);
    cairo_line_to(cr, 148, 206);
    cairo_close_path(cr);
    // Runs upwards, from the base at y = 206 to 100, so the first stop is the strong one and the
    // light thins out with height.
    cairo_pattern_t* beam = cairo_pattern_create_linear(0, 206, 0, 100);
    cairo_pattern_add_color_stop_rgba(beam, 0, 0.55, 1.0, 1.0, 0.70);
    cairo_pattern_add_color_stop_rgba(beam, 1, 0.55, 1.0, 1.0, 0.15);
    cairo_set_source(cr, beam);
    cairo_fill(cr);
    cairo_pattern_destroy(beam);
    // The floating caller in a bubble of light, with scan lines.
    Circle(cr, 128, 90, 62);
    Set(cr, Rgb{0.20, 0.90, 1.0}, 0.95);
    cairo_set_line_width(cr, 5);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgba(cr, 0.30, 0.85, 1.0, 0.60);
    // Translucent, so the beam and the aura still show through the bubble.
    cairo_fill(cr);
    cairo_save(cr);
    Circle(cr, 128, 90, 60);
    // Keeps the caller and the scan lines inside the bubble, 2 units short of its outline.
    cairo_clip(cr);
    Circle(cr, 128, 72, 20);
    cairo_set_source_rgba(cr, 0.85, 1.0, 1.0, 0.95);
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 128, 136, 40, PI, 2 * PI);
    cairo_close_path(cr);
    // Still uses the colour set for the head. The arc from PI to 2 PI is the upper half of a
    // circle, so the shoulders have a flat base at y = 136.
    cairo_fill(cr);
    for (int i = 0; i < 12; ++i) {
        cairo_rectangle(cr, 64, 30 + i * 10, 128, 3);
    }
    cairo_set_source_rgba(cr, 0.05, 0.45, 0.70, 0.35);
    cairo_fill(cr);
    // Ends the clip, which would otherwise cut off the base.
    cairo_restore(cr);
    // The base that projects it.
    SoftShadow(cr, 128, 236, 64, 10, 0.3);
    cairo_save(cr);
    cairo_translate(cr, 128, 218);
    cairo_scale(cr, 58, 18);
    Circle(cr, 0, 0, 1);
    cairo_restore(cr);
    Shell(cr, Rgb{0.40, 0.42, 0.52}, Rgb{0.12, 0.12, 0.20});
    cairo_save(cr);
    cairo_translate(cr, 128, 208);
    cairo_scale(cr, 22, 7);
    Circle(cr, 0, 0, 1);
    cairo_restore(cr);
    Set(cr, Rgb{0.75, 1.0, 1.0});
    // The bright ellipse on the base's upper face, drawn where the beam starts.
    cairo_fill(cr);
    Sparkle(cr, 36, 160, 12);
    Sparkle(cr, 222, 170, 9);
}

// The band is a single path with a hole in it. The setting and the oval screen are then painted
// over its top.
void RingCaller(cairo_t* cr) {
    Aura(cr, Rgb{0.95, 0.20, 0.75}, 21);
    // The band, seen a little from above.
    cairo_save(cr);
    cairo_translate(cr, 128, 160);
    cairo_scale(cr, 1.0, 0.78);
    Circle(cr, 0, 0, 84);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, 128, 164);
    cairo_scale(cr, 1.0, 0.74);
    cairo_new_sub_path(cr);
    // Runs the opposite way to the outer circle, so under cairo's default winding rule the two
    // cancel and the inside stays empty. With cairo_arc the band would become a solid disc.
    cairo_arc_negative(cr, 0, 0, 60, 2 * PI, 0);
    cairo_restore(cr);
    // The inner ellipse is 4 lower and flatter than the outer one, so the band is about 25 thick
    // at the top and 17 at the bottom, which gives the view from above.
    Shell(cr, Rgb{1.0, 0.90, 0.50}, Rgb{0.85, 0.55, 0.10});
    // The setting with its screen.
    cairo_move_to(cr, 82, 96);
    cairo_line_to(cr, 174, 96);
    cairo_line_to(cr, 158, 56);
    cairo_line_to(cr, 98, 56);
    cairo_close_path(cr);
    // Reaches down to y = 96, just past the band's top edge at about 94.5, so the two touch.
    Shell(cr, Rgb{1.0, 0.88, 0.45}, Rgb{0.85, 0.55, 0.10}, 6);
    cairo_save(cr);
    cairo_translate(cr, 128, 48);
    cairo_scale(cr, 46, 30);
    Circle(cr, 0, 0, 1);
    cairo_restore(cr);
    // Covers y from 18 to 78 and so hides the setting's narrow upper edge at 56.
    Shell(cr, Rgb{1.0, 0.55, 0.90}, Rgb{0.60, 0.10, 0.60});
    // A ringing handset mark on it.
    cairo_save(cr);
    cairo_translate(cr, 128, 48);
    cairo_rotate(cr, -0.5);
    RoundedRect(cr, -18, -6, 36, 12, 6);
    Set(cr, WHITE);
    cairo_fill(cr);
    cairo_restore(cr);
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 0; i < 2; ++i) {
            cairo_new_sub_path(cr);
            double r = 62 + i * 16;
            if (side < 0) {
                // Centred on PI, which points left; the other branch is centred on 0 and points
                // right. Both cover 0.3 PI, at radii 62 and 78.
                cairo_arc(cr, 128, 48, r, PI * 0.85, PI * 1.15);
            } else {
                cairo_arc(cr, 128, 48, r, -PI * 0.15, PI * 0.15);
            }
            Stroke(cr, 6, Rgb{1.0, 0.55, 0.90});
        }
    }
}

// The lens is shaded by hand instead of with Shell, because its gradient is radial and slightly
// see-through.
void ContactLensPhone(cairo_t* cr) {
    Aura(cr, Rgb{0.15, 0.55, 1.0}, 22);
    // A thin dome lens seen from the side and a little from the front.
    cairo_move_to(cr, 24, 168);
    cairo_curve_to(cr, 34, 40, 222, 40, 232, 168);
    cairo_curve_to(cr, 190, 190, 66, 190, 24, 168);
    cairo_close_path(cr);
    // The inner circle lies up and to the left of the outer one, so the light falls off unevenly
    // and the surface looks domed.
    cairo_pattern_t* p = cairo_pattern_create_radial(110, 100, 10, 128, 128, 120);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.80, 0.95, 1.0, 0.95);
    cairo_pattern_add_color_stop_rgba(p, 0.6, 0.35, 0.65, 1.0, 0.92);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.12, 0.35, 0.85, 0.92);
    Set(cr, Rgb{0.06, 0.16, 0.45});
    cairo_set_line_width(cr, 7);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    // Set after the outline, since Set replaced whatever source was there.
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // The display: a reticle with readings.
    Circle(cr, 128, 122, 36);
    Stroke(cr, 6, Rgb{0.10, 0.45, 0.90});
    Circle(cr, 128, 122, 14);
    Set(cr, Rgb{0.10, 0.45, 0.90});
    cairo_fill(cr);
    cairo_move_to(cr, 76, 122);
    cairo_line_to(cr, 92, 122);
    cairo_move_to(cr, 164, 122);
    cairo_line_to(cr, 180, 122);
    cairo_move_to(cr, 128, 72);
    cairo_line_to(cr, 128, 86);
    // Three ticks in one stroke: left, right and top. The two side ones start outside the ring and
    // run up to it.
    Stroke(cr, 5, Rgb{0.10, 0.45, 0.90});
    RoundedRect(cr, 168, 88, 30, 8, 4);
    RoundedRect(cr, 56, 150, 26, 8, 4);
    Set(cr, Rgb{1.0, 0.55, 0.35});
    // Fills both small bars, one at the upper right and one at the lower left, from a single path.
    cairo_fill(cr);
    // The rim's highlight.
    cairo_move_to(cr, 50, 140);
    cairo_curve_to(cr, 60, 90, 100, 70, 136, 66);
    // Follows the left part of the dome a little inside its edge; being white and partly
    // transparent, it reads as a reflection.
    Stroke(cr, 8, WHITE, 0.8);
    Sparkle(cr, 210, 196, 14);
    Sparkle(cr, 40, 52, 10);
}

// The headband is a stroked arc and not a filled shape, so its outline is made by stroking the
// same arc twice.
void MindLink(cairo_t* cr) {
    Aura(cr, Rgb{1.0, 0.25, 0.55}, 23);
    // Thought waves rising from the band.
    for (int i = 0; i < 3; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, 128, 110, 28 + i * 22, PI * 1.22, PI * 1.78);
        // The radii are 28, 50 and 72, and the alpha falls from 1.0 to 0.8 and 0.6, so the waves
        // fade as they spread.
        Stroke(cr, 8, Rgb{1.0, 0.25, 0.60}, 1.0 - i * 0.2);
    }
    // The headband arch with pads at its ends.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 128, 196, 92, PI * 1.05, PI * 1.95);
    // Round caps stay in force for both strokes of the arch, so its ends are finished alike.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Set(cr, INK, 0.92);
    cairo_set_line_width(cr, 34);
    // 34 of ink under a band of 26 leaves an edge of 4.
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 128, 196, 92, PI * 1.05, PI * 1.95);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 100, 0, 200);
    cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 1.0, 1.0);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.55, 0.55, 0.75);
    cairo_set_source(cr, p);
    cairo_set_line_width(cr, 26);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
    for (int side = -1; side <= 1; side += 2) {
        // The same angles at which the arch begins and ends. If the arch's angles, radius or
        // centre change, these have to change too.
        double a = side < 0 ? PI * 1.05 : PI * 1.95;
        double x = 128 + 92 * std::cos(a), y = 196 + 92 * std::sin(a);
        // The pads hang 10 below the ends of the arch. On the left the end is at about (37, 182),
        // so the pad is centred near y = 192.
        Circle(cr, x, y + 10, 26);
        Shell(cr, Rgb{0.85, 0.55, 1.0}, Rgb{0.45, 0.20, 0.75});
        Circle(cr, x, y + 10, 10);
        Set(cr, Rgb{1.0, 0.75, 0.95});
        cairo_fill(cr);
    }
    // Glowing nodes along the band, the middle one larger.
    for (int i = 0; i < 5; ++i) {
        // Angles from 1.2 PI to 1.8 PI in steps of 0.15 PI. The middle one, i = 2, is 1.5 PI: the
        // top of the arch at (128, 104).
        double a = PI * (1.2 + i * 0.15);
        double x = 128 + 92 * std::cos(a), y = 196 + 92 * std::sin(a);
        Dot(cr, x, y, i == 2 ? 12 : 6, i == 2 ? Rgb{1.0, 0.35, 0.65} : Rgb{0.95, 0.45, 0.85});
    }
    Sparkle(cr, 40, 48, 12);
}

// Cairo's transform shapes each orbit, and the same turn is then worked out by hand to find a
// point on it for the particle.
void QuantumPhone(cairo_t* cr) {
    Aura(cr, Rgb{0.55, 0.25, 1.0}, 24);
    // Orbits around a small glowing core.
    for (int i = 0; i < 3; ++i) {
        cairo_save(cr);
        cairo_translate(cr, 128, 128);
        // The orbits are 60 degrees apart, with 0.3 added so that none of them lies level.
        cairo_rotate(cr, i * PI / 3 + 0.3);
        cairo_scale(cr, 1.0, 0.36);
        Circle(cr, 0, 0, 104);
        // Restored before the strokes, so the line isn't thinned by the 0.36 squash.
        cairo_restore(cr);
        Set(cr, INK, 0.9);
        cairo_set_line_width(cr, 11);
        cairo_stroke_preserve(cr);
        Set(cr, Rgb{0.80, 0.65, 1.0});
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        double a = i * PI / 3 + 0.3, t = 0.6 + i * 1.9;
        // A point on the flattened ellipse before it is turned. The factor 0.36 and the radius 104
        // must match the scale and the circle above, or the particle leaves its track.
        double ex = 104 * std::cos(t), ey = 104 * 0.36 * std::sin(t);
        // Turns that point by a and moves it to the centre. For i = 0, (85.8, 21.1) lands at about
        // (204, 173).
        double x = 128 + ex * std::cos(a) - ey * std::sin(a), y = 128 + ex * std::sin(a) + ey * std::cos(a);
        Circle(cr, x, y, 11);
        Shell(cr, Rgb{0.60, 1.0, 1.0}, Rgb{0.20, 0.60, 0.95}, 5, 0);
    }
    // Comes after the orbits and before the phone, so it veils the crossings and still stays
    // behind the device.
    Glow(cr, 128, 128, 52, Rgb{0.95, 0.85, 1.0}, 0.9);
    ShellRect(cr, 104, 92, 48, 72, 12, Rgb{0.85, 0.70, 1.0}, Rgb{0.45, 0.20, 0.85}, 6);
    RoundedRect(cr, 110, 100, 36, 56, 7);
    Set(cr, Rgb{0.98, 0.95, 1.0});
    cairo_fill(cr);
    Sparkle(cr, 200, 212, 12);
    Sparkle(cr, 48, 44, 10);
}

// All the scatter comes from a small generator with a fixed start value, so the picture is the
// same each time it is painted.
void NanoSwarm(cairo_t* cr) {
    Aura(cr, Rgb{0.10, 0.90, 0.50}, 25);
    // Tiny machines gathering into a phone on the left and still streaming in
    // from the right.
    unsigned state = 4242;
    auto next = [&state]() {
        // Unsigned arithmetic wraps round by definition, which this step relies on.
        state = state * 1103515245u + 12345u;
        // Leaves out the low eight bits, which repeat quickly in a generator of this kind. The
        // result lies between 0 and 0.999.
        return static_cast<double>((state >> 8) % 1000) / 1000.0;
    };
    auto hexagon = [cr](double x, double y, double r) {
        for (int k = 0; k < 6; ++k) {
            // The extra 30 degrees puts a corner at the top and bottom of each cell and flat sides
            // to the left and right.
            double a = k * PI / 3 + PI / 6;
            if (k == 0) {
                cairo_move_to(cr, x + r * std::cos(a), y + r * std::sin(a));
            } else {
                cairo_line_to(cr, x + r * std::cos(a), y + r * std::sin(a));
            }
        }
        cairo_close_path(cr);
    };
    // The assembled part: a honeycomb phone.
    for (int row = 0; row < 11; ++row) {
        for (int col = 0; col < 5; ++col) {
            // Odd rows move right by half the pitch of 17, which gives the honeycomb its stagger.
            // A cell of radius 9.5 is about 16.5 wide, so neighbours in a row just miss each
            // other.
            double x = 62 + col * 17 + (row % 2) * 8.5, y = 40 + row * 17;
            hexagon(x, y, 9.5);
        }
    }
    // All 55 cells are one path, so a single gradient and one highlight run across the whole group
    // and it reads as one object.
    Shell(cr, Rgb{0.55, 1.0, 0.75}, Rgb{0.10, 0.60, 0.45}, 5, 0.25);
    // The stream.
    for (int i = 0; i < 34; ++i) {
        // The order of the calls to next matters: t is drawn first and the height second. An extra
        // call between them would change the positions of all the cells that follow.
        double t = next();
        double x = 150 + t * 96, y = 60 + next() * 150 + (t - 0.5) * 40 * std::sin(i);
        // Radius 9 near the phone, shrinking to about 4 at the far right, because t also sets the
        // distance.
        double r = 9 - t * 5;
        hexagon(x, y, r);
    }
    Shell(cr, Rgb{0.75, 1.0, 0.90}, Rgb{0.20, 0.75, 0.55}, 3, 0);
    // A screen glint in the assembled part.
    RoundedRect(cr, 70, 70, 50, 80, 8);
    cairo_set_source_rgba(cr, 0.05, 0.25, 0.20, 0.75);
    cairo_fill(cr);
    Dot(cr, 95, 110, 12, Rgb{0.80, 1.0, 0.90});
    Sparkle(cr, 214, 40, 10);
}

// The beams go first and the crystal over them, so their common starting point at (128, 170) is
// hidden.
void PhotonPhone(cairo_t* cr) {
    Aura(cr, Rgb{1.0, 0.80, 0.20}, 26);
    // Rainbow beams fanning out below.
    static const Rgb beams[] = {{1.0, 0.35, 0.35}, {1.0, 0.65, 0.25}, {1.0, 0.95, 0.30},
                                {0.40, 0.90, 0.45}, {0.35, 0.65, 1.0}, {0.65, 0.45, 1.0}};
    for (int i = 0; i < 6; ++i) {
        // Each beam is 0.12 PI wide at steps of 0.15 PI, which leaves gaps of 0.03 PI. They run
        // from 0.04 PI to 0.91 PI, all below the horizontal since y points down.
        double a0 = PI * (0.04 + i * 0.15), a1 = a0 + PI * 0.12;
        cairo_move_to(cr, 128, 170);
        cairo_line_to(cr, 128 + 140 * std::cos(a0), 170 + 140 * std::sin(a0));
        cairo_line_to(cr, 128 + 140 * std::cos(a1), 170 + 140 * std::sin(a1));
        cairo_close_path(cr);
        // Fading out before the picture's edge, so no beam ends in a cut.
        cairo_pattern_t* fade = cairo_pattern_create_radial(128, 170, 0, 128, 170, 96);
        cairo_pattern_add_color_stop_rgba(fade, 0, beams[i].r, beams[i].g, beams[i].b, 0.95);
        cairo_pattern_add_color_stop_rgba(fade, 0.8, beams[i].r, beams[i].g, beams[i].b, 0.85);
        cairo_pattern_add_color_stop_rgba(fade, 1, beams[i].r, beams[i].g, beams[i].b, 0);
        cairo_set_source(cr, fade);
        // The wedge reaches 140 from the start, but the gradient is already clear at 96, so its
        // straight outer edge isn't seen.
        cairo_fill(cr);
        cairo_pattern_destroy(fade);
    }
    // A cut crystal.
    const double top = 18, shoulder = 90, bottom = 236, half = 76, topHalf = 28;
    cairo_move_to(cr, 128 - topHalf, top);
    cairo_line_to(cr, 128 + topHalf, top);
    cairo_line_to(cr, 128 + half, shoulder);
    cairo_line_to(cr, 128, bottom);
    cairo_line_to(cr, 128 - half, shoulder);
    cairo_close_path(cr);
    // Gives the outline and a pale base without gloss; the facets below supply the light and dark.
    Shell(cr, Rgb{1.0, 1.0, 1.0}, Rgb{0.70, 0.85, 1.0}, 7, 0);
    struct Facet {
        double x0, y0, x1, y1, x2, y2;
        Rgb c;
    };
    // Two triangles above the shoulder line and two below. The wedge between the top edge and the
    // middle of the shoulder is left out on purpose, so Shell's pale gradient shows there.
    const Facet facets[] = {
        {128 - topHalf, top, 128, shoulder, 128 - half, shoulder, {0.80, 0.95, 1.0}},
        {128 + topHalf, top, 128 + half, shoulder, 128, shoulder, {1.0, 0.85, 0.95}},
        {128 - half, shoulder, 128, shoulder, 128, bottom, {0.60, 0.80, 1.0}},
        {128 + half, shoulder, 128, shoulder, 128, bottom, {0.85, 0.70, 1.0}},
    };
    for (const Facet& f : facets) {
        cairo_move_to(cr, f.x0, f.y0);
        cairo_line_to(cr, f.x1, f.y1);
        cairo_line_to(cr, f.x2, f.y2);
        cairo_close_path(cr);
        Set(cr, f.c);
        cairo_fill(cr);
    }
    cairo_move_to(cr, 128 - half, shoulder);
    cairo_line_to(cr, 128 + half, shoulder);
    cairo_move_to(cr, 128 - topHalf, top);
    cairo_line_to(cr, 128, shoulder);
    cairo_line_to(cr, 128 + topHalf, top);
    // Drawn after the facets, so the lines cover the seams between their fills.
    Stroke(cr, 3, Rgb{0.35, 0.45, 0.75}, 0.8);
    Glow(cr, 118, 80, 34, WHITE, 0.95);
    Sparkle(cr, 118, 80, 22);
    Sparkle(cr, 44, 44, 12);
}

// The well is painted first, then the lift lines, and the phone last of the three, so it hangs in
// front of them.
void GravityPhone(cairo_t* cr) {
    Aura(cr, Rgb{1.0, 0.50, 0.10}, 27);
    // The well it floats over: glowing rings sinking towards the middle.
    for (int i = 0; i < 4; ++i) {
        // Each ring is 24 narrower, 5 flatter and 3 lower than the one before: half-widths 112,
        // 88, 64 and 40, centres from y = 206 to 215. Moving the centre down makes the rings seem
        // to sink.
        double rx = 112 - i * 24, ry = 26 - i * 5, y = 206 + i * 3;
        cairo_save(cr);
        cairo_translate(cr, 128, y);
        cairo_scale(cr, rx, ry);
        Circle(cr, 0, 0, 1);
        // The ellipse stays in the path after the restore, so both branches can stroke it at
        // normal scale.
        cairo_restore(cr);
        // Only the outermost ring is filled. Filling the others would cover the glow that they are
        // drawn on.
        if (i == 0) {
            cairo_pattern_t* p = cairo_pattern_create_radial(128, 212, 10, 128, 206, 112);
            cairo_pattern_add_color_stop_rgba(p, 0, 1.0, 0.95, 0.70, 1.0);
            cairo_pattern_add_color_stop_rgba(p, 1, 0.95, 0.45, 0.15, 0.95);
            Set(cr, INK, 0.9);
            cairo_set_line_width(cr, 6);
            cairo_stroke_preserve(cr);
            cairo_set_source(cr, p);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        } else {
            Stroke(cr, 4, Rgb{0.75, 0.30, 0.05}, 0.8);
        }
    }
    // Lift lines between the well and the phone.
    for (int side = -1; side <= 1; side += 2) {
        cairo_move_to(cr, 128 + side * 30, 190);
        // side mirrors both the ends and the control points, so the two lines curve apart alike.
        cairo_curve_to(cr, 128 + side * 40, 176, 128 + side * 30, 166, 128 + side * 40, 152);
        Stroke(cr, 5, WHITE, 0.85);
    }
    // The phone, hanging in the air at a slant.
    cairo_save(cr);
    cairo_translate(cr, 128, 96);
    // From here the origin is the middle of the phone, which the screen content relies on when it
    // draws around (0, 0).
    cairo_rotate(cr, -0.38);
    ShellRect(cr, -40, -74, 80, 148, 18, Rgb{0.40, 0.35, 0.85}, Rgb{0.10, 0.08, 0.35});
    Screen(cr, -32, -64, 64, 128, 12, Rgb{0.15, 0.10, 0.40}, Rgb{0.02, 0.02, 0.12}, [cr] {
        // Field lines bending round a dot.
        for (int i = 0; i < 4; ++i) {
            cairo_save(cr);
            cairo_scale(cr, 1.0, 1.6);
            // The largest ring has radius 35, wider than the screen's half-width of 32, so the
            // clip cuts its sides; stretched to 56 it still fits the half-height of 64.
            Circle(cr, 0, 0, 8 + i * 9);
            cairo_restore(cr);
            Stroke(cr, 3, Rgb{1.0, 0.65, 0.30}, 0.9 - i * 0.18);
        }
        Dot(cr, 0, 0, 7, Rgb{1.0, 0.90, 0.60});
    });
    cairo_restore(cr);
    // Pebbles lifted with it.
    const double rocks[3][3] = {{40, 70, 11}, {214, 150, 12}, {58, 160, 8}};
    for (const auto& r : rocks) {
        Circle(cr, r[0], r[1], r[2]);
        // Shell per pebble, so each one is lit from its own top.
        Shell(cr, Rgb{0.80, 0.72, 0.70}, Rgb{0.45, 0.36, 0.40}, 4, 0);
    }
    Sparkle(cr, 196, 60, 10);
}

// The glass is mirrored about x = 128 and has its neck, 24 wide, at y = 128. Sand and highlight
// are painted over it, and the end plates cover its flat top and bottom.
void ChronoPhone(cairo_t* cr) {
    Aura(cr, Rgb{0.10, 0.60, 1.0}, 28);
    // The glass of an hourglass.
    cairo_move_to(cr, 66, 36);
    cairo_line_to(cr, 190, 36);
    cairo_curve_to(cr, 190, 90, 142, 110, 140, 128);
    cairo_curve_to(cr, 142, 146, 190, 166, 190, 220);
    cairo_line_to(cr, 66, 220);
    cairo_curve_to(cr, 66, 166, 114, 146, 116, 128);
    cairo_curve_to(cr, 114, 110, 66, 90, 66, 36);
    cairo_close_path(cr);
    Set(cr, INK, 0.9);
    cairo_set_line_width(cr, 7);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgba(cr, 0.80, 0.95, 1.0, 0.70);
    // Filled at 0.70 alpha, so the aura shows through the glass.
    cairo_fill(cr);
    // Glowing sand: a little left above, a heap below, a thread between.
    cairo_move_to(cr, 94, 84);
    cairo_line_to(cr, 162, 84);
    cairo_curve_to(cr, 150, 104, 134, 114, 128, 124);
    cairo_curve_to(cr, 122, 114, 106, 104, 94, 84);
    cairo_close_path(cr);
    cairo_move_to(cr, 74, 216);
    cairo_curve_to(cr, 90, 180, 118, 168, 128, 166);
    cairo_curve_to(cr, 138, 168, 166, 180, 182, 216);
    cairo_close_path(cr);
    // One gradient spans both heaps, from y = 84 to 216, so the lower sand carries on where the
    // colour of the upper left off.
    VerticalGradient(cr, 84, 216, Rgb{0.55, 0.95, 1.0}, Rgb{0.15, 0.55, 1.0});
    cairo_fill(cr);
    cairo_move_to(cr, 128, 124);
    cairo_line_to(cr, 128, 170);
    // The thread runs from the tip of the upper sand at y = 124 to 170, a little inside the heap
    // that begins at 166, so there is no break.
    Stroke(cr, 4, Rgb{0.55, 0.95, 1.0});
    cairo_move_to(cr, 82, 60);
    cairo_curve_to(cr, 84, 84, 100, 98, 112, 110);
    Stroke(cr, 6, WHITE, 0.75);
    // Bronze end plates, with a clock face set into the top one.
    for (double y : {24.0, 216.0}) {
        RoundedRect(cr, 50, y, 156, 22, 10);
        // The plates span y from 24 to 46 and from 216 to 238, which hides the glass ends at 36
        // and 220.
        Shell(cr, Rgb{0.95, 0.70, 0.40}, Rgb{0.62, 0.36, 0.15}, 6);
        // Five dots from x = 72 to 184, centred on 128 and at half the plate's height.
        for (int i = 0; i < 5; ++i) Dot(cr, 72 + i * 28, y + 11, 3.5, Rgb{0.50, 0.28, 0.10});
    }
    Sparkle(cr, 30, 120, 12);
    Sparkle(cr, 226, 150, 10);
}

// Depth comes from the order of painting: the far half of the disk, then the dark heart, then the
// near half across it.
void SingularityPhone(cairo_t* cr) {
    Aura(cr, Rgb{0.65, 0.20, 1.0}, 29);
    // A star of light behind it all: the last reward shines most.
    for (int i = 0; i < 4; ++i) {
        // Four long diamonds through the centre make eight rays, turned by 45 degrees each. Even
        // ones reach 124 and are 16 wide, odd ones reach 96 and are 10 wide.
        double a = i * PI / 4 + PI / 8, length = i % 2 ? 96 : 124, half = i % 2 ? 5 : 8;
        double ux = std::cos(a), uy = std::sin(a);
        cairo_move_to(cr, 128 + ux * length, 128 + uy * length);
        // (-uy, ux) is at right angles to the ray, so this is one of the two side corners of the
        // diamond.
        cairo_line_to(cr, 128 - uy * half, 128 + ux * half);
        cairo_line_to(cr, 128 - ux * length, 128 - uy * length);
        cairo_line_to(cr, 128 + uy * half, 128 - ux * half);
        cairo_close_path(cr);
        // Ends at this ray's own length, so long and short rays both fade to nothing exactly at
        // their tips.
        cairo_pattern_t* p = cairo_pattern_create_radial(128, 128, 0, 128, 128, length);
        cairo_pattern_add_color_stop_rgba(p, 0, 1.0, 0.90, 1.0, 1.0);
        cairo_pattern_add_color_stop_rgba(p, 0.5, 0.75, 0.30, 1.0, 0.80);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.60, 0.15, 1.0, 0);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    // Light bent round the far side.
    cairo_save(cr);
    cairo_translate(cr, 128, 128);
    cairo_scale(cr, 1.0, 0.9);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 68, PI * 1.05, PI * 1.95);
    cairo_restore(cr);
    // Stroked after the restore, so the slightly flattened arc keeps an even width.
    Stroke(cr, 12, Rgb{1.0, 0.85, 0.55});
    // The disk behind.
    auto disk = [cr](double from, double to, double alpha) {
        cairo_save(cr);
        cairo_translate(cr, 128, 132);
        cairo_rotate(cr, -0.42);
        cairo_scale(cr, 1.0, 0.28);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 120, from, to);
        // Goes back along the inner edge in the opposite direction, from to back to from, so the
        // closed path is half of a ring and not two separate arcs.
        cairo_arc_negative(cr, 0, 0, 62, to, from);
        cairo_close_path(cr);
        // The path is complete, so the turn and the strong squash can be dropped before the
        // outline is stroked.
        cairo_restore(cr);
        cairo_pattern_t* p = cairo_pattern_create_radial(128, 136, 50, 128, 136, 124);
        cairo_pattern_add_color_stop_rgba(p, 0, 1.0, 1.0, 0.90, alpha);
        cairo_pattern_add_color_stop_rgba(p, 0.45, 1.0, 0.65, 0.25, alpha);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.85, 0.20, 0.45, alpha);
        Set(cr, INK, 0.8);
        cairo_set_line_width(cr, 5);
        cairo_stroke_preserve(cr);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    };
    // PI to 2 PI is the upper half on screen, the far side of the disk. It must come before the
    // heart, which covers its inner part.
    disk(PI, 2 * PI, 1.0);
    // The dark heart with its bright rim.
    Circle(cr, 128, 128, 50);
    Set(cr, Rgb{1.0, 0.95, 0.80});
    cairo_set_line_width(cr, 10);
    // Of the 10-wide rim, the inner half is covered by the fill, so a bright ring of 5 remains.
    cairo_stroke_preserve(cr);
    cairo_pattern_t* core = cairo_pattern_create_radial(118, 116, 4, 128, 128, 50);
    cairo_pattern_add_color_stop_rgb(core, 0, 0.18, 0.10, 0.30);
    cairo_pattern_add_color_stop_rgb(core, 1, 0.0, 0.0, 0.02);
    cairo_set_source(cr, core);
    cairo_fill(cr);
    cairo_pattern_destroy(core);
    // The lower half, painted after the heart, so that it passes in front.
    disk(0, PI, 1.0);
    Sparkle(cr, 40, 40, 16);
    Sparkle(cr, 214, 214, 14);
    Sparkle(cr, 44, 206, 9);
    Sparkle(cr, 180, 40, 8);
}

using DevicePainter = void (*)(cairo_t*);

// The position in this table is the tier. The drawings from GlassPhone on pass the same number to
// Aura, 17 to 29, so inserting or moving an entry means changing those arguments as well.
constexpr DevicePainter DEVICES[] = {
    BrickPhone,      BagPhone,         CandyBarPhone,   FlipPhone,        SliderPhone,
    KeyboardMessenger, ColorScreenPhone, CameraPhone,    MusicPhone,       StylusPhone,
    TouchPhone,      Smartphone,       Phablet,         WaterproofPhone,  DualScreenPhone,
    FoldablePhone,   RollOutPhone,     GlassPhone,      BendyBand,        WristPhone,
    HologramPhone,   RingCaller,       ContactLensPhone, MindLink,        QuantumPhone,
    NanoSwarm,       PhotonPhone,      GravityPhone,    ChronoPhone,      SingularityPhone,
};
// Taken from the table's size, so the wrap in PaintDevice follows when entries are added.
constexpr int DEVICE_COUNT = static_cast<int>(sizeof(DEVICES) / sizeof(DEVICES[0]));

}  // namespace

// Paints one device over whatever is already on the surface; nothing is cleared first. The
// painters share no state beyond the cairo context, so tiers can be drawn in any order.
void PaintDevice(cairo_t* cr, int w, int h, int tier) {
    // The second step handles negative tiers, for which % gives a negative result. With 30
    // drawings, tier 31 gives 1 and tier -1 gives 29.
    int index = ((tier % DEVICE_COUNT) + DEVICE_COUNT) % DEVICE_COUNT;
    cairo_save(cr);
    // Maps the 256 design square onto w by h. Unequal values stretch the picture, and a zero would
    // put the context into an error state.
    cairo_scale(cr, w / 256.0, h / 256.0);
    DEVICES[index](cr);
    // Undoes the scale and also the line width, caps, joins and source that the painters leave
    // behind.
    cairo_restore(cr);
}

}  // namespace qb::paint
