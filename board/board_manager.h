#pragma once

#include <cstdint>
#include <vector>

#include "board/board_rules.h"
#include "engine/component.h"
#include "engine/math.h"

namespace qb {

class Animator;
class Element;
class ObjectOnBoard;
class BoxOnBoard;
class HelpingHand;
class TutorialManager;
class ICoinOffer;
class INewObjectScreen;
struct Data;

// What the scene builder hands the board for one spot.
struct SpotViews {
    Element* spot = nullptr;        // the spot's own element (drop target, position)
    Animator* animator = nullptr;   // the spot's container: "Entry", "Merge", "CoinsPop"
    ObjectOnBoard* object = nullptr;
    BoxOnBoard* box = nullptr;
    BoxOnBoard* goldenBox = nullptr;
};

// The twelve spots and what stands on them. The per-spot state is the save
// record's own lists: every change here is a change to the record, which
// reaches storage at the next pause or quit.
class BoardManager : public Component {
public:

    // Screens of later subsystems. They are attached to GameLinks after the
    // board is built, so each is read from there again right before it is
    // used; a null link means the screen does not exist and nothing happens.
    ICoinOffer* rewardPanel = nullptr;  // the present panel's coin offer
    INewObjectScreen* newObjectScreen = nullptr;
    INewObjectScreen* specialPhoneScreen = nullptr;
    HelpingHand* helpingHand = nullptr;
    TutorialManager* tutorialManager = nullptr;
    Element* boardLayout = nullptr;
    std::vector<SpotViews> spotViews;  // set by the scene, in spot order
    std::vector<Element*> parkingSpots;
    Element* deleteBtn = nullptr;
    std::vector<ObjectOnBoard*> objectsOnBoard;
    std::vector<BoxOnBoard*> boxObjects;
    std::vector<BoxOnBoard*> goldenBoxObjects;
    std::vector<Animator*> animators;
    // The record's tiersOwned and specialsOwned themselves, not copies.
    std::vector<int32_t>* tiersOnBoard = nullptr;
    std::vector<bool>* specialsOnBoard = nullptr;
    float autoDropBoxTimer = 0.0f;

    static constexpr float MERGE_REVEAL_SECONDS = 0.5f;
    static constexpr float MERGE_SETTLE_SECONDS = 0.3f;
    static constexpr float ANNOUNCE_DELAY_SECONDS = 0.5f;
    static constexpr float MOVE_GLIDE_SECONDS = 0.2f;
    static constexpr float SWAP_SNAP_SECONDS = 0.1f;

    void Awake() override;
    void Start() override;
    void Update(float dt) override;
    float SecondsUntilChange() const override;
    ~BoardManager() override;

    void RefreshBoard();
    // The object on oldPos dropped on newPos: a move, a swap, a merge or a
    // refusal, as DecideDrop decides, carried out.
    DropOutcome ChangePosition(int32_t oldPos, int32_t newPos);
    // A buy of `tier` as DecideBuy decides it: bought, a coin offer, or
    // refused (the board says why, except a gem buy short of gems).
    BuyOutcome BuyNewObject(int32_t tier, bool buyingWithGems);
    void SpawnNewBox();
    void OpenBox(int32_t spot);
    // The object on `spot` dropped on the trash can.
    DropOutcome DeleteObject(int32_t spot);
    int32_t GetEmptySpot();
    int32_t GetRandomEmptySpot();
    void EnableImage(int32_t pos);
    void ShowNewObject(int32_t tier);
    void ShowNewSpecial(int32_t tier, int32_t newPos);

    // Read-only views of the per-spot state, -1 / false outside the board.
    int32_t SpotCount() const;
    int32_t TierAt(int32_t spot) const;
    bool SpecialAt(int32_t spot) const;
    int32_t BoxAt(int32_t spot) const;
    int32_t GoldenBoxAt(int32_t spot) const;
    bool IsSpotEmpty(int32_t spot) const;
    // Where an object at rest on the spot sits: its container's position.
    Vec3 HomePosition(int32_t spot) const;
    // The highest tier of the catalogue; two of these swap instead of merging.
    int32_t TopTier() const;

    // What ChangePosition(oldPos, newPos) would do now, without doing it:
    // the scene lights up the spot a release would hit.
    DropOutcome PreviewChangePosition(int32_t oldPos, int32_t newPos) const;
    // What the rules see of the board now.
    BoardFacts Facts() const;

    // The last drop and buy the board decided, and how many it has decided:
    // what a player's action reports happened.
    const DropOutcome& LastDrop() const { return lastDrop_; }
    long DropsDecided() const { return dropsDecided_; }
    const BuyOutcome& LastBuy() const { return lastBuy_; }
    long BuysDecided() const { return buysDecided_; }

private:
    // Binds tiersOnBoard / specialsOnBoard to the record (again, should the
    // record have been replaced) and pads lists shorter than the board.
    bool BindRecord();
    // Clears what no game writes (tiers outside the catalogue, two things on
    // one spot, a special flag on an empty spot), with a warning.
    void RepairSpots();
    bool ValidSpot(int32_t spot) const;
    void PutHome(ObjectOnBoard* view, int32_t spot);
    void RefreshLinks();
    void Merge(int32_t oldPos, int32_t newPos);
    const DropOutcome& NoteDrop(DropOutcome outcome);

    DropOutcome lastDrop_;
    long dropsDecided_ = 0;
    BuyOutcome lastBuy_;
    long buysDecided_ = 0;
};

}  // namespace qb
