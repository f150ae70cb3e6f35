// The services' part of the scene: settings and sound, the leaderboard and
// the reminders, each in its own file.

#include "app/scene/game_scene.h"
#include "state/game_context.h"

namespace qb {

namespace {

// Every button of the interface clicks. Bound last, once every builder has
// made its buttons, and ahead of each button's own handlers so the click is
// heard before whatever the button opens. Rows made later from templates
// (shop, lists) play their own sounds.
void BindClickSounds(Scene& scene) {
    Scene* owner = &scene;
    scene.ForEachElement([owner](Element& e) {
        if (!e.button) return;
        e.button->onClick.insert(e.button->onClick.begin(), [owner] {
            if (ISoundManager* sound = Game(*owner).links.soundManager) sound->PlayClickSound();
        });
    });
}

}  // namespace

void BuildServices(Scene& scene, SceneParts& parts) {
    BuildSettingsAndSound(scene, parts);
    BuildLeaderboard(scene, parts);
    BuildNotifications(scene, parts);
    BindClickSounds(scene);
}

}  // namespace qb
