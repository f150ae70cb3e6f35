#pragma once

#include "engine/component.h"

namespace qb {

class BoardManager;
class Element;
class ObjectOnBoard;

// Points at two objects of the same tier when the player has not merged for
// a while: the hand glides from one to the other.
class HelpingHand : public Component {
public:
    BoardManager* boardManager = nullptr;
    Element* helpingHand = nullptr;  // the hand picture
    ObjectOnBoard* boardObject1 = nullptr;
    ObjectOnBoard* boardObject2 = nullptr;
    float ShowHandCooldown = 0.0f;

    static constexpr float WAIT_AFTER_SEARCH = 20.0f;
    static constexpr float REPEAT_SECONDS = 2.5f;
    static constexpr float GLIDE_SECONDS = 2.0f;

    void Update(float dt) override;
    float SecondsUntilChange() const override;

    void RefreshBoardObjects();
    void SetTutorialHand();

private:
    void GetSameBoardObject();
    void Search(float cooldown);
};

}  // namespace qb
