// A designer's economy file read into an economy. Whatever the text, it is
// refused with a message that names the file, or it reads into an economy
// that, written out, reads back as the same text: nothing half applied,
// nothing the writer cannot say.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/sim/economy_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto economy = qb::EconomyFromToml(text, "fuzz.toml", error);
    if (!economy) {
        if (error.compare(0, 9, "fuzz.toml") != 0) std::abort();
        return 0;
    }
    const std::string written = qb::EconomyToToml(*economy);
    auto back = qb::EconomyFromToml(written, "back.toml", error);
    if (!back || qb::EconomyToToml(*back) != written) std::abort();
    if (back->catalogue.Size() != qb::Economy::Default().catalogue.Size()) std::abort();
    return 0;
}
