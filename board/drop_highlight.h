#pragma once

// While the player drags an object, lights up what a release at the pointer
// would hit: the one spot within the drop reach that would take it (gold
// when the two would merge), or the trash can within the delete radius.

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/element.h"

namespace qb {

class ObjectOnBoard;

class DropHighlight : public Component {
public:
    std::vector<Element*> rings;        // one per spot, in spot order, hidden at rest
    Element* trashGlow = nullptr;       // behind the trash can
    Element* trashCan = nullptr;        // grows a little while a release would delete
    Color mergeTint{255, 214, 64, 255};
    Color moveTint{255, 255, 255, 200};

    void Update(float dt) override;
    float SecondsUntilChange() const override;

    // What is lit now: a spot index, or -1; and whether the trash can is.
    int32_t LitSpot() const { return litSpot_; }
    bool TrashLit() const { return trashLit_; }

private:
    void Light(int32_t spot, bool merge, bool trash);
    int32_t litSpot_ = -1;
    bool trashLit_ = false;
};

}  // namespace qb
