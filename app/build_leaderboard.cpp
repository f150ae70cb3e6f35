/*
 * Makes the titled leaderboard panel, hides it and hands it to the navigation under the key
 * "leaderboard".
 */
#include "app/game_scene.h"
#include "app/scene_kit.h"
#include "screens/screen_manager.h"

namespace qb {

void BuildLeaderboard(Scene& scene, SceneParts& parts) {
    {
        PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "Leaderboard", "LEADERBOARD", DrawOrder::PANEL);
        p.panel->SetActive(false);
        parts.nav->SetPanel("leaderboard", p.panel);
    }
}

}  // namespace qb
