/*
 * Looks the catalogue up through the calling component's scene, so the calls work before one is
 * published: null and 0 come back, and TopTier gives 0 - 1 = -1.
 */
#include "state/game_context.h"

#include "rules/objects_manager.h"

namespace qb {

const ObjectInfo* FindTier(const Component& component, int32_t tier) {
    const ObjectsManager* catalogue = Game(component).objectsManager;
    return catalogue ? catalogue->Find(tier) : nullptr;
}

int32_t CatalogueSize(const Component& component) {
    const ObjectsManager* catalogue = Game(component).objectsManager;
    return catalogue ? catalogue->Size() : 0;
}

int32_t TopTier(const Component& component) { return CatalogueSize(component) - 1; }

}  // namespace qb
