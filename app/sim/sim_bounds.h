#pragma once

// Pass/fail limits on a simulation, from a designer's TOML file:
//
//   [[bound]]
//   level = 9                 # the level (or: feature = "wheel", "daily_reward"
//                             # or "tasks", the level that opens it) ...
//   not_before_minutes = 10   # ... is not reached before this much game time
//   not_after_minutes = 120   # ... and is reached by this (either may be left out)
//   profile = "casual"        # only for this profile (all when left out)
//   economy = "spread"        # only for this economy, as the report names it
//   percentile = 50           # of the runs (the median when left out)

#include <cstdint>
#include <string>
#include <vector>

namespace qb {

struct Bound {
    std::string profile, economy;
    int32_t level = 0;
    int feature = -1;  // 0 wheel, 1 daily reward, 2 tasks: the economy's level for it instead of `level`
    double percentile = 50.0;
    double notBefore = -1.0, notAfter = -1.0;  // seconds; below 0: no limit
    std::string text;                          // how the report names it
};

// False with the reason (the file and the key) in `why`.
bool ParseBounds(const std::string& text, const std::string& source, std::vector<Bound>& bounds, std::string& why);

}  // namespace qb
