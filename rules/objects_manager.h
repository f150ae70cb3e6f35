#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qb {

struct ObjectInfo {
    std::string name;        // label for whoever fills the catalogue
    std::string objectName;  // display name
    std::string objectSprite;  // picture id
};

// The catalogue of object tiers, a plain value the scene's builder puts in
// its game context: objects[i] is tier i.
struct ObjectsManager {
    std::vector<ObjectInfo> objects;

    // The one lookup of the catalogue: the entry of a tier (nullptr outside
    // the catalogue), the number of tiers and the index of the top tier.
    const ObjectInfo* Find(int32_t tier) const {
        return tier >= 0 && tier < Size() ? &objects[static_cast<size_t>(tier)] : nullptr;
    }
    int32_t Size() const { return static_cast<int32_t>(objects.size()); }
    int32_t TopTier() const { return Size() - 1; }

    // The game's own catalogue of phones, from the first brick phone onwards.
    static std::vector<ObjectInfo> DefaultCatalogue();
};

}  // namespace qb
