/*
 * Alternates between looking for a pair to merge and showing it, with one cooldown driving both. A
 * search stores the pair, hides the hand and sets the wait; when the wait runs out, Update replays
 * the glide if the pair still matches, or else searches again.
 */
#include "board/helping_hand.h"

#include "board/board_manager.h"
#include "board/object_on_board.h"
#include "engine/element.h"
#include "engine/scene.h"

namespace qb {

void HelpingHand::GetSameBoardObject() {
    boardObject1 = nullptr;
    boardObject2 = nullptr;
    if (boardManager == nullptr) return;
    // The lowest spot that has a partner, with its lowest partner. The tiers
    // the views show are compared, so boxes (views at -1) never count, and
    // special objects are never suggested.
    const auto& views = boardManager->objectsOnBoard;
    for (ObjectOnBoard* a : views) {
        if (a == nullptr || a->tier == -1 || a->isSpecial) continue;
        for (ObjectOnBoard* b : views) {
            if (b == nullptr || b == a || b->isSpecial || b->tier != a->tier) continue;
            boardObject1 = a;
            boardObject2 = b;
            return;
        }
    }
}

void HelpingHand::Search(float cooldown) {
    GetSameBoardObject();
    ShowHandCooldown = cooldown;
    if (helpingHand != nullptr) helpingHand->SetActive(false);
}

void HelpingHand::RefreshBoardObjects() { Search(WAIT_AFTER_SEARCH); }

// With a cooldown of 0, the next update with a positive dt can show the hand at once.
void HelpingHand::SetTutorialHand() { Search(0.0f); }

void HelpingHand::Update(float dt) {
    ShowHandCooldown -= dt;
    if (!(ShowHandCooldown < 0.0f)) return;
    // The tiers are compared again because the views may have changed since the search; a pair
    // that no longer matches leads to a new search and another 20 seconds of waiting.
    if (boardObject1 != nullptr && boardObject2 != nullptr && boardObject1->tier != -1 &&
        boardObject2->tier != -1 && boardObject1->tier == boardObject2->tier) {
        // The repeat outlasts the 2 second glide by half a second, so the hand rests on its target
        // before it starts over.
        ShowHandCooldown = REPEAT_SECONDS;
        if (helpingHand == nullptr) return;
        helpingHand->SetActive(true);
        Element* from = boardObject1->helpingHandSpot ? boardObject1->helpingHandSpot : boardObject1->GetElement();
        Element* to = boardObject2->helpingHandSpot ? boardObject2->helpingHandSpot : boardObject2->GetElement();
        helpingHand->SetWorldPosition(from->WorldPosition());
        if (Scene* scene = GetScene()) scene->Glide(helpingHand, to->WorldPosition(), GLIDE_SECONDS);
        return;
    }
    RefreshBoardObjects();
}

float HelpingHand::SecondsUntilChange() const { return std::max(0.0f, ShowHandCooldown); }

}  // namespace qb
