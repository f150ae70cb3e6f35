/*
 * Makes the titled tasks panel, hides it and hands it to the navigation under the key "tasks".
 */
#include "app/game_scene.h"
#include "app/scene_kit.h"
#include "screens/screen_manager.h"

namespace qb {

void BuildTasks(Scene& scene, SceneParts& parts) {
    {
        PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "Tasks", "TASKS", DrawOrder::PANEL);
        p.panel->SetActive(false);
        parts.nav->SetPanel("tasks", p.panel);
    }
}

}  // namespace qb
