#include "app/scene/game_scene.h"
#include "rules/objects_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

void BuildStateAndRules(Scene& scene, SceneParts& /*parts*/) {
    // Kept off the canvas: hiding a screen must never stop the boost countdown.
    Element* gameManager = scene.CreateElement("GameManager");

    // DataManager is created first of all components, so its creation step
    // (load and repair) runs before anything else reads game state.
    scene.AddComponent<DataManager>(gameManager);
    // A hint only: every timer of the game runs from the frame's elapsed time.
    scene.targetFrameRate = 60;
}

}  // namespace qb
