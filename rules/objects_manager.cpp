#include "rules/objects_manager.h"

namespace qb {

std::vector<ObjectInfo> ObjectsManager::DefaultCatalogue() {
    // From the first brick-sized handset to devices nobody has built yet.
    static const char* const NAMES[] = {
        "Brick Phone",        "Bag Phone",         "Candy Bar Phone",   "Flip Phone",
        "Slider Phone",       "Keyboard Messenger", "Color Screen Phone", "Camera Phone",
        "Music Phone",        "Stylus Phone",      "Touch Phone",       "Smartphone",
        "Phablet",            "Waterproof Phone",  "Dual Screen Phone", "Foldable Phone",
        "Roll-Out Phone",     "Glass Phone",       "Bendy Band",        "Wrist Phone",
        "Hologram Phone",     "Ring Caller",       "Contact Lens Phone", "Mind Link",
        "Quantum Phone",      "Nano Swarm",        "Photon Phone",      "Gravity Phone",
        "Chrono Phone",       "Singularity Phone",
    };
    // Labels count from 1 as people do; picture ids use the tier index itself
    // (phone_0 is the lowest tier), which is what the art module paints by.
    std::vector<ObjectInfo> objects;
    int tier = 0;
    for (const char* name : NAMES) {
        objects.push_back(ObjectInfo{"Tier " + std::to_string(tier + 1), name,
                                     "phone_" + std::to_string(tier)});
        ++tier;
    }
    return objects;
}

}  // namespace qb
