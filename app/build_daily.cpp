/*
 * Makes the titled daily reward panel, hides it and hands it to the navigation under the key
 * "dailyreward".
 */
#include "app/game_scene.h"
#include "app/scene_kit.h"
#include "screens/screen_manager.h"

namespace qb {

void BuildDailyRewards(Scene& scene, SceneParts& parts) {
    {
        PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "DailyReward", "DAILY REWARD", DrawOrder::PANEL);
        p.panel->SetActive(false);
        parts.nav->SetPanel("dailyreward", p.panel);
    }
}

}  // namespace qb
