#include "record/save_json.h"

#include <cmath>
#include <limits>

#include "record/data_fields.h"

namespace qb {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no words for these; a save can still hold them (a bit gone
// wrong, an overflow), and the tools must show them and read them back.
Json Number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    return v;
}

std::optional<double> NumberOf(const Json& j) {
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (s == "Infinity") return std::numeric_limits<double>::infinity();
        if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

std::optional<int32_t> Int32Of(const Json& j) {
    if (j.is_number_integer()) {
        if (j.is_number_unsigned()) {
            const auto u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
            return static_cast<int32_t>(u);
        }
        const auto v = j.get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return static_cast<int32_t>(v);
    }
    if (j.is_number_float()) {
        // 5.0 is the integer 5; 5.5 is not an integer at all.
        const double d = j.get<double>();
        if (std::trunc(d) != d || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<int32_t>(d);
    }
    return std::nullopt;
}

bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

bool ReadMember(const DataField& f, const Json& j, Data& d, std::string* error) {
    const std::string name = f.name;
    switch (f.kind) {
        case FieldKind::Double: {
            auto v = NumberOf(j);
            if (!v) return Fail(error, name + " must be a number");
            f.Of<double>(d) = *v;
            return true;
        }
        case FieldKind::Single: {
            auto v = NumberOf(j);
            if (!v) return Fail(error, name + " must be a number");
            const float narrowed = static_cast<float>(*v);
            if (std::isinf(narrowed) && std::isfinite(*v)) return Fail(error, name + " is too large for a 32-bit float");
            f.Of<float>(d) = narrowed;
            return true;
        }
        case FieldKind::Int32: {
            auto v = Int32Of(j);
            if (!v) return Fail(error, name + " must be a 32-bit integer");
            f.Of<int32_t>(d) = *v;
            return true;
        }
        case FieldKind::Bool:
            if (!j.is_boolean()) return Fail(error, name + " must be true or false");
            f.Of<bool>(d) = j.get<bool>();
            return true;
        case FieldKind::Text:
            if (j.is_null()) {
                f.Of<std::optional<std::string>>(d) = std::nullopt;
                return true;
            }
            if (!j.is_string()) return Fail(error, name + " must be a text or null");
            f.Of<std::optional<std::string>>(d) = j.get<std::string>();
            return true;
        case FieldKind::IntList:
        case FieldKind::IntArray: {
            auto& out = f.Of<std::optional<std::vector<int32_t>>>(d);
            if (j.is_null()) {
                out = std::nullopt;
                return true;
            }
            if (!j.is_array()) return Fail(error, name + " must be a list of 32-bit integers or null");
            std::vector<int32_t> values;
            values.reserve(j.size());
            for (size_t i = 0; i < j.size(); ++i) {
                auto v = Int32Of(j[i]);
                if (!v) return Fail(error, name + "[" + std::to_string(i) + "] must be a 32-bit integer");
                values.push_back(*v);
            }
            out = std::move(values);
            return true;
        }
        case FieldKind::BoolList: {
            auto& out = f.Of<std::optional<std::vector<bool>>>(d);
            if (j.is_null()) {
                out = std::nullopt;
                return true;
            }
            if (!j.is_array()) return Fail(error, name + " must be a list of true/false or null");
            std::vector<bool> values;
            values.reserve(j.size());
            for (size_t i = 0; i < j.size(); ++i) {
                if (!j[i].is_boolean()) return Fail(error, name + "[" + std::to_string(i) + "] must be true or false");
                values.push_back(j[i].get<bool>());
            }
            out = std::move(values);
            return true;
        }
    }
    return false;
}

}  // namespace

nlohmann::ordered_json DataToJson(const Data& data) {
    Json out = Json::object();
    for (const DataField& f : DataFields()) {
        switch (f.kind) {
            case FieldKind::Double: out[f.name] = Number(f.Of<double>(data)); break;
            // Widened to double: every float is a double, and the printed
            // double parses back to the same float.
            case FieldKind::Single: out[f.name] = Number(static_cast<double>(f.Of<float>(data))); break;
            case FieldKind::Int32: out[f.name] = f.Of<int32_t>(data); break;
            case FieldKind::Bool: out[f.name] = f.Of<bool>(data); break;
            case FieldKind::Text: {
                const auto& t = f.Of<std::optional<std::string>>(data);
                out[f.name] = t ? Json(*t) : Json(nullptr);
                break;
            }
            case FieldKind::IntList:
            case FieldKind::IntArray: {
                const auto& v = f.Of<std::optional<std::vector<int32_t>>>(data);
                out[f.name] = v ? Json(*v) : Json(nullptr);
                break;
            }
            case FieldKind::BoolList: {
                const auto& v = f.Of<std::optional<std::vector<bool>>>(data);
                Json list = nullptr;
                if (v) {
                    list = Json::array();
                    for (bool b : *v) list.push_back(b);
                }
                out[f.name] = list;
                break;
            }
        }
    }
    return out;
}

std::optional<Data> DataFromJson(const nlohmann::ordered_json& json, std::string* error) {
    if (!json.is_object()) {
        Fail(error, "the record must be a JSON object");
        return std::nullopt;
    }
    // A member left out keeps its zero value, as in a stream that lacks it.
    Data d = Data::Zero();
    for (auto it = json.begin(); it != json.end(); ++it) {
        const DataField* field = nullptr;
        for (const DataField& f : DataFields()) {
            if (it.key() == f.name) field = &f;
        }
        if (!field) {
            Fail(error, "unknown member \"" + it.key() + "\"");
            return std::nullopt;
        }
        if (!ReadMember(*field, it.value(), d, error)) return std::nullopt;
    }
    return d;
}

}  // namespace qb
