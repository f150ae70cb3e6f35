/*
 * Runs a box's countdown and shake, then hands the opening to the board. SetUp arms the countdown,
 * and OpenBox ends it, whether Update calls it when time runs out or another caller does so
 * sooner.
 */
#include "board/box_on_board.h"
#include "state/game_context.h"

#include "board/board_manager.h"
#include "engine/animator.h"
#include "engine/element.h"

namespace qb {

void BoxOnBoard::Awake() { anim = GetElement()->animator; }

void BoxOnBoard::Update(float dt) {
    if (!startedCountdown) return;
    timer -= dt;
    if (timer < 0.0f) OpenBox();
}

void BoxOnBoard::SetUp(int32_t spot, bool playAnim) {
    startedCountdown = true;
    spotIndex = spot;
    timer = secondsBeforeOpening;
    if (playAnim && anim != nullptr) anim->Play("Entry");
}

void BoxOnBoard::OpenBox() {
    if (!startedCountdown) return;  // already shaking: the board opens it once
    startedCountdown = false;
    if (anim != nullptr) anim->Play("OpenShake");
    // Copied now, so a SetUp during the shake cannot point the delayed call at another spot.
    const int32_t spot = spotIndex;
    After(SHAKE_SECONDS, [this, spot]() {
        if (Game(*this).boardManager != nullptr) Game(*this).boardManager->OpenBox(spot);
    });
}

float BoxOnBoard::SecondsUntilChange() const {
    if (!startedCountdown) return NOTHING_DUE;
    return std::max(0.0f, timer);
}

}  // namespace qb
