// Names in any script: every character drawn with a font that has it, and
// right-to-left runs in reading order.

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/sdl/font_fallback.h"
#include "adapters/sdl/sdl_renderer.h"

namespace qb {
namespace {

// Decodes UTF-8 by taking the length from the first byte, dropping that byte's length bits and
// adding six bits for each byte that follows. For ë, the bytes C3 AB, the length is 2, C3 & 1F
// gives 3, and 3 << 6 | 2B gives EB. The text must be complete, valid UTF-8, because nothing here
// checks for a sequence that is cut short.
std::vector<char32_t> CodePoints(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return out;
}

// The zero-width joiner and the variation selectors change the character before them and draw
// nothing of their own, so a font may lack a glyph for them.
bool ClingsToTheOneBefore(char32_t cp) { return cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F); }

// Opens the game's regular font afresh for each test. TearDown also runs when SetUp skips, with
// the font still null, and it closes all fonts before TTF_Quit, because a font must not be closed
// once the library is shut down.
class FontFallback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0);
        FontFiles files = FindFontFiles();
        if (files.regular.empty()) GTEST_SKIP() << "no font through fontconfig";
        primary = TTF_OpenFont(files.regular.c_str(), PX);
        ASSERT_NE(primary, nullptr);
    }
    void TearDown() override {
        if (primary) TTF_CloseFont(primary);
        CloseFallbackFonts();
        TTF_Quit();
    }
    // An empty file name in a run stands for the primary font. Fallback fonts are asked for at the
    // same size, and the tests do not close them one by one: CloseFallbackFonts in TearDown does
    // that.
    TTF_Font* FontOf(const TextRun& run) { return run.fontFile.empty() ? primary : FallbackFont(run.fontFile, PX, false); }

    static constexpr int PX = 28;
    TTF_Font* primary = nullptr;
};

struct Name {
    const char* script;
    const char* text;
};
const Name NAMES[] = {
    {"Latin", "Zoë Núñez"},
    {"Greek", "Αλέξανδρος"},
    {"Cyrillic", "Дмитрий Ёлкин"},
    {"Arabic", "محمد علي"},
    {"Hebrew", "שרה לוי"},
    {"CJK", "王小明 さくら 김민준"},
    {"emoji", "Mia 🎉😀👍🏽"},
};

TEST_F(FontFallback, EveryCharacterOfANameInSevenScriptsHasAGlyphInItsFont) {
    for (const Name& name : NAMES) {
        std::vector<TextRun> runs = LayOutLine(primary, name.text);
        ASSERT_FALSE(runs.empty()) << name.script;
        std::string all;
        for (const TextRun& run : runs) {
            TTF_Font* font = FontOf(run);
            ASSERT_NE(font, nullptr) << name.script << ": " << run.fontFile;
            for (char32_t cp : CodePoints(run.text)) {
                // These are left out of the glyph check only. They stay in the run's text, so the
                // count below still includes them.
                if (ClingsToTheOneBefore(cp)) continue;
                EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp))
                    << name.script << ": U+" << std::hex << static_cast<uint32_t>(cp) << " missing in "
                    << (run.fontFile.empty() ? "the game's font" : run.fontFile);
            }
            all += run.text;
        }
        // Only the counts are compared, because the runs come in screen order. For a line that
        // reads from the right, the joined text can differ from the name although nothing is
        // missing.
        EXPECT_EQ(CodePoints(all).size(), CodePoints(name.text).size()) << name.script << ": nothing lost";

        SDL_Surface* line = RenderMixedLine(primary, PX, name.text, false);
        ASSERT_NE(line, nullptr) << name.script;
        EXPECT_EQ(line->w, MixedLineWidth(primary, PX, name.text, false)) << name.script << ": measured as drawn";
        // Colour emoji fonts often hold bitmaps of one fixed size, which have to be scaled down to
        // fit the line.
        EXPECT_LE(line->h, TTF_FontHeight(primary) * 3 / 2) << name.script << ": no glyph far taller than the line";
        int inked = 0;
        auto* px = static_cast<const Uint32*>(line->pixels);
        // Counts pixels more than half opaque, with alpha in the top byte. The loop takes the
        // surface as one block of 32-bit pixels, so it relies on rows without padding.
        for (int i = 0; i < line->w * line->h; ++i) inked += (px[i] >> 24) > 128;
        // That is ten inked pixels per code point on average, spaces included: the Hebrew name has
        // seven code points and needs more than 70. An empty or almost blank line fails.
        EXPECT_GT(inked, 20 * static_cast<int>(CodePoints(name.text).size()) / 2) << name.script;
        SDL_FreeSurface(line);
    }
}

TEST_F(FontFallback, TheGamesOwnTextsAndLatinNamesKeepTheirUsualPath) {
    for (const char* text : {"LEADERBOARD", "Your name", "Zoë Núñez", "1.23M", "…"}) {
        EXPECT_TRUE(FontCoversText(primary, text)) << text;
    }
    for (const char* text : {"שרה", "محمد", "王", "🎉"}) EXPECT_FALSE(FontCoversText(primary, text)) << text;
}

