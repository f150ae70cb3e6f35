// What happens when an object is dropped on another spot: DecideDrop
// decides a move, a swap, a merge or nothing, and the board carries it out.
#include <cstdint>
#include <map>
#include <string>

#include "board/board_manager.h"
#include "state/game_context.h"
#include "board/helping_hand.h"
#include "board/object_on_board.h"
#include "board/tutorial_manager.h"
#include "engine/element.h"
#include "engine/scene.h"
#include "rules/constants.h"
#include "state/data_manager.h"
#include "state/game_links.h"

namespace qb {

namespace {

template <class T>
T* At(const std::vector<T*>& list, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : nullptr;
}

// Puts the view where `from` shows it now and lets it glide home.
void SnapFromThenGlideHome(Scene* scene, ObjectOnBoard* view, Vec3 from, Vec3 home, float seconds) {
    Element* e = view->GetElement();
    e->SetWorldPosition(from);
    if (scene) scene->Glide(e, home, seconds);
    else e->SetWorldPosition(home);
}

}  // namespace

BoardFacts BoardManager::Facts() const {
    BoardFacts facts;
    const int32_t n = SpotCount();
    facts.spots.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        SpotFacts& f = facts.spots[static_cast<size_t>(i)];
        f.tier = TierAt(i);
        f.special = SpecialAt(i);
        f.box = BoxAt(i);
        f.goldenBox = GoldenBoxAt(i);
        const ObjectOnBoard* view = At(objectsOnBoard, i);
        f.shown = view != nullptr;
        f.held = view != nullptr && view->isBeingDragged;
        f.revealing = view != nullptr && view->isBeingMerged;
    }
    facts.topTier = TopTier();
    const DataManager* data = Game(*this).dataManager;
    facts.tutorialStage = data != nullptr ? data->GetTutorialStage() : 0;
    return facts;
}

const DropOutcome& BoardManager::NoteDrop(DropOutcome outcome) {
    lastDrop_ = std::move(outcome);
    ++dropsDecided_;
    return lastDrop_;
}

DropOutcome BoardManager::PreviewChangePosition(int32_t oldPos, int32_t newPos) const {
    return DecideDrop(Facts(), oldPos, newPos);
}

DropOutcome BoardManager::ChangePosition(int32_t oldPos, int32_t newPos) {
    if (!BindRecord()) return NoteDrop(DecideDrop(BoardFacts{}, oldPos, newPos));
    // A copy: what the merge sets off may decide another drop meanwhile.
    const DropOutcome outcome = NoteDrop(DecideDrop(Facts(), oldPos, newPos));
    if (outcome.kind == DropKind::Merge) {
        Merge(oldPos, newPos);
        return outcome;
    }
    if (!outcome.Placed()) return outcome;

    ObjectOnBoard* vOld = objectsOnBoard[static_cast<size_t>(oldPos)];
    ObjectOnBoard* vNew = objectsOnBoard[static_cast<size_t>(newPos)];
    std::vector<int32_t>& T = *tiersOnBoard;
    std::vector<bool>& S = *specialsOnBoard;
    const size_t o = static_cast<size_t>(oldPos);
    const size_t n = static_cast<size_t>(newPos);
    Scene* scene = GetScene();

    if (outcome.kind == DropKind::Move) {
        T[n] = T[o];
        T[o] = -1;
        S[n] = S[o];
        S[o] = false;
        vOld->DisableObject();
        vNew->SetUp(T[n], S[n]);
        SnapFromThenGlideHome(scene, vNew, vOld->GetElement()->WorldPosition(), HomePosition(newPos),
                              MOVE_GLIDE_SECONDS);
        BindRecord();
        return outcome;
    }

    // Swap: the dropped object snaps in, the other one flies to the spot left.
    std::swap(T[o], T[n]);
    bool special = S[o];
    S[o] = S[n];
    S[n] = special;
    vNew->SetUp(T[n], S[n]);
    vOld->SetUp(T[o], S[o]);
    const Vec3 p = vNew->GetElement()->WorldPosition();
    SnapFromThenGlideHome(scene, vNew, vOld->GetElement()->WorldPosition(), HomePosition(newPos),
                          SWAP_SNAP_SECONDS);
    SnapFromThenGlideHome(scene, vOld, p, HomePosition(oldPos), MOVE_GLIDE_SECONDS);
    BindRecord();
    // Two of the top tier only change places: nothing higher exists.
    if (!outcome.info.empty()) ShowInfo(*this, outcome.info);
    return outcome;
}

void BoardManager::Merge(int32_t oldPos, int32_t newPos) {
    std::vector<int32_t>& T = *tiersOnBoard;
    std::vector<bool>& S = *specialsOnBoard;
    const size_t o = static_cast<size_t>(oldPos);
    const size_t n = static_cast<size_t>(newPos);
    ObjectOnBoard* vOld = objectsOnBoard[o];
    ObjectOnBoard* vNew = objectsOnBoard[n];
    const int32_t t = T[o];

    T[o] = -1;
    T[n] = t + 1;
    S[n] = S[n] && S[o];  // special only when both were
    S[o] = false;
    vOld->DisableObject();
    vNew->SetUp(t + 1, S[n]);
    vNew->SetOnlyTransparent(t);
    vNew->SetMergeImages(t + 1);
    vNew->isBeingMerged = true;
    vNew->secondsSinceEarning = 0.0f;  // a full interval before its first tick
    EnableImage(newPos);
    BindRecord();
    if (helpingHand) helpingHand->RefreshBoardObjects();
    if (tutorialManager) tutorialManager->GoToNextStage();
    Game(*this).dataManager->IncrementTodayMerges();
    Game(*this).dataManager->IncrementLevelMerge(t + 1);
    Emit(*this, Merged{oldPos, newPos, t + 1});

    if (Game(*this).dataManager == nullptr) return;
    Data& d = Game(*this).dataManager->data;
    if (d.highestTier < t + 1) {
        d.highestTier = t + 1;
        ShowNewObject(t + 1);
        RefreshLinks();
        Emit(*this, TierReached{t + 1});
        if (Analytics* analytics = GetPorts().analytics) {
            analytics->CustomEvent("level_complete",
                                   {{"level_index", AnalyticsValue{static_cast<int32_t>(d.highestTier + 1)}}});
        }
        return;
    }
    // Drawn whatever the stage; the stage is read after the tutorial moved on,
    // so the merge that ends the tutorial can already make a special object.
    Random* random = GetPorts().random;
    const float roll = random != nullptr ? random->Range(0.0f, 100.0f) : 100.0f;
    if (roll < EconomyOf(*this).specialChance && Game(*this).dataManager->GetTutorialStage() >= FREE_MOVES_STAGE) {
        if (BindRecord()) (*specialsOnBoard)[n] = true;
        ShowNewSpecial(t + 1, newPos);
    }
}

}  // namespace qb
