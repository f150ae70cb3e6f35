// The reminders: on an element that is always shown, so its start-up and
// quit steps run whatever screen is open.

#include "app/scene/game_scene.h"
#include "app/scene/scene_kit.h"
#include "services/notification_manager.h"

namespace qb {

void BuildNotifications(Scene& scene, SceneParts& parts) {
    Element* element = MakeElement(scene, "NotificationManager", parts.canvas, {0, 0, 0}, {0, 0});
    NotificationManager* manager = scene.AddComponent<NotificationManager>(element);
    manager->earningManager = parts.earnings;
}

}  // namespace qb
