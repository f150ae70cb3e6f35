/*
 * Draws two kinds of SVG chart with cairo. WriteSimulationPlot reduces each profile's runs to
 * percentile bands with MakeBand, sets the axes from the extremes of those bands, and draws a
 * level panel above an income panel. WriteSweepPlot draws the time to one level against the value
 * being swept, one series per colour, with its own axis code. In both, the background and grid go
 * down first, because each later shape paints over the earlier ones. A result counts as written
 * only after the surface has been finished and its status checked.
 */
#include "app/sim/sim_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <cairo-svg.h>
#include <cairo.h>

namespace qb {

namespace {

// The two panels must fit the height: 60 + 270 + 80 + 270 = 680 of 760, which leaves 80 below for
// the hour labels and the axis title. The plot area is 900 - 90 - 30 = 780 wide.
constexpr double WIDTH = 900.0;
constexpr double HEIGHT = 760.0;
constexpr double LEFT = 90.0;
constexpr double RIGHT = 30.0;
constexpr double TOP = 60.0;
constexpr double PANEL_HEIGHT = 270.0;
constexpr double PANEL_GAP = 80.0;

struct Rgb {
    double r, g, b;
};
// Callers index this modulo its length, so a seventh series gets the first colour again.
constexpr Rgb COLOURS[] = {{0.85, 0.33, 0.10}, {0.00, 0.45, 0.74}, {0.47, 0.67, 0.19},
                           {0.49, 0.18, 0.56}, {0.93, 0.69, 0.13}, {0.30, 0.75, 0.93}};

// At each sample time: the 10th percentile, the median and the 90th of the
// runs (with one run, that run).
struct Band {
    // The four lists grow together, one entry per sample, so one index serves them all. Times are
    // in hours.
    std::vector<double> time, low, mid, high;
};

// Runs are matched by sample index, not by time, so they need the same sampling times; the first
// run supplies the time shown.
Band MakeBand(const std::vector<RunResult>& runs, bool income) {
    Band band;
    if (runs.empty()) return band;
    size_t n = runs.front().samples.size();
    // Cut to the shortest run, so that each point has a value from every run and no index passes
    // an end.
    for (const RunResult& r : runs) n = std::min(n, r.samples.size());
    for (size_t i = 0; i < n; ++i) {
        std::vector<double> v;
        for (const RunResult& r : runs) {
            const Sample& s = r.samples[i];
            // Incomes below 1 are raised to 1, because the log scale cannot show zero and log10(1)
            // is 0.
            v.push_back(income ? std::max(s.boardIncomePerSecond, 1.0) : static_cast<double>(s.level));
        }
        band.time.push_back(runs.front().samples[i].time / 3600.0);
        band.low.push_back(Percentile(v, 10.0));
        band.mid.push_back(Percentile(v, 50.0));
        band.high.push_back(Percentile(v, 90.0));
    }
    return band;
}

// Maps hours and values to pixels. tMax must be above 0 and vMax above vMin, since both mappings
// divide by them. On a log axis vMin and vMax are exponents, but Y still takes the plain value,
// which must be positive.
struct Axes {
    double x0, y0, w, h;    // the panel in pixels (y0 is the top)
    double tMax;            // hours
    double vMin, vMax;      // values (log10 for the income)
    bool log;
    double X(double t) const { return x0 + w * (t / tMax); }
    double Y(double v) const {
        double u = log ? std::log10(v) : v;
        // Pixels count downwards, so larger values get smaller results. With y0 60, h 270 and a
        // range of 0 to 10, the value 5 lands at 60 + 270 - 135 = 195.
        return y0 + h - h * (u - vMin) / (vMax - vMin);
    }
};

// `align` is the share of the text's width that lies left of x: 0 starts at x, 0.5 centres on it
// and 1 ends there. y is the baseline.
void Text(cairo_t* cr, double x, double y, const std::string& text, double size, bool bold = false,
          double align = 0.0) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_move_to(cr, x - e.x_advance * align, y);
    cairo_show_text(cr, text.c_str());
}

// Shortens a value by thousands: 1500 gives "1.5K", 2000 gives "2K" and 12345 gives "12K". A
// decimal appears only below 10 and only when the scaled value is not whole.
std::string Number(double v) {
    static const char* SUFFIX[] = {"", "K", "M", "B", "T", "Qa", "Qi", "Sx", "Sp", "Oc", "No", "Dc"};
    int k = 0;
    // The limit of 11 is the index of the last suffix; larger values keep that suffix and show
    // more digits.
    while (std::fabs(v) >= 1000.0 && k < 11) {
        v /= 1000.0;
        ++k;
    }
    char b[32];
    const bool whole = std::fabs(v - std::round(v)) < 1e-9;
    std::snprintf(b, sizeof b, !whole && v < 10 ? "%.1f%s" : "%.0f%s", v, SUFFIX[k]);
    return b;
}

// Picks the smallest listed step that divides the span into at most 12 parts: 24 hours gives 2,
// and 100 hours gives 12. Past 12 × 168 = 2016 hours the step is computed instead.
double HourStep(double hours) {
    for (double step : {0.25, 0.5, 1.0, 2.0, 3.0, 4.0, 6.0, 12.0, 24.0, 48.0, 168.0}) {
        if (hours / step <= 12.0) return step;
    }
    return std::ceil(hours / 12.0);
}

// Fills the panel white before anything else, so it has to run before the curves of that panel are
// drawn.
void DrawFrame(cairo_t* cr, const Axes& a, const std::string& title, const std::string& yLabel) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, a.x0, a.y0, a.w, a.h);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    // Grid and labels: hours below, values on the left.
    const double step = HourStep(a.tMax);
    // The small tolerance keeps the last grid line when repeated addition ends slightly above
    // tMax.
    for (double t = 0.0; t <= a.tMax + 1e-9; t += step) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        // The half pixel centres a line of width 1 on one pixel column, so it is not smeared over
        // two.
        cairo_move_to(cr, std::round(a.X(t)) + 0.5, a.y0);
        cairo_line_to(cr, std::round(a.X(t)) + 0.5, a.y0 + a.h);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        char b[16];
        std::snprintf(b, sizeof b, step < 1.0 ? "%.2g" : "%.0f", t);
        Text(cr, a.X(t), a.y0 + a.h + 18, b, 12, false, 0.5);
    }
    if (a.log) {
        for (int e = static_cast<int>(std::ceil(a.vMin)); e <= static_cast<int>(std::floor(a.vMax)); ++e) {
            double v = std::pow(10.0, e);
            cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
            cairo_move_to(cr, a.x0, std::round(a.Y(v)) + 0.5);
            cairo_line_to(cr, a.x0 + a.w, std::round(a.Y(v)) + 0.5);
            cairo_stroke(cr);
            // Labels thin out on a wide range while the grid keeps a line at each power of ten. A
            // span of 20 powers gives ceil(20 / 8) = 3, so every third exponent is labelled.
            int every = std::max(1, static_cast<int>(std::ceil((a.vMax - a.vMin) / 8.0)));
            if (e % every != 0) continue;
            cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
            Text(cr, a.x0 - 8, a.Y(v) + 4, Number(v), 12, false, 1.0);
        }
    } else {
        // Here the skipped levels lose their grid line as well as their label: a range of 0 to 32
        // gives ceil(3.2) = 4, so lines at 0, 4, 8 and so on.
        int every = std::max(1, static_cast<int>(std::ceil((a.vMax - a.vMin) / 10.0)));
        for (int v = static_cast<int>(std::ceil(a.vMin)); v <= static_cast<int>(a.vMax); ++v) {
            if (v % every != 0) continue;
            cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
            cairo_move_to(cr, a.x0, std::round(a.Y(v)) + 0.5);
            cairo_line_to(cr, a.x0 + a.w, std::round(a.Y(v)) + 0.5);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
            Text(cr, a.x0 - 8, a.Y(v) + 4, std::to_string(v), 12, false, 1.0);
        }
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_rectangle(cr, a.x0 + 0.5, a.y0 + 0.5, a.w, a.h);
    cairo_stroke(cr);
    Text(cr, a.x0, a.y0 - 10, title, 15, true);
    Text(cr, a.x0 + a.w / 2, a.y0 + a.h + 38, "game time (hours)", 12, false, 0.5);
    cairo_save(cr);
    // Moves the origin to the middle of the left margin and turns it a quarter, so the label reads
    // upwards, centred on the panel. The restore keeps this from affecting later drawing.
    cairo_translate(cr, a.x0 - 62, a.y0 + a.h / 2);
    cairo_rotate(cr, -M_PI / 2);
    Text(cr, 0, 0, yLabel, 12, false, 0.5);
    cairo_restore(cr);
}

