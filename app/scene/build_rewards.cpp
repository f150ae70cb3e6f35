// The rewards' part of the scene: the floating present and the reward
// screens, the daily rewards, the wheel and the tasks, each in its own file.

#include "app/scene/game_scene.h"

namespace qb {

void BuildRewards(Scene& scene, SceneParts& parts) {
    BuildPresentAndRewardScreens(scene, parts);
    BuildDailyRewards(scene, parts);
    BuildWheel(scene, parts);
    BuildTasks(scene, parts);
}

}  // namespace qb
