#pragma once

// The record as JSON for the save tools: every member in declaration order,
// null for an absent text, list or array, numbers that read back to the same
// double or float.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "record/data.h"

namespace qb {

nlohmann::ordered_json DataToJson(const Data& data);
// Strict: every member must have its type (null allowed for texts, lists and
// arrays); unknown members are an error. `error` names what is wrong.
std::optional<Data> DataFromJson(const nlohmann::ordered_json& json, std::string* error);

}  // namespace qb
