/*
 * Ties each serialized member of a Data to its name, its kind and a typed pointer to member, so
 * that code can walk a record in a loop without naming the fields itself. A caller takes the table
 * from DataFields(), chooses by kind, and calls Of with the C++ type behind that kind to reach the
 * member of a given record. The table holds no record data, only the way to it.
 */
#pragma once

// The members of Data in declaration order, with the kind each has in the
// stream and in JSON. One table, so that the stream, the JSON and their tests
// cannot disagree about names or order.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "record/data.h"

namespace qb {

// IntList and IntArray share one C++ type, so the kind alone tells them apart; the variant below
// has seven alternatives for these eight kinds.
enum class FieldKind { Double, Int32, Single, Bool, Text, IntList, BoolList, IntArray };

struct DataField {
    const char* name;
    FieldKind kind;
    std::variant<double Data::*, int32_t Data::*, float Data::*, bool Data::*, std::optional<std::string> Data::*,
                 std::optional<std::vector<int32_t>> Data::*, std::optional<std::vector<bool>> Data::*>
        member;

    // T must be the exact member type, since nothing is converted: Of<float> on a Double field
    // makes std::get throw std::bad_variant_access.
    template <class T>
    T& Of(Data& d) const { return d.*std::get<T Data::*>(member); }
    template <class T>
    const T& Of(const Data& d) const { return d.*std::get<T Data::*>(member); }
};

// Must equal the number of rows below. One row too many fails to compile, but one too few leaves a
// last entry with a null name and a null member pointer.
constexpr size_t DATA_FIELD_COUNT = 29;

inline const std::array<DataField, DATA_FIELD_COUNT>& DataFields() {
    using K = FieldKind;
    // Built on the first call and shared by later ones. The place of a row is its place in the
    // stream, so a new member goes to the same position here and in Data.
    static const std::array<DataField, DATA_FIELD_COUNT> fields{{
        {"coins", K::Double, &Data::coins},
        {"gems", K::Int32, &Data::gems},
        {"highestTier", K::Int32, &Data::highestTier},
        {"lastOnline", K::Text, &Data::lastOnline},
        {"tiersOwned", K::IntList, &Data::tiersOwned},
        {"specialsOwned", K::BoolList, &Data::specialsOwned},
        {"tiersBought", K::IntArray, &Data::tiersBought},
        {"boxesOnBoard", K::IntList, &Data::boxesOnBoard},
        {"pendingGoldenBoxes", K::Int32, &Data::pendingGoldenBoxes},
        {"goldenBoxesOnBoard", K::IntList, &Data::goldenBoxesOnBoard},
        {"doubleRewardDuration", K::Single, &Data::doubleRewardDuration},
        {"quintupleRewardDuration", K::Single, &Data::quintupleRewardDuration},
        {"lastDailyRewardRedeemed", K::Text, &Data::lastDailyRewardRedeemed},
        {"dailyRewardStreak", K::Int32, &Data::dailyRewardStreak},
        {"lastSpinRedeemed", K::Text, &Data::lastSpinRedeemed},
        {"lastPremiumRedeemed", K::Text, &Data::lastPremiumRedeemed},
        {"tutorialStage", K::Int32, &Data::tutorialStage},
        {"spinsToday", K::Int32, &Data::spinsToday},
        {"soundOn", K::Bool, &Data::soundOn},
        {"musicOn", K::Bool, &Data::musicOn},
        {"unlimitedMoney", K::Bool, &Data::unlimitedMoney},
        {"mergedToday", K::Int32, &Data::mergedToday},
        {"mergeTaskRedeemed", K::Bool, &Data::mergeTaskRedeemed},
        {"watchedAdsToday", K::Int32, &Data::watchedAdsToday},
        {"adsTaskRedeemed", K::Bool, &Data::adsTaskRedeemed},
        {"tierAmountGotCount", K::IntArray, &Data::tierAmountGotCount},
        {"tierTaskRedeemed", K::IntArray, &Data::tierTaskRedeemed},
        {"earnings", K::Double, &Data::earnings},
        {"username", K::Text, &Data::username},
    }};
    return fields;
}

}  // namespace qb
