// The yardstick for the game window's cost: a bare SDL2 program that opens a
// window of the same size on the same software renderer, draws one picture
// and one text, and presents only when an event comes.
//
//   bare_sdl_window --first-frame   exits right after the first present
//   bare_sdl_window --seconds S     idles for S seconds, then exits
//   --print-present                 also prints the wall clock (ms since
//                                   1970) of the first present on stderr

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Asks fontconfig for the file of the closest match to the family, which may be another font if
// that one is not installed. Returns an empty string when nothing is found.
std::string FontFile() {
    if (!FcInit()) return {};
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    // Both substitutions have to run before matching, as they fill in the configured aliases and
    // the default properties.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
        // The path belongs to the matched pattern, so it is copied before the pattern is
        // destroyed.
        file = reinterpret_cast<const char*>(path);
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// A 256 x 256 picture: a soft round gradient.
SDL_Texture* MakePicture(SDL_Renderer* renderer) {
    const int n = 256;
    std::vector<Uint32> pixels(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float dx = (x - n / 2.0f) / (n / 2.0f), dy = (y - n / 2.0f) / (n / 2.0f);
            // Distance from the middle in units of the radius: 0 at the centre, 1 at the rim,
            // about 1.41 in the corners, which become transparent.
            float d = std::sqrt(dx * dx + dy * dy);
            Uint32 a = d < 1.0f ? 255u : 0u;
            // Red falls from 230 at the centre to 80 at the rim; halfway out it is 155.
            Uint32 r = static_cast<Uint32>(80 + 150 * (1.0f - std::fmin(d, 1.0f)));
            pixels[static_cast<size_t>(y) * n + x] = a << 24 | r << 16 | 90u << 8 | 200u;
        }
    }
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, n, n);
    // The pitch is in bytes, at four per pixel.
    SDL_UpdateTexture(t, nullptr, pixels.data(), n * 4);
    // Without blending the transparent corners would be copied as solid colour.
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    bool firstFrameOnly = false;
    bool printPresent = false;
    double seconds = 10.0;
    for (int i = 1; i < argc; ++i) {
        // Unknown arguments are skipped, and so is "--seconds" as the last one, since it has no
        // value to read.
        if (std::strcmp(argv[i], "--first-frame") == 0) firstFrameOnly = true;
        else if (std::strcmp(argv[i], "--print-present") == 0) printPresent = true;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
    }
    // Both hints must be set before the window and renderer exist, or they would not affect them.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return 2;
    SDL_Window* window = SDL_CreateWindow("Bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer) return 2;
    SDL_Texture* picture = MakePicture(renderer);
    // If no font opens, the text is left out and the program still draws the picture.
    TTF_Font* font = TTF_OpenFont(FontFile().c_str(), 40);
    SDL_Texture* text = nullptr;
    int tw = 0, th = 0;
    if (font) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, "10.00K coins", SDL_Color{255, 255, 255, 255});
        text = SDL_CreateTextureFromSurface(renderer, s);
        tw = s->w;
        th = s->h;
        SDL_FreeSurface(s);
    }
    // Draws the whole frame for the 540 x 960 layout. The picture's x of 142 is (540 - 256) / 2,
    // and the text is centred on 270: a width of 200 starts at 170.
    auto draw = [&] {
        SDL_SetRenderDrawColor(renderer, 16, 16, 24, 255);
        SDL_RenderClear(renderer);
        SDL_Rect p{142, 300, 256, 256};
        SDL_RenderCopy(renderer, picture, nullptr, &p);
        SDL_Rect t{270 - tw / 2, 200, tw, th};
        if (text) SDL_RenderCopy(renderer, text, nullptr, &t);
        SDL_RenderPresent(renderer);
    };
    draw();
    if (printPresent) {
        // Taken once the present call has returned. The system clock is used because another
        // process can compare it with its own start time, which a steady clock does not promise.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
        std::fprintf(stderr, "presented %lld\n", static_cast<long long>(ms));
    }
    if (!firstFrameOnly) {
        Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000.0);
        bool quit = false;
        while (!quit) {
            Uint64 now = SDL_GetTicks64();
            if (now >= end) break;
            SDL_Event ev;
            // Sleeps until an event or the deadline, so idling needs no polling. The check above
            // keeps the timeout at 1 ms or more.
            if (SDL_WaitEventTimeout(&ev, static_cast<int>(end - now))) {
                // Empties the queue first, so a burst of events costs a single redraw.
                do {
                    if (ev.type == SDL_QUIT) quit = true;
                } while (SDL_PollEvent(&ev));
                draw();
            }
        }
    }
    // Textures go before the renderer that owns them, and the renderer before its window.
    if (text) SDL_DestroyTexture(text);
    if (font) TTF_CloseFont(font);
    SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
