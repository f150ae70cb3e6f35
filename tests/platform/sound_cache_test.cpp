// The synthesized sounds kept on disk: a clip read back is the clip made,
// sample for sample; a damaged file is made again and replaced; other
// builds' files go; no clip id reaches outside the cache folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "adapters/desktop/disk_cache.h"
#include "adapters/sdl/sound_cache.h"
#include "adapters/sdl/synth.h"
#include "harness/process.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;

// Runs the sound cache against real files in a temporary folder and compares every clip with one
// synthesized directly. Each clip test holds a SoundRoot, which points the cache's shared root at
// that folder and counts how often a clip had to be made. That count matters because a clip read
// from disk and one made again have the same samples. The folder in use follows the build name
// given to CachedClip, so the tests get a clip first and then ask SoundCacheFolder where its file
// lies. The checksum test works in memory alone.
constexpr int RATE = synth::SAMPLE_RATE;

// The destructor's body runs before dir is destroyed, so the cache no longer points at the
// temporary folder when that goes.
struct SoundRoot {
    SoundRoot() { SetSoundCacheRoot((dir.path / "sounds").string()); }
    ~SoundRoot() { SetSoundCacheRoot(""); }
    TempDir dir;
    int made = 0;
    // The clip as the cache hands it out, counting each time it had to be made.
    std::vector<int16_t> Get(const std::string& id, int rate = RATE, const std::string& build = "a build") {
        // The maker runs only when the cache has no usable file, so an unchanged count means the
        // clip was read. It ignores the rate, which here affects only the lookup and the file's
        // name.
        return CachedClip(id, rate, build, [this, &id] {
            ++made;
            return synth::MakeClip(id);
        });
    }
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Bytes(const std::vector<int16_t>& samples) {
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(int16_t));
}

}  // namespace

TEST(SoundCache, EveryClipReadBackIsTheClipMadeByteForByte) {
    SoundRoot root;
    for (const std::string& id : synth::ClipIds()) {
        const std::vector<int16_t> made = synth::MakeClip(id);
        ASSERT_FALSE(made.empty()) << id;
        EXPECT_EQ(Bytes(root.Get(id)), Bytes(made)) << id << ": first, made";
        const fs::path file = fs::path(SoundCacheFolder()) / (id + "@" + std::to_string(RATE) + ".pcm");
        ASSERT_TRUE(fs::exists(file)) << id;
        const std::string stored = ReadAll(file);
        EXPECT_EQ(Bytes(root.Get(id)), Bytes(made)) << id << ": read back";
        EXPECT_EQ(ReadAll(file), stored) << id << ": a good file is left as it is";
    }
    // Get ran twice for each id, yet the count equals the number of ids, so the second call read
    // the file. The direct MakeClip calls above are not counted.
    EXPECT_EQ(root.made, static_cast<int>(synth::ClipIds().size())) << "each clip made once, then read";
    // Another device rate is a file of its own.
    root.Get("coin", 48000);
    EXPECT_TRUE(fs::exists(fs::path(SoundCacheFolder()) / "coin@48000.pcm"));
    EXPECT_EQ(root.made, static_cast<int>(synth::ClipIds().size()) + 1);
    for (const auto& entry : fs::directory_iterator(SoundCacheFolder())) {
        EXPECT_EQ(entry.path().extension(), ".pcm") << "nothing temporary is left: " << entry.path();
    }
}

