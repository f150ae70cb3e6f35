// The texts the leaderboard's two sides read from each other: the service's
// answer (read by the game) and the game's request (read by the service).
// A text that reads gives records that write and read back equal; one that
// does not gives a reason; none throws.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/leaderboard_protocol.h"

namespace {

namespace lb = qb::leaderboard;

bool Same(const lb::Leaderboard& a, const lb::Leaderboard& b) {
    if (a.leaderboard.size() != b.leaderboard.size()) return false;
    for (size_t i = 0; i < a.leaderboard.size(); ++i) {
        if (a.leaderboard[i].name != b.leaderboard[i].name || a.leaderboard[i].earned != b.leaderboard[i].earned)
            return false;
    }
    return a.player.name == b.player.name && a.player.ranking == b.player.ranking &&
           a.player.earned == b.player.earned;
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

void CheckAnswer(std::string_view text) {
    lb::Parsed<lb::Leaderboard> board = lb::ParseLeaderboard(text);
    if (!board) {
        if (board.error.empty()) std::abort();
        return;
    }
    const std::string json = lb::ToJson(*board.value);
    lb::Parsed<lb::Leaderboard> back = lb::ParseLeaderboard(json);
    if (!back || !Same(*board.value, *back.value)) std::abort();
    if (lb::ToJson(*back.value) != json) std::abort();
}

void CheckRequest(std::string_view text) {
    lb::Parsed<lb::PlayerRequest> request = lb::ParsePlayerRequest(text);
    if (!request) {
        if (request.error.empty()) std::abort();
        return;
    }
    const lb::PlayerRequest& r = *request.value;
    // JSON has no number beyond the double range, and the earned text must
    // be writable for the signature whatever the amount.
    if (!std::isfinite(r.earned)) std::abort();
    const std::string earned = lb::EarnedText(r.earned);
    if (earned.empty() || !IsAscii(earned)) std::abort();
    if (!IsAscii(lb::ToSignedAscii(r.name))) std::abort();
    if (lb::GenerateKey("device", r.name, earned, r.key, "suffix").size() != 40) std::abort();
    lb::Parsed<lb::PlayerRequest> back = lb::ParsePlayerRequest(lb::ToJson(r));
    if (!back || back.value->name != r.name || back.value->key != r.key || back.value->earned != r.earned)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckAnswer(text);
    CheckRequest(text);
    return 0;
}
