/*
 * Adds nothing to the scene; the casts only mark both parameters as unused.
 */
#include "app/game_scene.h"
#include "app/scene_kit.h"
#include "screens/screen_manager.h"

namespace qb {

void BuildNotifications(Scene& scene, SceneParts& parts) {
    (void)scene;
    (void)parts;
}

}  // namespace qb
