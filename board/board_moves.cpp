// What happens when an object is dropped on another spot: a move, a swap,
// a merge, or nothing.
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

constexpr int32_t FREE_MOVES_STAGE = 3;

// Puts the view where `from` shows it now and lets it glide home.
void SnapFromThenGlideHome(Scene* scene, ObjectOnBoard* view, Vec3 from, Vec3 home, float seconds) {
    Element* e = view->GetElement();
    e->SetWorldPosition(from);
    if (scene) scene->Glide(e, home, seconds);
    else e->SetWorldPosition(home);
}

}  // namespace

bool BoardManager::ChangePosition(int32_t oldPos, int32_t newPos) {
    if (!BindRecord() || !ValidSpot(oldPos) || !ValidSpot(newPos)) return false;
    if (static_cast<size_t>(newPos) >= objectsOnBoard.size() || static_cast<size_t>(oldPos) >= objectsOnBoard.size())
        return false;
    ObjectOnBoard* vOld = objectsOnBoard[static_cast<size_t>(oldPos)];
    ObjectOnBoard* vNew = objectsOnBoard[static_cast<size_t>(newPos)];
    if (vOld == nullptr || vNew == nullptr) return false;
    // Only an object can be put somewhere; a request for an empty spot (a
    // scan going on after a merge emptied it) is refused.
    if (TierAt(oldPos) == -1) return false;

    std::vector<int32_t>& T = *tiersOnBoard;
    std::vector<bool>& S = *specialsOnBoard;
    const size_t o = static_cast<size_t>(oldPos);
    const size_t n = static_cast<size_t>(newPos);
    Scene* scene = GetScene();

    if (IsSpotEmpty(newPos)) {
        if (Game(*this).dataManager->GetTutorialStage() < FREE_MOVES_STAGE) return false;
        T[n] = T[o];
        T[o] = -1;
        S[n] = S[o];
        S[o] = false;
        vOld->DisableObject();
        vNew->SetUp(T[n], S[n]);
        SnapFromThenGlideHome(scene, vNew, vOld->GetElement()->WorldPosition(), HomePosition(newPos),
                              MOVE_GLIDE_SECONDS);
        BindRecord();
        return true;
    }
    if (vNew->isBeingDragged) return false;  // another finger holds it
    if (oldPos == newPos) return false;
    if (vNew->isBeingMerged) return false;   // its reveal has not ended
    if (BoxAt(newPos) != -1 || GoldenBoxAt(newPos) != -1) return false;
    if (T[n] == T[o] && T[n] != TopTier()) {
        Merge(oldPos, newPos);
        return false;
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
    return true;
}

// The same tests as ChangePosition, in the same order; keep the two together.
BoardManager::DropOutcome BoardManager::PreviewChangePosition(int32_t oldPos, int32_t newPos) const {
    if (!ValidSpot(oldPos) || !ValidSpot(newPos)) return DropOutcome::Refused;
    if (static_cast<size_t>(newPos) >= objectsOnBoard.size() || static_cast<size_t>(oldPos) >= objectsOnBoard.size())
        return DropOutcome::Refused;
    const ObjectOnBoard* vNew = objectsOnBoard[static_cast<size_t>(newPos)];
    if (objectsOnBoard[static_cast<size_t>(oldPos)] == nullptr || vNew == nullptr) return DropOutcome::Refused;
    if (TierAt(oldPos) == -1) return DropOutcome::Refused;
    if (IsSpotEmpty(newPos)) {
        const DataManager* data = Game(*this).dataManager;
        if (data == nullptr || data->GetTutorialStage() < FREE_MOVES_STAGE) return DropOutcome::Refused;
        return DropOutcome::Move;
    }
    if (vNew->isBeingDragged || oldPos == newPos || vNew->isBeingMerged) return DropOutcome::Refused;
    if (BoxAt(newPos) != -1 || GoldenBoxAt(newPos) != -1) return DropOutcome::Refused;
    if (TierAt(newPos) == TierAt(oldPos) && TierAt(newPos) != TopTier()) return DropOutcome::Merge;
    return DropOutcome::Swap;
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
    if (ITasksManager* tasks = Game(*this).links.tasksManager) tasks->RefreshAlert();

    if (Game(*this).dataManager == nullptr) return;
    Data& d = Game(*this).dataManager->data;
    if (d.highestTier < t + 1) {
        d.highestTier = t + 1;
        ShowNewObject(t + 1);
        RefreshLinks();
        if (mainBuyBtn) mainBuyBtn->RefreshButton();
        if (levelDisplay) levelDisplay->Refresh();
        if (lockedFeatures) lockedFeatures->CheckNewHighest(t + 1);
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
