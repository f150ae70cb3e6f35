#pragma once

// `quobbel simulate`: checks the request, runs the bots, writes the results.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace qb {

struct SimulateRequest {
    double hours = 24.0;
    std::string player = "active";  // names or TOML files, comma-separated
    std::string seed = "1";
    std::string clock;               // "dd/MM/yyyy HH:mm:ss"; empty: a fixed Monday morning
    long runs = 1;
    long jobs = -1;                  // unset: one per core, at most one per run
    std::string csv, json, plot, record;
    std::string fromSave;            // a save (stored text or its JSON) the runs start from
    std::string economy;             // TOML files, comma-separated, each beside the others; empty: the game's own
    std::vector<std::string> set;    // KEY=VALUE changes to every economy
    std::vector<std::string> sweep;  // KEY=LO:HI:STEP; several make a grid
    long level = 10;                 // the level a sweep times
    std::string bounds;              // a TOML file of limits; one broken: exit 1
};

// The exit code: 0 done, 1 a bad request, a file that could not be written or
// a bound broken.
int RunSimulateCommand(const SimulateRequest& request, std::ostream& out, std::ostream& err);

}  // namespace qb
