// quobbel-plot.so: the simulator's plot, loaded only for `simulate --plot`.

#include "app/sim/sim_plot.h"
#include "engine/module_entries.h"

QUOBBEL_MODULE_VERSION;

extern "C" __attribute__((visibility("default"))) const qb::PlotModule* quobbel_plot_module() {
    static const qb::PlotModule table{.writePlot = &qb::WriteSimulationPlot,
                                      .writeSweepPlot = &qb::WriteSweepPlot};
    return &table;
}
