#pragma once

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/element.h"
#include "engine/math.h"

namespace qb {

struct Economy;

class Animator;
class Camera;
class ParticleBurst;

// The view of the object on one spot: shows it, pays its income at every
// earning tick, and turns the player's drag into a move, swap, merge or delete.
class ObjectOnBoard : public Component, public DragHandler {
public:
    int32_t tier = -1;
    float DistanceToMove = 0.6f;
    Camera* cam = nullptr;
    Vec3 offset{};
    Element* canvas = nullptr;  // the view's own element; its draw order
    Animator* anim = nullptr;   // the spot container's animation controller
    // The picture's own controller: the top tiers shimmer ("Shimmer"),
    // the others rest ("Idle"). Scene content; null draws them all still.
    Animator* pictureAnim = nullptr;
    // From this tier on (0-based) a phone shimmers, so the last tiers feel
    // like the rewards they are.
    static constexpr int32_t SHIMMER_FROM_TIER = 17;
    ParticleBurst* coinParticles = nullptr;
    ParticleBurst* mergeParticles = nullptr;
    Element* helpingHandSpot = nullptr;
    Element* imageSprite = nullptr;
    Element* transparentImage = nullptr;
    Element* specialGlare = nullptr;
    Element* merge1 = nullptr;
    Element* merge2 = nullptr;
    std::string roundDefault = "round_default";
    std::string roundGold = "round_gold";
    Element* roundImage = nullptr;
    Element* earningTxt = nullptr;
    Element* tierTxt = nullptr;  // the tier badge: stays on the spot while dragged
    bool isBeingDragged = false;
    bool isBeingMerged = false;
    bool isSpecial = false;
    int32_t objectPos = -1;
    float secondsSinceEarning = 0.0f;
    static const char* const Speed;

    static constexpr int DRAW_ORDER_REST = 2;
    static constexpr int DRAW_ORDER_REVEAL = 4;
    static constexpr int DRAW_ORDER_DRAGGED = 5;
    // The layer the view is drawn in while dragged; the scene lifts it over
    // its buttons and read-outs, so the phone stays in sight up to its drop.
    int draggedDrawOrder = DRAW_ORDER_DRAGGED;
    static constexpr float DELETE_RADIUS = 0.3f;
    static constexpr float GLIDE_HOME_SECONDS = 0.2f;

    void Awake() override;
    void Start() override;
    void Update(float dt) override;
    float SecondsUntilChange() const override;

    void SetUp(int32_t tierPar, bool special);
    void DisableObject();
    void EnableObject();
    void SetOnlyTransparent(int32_t tierPar);
    void SetMergeImages(int32_t tierPar);
    void EnableMergeImages(bool enable);

    void OnBeginDrag(Vec2 screenPoint) override;
    void OnDrag(Vec2 screenPoint) override;
    void OnEndDrag(Vec2 screenPoint) override;

private:
    // The "+amount" of the last tick: ticks of one object pay the same until
    // its tier or flag changes, so the text is formatted only then.
    bool labelValid_ = false;
    double labelAmount_ = 0.0;
    std::string label_;

public:

    // The coins one tick of an object pays (before the boost, which only makes
    // ticks come sooner): 15 x 2.1^tier in float, x5 when special, x1.5.
    static double TickAmount(int32_t tierPar, bool special);  // in the game's own economy
    static double TickAmount(const Economy& economy, int32_t tierPar, bool special);
    // The "Speed" the container's animations run at under boost multiplier m.
    static float SpeedFor(int32_t multiplier);
    // Picture id of a tier from the catalogue; "" outside it.
    std::string SpriteOf(int32_t tierPar) const;

private:
    Element* MergeHolder() const { return merge1 != nullptr ? merge1->Parent() : nullptr; }
    void EarningTick(int32_t multiplier);
};

}  // namespace qb
