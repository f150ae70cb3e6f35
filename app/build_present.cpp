/*
 * Makes the reward and present panels, both hidden and both at the announcement draw order, and
 * hands them to the navigation under the keys "rewardscreen" and "presentreward".
 */
#include "app/game_scene.h"
#include "app/scene_kit.h"
#include "screens/screen_manager.h"

namespace qb {

void BuildPresentAndRewardScreens(Scene& scene, SceneParts& parts) {
    {
        PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "RewardScreen", "REWARD", DrawOrder::ANNOUNCEMENT);
        p.panel->SetActive(false);
        parts.nav->SetPanel("rewardscreen", p.panel);
    }
    {
        PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "PresentReward", "PRESENT", DrawOrder::ANNOUNCEMENT);
        p.panel->SetActive(false);
        parts.nav->SetPanel("presentreward", p.panel);
    }
}

}  // namespace qb
