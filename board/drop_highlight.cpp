/*
 * Works out on each update where a release would land and sets the rings, the note and the trash
 * can to match. Update finds the dragged view, rebuilds the pointer position from it and asks the
 * board for a preview of the spots in reach until one is not refused. Light then writes the whole
 * picture, including what is off, so nothing stays lit from the update before. SecondsUntilChange
 * reads the state Light stored.
 */
#include "board/drop_highlight.h"

#include "board/board_manager.h"
#include "board/object_on_board.h"
#include "engine/element_helpers.h"
#include "state/game_context.h"

namespace qb {

namespace {

constexpr float TRASH_LIT_SCALE = 1.15f;
// The note sits above the ring, clear of the dragged phone's centre.
constexpr float NOTE_RISE = 0.75f;

}  // namespace

void DropHighlight::Update(float) {
    BoardManager* board = Game(*this).boardManager;
    if (board == nullptr) return;
    const ObjectOnBoard* dragged = nullptr;
    for (const ObjectOnBoard* view : board->objectsOnBoard) {
        if (view != nullptr && view->isBeingDragged) {
            dragged = view;
            break;
        }
    }
    if (dragged == nullptr) {
        Light(-1, false, false, false);
        return;
    }
    // The release point is the pointer, which the drag keeps at `offset`
    // from the view.
    const Vec3 at = dragged->GetElement()->WorldPosition();
    // OnBeginDrag stores view minus pointer, so a view at x 2.0 with an offset of 0.5 puts the
    // pointer at 1.5.
    const Vec3 pointer{at.x - dragged->offset.x, at.y - dragged->offset.y, 0.0f};
    // The same scan as a release: spots in order, the first that takes it.
    int32_t spot = -1;
    bool merge = false;
    bool losesSpecial = false;
    for (size_t k = 0; k < board->parkingSpots.size(); ++k) {
        const Element* target = board->parkingSpots[k];
        if (target == nullptr || !(DistanceXY(target->WorldPosition(), pointer) < dragged->DistanceToMove)) continue;
        const DropOutcome outcome = board->PreviewChangePosition(dragged->objectPos, static_cast<int32_t>(k));
        // A refusal does not end the scan, as a later spot within reach may still take the object.
        if (outcome.Refused()) continue;
        spot = static_cast<int32_t>(k);
        merge = outcome.kind == DropKind::Merge;
        losesSpecial = merge && outcome.losesSpecial;
        break;
    }
    const bool trash = board->deleteBtn != nullptr &&
                       DistanceXY(board->deleteBtn->WorldPosition(), pointer) < ObjectOnBoard::DELETE_RADIUS;
    // The trash can outranks a spot: -1 matches no ring, so merge needs no clearing.
    Light(trash ? -1 : spot, merge, losesSpecial && !trash, trash);
}

void DropHighlight::Light(int32_t spot, bool merge, bool losesSpecial, bool trash) {
    for (size_t k = 0; k < rings.size(); ++k) {
        const bool lit = static_cast<int32_t>(k) == spot;
        SetShown(rings[k], lit);
        if (lit && rings[k] != nullptr && rings[k]->image) {
            rings[k]->image->tint = losesSpecial ? specialLostTint : merge ? mergeTint : moveTint;
        }
    }
    if (specialLostNote != nullptr) {
        // The rings are a separate list from the board's spots, so the index and the entry are
        // checked before use.
        const bool noted = losesSpecial && spot >= 0 && static_cast<size_t>(spot) < rings.size() && rings[spot];
        if (noted) {
            const Vec3 at = rings[static_cast<size_t>(spot)]->WorldPosition();
            specialLostNote->SetWorldPosition({at.x, at.y + NOTE_RISE, at.z});
        }
        SetShown(specialLostNote, noted);
    }
    specialLossLit_ = losesSpecial;
    SetShown(trashGlow, trash);
    if (trashCan != nullptr) trashCan->scale = trash ? TRASH_LIT_SCALE : 1.0f;
    litSpot_ = spot;
    trashLit_ = trash;
}

float DropHighlight::SecondsUntilChange() const {
    // While something is lit another update must run, even after the drag has ended, or the light
    // would stay on.
    if (litSpot_ != -1 || trashLit_) return 0.0f;
    const BoardManager* board = Game(*this).boardManager;
    if (board == nullptr) return NOTHING_DUE;
    for (const ObjectOnBoard* view : board->objectsOnBoard) {
        if (view != nullptr && view->isBeingDragged) return 0.0f;
    }
    return NOTHING_DUE;
}

}  // namespace qb
