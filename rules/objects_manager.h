#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace qb {

struct ObjectInfo {
    std::string name;        // label for whoever fills the catalogue
    std::string objectName;  // display name
    std::string objectSprite;  // picture id
};

// The catalogue of object tiers, supplied by the scene: objects[i] is tier i.
class ObjectsManager : public Component {
public:
    static ObjectsManager* instance;
    std::vector<ObjectInfo> objects;

    void Awake() override;  // instance = this; asks for 60 frames per second
    ~ObjectsManager() override;

    // The game's own catalogue of phones, from the first brick phone onwards.
    static std::vector<ObjectInfo> DefaultCatalogue();
};

}  // namespace qb
