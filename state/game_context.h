#pragma once

// The game's state of one scene: its single instances and the links between
// its subsystems. Every component reaches it through its own scene, so two
// scenes in one process never see each other's record, board or screens.

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/scene.h"
#include "rules/economy.h"
#include "state/game_events.h"
#include "state/game_links.h"

namespace qb {

class DataManager;
class BoardManager;
class ScreenManager;
class InfoPanel;
class GemsDisplayManager;

struct GameContext final : SceneContext {
    // Single instances, published in their creation steps (null until then).
    DataManager* dataManager = nullptr;
    BoardManager* boardManager = nullptr;
    ScreenManager* screenManager = nullptr;
    InfoPanel* infoPanel = nullptr;
    GemsDisplayManager* gemsDisplayManager = nullptr;

    // The numbers of the rules and the catalogue of tiers, put in by the
    // scene's builder (empty until then).
    Economy economy;

    GameLinks links;    // questions, and the info message
    GameEvents events;  // what happened
};

// Tells the scene's listeners what happened.
template <class E>
void Emit(const Component& component, const E& event) {
    if (Scene* scene = component.GetScene()) scene->Context<GameContext>().events.Emit(event);
}

inline GameContext& Game(Scene& scene) { return scene.Context<GameContext>(); }
inline GameContext& Game(const Component& component) { return Game(*component.GetScene()); }

// The one way to tell the player that something was refused.
inline void ShowInfo(const Component& component, const std::string& text) {
    if (IInfoPanel* panel = Game(component).links.infoPanel) panel->ShowInfo(text);
}

// Re-evaluates the tasks badge, when there is one.
inline void RefreshTasksAlert(const Component& component) {
    if (ITasksManager* tasks = Game(component).links.tasksManager) tasks->RefreshAlert();
}

// The one lookup of the scene's catalogue: a tier's entry (nullptr outside
// it), the number of tiers and the top tier's index (-1 without a catalogue).
const ObjectInfo* FindTier(const Component& component, int32_t tier);
int32_t CatalogueSize(const Component& component);
int32_t TopTier(const Component& component);

// The economy the scene plays.
inline const Economy& EconomyOf(const Component& component) { return Game(component).economy; }

// The sounds, when a sound service is attached.
inline ISoundManager* Sound(const Component& component) { return Game(component).links.soundManager; }

}  // namespace qb
