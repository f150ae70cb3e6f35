// Streams that are damaged, hand-made or hostile: reading never crashes and
// either gives a record that writes back the same or a clean error.

#include <gtest/gtest.h>

#include "record/serializer.h"
#include "tests/state/save_streams.h"

namespace qb {
namespace {

TEST(HostileStream, HandMadeStreamsReadOrFailAsExpected) {
    for (const test::StreamCase& c : test::CraftedCases()) {
        std::string error;
        std::optional<Data> d = DecodeSaveStream(c.stream, &error);
        if (c.error.empty()) {
            ASSERT_TRUE(d) << c.name << ": " << error;
            if (c.check) {
                EXPECT_TRUE(c.check(*d)) << c.name;
            }
            EXPECT_EQ(test::CheckAnyStream(c.stream), "") << c.name;
        } else {
            EXPECT_FALSE(d) << c.name;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": got \"" << error << "\"";
        }
    }
}

TEST(HostileStream, EveryTruncationIsACleanError) {
    for (const std::string& name : test::FixtureNames()) {
        const Bytes full = test::FixtureBytes(name);
        ASSERT_FALSE(full.empty()) << name;
        for (size_t length = 0; length < full.size(); ++length) {
            const Bytes cut(full.begin(), full.begin() + static_cast<long>(length));
            std::string error;
            ASSERT_FALSE(DecodeSaveStream(cut, &error)) << name << " cut to " << length;
            ASSERT_FALSE(error.empty()) << name << " cut to " << length;
        }
    }
}

TEST(HostileStream, EverySingleBitFlipReadsConsistentlyOrFailsCleanly) {
    for (const std::string& name : test::FixtureNames()) {
        const Bytes full = test::FixtureBytes(name);
        size_t failures = 0;
        for (size_t bit = 0; bit < full.size() * 8; ++bit) {
            Bytes flipped = full;
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            bool read = false;
            ASSERT_EQ(test::CheckAnyStream(flipped, &read), "") << name << " bit " << bit;
            if (!read) ++failures;
        }
        // Most flips land in names, lengths and record types and are refused;
        // flips inside values read as other values.
        EXPECT_GT(failures, 0u) << name;
    }
}

}  // namespace
}  // namespace qb
