#include "app/scene/game_scene.h"

#include "app/scene/scene_kit.h"
#include "state/game_context.h"
#include "engine/camera.h"

namespace qb {

std::unique_ptr<Scene> BuildGameScene(const Ports& ports, const Economy& economy) {
    auto scene = std::make_unique<Scene>(ports);
    Game(*scene).economy = economy;

    // The whole portrait layout, 1080 x 1920 reference pixels, centred on the
    // camera. Every subsystem hangs its elements below it.
    Element* canvas = scene->CreateElement("Canvas");
    canvas->localPosition = Vec3{0.0f, 0.0f, 0.0f};
    canvas->size = Vec2{LAYOUT_WIDTH, LAYOUT_HEIGHT};
    // The builders lay out in units of 100 reference pixels; the world is
    // drawn at WORLD_PIXELS_PER_UNIT, so that the drop reach (0.6 world
    // units, 120 pixels) covers a whole spot and the delete radius (0.3,
    // 60 pixels) the whole trash can.
    scene->MainCamera().pixelsPerUnit = WORLD_PIXELS_PER_UNIT;
    canvas->scale = Camera::PIXELS_PER_UNIT / WORLD_PIXELS_PER_UNIT;

    Element* background = scene->CreateElement("Background", canvas);
    background->size = canvas->size;
    background->drawOrder = DrawOrder::BACKGROUND;
    Image picture;
    picture.sprite = "background";
    background->image = picture;

    // Creation order is the order of these calls: the game state first, and
    // the read-outs before the screens that announce rewards through them.
    SceneParts parts;
    parts.canvas = canvas;
    BuildStateAndRules(*scene, parts);
    BuildBoard(*scene, parts);
    BuildIncome(*scene, parts);
    BuildScreens(*scene, parts);
    BuildRewards(*scene, parts);
    BuildServices(*scene, parts);
    return scene;
}

}  // namespace qb
