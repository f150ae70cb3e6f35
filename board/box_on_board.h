#pragma once

#include <cstdint>

#include "engine/component.h"

namespace qb {

class Animator;

// A normal or golden box on one spot: counts down, shakes, and then has the
// board open it into the object stored with it.
class BoxOnBoard : public Component {
public:
    float secondsBeforeOpening = 10.0f;
    float timer = 0.0f;
    bool startedCountdown = false;
    int32_t spotIndex = -1;
    Animator* anim = nullptr;

    static constexpr float SHAKE_SECONDS = 0.5f;

    void Awake() override;
    void Update(float dt) override;
    float SecondsUntilChange() const override;

    void SetUp(int32_t spot, bool playAnim);
    // Starts the shake; the board opens the box when it ends. Only a running
    // countdown can be opened, so a box never reaches the board twice.
    void OpenBox();
};

}  // namespace qb
