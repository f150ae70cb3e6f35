#include "board/tutorial_manager.h"
#include "state/game_context.h"

#include "board/helping_hand.h"
#include "engine/element.h"
#include "state/data_manager.h"

namespace qb {

namespace {

// Switching a component off stops its per-frame step while its element stays
// shown. The engine offers that as an `enabled` flag (or SetEnabled) on the
// component; without such a flag there is nothing to switch and the call is
// a no-op.
template <class C>
void SwitchComponent(C* component, bool on) {
    if (component == nullptr) return;
    if constexpr (requires { component->SetEnabled(on); }) {
        component->SetEnabled(on);
    } else if constexpr (requires { component->enabled = on; }) {
        component->enabled = on;
    }
}

}  // namespace

void TutorialManager::Start() {
    if (Game(*this).dataManager->GetTutorialStage() <= 1) {
        SetActiveScripts(false);
        RefreshStage();
    }
}

void TutorialManager::GoToNextStage() {
    if (Game(*this).dataManager->GetTutorialStage() > 2) return;
    Game(*this).dataManager->GoToNextTutorialStage();
    RefreshStage();
    const int stage = Game(*this).dataManager->GetTutorialStage();
    if (stage == 2 && helpingHand != nullptr) helpingHand->SetTutorialHand();
    if (stage == FINAL_STAGE) {
        SetActiveScripts(true);
        // A copy: a callback may add another.
        std::vector<std::function<void()>> finished = onFinished;
        for (const auto& f : finished) {
            if (f) f();
        }
    }
}

void TutorialManager::RefreshStage() {
    if (buyStage != nullptr) buyStage->SetActive(false);
    if (mergeStage != nullptr) mergeStage->SetActive(false);
    const int stage = Game(*this).dataManager->GetTutorialStage();
    if (stage == 0 || stage == 1) {
        if (buyStage != nullptr) buyStage->SetActive(true);
    } else if (stage == 2) {
        if (mergeStage != nullptr) mergeStage->SetActive(true);
    }
}

void TutorialManager::SetActiveScripts(bool active) {
    for (Component* c : scriptsToDisable) SwitchComponent(c, active);
}

}  // namespace qb
