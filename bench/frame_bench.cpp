// What one drawn frame of the window costs: the real scene with a full board
// (coin pops and their labels come and go), stepped and drawn by the
// window's renderer into an offscreen SDL window on the software renderer,
// as the window's loop does it (one look at the scene shared by the
// fingerprint and the drawing, only the changed parts drawn and presented).
// The anchor is a bare SDL frame: one filled rectangle and a present.

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <ctime>
#include <memory>

#include "adapters/headless/headless_ports.h"
#include "adapters/sdl/sdl_layout.h"
#include "adapters/sdl/sdl_renderer.h"
#include "app/play/headless_driver.h"
#include "art/paint/pictures.h"
#include "app/scene/game_scene.h"
#include "board/board_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace {

using namespace qb;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct OffscreenWindow {
    OffscreenWindow() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        ttf = TTF_Init() == 0;
        window = SDL_CreateWindow("bench", 0, 0, 540, 960, 0);
        if (window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    ~OffscreenWindow() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (ttf) TTF_Quit();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ttf = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

struct FullBoard {
    FullBoard() {
        ports.random.Seed(1);
        ports.clock.Set(*DateTime::FromCivil(2026, 3, 5, 12, 0, 0));
        scene = BuildGameScene(ports.View());
        scene->Boot();
        driver = std::make_unique<HeadlessDriver>(*scene, ports);
        DataManager& dm = *Game(*scene).dataManager;
        for (int spot = 0; spot < 12; ++spot) (*dm.data.tiersOwned)[spot] = spot;
        dm.data.highestTier = 11;
        dm.data.tutorialStage = 10;
        Game(*scene).boardManager->RefreshBoard();
        driver->Frames(120);
    }
    HeadlessPorts ports;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<HeadlessDriver> driver;
};

void BM_AnchorBareSdlFrame(benchmark::State& state) {
    OffscreenWindow w;
    if (!w.renderer) {
        state.SkipWithError("no offscreen SDL window");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        SDL_SetRenderDrawColor(w.renderer, static_cast<Uint8>(++i), 40, 60, 255);
        SDL_Rect r{10, 10, 100, 40};
        SDL_RenderFillRect(w.renderer, &r);
        SDL_RenderPresent(w.renderer);
    }
}
BENCHMARK(BM_AnchorBareSdlFrame)->Unit(benchmark::kMicrosecond);

// arg 0: as the window draws a frame that changed; 1: the whole frame drawn
// every time (as after a resize); both with blank pictures. 2: as 0 with the
// game's own pictures, as the window draws them; 3: the same without the
// settled layer (every element of a changed part drawn).
void BM_DrawnFrameFullBoard(benchmark::State& state) {
    OffscreenWindow w;
    if (!w.renderer) {
        state.SkipWithError("no offscreen SDL window");
        return;
    }
    FullBoard board;
    SceneRenderer renderer(w.renderer, *board.ports.View().log, w.ttf);
    if (state.range(0) >= 2) renderer.UsePictures(paint::GamePictures());
    renderer.UseSettledLayer(state.range(0) != 3);
    renderer.Draw(*board.scene);
    renderer.Show();
    renderer.Present(w.window);
    // Past the first frames, whose pictures are made at their drawn sizes.
    for (int i = 0; i < 30; ++i) {
        board.driver->Frame();
        SceneLook look = LookAt(*board.scene);
        renderer.DrawChanged(*board.scene, &look);
        renderer.Show();
        renderer.Present(w.window);
    }
    const bool whole = state.range(0) == 1;
    long drawn = 0;
    // The drawing alone (no step, no present), on the thread's CPU clock:
    // the offscreen driver's present is a GL upload, which is not what the
    // window's present costs.
    double drawingSeconds = 0.0;
    for (auto _ : state) {
        board.driver->Frame();
        SceneLook look = LookAt(*board.scene);
        const double before = ThreadSeconds();
        if (whole) {
            renderer.Draw(*board.scene, true, &look);
        } else {
            renderer.DrawChanged(*board.scene, &look);
        }
        renderer.Show();
        drawingSeconds += ThreadSeconds() - before;
        renderer.Present(w.window);
        ++drawn;
    }
    state.counters["frames"] = static_cast<double>(drawn);
    state.counters["drawing_us"] = drawn > 0 ? drawingSeconds * 1e6 / static_cast<double>(drawn) : 0.0;
    const SceneRenderer::LayerUse& use = renderer.SettledLayerUse();
    state.counters["from_layer"] = static_cast<double>(use.copied) / static_cast<double>(use.copied + use.drawn + 1);
}
BENCHMARK(BM_DrawnFrameFullBoard)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
