// The game paints every tier's picture before its first frame, so painting
// all of them has to stay well inside a start-up's budget.

#include <benchmark/benchmark.h>

#include <string>

#include "art/paint/pictures.h"

namespace {

constexpr int TIERS = 30;

void BM_PaintAllTierPictures(benchmark::State& state) {
    for (auto _ : state) {
        for (int tier = 0; tier < TIERS; ++tier) {
            qb::paint::Picture p = qb::paint::PaintPicture("phone_" + std::to_string(tier));
            benchmark::DoNotOptimize(p.argb.data());
        }
    }
}
BENCHMARK(BM_PaintAllTierPictures)->Unit(benchmark::kMillisecond);

void BM_PaintOneTierPicture(benchmark::State& state) {
    const std::string id = "phone_" + std::to_string(state.range(0));
    for (auto _ : state) {
        qb::paint::Picture p = qb::paint::PaintPicture(id);
        benchmark::DoNotOptimize(p.argb.data());
    }
}
BENCHMARK(BM_PaintOneTierPicture)->DenseRange(0, TIERS - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
