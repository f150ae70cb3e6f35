/*
 * Lays out a line of UTF-8 text as runs of one font and one direction, then measures or draws the
 * runs one after another. LayOutLine does the splitting: it decodes the text, finds a font file
 * for each character the primary font lacks, settles directions and puts the runs in screen order.
 * MixedLineWidth and RenderMixedLine both walk its result, opening fonts through FallbackFont. Two
 * caches, character to file and file to open font, are shared by all callers under one lock.
 * Closing the fonts invalidates every pointer FallbackFont has handed out.
 */
#include "adapters/sdl/font_fallback.h"
#include "adapters/sdl/font_file.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace qb {

namespace {

// The fonts are shared by the first frame's worker and the renderer's thread.
std::recursive_mutex& Lock() {
    // Recursive because the locked functions call each other: RenderMixedLine holds it while
    // LayOutLine takes it again, and FallbackFontFile a third time. A plain mutex would deadlock
    // there.
    static std::recursive_mutex mutex;
    return mutex;
}

// An empty string is an entry too: it records that no font has the character, so fontconfig is not
// searched again for it.
std::map<char32_t, std::string>& FileCache() {
    static std::map<char32_t, std::string> files;
    return files;
}

// Keyed by file (with its "#index", if any), pixel size and boldness, as size and style belong to
// an open font. A null entry records a font that failed to open.
std::map<std::tuple<std::string, int, bool>, TTF_Font*>& FontCache() {
    static std::map<std::tuple<std::string, int, bool>, TTF_Font*> fonts;
    return fonts;
}

// Malformed input never stops the decoding: a byte that cannot start or complete a sequence
// becomes U+FFFD, and reading resumes at the next byte.
std::vector<char32_t> Decode(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // The index of the sequence's last byte is i + extra, so it must lie below the size; this
        // keeps the loop below from reading past a cut-off ending.
        if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= s.size())) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes. C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = U+00E9.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((n & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (n & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is dropped, so the byte that broke the sequence gets its own
            // turn: C3 41 yields U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Appends to `out`, the reverse of Decode: U+20AC becomes E2 82 AC. Bytes Decode refused come out
// as U+FFFD's own encoding, not as they were.
void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

enum class Dir { Left, Right, Neutral };

// A coarse split by block rather than the full Unicode bidirectional rules. ASCII digits count as
// left to right; ASCII spaces and punctuation are neutral and take their direction from their
// neighbours in LayOutLine.
Dir DirectionOf(char32_t cp) {
    if ((cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
        (cp >= 0x10800 && cp <= 0x10FFF) || (cp >= 0x1E800 && cp <= 0x1EFFF)) {
        return Dir::Right;
    }
    if (cp < 0x80) {
        bool letter = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
        return letter ? Dir::Left : Dir::Neutral;
    }
    if ((cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) || cp == 0x00A0) return Dir::Neutral;
    return Dir::Left;
}

// Characters that belong with the one before them: joiners, variation
// selectors, skin tones, tags and combining marks.
bool Clings(char32_t cp) {
    return cp == 0x200D || cp == 0x20E3 || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           (cp >= 0xE0020 && cp <= 0xE007F) || (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x064B && cp <= 0x065F) ||
           cp == 0x0670 || (cp >= 0x0591 && cp <= 0x05C7);
}

// The first Hebrew or Arabic character decides for the whole run. The results are ISO 15924 codes
// for the shaper, "Zyyy" being the one for common characters.
const char* ScriptOf(const std::string& text) {
    for (char32_t cp : Decode(text)) {
        if (cp >= 0x0590 && cp <= 0x05FF) return "Hebr";
        if (cp >= 0x0600 && cp <= 0x08FF) return "Arab";
    }
    return "Zyyy";
}

bool Provided(TTF_Font* font, char32_t cp) { return font && TTF_GlyphIsProvided32(font, cp) != 0; }

// A run's own pixels and how it sits on the line.
struct RunImage {
    // Not freed by the struct: RenderMixedLine frees it after copying. Null when the run could not
    // be drawn.
    SDL_Surface* surface = nullptr;  // ARGB, at its drawn size
    // Rows from the surface's top down to the baseline, after any shrinking.
    int ascent = 0;
};

// `bold` matters only for a fallback font; the primary one is used as the caller opened it. Null
// when the fallback cannot be opened.
TTF_Font* RunFont(TTF_Font* primary, int pixelSize, const TextRun& run, bool bold) {
    if (run.fontFile.empty()) return primary;
    return FallbackFont(run.fontFile, pixelSize, bold);
}

// A face far taller than the game's (a colour emoji face comes in one big
// bitmap size) is drawn shrunk to the line's height.
float RunScale(TTF_Font* primary, TTF_Font* font) {
    // Up to a quarter taller is left alone: against a line of 20, a height of 25 keeps scale 1,
    // while 100 is drawn at 0.2.
    int want = TTF_FontHeight(primary), have = TTF_FontHeight(font);
    if (font == primary || want <= 0 || have <= want * 5 / 4) return 1.0f;
    return static_cast<float>(want) / static_cast<float>(have);
}

// Direction and script stay set on the font, which is shared through the cache. Callers therefore
// set them for a run and put left to right back straight after.
void SetDirection(TTF_Font* font, bool rightToLeft, const std::string& text) {
    TTF_SetFontDirection(font, rightToLeft ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(font, rightToLeft ? ScriptOf(text) : "Zyyy");
}

RunImage Render(TTF_Font* primary, int pixelSize, const TextRun& run, bool bold) {
    RunImage image;
    TTF_Font* font = RunFont(primary, pixelSize, run, bold);
    if (!font) return image;
    SetDirection(font, run.rightToLeft, run.text);
    SDL_Surface* raw = TTF_RenderUTF8_Blended(font, run.text.c_str(), SDL_Color{255, 255, 255, 255});
    // Restored before the failure check, so that an early return cannot leave the font set for
    // right to left.
    SetDirection(font, false, "");
    if (!raw) return image;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!argb) return image;
    float scale = RunScale(primary, font);
    // Scaled by the same factor as the pixels, or a shrunk run would sit off the baseline.
    image.ascent = static_cast<int>(std::lround(TTF_FontAscent(font) * scale));
    if (scale == 1.0f) {
        image.surface = argb;
        return image;
    }
    // At least one pixel each way, as a very small run could round to an empty surface.
    int w = std::max(1, static_cast<int>(std::lround(argb->w * scale)));
    int h = std::max(1, static_cast<int>(std::lround(argb->h * scale)));
    SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (small) {
        // Blending onto the clear surface would multiply the colours by their alpha and darken
        // soft edges; a plain copy keeps both as they are.
        SDL_SetSurfaceBlendMode(argb, SDL_BLENDMODE_NONE);
        SDL_Rect dst{0, 0, w, h};
        if (SDL_BlitScaled(argb, nullptr, small, &dst) != 0) {
            SDL_FreeSurface(small);
            small = nullptr;
        }
    }
    SDL_FreeSurface(argb);
    image.surface = small;
    return image;
}

// Follows Render's choice of font, direction and scale, so the measure fits the drawing. A run
// whose font cannot be opened counts as zero, just as Render leaves it out.
int RunWidth(TTF_Font* primary, int pixelSize, const TextRun& run, bool bold) {
    TTF_Font* font = RunFont(primary, pixelSize, run, bold);
    if (!font) return 0;
    int w = 0, h = 0;
    SetDirection(font, run.rightToLeft, run.text);
    bool ok = TTF_SizeUTF8(font, run.text.c_str(), &w, &h) == 0;
    SetDirection(font, false, "");
    return ok ? static_cast<int>(std::lround(static_cast<float>(w) * RunScale(primary, font))) : 0;
}

}  // namespace

bool FontCoversText(TTF_Font* font, const std::string& text) {
    for (char32_t cp : Decode(text)) {
        // Right-to-left text is refused even when the font has its glyphs, because it needs the
        // run layout.
        if (DirectionOf(cp) == Dir::Right) return false;
        // Control characters and clinging marks do not send a text to the fallback path by
        // themselves.
        if (cp >= 0x20 && !Provided(font, cp) && !Clings(cp)) return false;
    }
    return true;
}

// The result is a path, or "path#index" for a face other than the first in a collection;
// FallbackFont takes that form apart.
std::string FallbackFontFile(char32_t cp) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto cached = FileCache().find(cp);
    if (cached != FileCache().end()) return cached->second;
    std::string file;
    if (FcInit()) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        FcCharSet* wanted = FcCharSetCreate();
        if (pattern && wanted) {
            FcCharSetAddChar(wanted, cp);
            FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
            // Fontconfig expects both substitutions on a pattern before it is sorted against the
            // installed fonts.
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            // The family asked for may win over the character: walk the
            // sorted list for the first font that really has it.
            FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
            for (int i = 0; fonts && i < fonts->nfont && file.empty(); ++i) {
                FcCharSet* has = nullptr;
                FcChar8* path = nullptr;
                if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch && has &&
                    FcCharSetHasChar(has, cp) && FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch &&
                    path) {
                    int index = 0;
                    FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
                    // Copied now, since `path` points into the font set that is destroyed below.
                    file = reinterpret_cast<const char*>(path);
                    if (index != 0) file += std::string(1, '#') + std::to_string(index);
                }
            }
            if (fonts) FcFontSetDestroy(fonts);
        }
        if (wanted) FcCharSetDestroy(wanted);
        if (pattern) FcPatternDestroy(pattern);
    }
    FileCache()[cp] = file;
    return file;
}

