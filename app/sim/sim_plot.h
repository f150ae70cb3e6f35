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

// False, with the reason in `error`, when the file cannot be written.
bool WriteSimulationPlot(const std::string& path, const std::vector<PlotProfile>& profiles, double hours,
                         std::string& error);

}  // namespace qb
