/*
 * Makes the wheel's panel at the ordinary panel order and its reward panel at the announcement
 * order, both hidden, and registers them as "spin" and "spinreward".
 */
#include "app/game_scene.h"
#include "app/scene_kit.h"
#include "screens/screen_manager.h"

namespace qb {

void BuildWheel(Scene& scene, SceneParts& parts) {
    {
        PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "Spin", "SPIN", DrawOrder::PANEL);
        p.panel->SetActive(false);
        parts.nav->SetPanel("spin", p.panel);
    }
    {
        PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "SpinReward", "SPIN REWARD", DrawOrder::ANNOUNCEMENT);
        p.panel->SetActive(false);
        parts.nav->SetPanel("spinreward", p.panel);
    }
}

}  // namespace qb
