// The painted pictures kept on disk: what comes back is what the painter
// paints, a damaged file is painted again and replaced, other builds' files
// go, and no picture id reaches outside the cache folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "adapters/sdl/picture_cache.h"
#include "art/paint/pictures.h"
#include "harness/process.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;

// These tests run the picture cache against a temporary folder and compare each result, field by
// field, with a fresh painting of the same id. Each test builds its own CacheRoot, which points
// the process-wide root at its folder and clears it again before that folder goes. Members are
// initialised before the constructor body, so CachedPictures is called before the root is set, and
// dir outlives cache. Files are damaged or planted directly on disk between calls, and the
// folder's contents afterwards show what the cache did.
struct CacheRoot {
    CacheRoot() { SetPictureCacheRoot((dir.path / "pictures").string()); }
    ~CacheRoot() { SetPictureCacheRoot(""); }
    TempDir dir;
    PictureSource cache = CachedPictures(paint::GamePictures(), "a build");
};

bool Same(const paint::Picture& a, const paint::Picture& b) {
    return a.width == b.width && a.height == b.height && a.slice == b.slice && a.scale == b.scale && a.argb == b.argb;
}

// A file that cannot be opened reads as an empty string, so two missing files would compare equal.
// The tests check that the file exists, or that its contents are not empty, before relying on a
// comparison. Binary mode keeps every byte as stored.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(PictureCache, KeepsWhatThePainterPaintsAndReadsItBack) {
    CacheRoot root;
    const paint::Picture painted = paint::PaintPicture("box", 2);
    EXPECT_TRUE(Same(root.cache.Paint("box", 2), painted));
    const fs::path file = fs::path(PictureCacheFolder()) / "box@2.pic";
    ASSERT_TRUE(fs::exists(file));
    const std::string stored = ReadAll(file);
    EXPECT_TRUE(Same(root.cache.Paint("box", 2), painted)) << "read back";
    EXPECT_EQ(ReadAll(file), stored) << "a good file is left as it is";
    // Each scale is a picture of its own.
    EXPECT_TRUE(Same(root.cache.Paint("box", 1), paint::PaintPicture("box", 1)));
    EXPECT_TRUE(fs::exists(fs::path(PictureCacheFolder()) / "box@1.pic"));
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(PictureCacheFolder())) {
        EXPECT_EQ(entry.path().extension(), ".pic") << entry.path();
    }
}

TEST(PictureCache, ADamagedFileIsPaintedAgainAndReplaced) {
    CacheRoot root;
    const paint::Picture painted = paint::PaintPicture("coin", 1);
    ASSERT_TRUE(Same(root.cache.Paint("coin", 1), painted));
    const fs::path file = fs::path(PictureCacheFolder()) / "coin@1.pic";
    const std::string good = ReadAll(file);
    // The damage below needs this length: bytes 8 to 11 must exist, and the byte flipped in the
    // middle must lie beyond them.
    ASSERT_GT(good.size(), 64u);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x40);
    std::string badMagic = good;
    badMagic[0] = 'X';
    std::string huge = good;
    // Bytes 8 to 11 become ff ff ff 7f, which is 2147483647 as a little-endian signed number. The
    // cache has to turn the file down without trying to hold a picture that wide.
    huge[8] = '\xff';
    huge[9] = '\xff';
    huge[10] = '\xff';
    huge[11] = '\x7f';
    const Case cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 9)},
        {"one byte changed", flipped},
        {"another format", badMagic},
        {"a width beyond reason", huge},
        {"something after the end", good + "x"},
    };
    for (const Case& c : cases) {
        WriteFile(file, c.bytes);
        EXPECT_TRUE(Same(root.cache.Paint("coin", 1), painted)) << c.what;
        // Equal bytes also show that writing is repeatable: the same picture gives the same file
        // each time.
        EXPECT_EQ(ReadAll(file), good) << c.what << ": written again whole";
    }
}

TEST(PictureCache, OtherBuildsGoAndIdsStayInsideTheFolder) {
    CacheRoot root;
    // The stale folder is made after the cache source, so it can only be removed by the Paint call
    // below, not when the source is created.
    const fs::path old = root.dir.path / "pictures" / "0123456789abcdef";
    fs::create_directories(old);
    WriteFile(old / "box@1.pic", "old");
    root.cache.Paint("box", 1);
    EXPECT_FALSE(fs::exists(old)) << "the folder of another build is removed";
    EXPECT_TRUE(fs::exists(fs::path(PictureCacheFolder()) / "box@1.pic"));
    // Ids the painter knows nothing of are painted (a plain shape) but not
    // kept under a name made of them.
    for (const char* id : {"../escape", "a/b", "", "with space"}) {
        EXPECT_TRUE(Same(root.cache.Paint(id, 1), paint::PaintPicture(id, 1))) << id;
    }
    EXPECT_FALSE(fs::exists(root.dir.path / "escape@1.pic"));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root.dir.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
    // Another build of the painter starts a folder of its own and the old
    // one goes.
    const std::string first = PictureCacheFolder();
    PictureSource next = CachedPictures(paint::GamePictures(), "another build");
    next.Paint("box", 1);
    EXPECT_NE(PictureCacheFolder(), first);
    EXPECT_FALSE(fs::exists(first));
}

TEST(PictureCache, TheIdsToPaintAheadAreKeptAndADamagedListIsAskedForAgain) {
    CacheRoot root;
    const std::vector<std::string> ids = paint::CommonPictureIds();
    int asked = 0;
    // Stands in for the painter's own list and counts its calls, which is how the test tells a
    // list read from disk from one asked for again.
    auto list = [&] {
        ++asked;
        return ids;
    };
    EXPECT_EQ(CachedPictureIds("a build", list), ids);
    EXPECT_EQ(CachedPictureIds("a build", list), ids);
    EXPECT_EQ(asked, 1) << "the second start reads the list it kept";
    const fs::path file = fs::path(PictureCacheFolder()) / "ids.txt";
    const std::string good = ReadAll(file);
    ASSERT_FALSE(good.empty());
    std::string renamed = good;
    renamed[0] = static_cast<char>(renamed[0] ^ 0x20);
    // For the list without its last line, the search starts at size - 2 to step over the final
    // newline. With "a\nb\n" it starts at 2, finds the newline at 1 and keeps "a\n". What is left
    // is still made of whole lines, so the loss has to be noticed by other means than a broken
    // line.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"an id changed", renamed},
        {"cut short", good.substr(0, good.size() / 2)},
        {"without its last line", good.substr(0, good.rfind('\n', good.size() - 2) + 1)},
        {"a line added", "../escape\n" + good},
    };
    for (const auto& c : cases) {
        WriteFile(file, c.bytes);
        // Each damaged list must cost exactly one new call, so the count is taken afresh for every
        // case.
        const int before = asked;
        EXPECT_EQ(CachedPictureIds("a build", list), ids) << c.what;
        EXPECT_EQ(asked, before + 1) << c.what;
        EXPECT_EQ(ReadAll(file), good) << c.what << ": written again";
    }
}

}  // namespace qb::test
