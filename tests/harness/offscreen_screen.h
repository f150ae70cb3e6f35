#pragma once

// SDL's offscreen video for the tests that draw into real windows without a
// display: whether this SDL build has it, and a window of the game's layout
// size on the software renderer whose pixels can be read back.

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace qb::test {

inline bool OffscreenDriverAvailable() {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        if (std::strcmp(SDL_GetVideoDriver(i), "offscreen") == 0) return true;
    }
    return false;
}

struct SoftwareScreen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SoftwareScreen() {
        window = SDL_CreateWindow("t", 0, 0, 540, 960, 0);
        if (window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    ~SoftwareScreen() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
    SoftwareScreen(const SoftwareScreen&) = delete;
    SoftwareScreen& operator=(const SoftwareScreen&) = delete;
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> px(540u * 960u);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 540 * 4);
        return px;
    }
};

}  // namespace qb::test
