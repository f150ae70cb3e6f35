// Writing and reading the whole save record, as every pause and quit writes
// it and every start reads it: a late game with every spot filled.

#include <benchmark/benchmark.h>

#include "record/serializer.h"

namespace {

// Builds one fixed late-game record and times the save code on it in both forms, text and byte
// stream, each in both directions. The encode benchmarks build the record once before their loop;
// the decode ones also encode it there, so the timed passes hold only the conversion under test.
// Since the values are constants, runs stay comparable until a field here changes.
qb::Data LateGame() {
    qb::Data d = qb::Data::New();
    d.coins = 8.76543210987654e21;
    d.gems = 4321;
    d.highestTier = 38;
    d.lastOnline = "14/07/2024 21:13:05";
    d.tiersOwned = std::vector<int32_t>{38, 37, 37, 36, 35, 35, 34, 30, 29, 28, 25, 20};
    d.specialsOwned = std::vector<bool>{true, false, false, true, false, false, false, true, false, false, false, true};
    d.boxesOnBoard = std::vector<int32_t>(12, -1);
    d.goldenBoxesOnBoard = std::vector<int32_t>(12, -1);
    // With forty entries the last tiersBought value is 1000 - 25 * 39 = 25. The arithmetic is
    // unsigned, so an index above 40 would wrap before the cast.
    const size_t tiers = 40;
    d.tiersBought = std::vector<int32_t>(tiers);
    d.tierAmountGotCount = std::vector<int32_t>(tiers);
    d.tierTaskRedeemed = std::vector<int32_t>(tiers);
    // The three lists get different patterns: i = 2 gives 950, 14 % 13 = 1 and 2.
    for (size_t i = 0; i < tiers; ++i) {
        (*d.tiersBought)[i] = static_cast<int32_t>(1000 - 25 * i);
        (*d.tierAmountGotCount)[i] = static_cast<int32_t>(i * 7 % 13);
        (*d.tierTaskRedeemed)[i] = static_cast<int32_t>(i % 5);
    }
    d.pendingGoldenBoxes = 3;
    d.doubleRewardDuration = 1234.5f;
    d.quintupleRewardDuration = 600.25f;
    d.lastDailyRewardRedeemed = "14/07/2024 08:02:11";
    d.dailyRewardStreak = 6;
    d.lastSpinRedeemed = "14/07/2024 20:59:59";
    d.lastPremiumRedeemed = "14/07/2024 08:02:30";
    d.tutorialStage = 12;
    d.spinsToday = 3;
    d.mergedToday = 250;
    d.mergeTaskRedeemed = true;
    d.watchedAdsToday = 5;
    d.earnings = 1.2345678901234e23;
    d.username = "Player_482913";
    return d;
}

void BM_EncodeSaveText(benchmark::State& state) {
    const qb::Data d = LateGame();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = qb::EncodeSaveText(d);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    // Set after the loop, outside the timing; the record is const, so the last pass's size stands
    // for the run.
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeSaveText);

void BM_DecodeSaveText(benchmark::State& state) {
    const std::string text = qb::EncodeSaveText(LateGame());
    std::string error;
    for (auto _ : state) {
        std::optional<qb::Data> d = qb::DecodeSaveText(text, &error);
        benchmark::DoNotOptimize(d);
    }
    // Throughput counts encoded input, so 1000 passes over a 2000-byte text report 2,000,000
    // bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeSaveText);

void BM_EncodeSaveStream(benchmark::State& state) {
    const qb::Data d = LateGame();
    for (auto _ : state) {
        // Made anew each pass, so allocating and freeing the result is timed too.
        qb::Bytes stream = qb::EncodeSaveStream(d);
        benchmark::DoNotOptimize(stream);
    }
}
BENCHMARK(BM_EncodeSaveStream);

void BM_DecodeSaveStream(benchmark::State& state) {
    const qb::Bytes stream = qb::EncodeSaveStream(LateGame());
    std::string error;
    for (auto _ : state) {
        std::optional<qb::Data> d = qb::DecodeSaveStream(stream, &error);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_DecodeSaveStream);

}  // namespace
