// The JSON of a record (save import, save encode) read into a record. A
// record that is read must write and read back.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "record/save_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qb;
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) return 0;
    std::string error;
    std::optional<Data> record = DataFromJson(json, &error);
    if (!record) return 0;
    if (!DataFromJson(DataToJson(*record), &error)) std::abort();
    return 0;
}
