// What a bot costs: one frame of the real scene with a full board, and game
// seconds per wall second of the active bot. The anchor is a fixed loop of
// float work, so figures from different machines can be compared as ratios.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/scene/game_scene.h"
#include "app/play/headless_driver.h"
#include "app/sim/simulator.h"
#include "board/board_manager.h"
#include "adapters/headless/headless_ports.h"
#include "state/data_manager.h"
#include "state/game_context.h"
#include "record/serializer.h"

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

// The active bot on a board that starts full of phones that cannot merge
// (tiers 10 to 21): it keeps the board full, deleting the lowest to buy.
void BM_ActiveBotFullBoard(benchmark::State& state) {
    Data d = Data::New();
    for (int spot = 0; spot < 12; ++spot) (*d.tiersOwned)[spot] = 10 + spot;
    d.highestTier = 21;
    d.tutorialStage = 10;
    d.coins = 1e15;
    SimulationOptions options;
    options.hours = 0.25;
    options.profile = *Profile::Named("active");
    options.saveText = EncodeSaveText(d);
    double gameSeconds = 0.0;
    for (auto _ : state) {
        RunResult result = RunSimulation(options, 1, nullptr);
        benchmark::DoNotOptimize(result.samples.size());
        gameSeconds += options.hours * 3600.0;
    }
    state.counters["game_s_per_wall_s"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActiveBotFullBoard)->Unit(benchmark::kMillisecond);

// Runs in parallel, one scene each: wall time of 8 runs on J threads.
void BM_ParallelRuns(benchmark::State& state) {
    SimulationOptions options;
    options.hours = 0.5;
    options.profile = *Profile::Named("active");
    const int jobs = static_cast<int>(state.range(0));
    double gameSeconds = 0.0;
    for (auto _ : state) {
        auto results = RunSimulations(options, 1, 8, jobs, nullptr);
        benchmark::DoNotOptimize(results.size());
        gameSeconds += 8 * options.hours * 3600.0;
    }
    state.counters["game_s_per_wall_s"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParallelRuns)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
