// The save stream against the other platform's own serializer, run under
// mono: it must read what the game writes, and the game must read what it
// writes. Skipped when mcs or mono is not installed.

#include <stdlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "record/data_fields.h"
#include "record/serializer.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// Binary mode hands the bytes over unchanged. A file that cannot be opened gives "", the same as
// an empty one, so callers that care must check for emptiness themselves.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Single quotes keep the shell from splitting the path at a space or expanding a $ in it.
std::string Quoted(const fs::path& p) {
    std::string q = "'";
    q += p.string();
    q += '\'';
    return q;
}

// The shell's own lookup exits with 0 only when it finds the program; its output is dropped so
// that the test log stays quiet.
bool Installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The lines the peer prints for a record: "name=value", doubles and floats as
// their bits, texts as the Base64 of their UTF-8.
std::string PeerLines(const Data& d) {
    // The result is compared with the peer's output as one whole text, so field order, spelling
    // and the newline after each field all count.
    std::string out;
    char buffer[32];
    for (const DataField& f : DataFields()) {
        out += f.name;
        out += '=';
        switch (f.kind) {
            case FieldKind::Double: {
                uint64_t bits;
                // Copying the bits makes the comparison exact, where a decimal print could hide a
                // rounding in the last place or the sign of a zero. As an example, 1.0 gives
                // 3ff0000000000000.
                std::memcpy(&bits, &f.Of<double>(d), sizeof bits);
                std::snprintf(buffer, sizeof buffer, "%016" PRIx64, bits);
                out += buffer;
                break;
            }
            case FieldKind::Single: {
                uint32_t bits;
                // The same for four bytes: the 1800.0f of Distinctive() gives 44e10000.
                std::memcpy(&bits, &f.Of<float>(d), sizeof bits);
                std::snprintf(buffer, sizeof buffer, "%08" PRIx32, bits);
                out += buffer;
                break;
            }
            case FieldKind::Int32: out += std::to_string(f.Of<int32_t>(d)); break;
            case FieldKind::Bool: out += f.Of<bool>(d) ? "true" : "false"; break;
            case FieldKind::Text: {
                const auto& t = f.Of<std::optional<std::string>>(d);
                // The "text:" in front keeps an empty text ("text:") apart from a missing one
                // ("null"), and even from a text that reads "null". Base64 keeps a newline inside
                // a text from splitting the line.
                out += t ? "text:" + Base64Encode(Bytes(t->begin(), t->end())) : "null";
                break;
            }
            case FieldKind::IntList:
            case FieldKind::IntArray: {
                const auto& v = f.Of<std::optional<std::vector<int32_t>>>(d);
                // A missing list prints "null" and an empty one "[]", so a side that confuses the
                // two is caught.
                if (!v) {
                    out += "null";
                    break;
                }
                out += '[';
                for (size_t i = 0; i < v->size(); ++i) {
                    if (i) out += ',';
                    out += std::to_string((*v)[i]);
                }
                out += ']';
                break;
            }
            case FieldKind::BoolList: {
                const auto& v = f.Of<std::optional<std::vector<bool>>>(d);
                if (!v) {
                    out += "null";
                    break;
                }
                out += '[';
                for (size_t i = 0; i < v->size(); ++i) {
                    if (i) out += ',';
                    out += (*v)[i] ? "true" : "false";
                }
                out += ']';
                break;
            }
        }
        out += '\n';
    }
    return out;
}

