#pragma once

#include <functional>
#include <vector>

#include "engine/component.h"

namespace qb {

class Element;
class HelpingHand;

// Walks a new player through stages 0..3 of the record: the buy overlay, the
// merge overlay with the hand on the first pair, then the free game.
class TutorialManager : public Component {
public:
    // Switched off while the tutorial runs. Builders of other parts of the
    // scene may append their own components here.
    std::vector<Component*> scriptsToDisable;
    HelpingHand* helpingHand = nullptr;
    Element* buyStage = nullptr;
    Element* mergeStage = nullptr;
    // Run once the tutorial ends in this run, after the listed components
    // are switched back on: what was held back for a new player comes now.
    std::vector<std::function<void()>> onFinished;

    static constexpr int FINAL_STAGE = 3;

    void Start() override;
    void GoToNextStage();

private:
    void RefreshStage();
    void SetActiveScripts(bool active);
};

}  // namespace qb
