/*
 * Shows the object on one spot, earns coins for it and carries it through a drag. Awake reads the
 * spot's index from the element tree, and that index is how the view asks the board about its
 * object. Update collects time until EarningTick pays out and plays the effects. The three drag
 * methods run in order: the offset taken at the start places the view during the drag, and the end
 * offers the pointer's position to the spots and the trash can. Coins and tiers come from the
 * board and the data manager, while tier and isSpecial here follow what SetUp was given.
 */
#include "board/object_on_board.h"
#include "state/game_context.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "board/board_manager.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/element_helpers.h"
#include "engine/particles.h"
#include "engine/scene.h"
#include "rules/constants.h"
#include "rules/objects_manager.h"
#include "rules/utils.h"
#include "state/data_manager.h"
#include "state/game_links.h"

namespace qb {

const char* const ObjectOnBoard::Speed = "Speed";

std::string ObjectOnBoard::SpriteOf(int32_t tierPar) const {
    const ObjectInfo* info = FindTier(*this, tierPar);
    // An unknown tier gives an empty sprite name instead of a failure.
    return info ? info->objectSprite : "";
}

double ObjectOnBoard::TickAmount(int32_t tierPar, bool special) {
    return TickAmount(Economy::Default(), tierPar, special);
}

double ObjectOnBoard::TickAmount(const Economy& e, int32_t tierPar, bool special) {
    // 2.1^t and its product with 15 stay in float, as the income tables do;
    // only the two factors after it are taken in double.
    const float c = powf(e.earningsMultiplier, static_cast<float>(tierPar));
    // One tick pays for earningsRate seconds at the base rate. The player's multiplier is absent
    // here because it shortens the time between ticks instead.
    const float perTick = c * (e.earningsBase * e.earningsRate);
    double amount = static_cast<double>(perTick);
    if (special) amount = amount * static_cast<double>(e.specialMultiplier);
    amount = amount * e.incomeFactor;
    return amount;
}

float ObjectOnBoard::SpeedFor(int32_t multiplier) {
    if (multiplier <= 1) return 1.0f;
    // The halving is done in whole numbers: 2 and 3 give speed 1, 4 and 5 give 2, and from 6 on
    // the speed stays at 3.
    return std::min(3.0f, static_cast<float>(multiplier / 2));
}

void ObjectOnBoard::Awake() {
    Element* e = GetElement();
    if (Scene* scene = GetScene()) cam = &scene->MainCamera();
    canvas = e;
    anim = e->Parent() != nullptr ? e->Parent()->animator : nullptr;
    Element* spot = e->Parent() != nullptr ? e->Parent()->Parent() : nullptr;
    // Relies on the tree being spot, container, view: the spot's place among its siblings is the
    // board index, so another element placed before the spots would shift them all.
    objectPos = spot != nullptr ? spot->SiblingIndex() : -1;
    tier = -1;
    e->dragHandler = this;
}

void ObjectOnBoard::Start() {
    // Objects that start together do not tick together.
    const float interval = EconomyOf(*this).earningsRate / static_cast<float>(std::max(1, Utils::GetMultiplier(Game(*this).dataManager->data)));
    Random* random = GetPorts().random;
    secondsSinceEarning = random != nullptr ? random->Range(0.0f, interval) : 0.0f;
}

void ObjectOnBoard::Update(float dt) {
    secondsSinceEarning += dt;
    const int32_t m = Utils::GetMultiplier(Game(*this).dataManager->data);
    // Worked out anew on each update, so a changed multiplier acts on the time already gathered:
    // with a rate of 6 seconds, going from 1 to 2 makes a view that has waited 4 seconds pay at
    // once.
    const float interval = EconomyOf(*this).earningsRate / static_cast<float>(m);
    if (!(secondsSinceEarning > interval)) return;
    secondsSinceEarning = 0.0f;  // what ran over the interval is dropped
    EarningTick(m);
}

void ObjectOnBoard::EarningTick(int32_t m) {
    BoardManager* board = Game(*this).boardManager;
    if (board == nullptr) return;
    // The board's tier decides the pay, not the view's own field, which DisableObject sets to -1.
    const int32_t t = board->TierAt(objectPos);
    if (t < 0) return;  // an empty spot earns nothing
    const double amount = TickAmount(EconomyOf(*this), t, isSpecial);
    Game(*this).dataManager->AddCoins(amount);
    // The text is formatted again just when the amount changes; the flag covers the first tick,
    // when there is no earlier amount to compare.
    if (!labelValid_ || labelAmount_ != amount) {
        label_ = "+";
        label_ += Utils::FormatedNumber(amount);
        labelAmount_ = amount;
        labelValid_ = true;
    }
    SetText(earningTxt, label_);
    if (anim != nullptr) {
        anim->Play("CoinsPop");
        anim->SetFloat(Speed, SpeedFor(m));
    }
    if (coinParticles != nullptr) coinParticles->Play();
    if (ISoundManager* sound = Game(*this).links.soundManager) sound->PlayCoinCollectSound();
}

void ObjectOnBoard::SetUp(int32_t tierPar, bool special) {
    const std::string sprite = SpriteOf(tierPar);
    SetShown(GetElement(), true);
    SetShown(tierTxt, true);
    SetSprite(imageSprite, sprite);
    SetShown(transparentImage, true);
    SetSprite(transparentImage, sprite);
    // Tiers count from 0 but are shown from 1, so tier 0 reads "1".
    SetText(tierTxt, std::to_string(tierPar + 1));
    tier = tierPar;
    isSpecial = special;
    SetShown(specialGlare, special);
    SetSprite(roundImage, special ? roundGold : roundDefault);
    if (pictureAnim) {
        const std::string state = tierPar >= SHIMMER_FROM_TIER ? "Shimmer" : "Idle";
        // Playing the state again would restart it, so a view that is already in it is left
        // running.
        if (pictureAnim->CurrentState() != state) pictureAnim->Play(state);
    }
}

void ObjectOnBoard::DisableObject() {
    SetShown(GetElement(), false);
    SetShown(transparentImage, false);
    SetShown(tierTxt, false);
    isSpecial = false;
    tier = -1;
}

void ObjectOnBoard::EnableObject() {
    // Brings back the pictures alone; after DisableObject, tier is still -1 and needs a SetUp.
    SetShown(GetElement(), true);
    SetShown(transparentImage, true);
    SetShown(tierTxt, true);
}

void ObjectOnBoard::SetOnlyTransparent(int32_t tierPar) {
    // Leaves tier and isSpecial as they were, so this changes the look and not what the view
    // stands for.
    SetSprite(transparentImage, SpriteOf(tierPar));
    SetShown(GetElement(), false);
    SetShown(transparentImage, true);
}

void ObjectOnBoard::SetMergeImages(int32_t tierPar) {
    // tierPar is the tier the merge makes, so the two halves show the one below: for 5, two
    // pictures of tier 4.
    const std::string sprite = SpriteOf(tierPar - 1);
    SetSprite(merge1, sprite);
    SetSprite(merge2, sprite);
    if (anim != nullptr) anim->Play("Merge");
}

void ObjectOnBoard::EnableMergeImages(bool enable) { SetShown(MergeHolder(), enable); }

void ObjectOnBoard::OnBeginDrag(Vec2 screenPoint) {
    canvas->drawOrder = draggedDrawOrder;
    isBeingDragged = true;
    // A view still gliding home from the last drop would fight the finger.
    if (Scene* scene = GetScene()) scene->StopGlide(GetElement());
    const Vec3 w = cam->ScreenToWorldPoint({screenPoint.x, screenPoint.y, 0.0f});
    const Vec3 position = GetElement()->WorldPosition();
    // Keeps the view from jumping to the pointer. x and y are differences, but z is the view's own
    // depth, which OnDrag writes back as it is.
    offset = {position.x - w.x, position.y - w.y, position.z};
}

void ObjectOnBoard::OnDrag(Vec2 screenPoint) {
    const Vec3 w = cam->ScreenToWorldPoint({screenPoint.x, screenPoint.y, 0.0f});
    GetElement()->SetWorldPosition({w.x + offset.x, w.y + offset.y, offset.z});
}

void ObjectOnBoard::OnEndDrag(Vec2 screenPoint) {
    canvas->drawOrder = DRAW_ORDER_REST;
    isBeingDragged = false;
    // Reach is measured from the pointer, not from the view's centre, which may lie off by the
    // offset.
    const Vec3 w = cam->ScreenToWorldPoint({screenPoint.x, screenPoint.y, 0.0f});
    BoardManager* board = Game(*this).boardManager;
    bool placed = false;
    if (board != nullptr) {
        // Kept from before the scan, so each attempt names the spot the drag began on.
        const int32_t ownSpot = objectPos;
        const std::vector<Element*> spots = board->parkingSpots;  // a call may not change it, but be safe
        for (size_t k = 0; k < spots.size(); ++k) {
            if (spots[k] == nullptr) continue;
            // Spots are tried in index order, not by distance, and a refusal lets the scan go on
            // to the next one in reach.
            if (DistanceXY(spots[k]->WorldPosition(), w) < DistanceToMove) {
                const DropOutcome outcome = board->ChangePosition(ownSpot, static_cast<int32_t>(k));
                if (outcome.Placed()) {
                    placed = true;
                    break;
                }
                // A merge emptied the dragged spot: no later spot can take it.
                if (outcome.kind == DropKind::Merge) break;
            }
        }
        if (board->deleteBtn != nullptr && DistanceXY(board->deleteBtn->WorldPosition(), w) < DELETE_RADIUS) {
            board->DeleteObject(objectPos);
            return;
        }
    }
    // A merge leaves placed false as well, so the view then glides back to its container just as
    // after a refusal.
    if (!placed) {
        Element* container = GetElement()->Parent();
        const Vec3 home = container != nullptr ? container->WorldPosition() : GetElement()->WorldPosition();
        if (Scene* scene = GetScene()) scene->Glide(GetElement(), home, GLIDE_HOME_SECONDS);
    }
}

float ObjectOnBoard::SecondsUntilChange() const {
    // A drag needs an update each frame; otherwise the next change is the coming payout.
    if (isBeingDragged) return 0.0f;
    const int32_t m = Utils::GetMultiplier(Game(*this).dataManager->data);
    const float interval = EconomyOf(*this).earningsRate / static_cast<float>(m);
    return std::max(0.0f, interval - secondsSinceEarning);
}

}  // namespace qb
