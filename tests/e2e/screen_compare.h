#pragma once

// Compares a screenshot with its stored reference within a tolerance: small
// differences of anti-aliasing and font hinting pass, a moved panel, a
// changed picture or a missing label does not.

#include <cstdint>
#include <string>
#include <vector>

namespace qb::test {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;  // row by row
};

// Reads a PNG; false (and `error`) when it cannot be read.
bool ReadPng(const std::string& path, Picture& out, std::string& error);
bool WritePng(const std::string& path, const Picture& picture);

struct Difference {
    bool sameSize = false;
    double differingShare = 1.0;  // share of pixels off by more than the channel tolerance
    int worstChannel = 255;       // the largest channel difference seen
};

Difference Compare(const Picture& a, const Picture& b, int channelTolerance);

// The picture with differing pixels in red over a faded copy of `a`.
Picture DiffPicture(const Picture& a, const Picture& b, int channelTolerance);

// Compares `actualPath` with tests/fixtures/screens/`name`.png. With
// QUOBBEL_UPDATE_SCREENS=1 the reference is written instead. On a mismatch the
// actual picture and a diff are left beside the actual one, and the message
// says where. Empty when they match.
std::string CheckAgainstReference(const std::string& name, const std::string& actualPath);

constexpr int CHANNEL_TOLERANCE = 40;
constexpr double MAX_DIFFERING_SHARE = 0.004;  // 0.4 % of the pixels

}  // namespace qb::test
