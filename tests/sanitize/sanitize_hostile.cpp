// The hostile save table under the sanitizers: any out-of-bounds read,
// overflow or leak stops the program. Besides, every read may allocate only
// in proportion to the bytes it was given.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "record/save_json.h"
#include "record/serializer.h"
#include "tests/state/save_streams.h"

namespace {

// The largest single request since the last reset.
std::atomic<size_t> largestRequest{0};

void Note(size_t size) {
    size_t seen = largestRequest.load(std::memory_order_relaxed);
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
    }
}

}  // namespace

void* operator new(size_t size) {
    Note(size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

int failures = 0;
// This run reads every `shardCount`-th stream, starting at `shard`: the table
// is split over several test entries that run side by side.
size_t shard = 0, shardCount = 1, nextItem = 0;

bool Mine() { return nextItem++ % shardCount == shard; }

double worstRatio = 0;  // largest single allocation per input byte

void Problem(const std::string& what) {
    ++failures;
    if (failures <= 20) std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

// Reads `stream`; checks what is read writes back the same, and that no
// single allocation outgrew what the input could hold.
bool Read(const qb::Bytes& stream, const std::string& label) {
    largestRequest = 0;
    std::string error;
    std::optional<qb::Data> d = qb::DecodeSaveStream(stream, &error);
    const size_t bound = 64 * stream.size() + 4096;
    if (stream.size() >= 256) worstRatio = std::max(worstRatio, double(largestRequest) / double(stream.size()));
    if (largestRequest > bound) {
        Problem(label + ": allocated " + std::to_string(largestRequest) + " bytes at once for " +
                std::to_string(stream.size()) + " bytes of input");
    }
    if (!d) {
        if (error.empty()) Problem(label + ": failed without an error text");
        return false;
    }
    const std::string again = qb::test::CheckWritesBack(*d);
    if (!again.empty()) Problem(label + ": " + again);
    // The tools print whatever was read.
    (void)qb::DataToJson(*d).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Optional: SHARD COUNT, as in "sanitize_hostile 2 6".
    if (argc == 3) {
        shard = std::strtoul(argv[1], nullptr, 10);
        shardCount = std::max<size_t>(1, std::strtoul(argv[2], nullptr, 10));
    }
    size_t runs = 0;
    for (const std::string& name : qb::test::FixtureNames()) {
        const qb::Bytes full = qb::test::FixtureBytes(name);
        if (full.empty()) {
            Problem(name + ": fixture missing");
            continue;
        }
        if (Mine() && !Read(full, name)) Problem(name + ": the fixture does not read");
        for (size_t length = 0; length < full.size(); ++length, ++runs) {
            if (!Mine()) continue;
            if (Read(qb::Bytes(full.begin(), full.begin() + static_cast<long>(length)), name + " cut")) {
                Problem(name + " cut to " + std::to_string(length) + " reads");
            }
        }
        for (size_t bit = 0; bit < full.size() * 8; ++bit, ++runs) {
            if (!Mine()) continue;
            qb::Bytes flipped = full;
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            Read(flipped, name + " bit " + std::to_string(bit));
        }
        // Every byte set to each extreme: lengths and counts at their worst.
        for (size_t at = 0; at < full.size(); ++at) {
            for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
                if (!Mine()) continue;
                qb::Bytes changed = full;
                changed[at] = value;
                Read(changed, name + " byte " + std::to_string(at));
                ++runs;
            }
        }
    }
    for (const qb::test::StreamCase& c : qb::test::CraftedCases()) {
        if (Mine()) {
            const bool read = Read(c.stream, c.name);
            if (read != c.error.empty()) Problem(c.name + (read ? ": reads" : ": does not read"));
        }
        for (size_t length = 0; length < c.stream.size(); ++length, ++runs) {
            if (!Mine()) continue;
            Read(qb::Bytes(c.stream.begin(), c.stream.begin() + static_cast<long>(length)), c.name + " cut");
        }
        ++runs;
    }
    runs = nextItem / shardCount;
    std::printf("%zu streams read, %d problems; largest single allocation %.1f bytes per input byte (streams of 256 bytes or more)\n", runs,
                failures, worstRatio);
    return failures == 0 ? 0 : 1;
}