// Fills the area between the low and high curves with a translucent colour, then strokes the
// median over it.
void DrawBand(cairo_t* cr, const Axes& a, const Band& band, Rgb c, bool steps) {
    if (band.time.empty()) return;
    // Levels are whole numbers that jump: drawn as steps.
    auto vertices = [&](const std::vector<double>& v) {
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i < band.time.size(); ++i) {
            const double x = a.X(band.time[i]);
            // Carries the previous value to the new time before jumping. Level 1 followed by level
            // 3 gives a flat run at 1 and then a vertical rise to 3.
            if (steps && i > 0) out.push_back({x, a.Y(v[i - 1])});
            out.push_back({x, a.Y(v[i])});
        }
        return out;
    };
    auto path = [&](const std::vector<double>& v, bool forward) {
        std::vector<std::pair<double, double>> points = vertices(v);
        // Reversed after the corners are built, so that the steps keep the same shape in either
        // direction.
        if (!forward) std::reverse(points.begin(), points.end());
        for (size_t k = 0; k < points.size(); ++k) {
            // Only a forward curve starts a new path. A backward one goes on from the current
            // point, which joins the high edge and the low edge into one outline for the fill.
            if (k == 0 && forward) {
                cairo_move_to(cr, points[k].first, points[k].second);
            } else {
                cairo_line_to(cr, points[k].first, points[k].second);
            }
        }
    };
    cairo_save(cr);
    // Clipped to the panel, so a curve that runs past the axes does not cover labels or the other
    // panel. The restore below lifts the clip.
    cairo_rectangle(cr, a.x0, a.y0, a.w, a.h);
    cairo_clip(cr);
    path(band.high, true);
    path(band.low, false);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.22);
    cairo_fill(cr);
    path(band.mid, true);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace

bool WriteSimulationPlot(const std::string& path, const std::vector<PlotProfile>& profiles, double hours,
                         std::string& error) {
    cairo_surface_t* surface = cairo_svg_surface_create(path.c_str(), WIDTH, HEIGHT);
    // On failure cairo hands back a surface in an error state, not a null pointer, so the status
    // is what to test, and the surface still has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = "cannot write the plot " + path;
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.96);
    cairo_paint(cr);

    std::vector<Band> levels, incomes;
    // 1e300 marks "no income seen yet". The maxima start at 1 so that empty input still gives
    // usable axes.
    double maxLevel = 1.0, minIncome = 1e300, maxIncome = 1.0;
    size_t runCount = 0;
    for (const PlotProfile& p : profiles) {
        // A profile without runs still adds an empty band, which keeps these lists in step with
        // `profiles` for the drawing loop.
        levels.push_back(MakeBand(p.runs, false));
        incomes.push_back(MakeBand(p.runs, true));
        runCount = std::max(runCount, p.runs.size());
        for (double v : levels.back().high) maxLevel = std::max(maxLevel, v);
        for (double v : incomes.back().high) maxIncome = std::max(maxIncome, v);
        for (double v : incomes.back().low) minIncome = std::min(minIncome, v);
    }
    if (!(minIncome < 1e300)) minIncome = 1.0;
    // Axes::X divides by this, so a span of zero hours or less becomes one hour.
    const double tMax = hours > 0.0 ? hours : 1.0;
    Axes level{LEFT, TOP, WIDTH - LEFT - RIGHT, PANEL_HEIGHT, tMax, 0.0, std::ceil(maxLevel) + 1.0, false};
    // The range is widened to whole powers of ten: incomes from 5 to 2000 give 0 to 4, that is 1
    // to 10,000. The 1e-9 lifts an exact power to the next one, so a top of 1000 also gives 4 and
    // does not sit on the frame.
    Axes income{LEFT, TOP + PANEL_HEIGHT + PANEL_GAP, WIDTH - LEFT - RIGHT, PANEL_HEIGHT, tMax,
                std::floor(std::log10(std::max(minIncome, 1.0))), std::ceil(std::log10(maxIncome) + 1e-9), true};
    if (income.vMax <= income.vMin) income.vMax = income.vMin + 1.0;

    // The count is the largest among the profiles, and the note is dropped when no profile has
    // more than one run.
    std::string spread = runCount > 1 ? " (line: median of " + std::to_string(runCount) +
                                            " runs; band: 10th to 90th percentile)"
                                      : "";
    DrawFrame(cr, level, "Level" + spread, "level");
    DrawFrame(cr, income, "Income per second of the board, boosts aside (log scale)", "coins per second");
    for (size_t i = 0; i < profiles.size(); ++i) {
        Rgb c = COLOURS[i % (sizeof COLOURS / sizeof COLOURS[0])];
        DrawBand(cr, level, levels[i], c, true);
        DrawBand(cr, income, incomes[i], c, false);
    }
    // Legend across the top.
    double x = LEFT;
    // Uses the same index and palette as the bands above, so each label matches its curves.
    for (size_t i = 0; i < profiles.size(); ++i) {
        Rgb c = COLOURS[i % (sizeof COLOURS / sizeof COLOURS[0])];
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_rectangle(cr, x, 18, 22, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        Text(cr, x + 28, 28, profiles[i].Label(), 14, true);
        // The label's width is estimated at 9 pixels per character: six letters move the next
        // entry by 40 + 54 + 30 = 124.
        x += 40 + 9.0 * static_cast<double>(profiles[i].Label().size()) + 30;
    }
    cairo_destroy(cr);
    // Finishing writes out what cairo still holds, so write errors may show up only now. The
    // status must therefore be read after this call and before the surface is destroyed.
    cairo_surface_finish(surface);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) error = "cannot write the plot " + path;
    return ok;
}