TEST(SoundCache, ADamagedFileIsMadeAgainAndReplaced) {
    SoundRoot root;
    const std::vector<int16_t> made = synth::MakeClip("click");
    root.Get("click");
    const fs::path file = fs::path(SoundCacheFolder()) / ("click@" + std::to_string(RATE) + ".pcm");
    const std::string good = ReadAll(file);
    // With at least 65 bytes the middle one is at index 32 or later, past the 24-byte header, so
    // the flip below lands among the samples.
    ASSERT_GT(good.size(), 64u);
    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x01);
    std::string badMagic = good;
    badMagic[0] = 'X';
    std::string otherRate = good;
    otherRate[8] = static_cast<char>(otherRate[8] ^ 0x10);
    std::string hugeCount = good;
    // Eight bytes of 0x7f read as about 9.2e18 in either byte order, and positive even when
    // signed. A reader must check the count against the file's size before allocating for it.
    std::memset(hugeCount.data() + 16, 0x7f, 8);
    std::string noSum = good;
    noSum[good.size() - 1] = static_cast<char>(noSum[good.size() - 1] ^ 0x80);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"the header only", good.substr(0, 24)},
        {"cut short", good.substr(0, good.size() - 3)},
        {"one sample changed", flipped},
        {"the checksum changed", noSum},
        {"another format", badMagic},
        {"a rate it was not made for", otherRate},
        {"a count beyond reason", hugeCount},
        {"something after the end", good + "x"},
    };
    // Each round ends by checking that the file is whole again, so no case leans on what the one
    // before left behind.
    for (const Case& c : cases) {
        WriteFile(file, c.bytes);
        const int before = root.made;
        EXPECT_EQ(Bytes(root.Get("click")), Bytes(made)) << c.what;
        EXPECT_EQ(root.made, before + 1) << c.what << ": made again";
        EXPECT_EQ(ReadAll(file), good) << c.what << ": written again whole";
    }
    // Something else standing at the file's name: a folder, a link, a pipe.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(Bytes(root.Get("click")), Bytes(made)) << "a folder";
    fs::remove(file);
    const fs::path elsewhere = root.dir.path / "elsewhere.pcm";
    // The link's target holds a valid clip, so following it would give the right samples too. Only
    // the count of clips made tells the difference.
    WriteFile(elsewhere, good);
    fs::create_symlink(elsewhere, file);
    const int beforeLink = root.made;
    EXPECT_EQ(Bytes(root.Get("click")), Bytes(made)) << "a link";
    EXPECT_EQ(root.made, beforeLink + 1) << "a link is not followed";
    EXPECT_FALSE(fs::is_symlink(file)) << "the link was replaced by a file";
    fs::remove(file);
    // Opening a pipe for reading normally waits for a writer, so a cache that did this would hang
    // the test here instead of failing an expectation.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(Bytes(root.Get("click")), Bytes(made)) << "a pipe with no writer does not hold it up";
}

TEST(SoundCache, OtherBuildsGoAndIdsStayInsideTheFolder) {
    SoundRoot root;
    const fs::path old = root.dir.path / "sounds" / "0123456789abcdef";
    fs::create_directories(old);
    WriteFile(old / "coin@44100.pcm", "old");
    root.Get("coin");
    EXPECT_FALSE(fs::exists(old)) << "the folder of another build is removed";
    for (const char* id : {"../escape", "a/b", "", "with space"}) {
        // An id that cannot be a file name still gets its clip from the maker. The file count
        // below shows that nothing was stored for it.
        EXPECT_TRUE(CachedClip(id, RATE, "a build", [] { return std::vector<int16_t>{1, 2, 3}; }) ==
                    (std::vector<int16_t>{1, 2, 3}))
            << id;
    }
    // Nothing made is nothing stored.
    EXPECT_TRUE(CachedClip("silent", RATE, "a build", [] { return std::vector<int16_t>{}; }).empty());
    size_t files = 0;
    // Counts from the temporary folder itself, one level above the cache root, so a file written
    // by climbing out with "../" is found as well.
    for (const auto& entry : fs::recursive_directory_iterator(root.dir.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "only the coin";
    // Kept as a copy, since the next Get names another build and changes what SoundCacheFolder
    // returns.
    const std::string first = SoundCacheFolder();
    root.Get("coin", RATE, "another build");
    EXPECT_NE(SoundCacheFolder(), first);
    EXPECT_FALSE(fs::exists(first));
}

TEST(CacheChecksum, SeesEveryChangedByteWhereverItFalls) {
    // Lengths around the four-word steps, a change at every place of each.
    for (size_t length : {size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{100}}) {
        std::string bytes(length, '\0');
        // The step of 37 is odd, so values repeat only after 256 places and all bytes within these
        // lengths differ: 11, 48, 85 and so on.
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 37 + 11);
        const uint64_t sum = CacheChecksum(bytes.data(), bytes.size());
        for (size_t i = 0; i < length; ++i) {
            // The lowest bit, the highest bit and all eight bits; none of these masks is zero, so
            // the byte really changes.
            for (unsigned char flip : {0x01, 0x80, 0xff}) {
                std::string changed = bytes;
                changed[i] = static_cast<char>(changed[i] ^ flip);
                EXPECT_NE(CacheChecksum(changed.data(), changed.size()), sum) << length << " bytes, at " << i;
            }
        }
        // For length 1 this compares against the checksum of no bytes at all.
        EXPECT_NE(CacheChecksum(bytes.data(), length - 1), sum) << "one byte fewer";
        EXPECT_NE(CacheChecksum(bytes.data(), bytes.size(), 1), sum) << "carried on from elsewhere";
    }
}

}  // namespace qb::test
