#pragma once

#include <optional>
#include <string>

#include "harness/harness.h"
#include "state/data.h"
#include "state/serializer.h"

namespace qb::test {

inline DateTime Day(int year, int month, int day, int hour = 12) {
    return *DateTime::FromCivil(year, month, day, hour, 0, 0);
}

// A game past the tutorial at the given highest tier, started at `start`;
// `edit` changes the record before it is stored.
template <class Edit>
HarnessOptions GameAt(int highestTier, DateTime start, Edit edit) {
    Data d = Data::New();
    d.highestTier = highestTier;
    d.tutorialStage = 3;
    edit(d);
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    options.start = start;
    return options;
}

inline HarnessOptions GameAt(int highestTier, DateTime start) {
    return GameAt(highestTier, start, [](Data&) {});
}

}  // namespace qb::test