TEST_F(FontFallback, EmojiComeInColourAndCjkFromAFaceThatHasIt) {
    std::vector<TextRun> runs = LayOutLine(primary, "🎉");
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_FALSE(runs[0].fontFile.empty()) << "no font with emoji: fonts-noto-color-emoji";
    SDL_Surface* line = RenderMixedLine(primary, PX, "🎉", false);
    ASSERT_NE(line, nullptr);
    int coloured = 0;
    auto* px = static_cast<const Uint32*>(line->pixels);
    for (int i = 0; i < line->w * line->h; ++i) {
        int r = (px[i] >> 16) & 255, g = (px[i] >> 8) & 255, b = px[i] & 255;
        // White and grey pixels have equal channels and are not counted. A pixel of 255, 200, 40
        // is, since its green and blue differ by 160.
        coloured += (px[i] >> 24) > 128 && (std::abs(r - g) > 60 || std::abs(g - b) > 60);
    }
    EXPECT_GT(coloured, 20);
    SDL_FreeSurface(line);
    runs = LayOutLine(primary, "王小明");
    // All three characters have to come from one face, so the name is not split between fonts.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].fontFile.empty()) << "no CJK font: fonts-wqy-zenhei";
}

TEST_F(FontFallback, RightToLeftRunsAreShapedAndPlacedInReadingOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> screenOrder;  // left to right
        std::vector<bool> rightToLeft;
    };
    // In the second case the line starts with Hebrew, so the Hebrew run stands on the right and
    // "Mia" on the left. The space belongs to the Hebrew run: it follows the word in the text and
    // so lies to its left on the screen, between the two words.
    const Case cases[] = {
        {"Mia שרה", {"Mia ", "שרה"}, {false, true}},
        {"שרה Mia", {"Mia", "שרה "}, {false, true}},  // the line reads from the right
        {"שרה לוי", {"שרה לוי"}, {true}},          // the space between two words stays in the run
        {"Ali محمد 2", {"Ali ", "محمد", " 2"}, {false, true, false}},
        {"محمد 王", {"王", "محمد "}, {false, true}},
    };
    for (const Case& c : cases) {
        std::vector<TextRun> runs = LayOutLine(primary, c.text);
        ASSERT_EQ(runs.size(), c.screenOrder.size()) << c.text;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.screenOrder[i]) << c.text << " run " << i;
            EXPECT_EQ(runs[i].rightToLeft, c.rightToLeft[i]) << c.text << " run " << i;
        }
    }
    // A Hebrew word drawn as the right-to-left shaper draws it: its first
    // letter on the right, not mirrored.
    const char* word = "שלום";
    // Drawn before the direction is changed below, because that setting belongs to the font object
    // which RenderMixedLine also uses.
    SDL_Surface* mixed = RenderMixedLine(primary, PX, word, false);
    TTF_SetFontDirection(primary, TTF_DIRECTION_RTL);
    TTF_SetFontScriptName(primary, "Hebr");
    SDL_Surface* rtl = SDL_ConvertSurfaceFormat(TTF_RenderUTF8_Blended(primary, word, SDL_Color{255, 255, 255, 255}),
                                                SDL_PIXELFORMAT_ARGB8888, 0);
    // The direction stays on the font until it is set again, so without this the second drawing
    // would also run from right to left.
    TTF_SetFontDirection(primary, TTF_DIRECTION_LTR);
    SDL_Surface* ltr = SDL_ConvertSurfaceFormat(TTF_RenderUTF8_Blended(primary, word, SDL_Color{255, 255, 255, 255}),
                                                SDL_PIXELFORMAT_ARGB8888, 0);
    ASSERT_TRUE(mixed && rtl && ltr);
    // The pitch is in bytes, so it is divided by 4 to step through rows of 32-bit pixels. Only
    // alpha is read, as it alone carries the shape of the letters.
    auto alphaAt = [](SDL_Surface* s, int x, int y) { return static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x] >> 24; };
    // Adds up the alpha differences over the area that both surfaces share, so a difference in
    // size alone adds nothing.
    auto differ = [&](SDL_Surface* a, SDL_Surface* b) {
        long d = 0;
        for (int y = 0; y < std::min(a->h, b->h); ++y) {
            for (int x = 0; x < std::min(a->w, b->w); ++x) d += std::abs(static_cast<int>(alphaAt(a, x, y)) - static_cast<int>(alphaAt(b, x, y)));
        }
        return d;
    };
    EXPECT_EQ(differ(mixed, rtl), 0);
    // This also shows that the measure can tell the two orders apart, which gives the zero above
    // its meaning.
    EXPECT_GT(differ(mixed, ltr), 1000) << "left-to-right would put the last letter first";
    SDL_FreeSurface(mixed);
    SDL_FreeSurface(rtl);
    SDL_FreeSurface(ltr);
}

}  // namespace
}  // namespace qb
