/*
 * Makes the titled settings panel, hides it and hands it to the navigation under the key
 * "settings".
 */
#include "app/game_scene.h"
#include "app/scene_kit.h"
#include "screens/screen_manager.h"

namespace qb {

void BuildSettingsAndSound(Scene& scene, SceneParts& parts) {
    {
        PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "Settings", "SETTINGS", DrawOrder::PANEL);
        p.panel->SetActive(false);
        parts.nav->SetPanel("settings", p.panel);
    }
}

}  // namespace qb
