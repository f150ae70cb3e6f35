// The income sums run every frame from the read-outs and up to 3601 times in
// a row for the offline income; the number texts are rewritten every frame.

#include <benchmark/benchmark.h>

#include "rules/utils.h"
#include "state/game_context.h"
#include "state/data_manager.h"

namespace {

using qb::Data;
using qb::DataManager;
using qb::Utils;

// A record with all twelve spots filled, two of them special, both boosts on.
struct FullBoard {
    FullBoard() {
        manager.data = Data::New();
        for (int spot = 0; spot < 12; ++spot) {
            (*manager.data.tiersOwned)[spot] = 10 + spot;
            (*manager.data.specialsOwned)[spot] = spot % 5 == 0;
        }
        manager.data.doubleRewardDuration = 600;
        manager.data.quintupleRewardDuration = 300;
        
    }
    DataManager manager;
};

void BM_CoinsPerSecondWithMultiplier(benchmark::State& state) {
    FullBoard board;
    for (auto _ : state) benchmark::DoNotOptimize(Utils::GetCoinsPerSecondWithMultiplier(board.manager.data));
}
BENCHMARK(BM_CoinsPerSecondWithMultiplier);

// The offline income's worth of calls: one per 3-second step of three hours.
void BM_OfflineIncomeSum3601(benchmark::State& state) {
    FullBoard board;
    for (auto _ : state) {
        double total = 0;
        float d = 600, q = 300;
        for (int step = 0; step < 3601; ++step) {
            total += Utils::GetCoinsPerSecondWithMultiplier(board.manager.data, d, q) * 3.0;
            d -= 3.0f;
            q -= 3.0f;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_OfflineIncomeSum3601);

void BM_FormatedNumber(benchmark::State& state) {
    const double amounts[] = {9999, 1234567.891, 8.5944541642752e16, 999.5e90, -42};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Utils::FormatedNumber(amounts[i]));
        i = (i + 1) % 5;
    }
}
BENCHMARK(BM_FormatedNumber);

void BM_FormatedTime(benchmark::State& state) {
    float t = 1800;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Utils::FormatedTime(t));
        t = t > 0 ? t - 0.37f : 1800;
    }
}
BENCHMARK(BM_FormatedTime);

}  // namespace
