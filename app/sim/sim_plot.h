#pragma once

// The simulator's plot: level and income per second over game time, one
// colour per profile, the median of the runs as a line and their spread
// (10th to 90th percentile) as a band; income on a log scale. Written as SVG.

#include <string>
#include <vector>

#include "app/sim/simulator.h"

namespace qb {

struct PlotProfile {
    std::string name;
    std::vector<RunResult> runs;
    std::string economy;  // empty when the report has only the game's own
    std::string Label() const { return economy.empty() ? name : name + " / " + economy; }
};

// A sweep: the time to one level against the swept value, one series per
// profile (and economy, and the other swept values), the median as a line
// and the 10th to 90th percentile as a band. A point not reached by the
// percentile's runs is left out.
struct SweepSeries {
    std::string label;
    std::vector<double> value, p10, median, p90;  // times in seconds; infinity: not reached
};
struct SweepPlot {
    std::string key;
    int32_t level = 0;
    std::vector<SweepSeries> series;
};
bool WriteSweepPlot(const std::string& path, const SweepPlot& sweep, std::string& error);

// False, with the reason in `error`, when the file cannot be written.
bool WriteSimulationPlot(const std::string& path, const std::vector<PlotProfile>& profiles, double hours,
                         std::string& error);

}  // namespace qb