// The percentile lists of each series are read with the index of its value list, so they must be
// at least as long.
bool WriteSweepPlot(const std::string& path, const SweepPlot& sweep, std::string& error) {
    constexpr double H = 520.0;
    cairo_surface_t* surface = cairo_svg_surface_create(path.c_str(), WIDTH, H);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = "cannot write the plot " + path;
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.96);
    cairo_paint(cr);
    // The limits start inverted, so the first value replaces both of them.
    double xMin = 1e300, xMax = -1e300, yMax = 1.0;
    for (const SweepSeries& s : sweep.series) {
        for (size_t i = 0; i < s.value.size(); ++i) {
            xMin = std::min(xMin, s.value[i]);
            xMax = std::max(xMax, s.value[i]);
            for (double y : {s.p10[i], s.median[i], s.p90[i]}) {
                // Times come in seconds and are plotted in minutes. A time that is not finite is
                // passed over, since it would leave the axis without a usable top.
                if (std::isfinite(y)) yMax = std::max(yMax, y / 60.0);
            }
        }
    }
    if (!(xMin < 1e300)) xMin = 0.0, xMax = 1.0;
    // A single swept value would make X divide by zero, so the axis is stretched by 1 and the
    // point sits at the left edge.
    if (xMax <= xMin) xMax = xMin + 1.0;
    const double x0 = LEFT, y0 = TOP + 20.0, w = WIDTH - LEFT - RIGHT, h = H - y0 - 70.0;
    double yStep = 1.0;
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 240.0, 480.0, 1440.0, 2880.0, 10080.0}) {
        // Assigned before the test, so the largest step remains when none gives 8 intervals or
        // fewer. For 100 minutes the step is 15, and the top below becomes ceil(6.67) × 15 = 105.
        yStep = step;
        if (yMax / step <= 8.0) break;
    }
    const double yTop = std::ceil(yMax / yStep) * yStep;
    auto X = [&](double v) { return x0 + w * (v - xMin) / (xMax - xMin); };
    auto Y = [&](double minutes) { return y0 + h - h * minutes / yTop; };
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x0, y0, w, h);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    for (double m = 0.0; m <= yTop + 1e-9; m += yStep) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, x0, std::round(Y(m)) + 0.5);
        cairo_line_to(cr, x0 + w, std::round(Y(m)) + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        Text(cr, x0 - 8, Y(m) + 4, Number(m), 11, false, 1.0);
    }
    if (!sweep.series.empty()) {
        // The ticks come from the first series alone; values found only in other series widen the
        // axis but get no label.
        for (double v : sweep.series.front().value) {
            cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
            cairo_move_to(cr, std::round(X(v)) + 0.5, y0);
            cairo_line_to(cr, std::round(X(v)) + 0.5, y0 + h);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
            char b[32];
            std::snprintf(b, sizeof b, "%g", v);
            Text(cr, X(v), y0 + h + 18, b, 11, false, 0.5);
        }
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    Text(cr, x0, y0 - 12, "Time to level " + std::to_string(sweep.level) + " (line: median; band: 10th to 90th percentile)",
         15, true);
    Text(cr, x0 + w / 2, y0 + h + 44, sweep.key, 12, false, 0.5);
    cairo_save(cr);
    cairo_translate(cr, x0 - 58, y0 + h / 2);
    cairo_rotate(cr, -M_PI / 2);
    Text(cr, 0, 0, "minutes of game time", 12, false, 0.5);
    cairo_restore(cr);
    double legend = x0;
    for (size_t k = 0; k < sweep.series.size(); ++k) {
        const SweepSeries& s = sweep.series[k];
        const Rgb c = COLOURS[k % (sizeof COLOURS / sizeof COLOURS[0])];
        // The band where both ends are known, then the line and its points.
        cairo_save(cr);
        cairo_rectangle(cr, x0, y0, w, h);
        cairo_clip(cr);
        std::vector<size_t> known;
        for (size_t i = 0; i < s.value.size(); ++i) {
            if (std::isfinite(s.p10[i]) && std::isfinite(s.p90[i])) known.push_back(i);
        }
        // One point encloses no area. Where a value is left out between two known ones, the band
        // runs straight across the gap.
        if (known.size() > 1) {
            for (size_t j = 0; j < known.size(); ++j) {
                const size_t i = known[j];
                if (j == 0) cairo_move_to(cr, X(s.value[i]), Y(s.p90[i] / 60.0));
                else cairo_line_to(cr, X(s.value[i]), Y(s.p90[i] / 60.0));
            }
            // Walks back along the lower edge to close the outline. Testing before the decrement
            // lets the unsigned index reach 0 without wrapping round.
            for (size_t j = known.size(); j-- > 0;) cairo_line_to(cr, X(s.value[known[j]]), Y(s.p10[known[j]] / 60.0));
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.22);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_set_line_width(cr, 2.2);
        // An unknown median breaks the line, and the next known one starts a new piece, so the
        // line does not suggest times for values that have none.
        bool drawing = false;
        for (size_t i = 0; i < s.value.size(); ++i) {
            if (!std::isfinite(s.median[i])) {
                drawing = false;
                continue;
            }
            if (!drawing) cairo_move_to(cr, X(s.value[i]), Y(s.median[i] / 60.0));
            else cairo_line_to(cr, X(s.value[i]), Y(s.median[i] / 60.0));
            drawing = true;
        }
        cairo_stroke(cr);
        // The dots also show a median with unknown neighbours on both sides, for which the line
        // has no segment to draw.
        for (size_t i = 0; i < s.value.size(); ++i) {
            if (!std::isfinite(s.median[i])) continue;
            cairo_arc(cr, X(s.value[i]), Y(s.median[i] / 60.0), 3.5, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        // The clip must end before the legend, which lies above the panel and would otherwise be
        // cut away. The restore also brings back the earlier colour, so it is set again.
        cairo_restore(cr);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_rectangle(cr, legend, 22, 20, 8);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        Text(cr, legend + 28, 30, s.label, 13, true);
        legend += 40 + 8.0 * static_cast<double>(s.label.size()) + 24;
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) error = "cannot write the plot " + path;
    return ok;
}

}  // namespace qb
