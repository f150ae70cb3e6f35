// Fonts opened from their mapped files draw exactly what fonts opened by
// name draw, and a file that is not a font is a failure, never a crash.

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "adapters/sdl/font_file.h"
#include "adapters/sdl/sdl_renderer.h"
#include "tests/harness/process.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

class FontFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0);
        files = FindFontFiles();
        if (files.regular.empty()) GTEST_SKIP() << "no font through fontconfig";
    }
    void TearDown() override { TTF_Quit(); }
    FontFiles files;
};

// Every pixel of a rendered line, rows without their padding.
std::string PixelsOf(SDL_Surface* s) {
    std::string out;
    if (s == nullptr) return out;
    const int rowBytes = s->w * s->format->BytesPerPixel;
    for (int y = 0; y < s->h; ++y) out.append(static_cast<const char*>(s->pixels) + y * s->pitch, rowBytes);
    return std::to_string(s->w) + "x" + std::to_string(s->h) + ":" + out;
}

std::string Rendered(TTF_Font* font, const char* text) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
    std::string pixels = PixelsOf(s);
    if (s) SDL_FreeSurface(s);
    return pixels;
}

TEST_F(FontFile, AMappedFontDrawsWhatTheFontOpenedByNameDraws) {
    const struct {
        bool bold;
        int pixelSize;
        const char* text;
    } cases[] = {
        {false, 12, "10.00K coins"},
        {false, 40, "Buy two phones and merge them"},
        {true, 28, "SHOP"},
        {true, 96, "Lv. 7"},
    };
    for (const auto& c : cases) {
        const std::string& path = c.bold && !files.bold.empty() ? files.bold : files.regular;
        TTF_Font* byName = TTF_OpenFont(path.c_str(), c.pixelSize);
        // Opened twice from the one mapping: each font reads it on its own.
        TTF_Font* mapped = OpenFontFile(path, c.pixelSize);
        TTF_Font* again = OpenFontFile(path, c.pixelSize);
        ASSERT_NE(byName, nullptr) << path;
        ASSERT_NE(mapped, nullptr) << path;
        ASSERT_NE(again, nullptr) << path;
        EXPECT_EQ(TTF_FontHeight(mapped), TTF_FontHeight(byName)) << c.text;
        const std::string expected = Rendered(byName, c.text);
        EXPECT_FALSE(expected.empty()) << c.text;
        EXPECT_EQ(Rendered(mapped, c.text), expected) << c.text << " at " << c.pixelSize;
        TTF_CloseFont(mapped);
        EXPECT_EQ(Rendered(again, c.text), expected) << c.text << " after the first mapped font closed";
        TTF_CloseFont(again);
        TTF_CloseFont(byName);
    }
}

TEST_F(FontFile, AFileThatIsNoFontOpensNothing) {
    test::TempDir dir;
    const fs::path empty = dir.path / "empty.ttf";
    const fs::path text = dir.path / "text.ttf";
    const fs::path cut = dir.path / "cut.ttf";
    std::ofstream(empty).close();
    std::ofstream(text) << "not a font at all\n";
    {
        // The first kilobyte of a real font: its tables point past the end.
        std::ifstream in(files.regular, std::ios::binary);
        std::string head(1024, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(cut, std::ios::binary).write(head.data(), in.gcount());
    }
    const fs::path folder = dir.path / "folder.ttf";
    fs::create_directory(folder);
    for (const fs::path& p : {empty, text, cut, folder, dir.path / "missing.ttf"}) {
        TTF_Font* font = OpenFontFile(p.string(), 20);
        EXPECT_EQ(font, nullptr) << p.filename();
        if (font) TTF_CloseFont(font);
    }
}

}  // namespace
}  // namespace qb