// The peer is built once for the whole suite. SetUpTestSuite only notes its outcome in the static
// members, and SetUp turns that into a skip or a failure before each test.
class Peer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The timeout program is needed too, because both the build and each run of the peer go
        // through it.
        if (!Installed("mcs") || !Installed("mono") || !Installed("timeout")) {
            skipWhy_ = "mcs, mono or timeout is not installed (scripts/install-deps.sh with QUOBBEL_WITH_MONO=1)";
            return;
        }
        // mkdtemp writes the final name over the six X in place, so it needs a buffer of its own,
        // and dir_ is set only once the folder exists.
        std::string pattern = (fs::temp_directory_path() / "quobbel-peer-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            skipWhy_ = "no temporary folder";
            return;
        }
        dir_ = pattern;
        const fs::path source = fs::path(QB_SOURCE_DIR) / "tests" / "peer";
        // The record class lives in an assembly named as the game's library.
        const std::string build =
            "timeout 120 mcs -nologo -target:library -out:" + Quoted(dir_ / "Quobbel.dll") + " " +
            Quoted(source / "Data.cs") + " > " + Quoted(dir_ / "build.txt") + " 2>&1 && timeout 120 mcs -nologo -out:" +
            Quoted(dir_ / "peer.exe") + " -r:" + Quoted(dir_ / "Quobbel.dll") + " " +
            Quoted(source / "PeerTool.cs") + " >> " + Quoted(dir_ / "build.txt") + " 2>&1";
        // The library is compiled first because peer.exe refers to it, and && stops at the first
        // failure. The first command starts build.txt afresh and the second appends, so it holds
        // the messages of both.
        if (std::system(build.c_str()) != 0) buildError_ = ReadFile(dir_ / "build.txt");
    }
    static void TearDownTestSuite() {
        // dir_ is still empty when the suite was skipped early. The error_code form reports a
        // failed removal without throwing.
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    void SetUp() override {
        // The skip goes first: without the tools nothing was built, and buildError_ is empty as
        // well. A failed assertion here keeps the test body from running.
        if (!skipWhy_.empty()) GTEST_SKIP() << skipWhy_;
        ASSERT_EQ(buildError_, "") << "the peer does not build";
    }

    // Runs the peer; its standard output, or "" with a failure.
    static std::string RunPeer(const std::string& args) {
        // Running inside dir_ lets the arguments be bare file names. Errors go to their own file,
        // so that out.txt holds nothing but the lines to compare.
        const std::string command = "cd " + Quoted(dir_) + " && timeout 60 mono peer.exe " + args + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << "mono peer.exe " << args << ":\n" << ReadFile(dir_ / "err.txt");
        return status == 0 ? ReadFile(dir_ / "out.txt") : "";
    }

    // Starts from a new record and sets values that a careless serializer would bend: a leap day,
    // negative entries, fractions with no exact binary form, a list that is empty but not missing,
    // and a name with two-byte and three-byte UTF-8 characters.
    static Data Distinctive() {
        Data d = Data::New();
        d.coins = 9.87654321e15;
        d.gems = 123456;
        d.highestTier = 24;
        d.lastOnline = "29/02/2024 12:34:56";
        d.tiersOwned = std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1};
        d.specialsOwned = std::vector<bool>{true, false, false, true, false, false, false, false, false, false, false, true};
        d.tiersBought = std::vector<int32_t>(25, 3);
        d.boxesOnBoard = std::vector<int32_t>{-1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0};
        d.pendingGoldenBoxes = 2;
        d.goldenBoxesOnBoard = std::vector<int32_t>(12, -1);
        d.doubleRewardDuration = 0.1f;
        d.quintupleRewardDuration = 1800.0f;
        d.lastDailyRewardRedeemed = "28/02/2024 07:00:00";
        d.dailyRewardStreak = 5;
        d.lastSpinRedeemed = "29/02/2024 12:00:00";
        d.tutorialStage = 4;
        d.spinsToday = 1;
        d.soundOn = false;
        d.unlimitedMoney = true;
        d.mergedToday = 17;
        d.watchedAdsToday = 2;
        d.adsTaskRedeemed = true;
        d.tierAmountGotCount = std::vector<int32_t>(25, 0);
        (*d.tierAmountGotCount)[24] = -9;
        d.tierTaskRedeemed = std::vector<int32_t>{};
        d.earnings = 0.1;
        d.username = "Jo\xC3\xABl_\xE2\x9C\x93";
        return d;
    }

    // Static, because gtest makes a new fixture object for each test while the folder and the
    // build are shared.
    static inline fs::path dir_;
    static inline std::string skipWhy_;
    static inline std::string buildError_;
};

TEST_F(Peer, ReadsWhatTheGameWrites) {
    for (const Data& d : {Distinctive(), Data::New(), Data::Zero()}) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the peer opens it.
        std::ofstream(dir_ / "game.b64") << EncodeSaveText(d);
        EXPECT_EQ(RunPeer("read game.b64"), PeerLines(d));
    }
}

// The peer prints the record it has just written, so its own account is the expected value and no
// second copy of the values is kept here.
TEST_F(Peer, GameReadsWhatThePeerWrites) {
    const std::string printed = RunPeer("write peer.b64");
    ASSERT_FALSE(printed.empty());
    std::string error;
    std::optional<Data> d = DecodeSaveText(ReadFile(dir_ / "peer.b64"), &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(PeerLines(*d), printed);
    // One text object in two members: the second is a reference to the first.
    EXPECT_EQ(d->lastSpinRedeemed, d->lastOnline);
}

TEST_F(Peer, RecordSurvivesAPassThroughThePeer) {
    const Data d = Distinctive();
    std::ofstream(dir_ / "game.b64") << EncodeSaveText(d);
    ASSERT_FALSE(RunPeer("echo game.b64 back.b64").empty());
    std::string error;
    // A failed decode gives an empty optional, which never equals d, so one comparison covers both
    // a refused stream and a changed field.
    EXPECT_EQ(DecodeSaveText(ReadFile(dir_ / "back.b64"), &error), d) << error;
}

}  // namespace
}  // namespace qb