// The cache owns the font: callers must not close it, and may use it only until
// CloseFallbackFonts.
TTF_Font* FallbackFont(const std::string& file, int pixelSize, bool bold) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto key = std::make_tuple(file, pixelSize, bold);
    auto it = FontCache().find(key);
    if (it != FontCache().end()) return it->second;
    std::string path = file;
    long index = 0;
    // "/fonts/a.ttc#2" opens "/fonts/a.ttc" at face 2; without a '#' the whole string is the path
    // and the face is 0.
    size_t hash = file.rfind('#');
    if (hash != std::string::npos) {
        path = file.substr(0, hash);
        index = std::strtol(file.c_str() + hash + 1, nullptr, 10);
    }
    TTF_Font* font = OpenFontFile(path, pixelSize, index);
    // A face that comes in one big bitmap size (colour emoji) is not emboldened.
    if (font && bold && TTF_FontHeight(font) <= pixelSize * 2) {
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    FontCache()[key] = font;
    return font;
}

std::vector<TextRun> LayOutLine(TTF_Font* primary, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::vector<char32_t> cps = Decode(text);
    // Each character's font and direction.
    std::vector<std::string> files(cps.size());
    std::vector<Dir> dirs(cps.size());
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t cp = cps[i];
        dirs[i] = DirectionOf(cp);
        // It takes the font of the character before it without asking whether that font has it, so
        // an emoji and its joiner or skin tone stay in one run and can be shaped together. At the
        // start of the text there is nothing to cling to.
        if (i > 0 && Clings(cp)) {
            files[i] = files[i - 1];
            dirs[i] = Dir::Neutral;
            continue;
        }
        if (!Provided(primary, cp)) {
            std::string file = FallbackFontFile(cp);
            files[i] = file;  // none anywhere: the game's font shows its box
        }
    }
    // The line reads in the direction of its first strong character; a
    // neutral between two of one direction takes it, else the line's.
    Dir line = Dir::Left;
    for (Dir d : dirs) {
        if (d != Dir::Neutral) {
            line = d;
            break;
        }
    }
    // Neighbours are looked up in `dirs`, not in this copy, so a neutral already settled never
    // counts as strong for the next one.
    std::vector<Dir> resolved = dirs;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (dirs[i] != Dir::Neutral) continue;
        Dir before = line, after = line;
        for (size_t k = i; k-- > 0;) {
            if (dirs[k] != Dir::Neutral) {
                before = dirs[k];
                break;
            }
        }
        for (size_t k = i + 1; k < cps.size(); ++k) {
            if (dirs[k] != Dir::Neutral) {
                after = dirs[k];
                break;
            }
        }
        // In a left-to-right line, a space between two Hebrew words turns right to left, while one
        // between a Hebrew and a Latin word stays left to right.
        resolved[i] = before == after ? before : line;
        // The character before is already settled, as the loop runs forwards, so a mark cannot be
        // split from its base by direction.
        if (i > 0 && Clings(cps[i])) resolved[i] = resolved[i - 1];
    }
    std::vector<TextRun> runs;
    for (size_t i = 0; i < cps.size(); ++i) {
        bool rtl = resolved[i] == Dir::Right;
        if (runs.empty() || runs.back().fontFile != files[i] || runs.back().rightToLeft != rtl) {
            runs.push_back(TextRun{"", files[i], rtl});
        }
        Encode(cps[i], runs.back().text);
    }
    // Screen order: a right-to-left line puts its runs from the right, and
    // within a left-to-right line the runs of one right-to-left stretch
    // (split only by font) swap round too.
    if (line == Dir::Right) {
        // Logical runs R1 L1 L2 R2 become R2 L2 L1 R1 here, and the loop below turns the middle
        // back: R2 L1 L2 R1. Text inside a run stays in logical order; the shaper handles that.
        std::reverse(runs.begin(), runs.end());
        // What reads left to right inside it stays in its own order.
        for (size_t i = 0; i < runs.size();) {
            size_t j = i;
            while (j < runs.size() && !runs[j].rightToLeft) ++j;
            std::reverse(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(j));
            i = j + 1;
        }
    } else {
        // L1 R1 R2 L2 becomes L1 R2 R1 L2. The run at `j` ended the stretch and stays put, so the
        // search goes on after it.
        for (size_t i = 0; i < runs.size();) {
            size_t j = i;
            while (j < runs.size() && runs[j].rightToLeft) ++j;
            std::reverse(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(j));
            i = j + 1;
        }
    }
    return runs;
}

