#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "app/play/script.h"
#include "harness/harness.h"
#include "record/data.h"
#include "record/serializer.h"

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

struct ScriptRun {
    bool ok;
    std::string out;
    std::string error;
};

inline ScriptRun RunScript(Harness& h, const std::string& script) {
    ScriptRunner runner;
    std::ostringstream out;
    ScriptContext ctx{*h.driver, out};
    std::istringstream in(script);
    std::string error;
    bool ok = runner.Run(in, ctx, error);
    return {ok, out.str(), error};
}

}  // namespace qb::test
