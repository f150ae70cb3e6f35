// The stored save text, and the stream inside it, read into a record. A
// record that is read must repair, write and read back.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "state/record_repair.h"
#include "record/serializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qb;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<Data> record = DecodeSaveText(text, &error);
    if (!record) record = DecodeSaveStream(Bytes(data, data + size), &error);
    if (!record) return 0;
    RepairRecord(*record, 30, {});
    if (!DecodeSaveText(EncodeSaveText(*record), &error)) std::abort();
    return 0;
}
