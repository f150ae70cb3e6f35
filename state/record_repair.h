#pragma once

// Values a damaged or hand-edited record may hold that the game must never
// act on: tiers past the catalogue, non-finite balances, negative or
// wrapped counters. They are put right once, at load, with one warning per
// field, so that nothing downstream has to doubt the record.

#include <cstdint>
#include <functional>
#include <string>

#include "record/data.h"

namespace qb {

// Repairs `data` for a catalogue of `tierCount` tiers. `warn` hears one line
// per field that was changed (it may be empty). Returns the number of fields
// changed. Missing lists are left to the caller, which knows how to fill them.
int RepairRecord(Data& data, int32_t tierCount, const std::function<void(const std::string&)>& warn);

// Counters that only ever grow stop at the largest value instead of wrapping
// into the negative.
void SaturatingIncrement(int32_t& counter);
int32_t SaturatingSum(int32_t a, int32_t b);

}  // namespace qb
