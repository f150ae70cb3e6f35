/*
 * Answers tier questions from the catalogue of the component's own scene. The component must
 * already be in a scene.
 */
#include "state/game_context.h"

namespace qb {

const ObjectInfo* FindTier(const Component& component, int32_t tier) {
    return Game(component).economy.catalogue.Find(tier);
}

int32_t CatalogueSize(const Component& component) { return Game(component).economy.catalogue.Size(); }

int32_t TopTier(const Component& component) { return CatalogueSize(component) - 1; }

}  // namespace qb
