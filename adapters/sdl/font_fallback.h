#pragma once

// Texts in any script on one line: each character is drawn with the game's
// font when it has it, else with the first font fontconfig knows that does
// (a CJK face, the colour emoji face, ...), and runs of right-to-left script
// (Hebrew, Arabic) are shaped right to left and put in reading order. Names
// typed by players (the settings' name field, the leaderboard) need it; the
// game's own texts never take this path, as the game's font has them all.

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

namespace qb {

// True when `font` has every character of `text` and none of it reads right
// to left: the text is drawn as it always was.
bool FontCoversText(TTF_Font* font, const std::string& text);

// One run of a line as it is laid out, left to right on the screen.
struct TextRun {
    std::string text;      // UTF-8, in logical order
    std::string fontFile;  // empty: the game's font
    bool rightToLeft = false;
};
// The runs of `text` in screen order, `primary` being the game's font.
std::vector<TextRun> LayOutLine(TTF_Font* primary, const std::string& text);

// The first font file fontconfig offers that has `codePoint` (empty when
// none has it), and the font opened at `pixelSize` (null when none).
std::string FallbackFontFile(char32_t codePoint);
TTF_Font* FallbackFont(const std::string& file, int pixelSize, bool bold);

// Width in pixels of `text` on one line, and its pixels (white on clear,
// colour glyphs in their colours), with the fallback fonts and runs;
// `primary` is the game's font opened at `pixelSize`.
int MixedLineWidth(TTF_Font* primary, int pixelSize, const std::string& text, bool bold);
SDL_Surface* RenderMixedLine(TTF_Font* primary, int pixelSize, const std::string& text, bool bold);

// Closes the fallback fonts; before the font library ends.
void CloseFallbackFonts();

}  // namespace qb
