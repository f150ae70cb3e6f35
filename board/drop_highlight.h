#pragma once

// While the player drags an object, lights up what a release at the pointer
// would hit: the one spot within the drop reach that would take it (gold
// when the two would merge, another colour and a note when the merge would
// lose a special object's bonus), or the trash can within the delete radius.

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
    // A merge of a special object with a plain one makes a plain one.
    Color specialLostTint{255, 120, 60, 255};
    Element* specialLostNote = nullptr;  // a text shown over such a spot

    void Update(float dt) override;
    float SecondsUntilChange() const override;

    // What is lit now: a spot index, or -1; and whether the trash can is.
    int32_t LitSpot() const { return litSpot_; }
    bool TrashLit() const { return trashLit_; }
    // Whether the lit spot's merge would lose a special object's bonus.
    bool SpecialLossLit() const { return specialLossLit_; }

private:
    void Light(int32_t spot, bool merge, bool losesSpecial, bool trash);
    int32_t litSpot_ = -1;
    bool specialLossLit_ = false;
    bool trashLit_ = false;
};

}  // namespace qb
