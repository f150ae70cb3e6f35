// The services' part of the scene: settings and sound, the leaderboard and
// the reminders, each in its own file.

#include "app/game_scene.h"

namespace qb {

void BuildServices(Scene& scene, SceneParts& parts) {
    BuildSettingsAndSound(scene, parts);
    BuildLeaderboard(scene, parts);
    BuildNotifications(scene, parts);
}

}  // namespace qb
