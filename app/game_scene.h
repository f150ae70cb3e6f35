#pragma once

// The scene builder: creates every element and component of the game, lays
// them out and wires their references. The window, --headless and the tests
// all run the scene it builds.

#include <memory>

#include "platform/engine/scene.h"

namespace qb {

// Builds the whole game scene on the given ports, in creation order
// (DataManager first). The scene is not booted yet.
std::unique_ptr<Scene> BuildGameScene(const Ports& ports);

// Per-subsystem parts of the builder, called by BuildGameScene in this order.
// `canvas` is the element that holds the whole 1080 x 1920 layout.
void BuildStateAndRules(Scene& scene, Element* canvas);  // DataManager, ObjectsManager
void BuildBoard(Scene& scene, Element* canvas);          // board, views, hint hand, tutorial
void BuildScreens(Scene& scene, Element* canvas);        // navigation, info panel, shop, levels
void BuildIncome(Scene& scene, Element* canvas);         // earnings, boosts, read-outs

}  // namespace qb