int MixedLineWidth(TTF_Font* primary, int pixelSize, const std::string& text, bool bold) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    int width = 0;
    for (const TextRun& run : LayOutLine(primary, text)) width += RunWidth(primary, pixelSize, run, bold);
    return width;
}

// The caller frees the surface. Null when no run could be drawn, as with an empty text.
SDL_Surface* RenderMixedLine(TTF_Font* primary, int pixelSize, const std::string& text, bool bold) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::vector<RunImage> images;
    // Starting from the primary font's own measures keeps the line at least as tall as that
    // font's.
    int width = 0, ascent = TTF_FontAscent(primary), below = TTF_FontHeight(primary) - TTF_FontAscent(primary);
    for (const TextRun& run : LayOutLine(primary, text)) {
        RunImage image = Render(primary, pixelSize, run, bold);
        if (!image.surface) continue;
        width += image.surface->w;
        ascent = std::max(ascent, image.ascent);
        // Height above and below the baseline grow apart: with 16 and 4 to start, a run of height
        // 25 and ascent 18 gives 18 and 7, a line of 25.
        below = std::max(below, image.surface->h - image.ascent);
        images.push_back(image);
    }
    SDL_Surface* line = nullptr;
    if (width > 0) line = SDL_CreateRGBSurfaceWithFormat(0, width, std::max(1, ascent + below), 32, SDL_PIXELFORMAT_ARGB8888);
    int x = 0;
    for (RunImage& image : images) {
        // Without a line surface the loop still runs, to free the images.
        if (line) {
            // Runs never overlap: copied as they are, alpha and all.
            SDL_SetSurfaceBlendMode(image.surface, SDL_BLENDMODE_NONE);
            // The offset puts every run's baseline on the same row.
            SDL_Rect dst{x, ascent - image.ascent, image.surface->w, image.surface->h};
            SDL_BlitSurface(image.surface, nullptr, line, &dst);
        }
        x += image.surface->w;
        SDL_FreeSurface(image.surface);
    }
    return line;
}

void CloseFallbackFonts() {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (auto& [key, font] : FontCache()) {
        if (font) TTF_CloseFont(font);
    }
    // Emptied so that a later FallbackFont opens the file afresh instead of returning a closed
    // font. The character-to-file cache holds only names and stays.
    FontCache().clear();
}

}  // namespace qb
