// The income of three hours away, as a returning player is paid it, on a
// full late-game board with both boosts running; beside it the same sum
// computed step by step from the income formula (the anchor).

#include <benchmark/benchmark.h>

#include "app/scene/game_scene.h"
#include "income/earnings_manager.h"
#include "adapters/headless/headless_ports.h"
#include "rules/utils.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace {

struct FullScene {
    qb::HeadlessPorts ports;
    std::unique_ptr<qb::Scene> scene;
    qb::EarningsManager* earnings = nullptr;
    qb::Data* data = nullptr;

    FullScene() {
        ports.clock.Set(*qb::DateTime::FromCivil(2026, 3, 5, 12, 0, 0));
        scene = qb::BuildGameScene(ports.View());
        scene->Boot();
        earnings = scene->FindComponent<qb::EarningsManager>();
        data = &qb::Game(*scene).dataManager->data;
        for (int spot = 0; spot < 12; ++spot) {
            (*data->tiersOwned)[spot] = 10 + spot;
            (*data->specialsOwned)[spot] = spot % 5 == 0;
        }
    }
    void Boosts() {
        data->doubleRewardDuration = 600;
        data->quintupleRewardDuration = 300;
    }
};

void BM_AmountEarnedThreeHours(benchmark::State& state) {
    FullScene s;
    for (auto _ : state) {
        s.Boosts();
        benchmark::DoNotOptimize(s.earnings->GetAmountEarned(3.0 * 3600.0));
    }
}
BENCHMARK(BM_AmountEarnedThreeHours);

// What every step cost before: the whole formula per 3-second step.
void BM_AmountEarnedThreeHoursFormulaPerStep(benchmark::State& state) {
    FullScene s;
    for (auto _ : state) {
        s.Boosts();
        double remaining = 3.0 * 3600.0, sum = 0.0;
        while (remaining >= 0.0) {
            remaining -= 3.0;
            double perSecond = qb::Utils::GetCoinsPerSecondWithMultiplier(*s.data);
            if (s.data->doubleRewardDuration > 0.0f) s.data->doubleRewardDuration -= 3.0f;
            sum += perSecond * 3.0;
            if (s.data->quintupleRewardDuration > 0.0f) s.data->quintupleRewardDuration -= 3.0f;
        }
        benchmark::DoNotOptimize(sum * 2.0);
    }
}
BENCHMARK(BM_AmountEarnedThreeHoursFormulaPerStep);

}  // namespace
