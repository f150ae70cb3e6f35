// What a bot costs: one frame of the real scene with a full board, and game
// seconds per wall second of the active bot. The anchor is a fixed loop of
// float work, so figures from different machines can be compared as ratios.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/game_scene.h"
#include "app/headless_driver.h"
#include "app/simulator.h"
#include "board/board_manager.h"
#include "platform/headless/headless_ports.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace {

using namespace qb;

// The real scene, booted, with all twelve spots holding objects that cannot
// merge with each other (so the board stays full).
struct FullBoardScene {
    FullBoardScene() {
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

void BM_AnchorFloatLoop(benchmark::State& state) {
    for (auto _ : state) {
        float x = 1.0f;
        for (int i = 0; i < 1000; ++i) {
            x = x * 1.0000001f + 0.5f;
            benchmark::DoNotOptimize(x);
        }
    }
}
BENCHMARK(BM_AnchorFloatLoop);

void BM_FrameFullBoard(benchmark::State& state) {
    FullBoardScene s;
    for (auto _ : state) s.driver->Frame();
    state.counters["game_s_per_wall_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameFullBoard);

// The active bot playing from a new game: frames at 1/60 s and its actions
// once a second, as `quobbel simulate --player active` runs it.
void BM_ActiveBotGameSeconds(benchmark::State& state) {
    double gameSeconds = 0.0;
    for (auto _ : state) {
        SimulationOptions options;
        options.hours = 0.25;
        options.profile = *Profile::Named("active");
        options.seed = 1;
        RunResult result = RunSimulation(options, 1, nullptr);
        benchmark::DoNotOptimize(result.samples.size());
        gameSeconds += options.hours * 3600.0;
    }
    state.counters["game_s_per_wall_s"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActiveBotGameSeconds)->Unit(benchmark::kMillisecond);

}  // namespace
