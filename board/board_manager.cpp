/*
 * Keeps the spots' views in step with the save record and carries out what happens on them: timed
 * box drops, opening, buying, deleting and the delayed steps of a merge reveal. A change goes into
 * the record's lists first, where -1 means nothing, and the view is then set up from what they
 * hold. BindRecord has to come before the lists are touched, since it points the board at them and
 * pads short ones; RepairSpots then enforces one thing per spot. Buys and deletes take their
 * verdict from DecideBuy and DecideDrop, and it is stored and counted before the board acts on it.
 */
#include "board/board_manager.h"
#include "state/game_context.h"

#include <algorithm>
#include <string>

#include "board/box_on_board.h"
#include "board/helping_hand.h"
#include "board/object_on_board.h"
#include "board/tutorial_manager.h"
#include "engine/animator.h"
#include "engine/element.h"
#include "engine/element_helpers.h"
#include "engine/particles.h"
#include "engine/scene.h"
#include "rules/constants.h"
#include "rules/objects_manager.h"
#include "rules/utils.h"
#include "state/data_manager.h"
#include "state/game_links.h"
#include "state/record_repair.h"

namespace qb {

namespace {

// The first tutorial stage at which timed drops land: a drop due in stage 2 is skipped, one due in
// stage 3 is not.
constexpr int32_t BOX_DROP_TUTORIAL_STAGE = 3;


// playAnim is true for a box that has just landed and false when the board is redrawn from the
// record.
void ShowBox(BoxOnBoard* box, int32_t spot, bool playAnim) {
    if (box == nullptr) return;
    box->GetElement()->SetActive(true);
    box->SetUp(spot, playAnim);
}

void HideBox(BoxOnBoard* box) {
    if (box != nullptr) box->GetElement()->SetActive(false);
}

// Gives null for an index outside the list, so At(list, -1) and At(list, list.size()) both yield
// null and callers need only one check.
template <class T>
T* At(const std::vector<T*>& list, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

BoardManager::~BoardManager() {
    Detach(Game(*this).boardManager, this);
}

void BoardManager::RefreshLinks() {
    const GameLinks& links = Game(*this).links;
    rewardPanel = links.coinOffer;
    newObjectScreen = links.newObjectScreen;
    specialPhoneScreen = links.specialPhoneScreen;
}

void BoardManager::Awake() {
    Game(*this).boardManager = this;
    autoDropBoxTimer = EconomyOf(*this).boxSeconds;
    RefreshLinks();
    BindRecord();
    RepairSpots();
}

// Spreads spotViews over parallel lists that share the spot as index. Null views are pushed too,
// or later entries would slide to the wrong spot. Clearing first keeps a second call from doubling
// the lists.
void BoardManager::Start() {
    objectsOnBoard.clear();
    animators.clear();
    boxObjects.clear();
    goldenBoxObjects.clear();
    parkingSpots.clear();
    for (const SpotViews& views : spotViews) {
        objectsOnBoard.push_back(views.object);
        animators.push_back(views.animator);
        boxObjects.push_back(views.box);
        goldenBoxObjects.push_back(views.goldenBox);
        parkingSpots.push_back(views.spot);
    }
    RefreshLinks();
    RefreshBoard();
}

// Returns false without a data manager, and then leaves tiersOnBoard and specialsOnBoard as they
// were. Longer lists are not cut here; SpotCount ignores their tail.
bool BoardManager::BindRecord() {
    if (Game(*this).dataManager == nullptr) return false;
    Data& d = Game(*this).dataManager->data;
    // A record never has fewer entries than the board has spots; an old or
    // damaged one is padded with empty spots rather than read past its end.
    size_t spots = std::max(spotViews.size(), objectsOnBoard.size());
    // With 12 spots, a list of 10 entries gains two of -1, and a missing list becomes twelve of
    // -1.
    auto padInts = [spots](std::optional<std::vector<int32_t>>& list) {
        if (!list) list.emplace();
        if (list->size() < spots) list->resize(spots, -1);
    };
    padInts(d.tiersOwned);
    padInts(d.boxesOnBoard);
    padInts(d.goldenBoxesOnBoard);
    if (!d.specialsOwned) d.specialsOwned.emplace();
    // Sized by tiersOwned and not by the spots, so each tier entry has a flag beside it even when
    // the record is longer than the board.
    if (d.specialsOwned->size() < d.tiersOwned->size()) d.specialsOwned->resize(d.tiersOwned->size(), false);
    if (d.pendingGoldenBoxes < 0) d.pendingGoldenBoxes = 0;
    tiersOnBoard = &*d.tiersOwned;
    specialsOnBoard = &*d.specialsOwned;
    return true;
}

void BoardManager::RepairSpots() {
    // A damaged or hand-made record may hold entries the game never writes.
    // Left alone they would show a phone without a picture, pay absurd
    // amounts, or let a box open over an object; each such entry becomes
    // "nothing" and every valid one stays as it was.
    const int32_t top = TopTier();
    // With a top of -1 the range test below would accept nothing but -1 and wipe each object from
    // the record, so nothing is repaired until there is a catalogue.
    if (top < 0 || !BindRecord()) return;
    Data& d = Game(*this).dataManager->data;
    std::vector<int32_t>& T = *tiersOnBoard;
    std::vector<bool>& S = *specialsOnBoard;
    std::vector<int32_t>& B = *d.boxesOnBoard;
    std::vector<int32_t>& G = *d.goldenBoxesOnBoard;
    // -1 is valid and means nothing. With a top tier of 21, the values -1 to 21 pass, while -2 and
    // 22 do not.
    auto inCatalogue = [top](int32_t t) { return t >= -1 && t <= top; };
    std::string repaired;
    const int32_t n = SpotCount();
    for (int32_t i = 0; i < n; ++i) {
        const size_t s = static_cast<size_t>(i);
        // Judged before the lines below change the entries, since afterwards there would be no
        // trace of what was wrong.
        const bool wrong = !inCatalogue(T[s]) || !inCatalogue(B[s]) || !inCatalogue(G[s]) ||
                           (T[s] != -1 && (B[s] != -1 || G[s] != -1)) || (B[s] != -1 && G[s] != -1);
        // Range checks come before the one-thing rule, so an impossible entry cannot push out a
        // valid one. With top 21, tier 99 over box 4 becomes an empty spot with box 4 kept; tier 5
        // over box 4 keeps the object and drops the box.
        if (!inCatalogue(T[s])) T[s] = -1;
        if (!inCatalogue(B[s])) B[s] = -1;
        if (!inCatalogue(G[s])) G[s] = -1;
        // One thing per spot: an object keeps it, else the golden box.
        if (T[s] != -1) B[s] = G[s] = -1;
        if (G[s] != -1) B[s] = -1;
        if (T[s] == -1) S[s] = false;  // silently: no object, nothing to lose
        if (wrong) repaired += (repaired.empty() ? "" : ", ") + std::to_string(i);
    }
    if (!repaired.empty()) {
        if (Log* log = GetPorts().log) {
            log->Warn("The saved board held impossible entries on spot(s) " + repaired + "; they were cleared.");
        }
    }
}

// The shortest of the lists sets the count, so an index below it can be read in each of them.
// Before the record is bound it is 0, which makes ValidSpot false for any spot and lets the
// getters answer -1 or false without touching a null pointer.
int32_t BoardManager::SpotCount() const {
    if (tiersOnBoard == nullptr || Game(*this).dataManager == nullptr) return 0;
    const Data& d = Game(*this).dataManager->data;
    size_t n = tiersOnBoard->size();
    if (d.boxesOnBoard) n = std::min(n, d.boxesOnBoard->size());
    if (d.goldenBoxesOnBoard) n = std::min(n, d.goldenBoxesOnBoard->size());
    if (specialsOnBoard) n = std::min(n, specialsOnBoard->size());
    // Spots are the scene's; extra record entries have nowhere to be shown.
    if (!objectsOnBoard.empty()) n = std::min(n, objectsOnBoard.size());
    return static_cast<int32_t>(n);
}

bool BoardManager::ValidSpot(int32_t spot) const { return spot >= 0 && spot < SpotCount(); }

int32_t BoardManager::TierAt(int32_t spot) const {
    return ValidSpot(spot) ? (*tiersOnBoard)[static_cast<size_t>(spot)] : -1;
}

bool BoardManager::SpecialAt(int32_t spot) const {
    return ValidSpot(spot) && (*specialsOnBoard)[static_cast<size_t>(spot)];
}

int32_t BoardManager::BoxAt(int32_t spot) const {
    return ValidSpot(spot) ? (*Game(*this).dataManager->data.boxesOnBoard)[static_cast<size_t>(spot)] : -1;
}

int32_t BoardManager::GoldenBoxAt(int32_t spot) const {
    return ValidSpot(spot) ? (*Game(*this).dataManager->data.goldenBoxesOnBoard)[static_cast<size_t>(spot)]
                           : -1;
}

// A spot outside the board counts as not empty, so nothing gets placed there.
bool BoardManager::IsSpotEmpty(int32_t spot) const {
    return ValidSpot(spot) && TierAt(spot) == -1 && BoxAt(spot) == -1 && GoldenBoxAt(spot) == -1;
}

// The view itself moves while it glides, so its parent gives the resting place. The view's own
// position serves only when it has no parent, and a spot without a view gives a default Vec3.
Vec3 BoardManager::HomePosition(int32_t spot) const {
    ObjectOnBoard* view = At(objectsOnBoard, spot);
    if (view == nullptr) return {};
    Element* container = view->GetElement()->Parent();
    return container != nullptr ? container->WorldPosition() : view->GetElement()->WorldPosition();
}

int32_t BoardManager::TopTier() const { return qb::TopTier(*this); }

// The glide is stopped first; one still running from an earlier move or swap would carry the view
// on from the position set here.
void BoardManager::PutHome(ObjectOnBoard* view, int32_t spot) {
    if (view == nullptr) return;
    if (Scene* scene = GetScene()) scene->StopGlide(view->GetElement());
    view->GetElement()->SetWorldPosition(HomePosition(spot));
}

// Redraws each spot from the record, hiding what is absent as well as showing what is there. It
// binds by itself because RepairSpots returns before binding when there is no catalogue.
void BoardManager::RefreshBoard() {
    if (!BindRecord()) return;
    RepairSpots();
    const int32_t n = std::min(static_cast<int32_t>(objectsOnBoard.size()), SpotCount());
    for (int32_t i = 0; i < n; ++i) {
        if (ObjectOnBoard* view = objectsOnBoard[static_cast<size_t>(i)]) {
            if (TierAt(i) == -1) view->DisableObject();
            else view->SetUp(TierAt(i), SpecialAt(i));
        }
        // A box that waited while the game was closed counts its full time again.
        if (BoxAt(i) == -1) HideBox(At(boxObjects, i));
        else ShowBox(At(boxObjects, i), i, false);
        if (GoldenBoxAt(i) == -1) HideBox(At(goldenBoxObjects, i));
        else ShowBox(At(goldenBoxObjects, i), i, false);
    }
}

// At most one timed box and one golden box land per call, however large dt is.
void BoardManager::Update(float dt) {
    autoDropBoxTimer -= dt;
    if (autoDropBoxTimer < 0.0f) {
        // During the tutorial the drop is lost, not postponed.
        if (Game(*this).dataManager->GetTutorialStage() >= BOX_DROP_TUTORIAL_STAGE) SpawnNewBox();
        // Set back to the full interval, with the overshoot dropped: a timer of 0.5 and a dt of
        // 2.0 give -1.5, one drop, and then a whole boxSeconds again. A drop that finds the board
        // full is lost the same way.
        autoDropBoxTimer = EconomyOf(*this).boxSeconds;
    }
    if (!BindRecord()) return;
    Data& d = Game(*this).dataManager->data;
    // Unlike timed drops, golden boxes wait in the count until a spot is free: three pending ones
    // land over three updates if there is room. Testing for an empty spot first also guarantees
    // that the random pick below is not -1 when it is used as an index.
    if (d.pendingGoldenBoxes >= 1 && GetEmptySpot() != -1) {
        d.pendingGoldenBoxes -= 1;
        int32_t i = GetRandomEmptySpot();
        (*d.goldenBoxesOnBoard)[static_cast<size_t>(i)] = Utils::GetDroppingGoldenObjectTier(EconomyOf(*this), Game(*this).dataManager->data);
        ShowBox(At(goldenBoxObjects, i), i, true);
    }
}

// The box's tier is drawn when it lands and stored in the record, so opening it later only moves
// that number over to the object list.
void BoardManager::SpawnNewBox() {
    if (!BindRecord() || GetEmptySpot() == -1) return;
    int32_t i = GetRandomEmptySpot();
    (*Game(*this).dataManager->data.boxesOnBoard)[static_cast<size_t>(i)] = Utils::GetDroppingObjectTier(EconomyOf(*this), Game(*this).dataManager->data);
    ShowBox(At(boxObjects, i), i, true);
}

// Returns the lowest empty spot, or -1 on a full board. The callers here use it just to ask
// whether there is room; the landing spot comes from GetRandomEmptySpot.
int32_t BoardManager::GetEmptySpot() {
    if (!BindRecord()) return -1;
    const int32_t n = SpotCount();
    for (int32_t i = 0; i < n; ++i) {
        if (IsSpotEmpty(i)) return i;
    }
    return -1;
}

int32_t BoardManager::GetRandomEmptySpot() {
    if (!BindRecord()) return -1;
    std::vector<int32_t> empty;
    const int32_t n = SpotCount();
    for (int32_t i = 0; i < n; ++i) {
        if (IsSpotEmpty(i)) empty.push_back(i);
    }
    if (empty.empty()) return -1;
    Random* random = GetPorts().random;
    // The pick is an index into the list of empty spots, not a spot: with 2, 5 and 7 empty, a pick
    // of 1 means spot 5. Without a random source, or with a pick outside the list, the first empty
    // spot is taken.
    int pick = random != nullptr ? random->Range(0, static_cast<int>(empty.size())) : 0;
    if (pick < 0 || static_cast<size_t>(pick) >= empty.size()) pick = 0;
    return empty[static_cast<size_t>(pick)];
}

BuyOutcome BoardManager::BuyNewObject(int32_t tier, bool buyingWithGems) {
    const Currency currency = buyingWithGems ? Currency::Gems : Currency::Coins;
    if (!BindRecord()) {
        // Without a record the question is put to a blank Data with no tiers and no spots, so that
        // LastBuy and BuysDecided still report this attempt.
        lastBuy_ = DecideBuy(Data{}, tier, currency, -1, 0);
        ++buysDecided_;
        return lastBuy_;
    }
    Data& d = Game(*this).dataManager->data;
    BuyOutcome outcome = DecideBuy(EconomyOf(*this), d, tier, currency, TopTier(), SpotCount());
    ++buysDecided_;
    lastBuy_ = outcome;
    if (outcome.refusal == BuyRefusal::UnknownTier) {
        if (Log* log = GetPorts().log) log->Warn("BuyNewObject: no tier " + std::to_string(tier));
        return outcome;
    }
    RefreshLinks();
    switch (outcome.refusal) {
        case BuyRefusal::NotEnoughGems:  // said by the shop row that asked
            return outcome;
        case BuyRefusal::NotEnoughCoins:
            if (rewardPanel) rewardPanel->SetUpCoinsReward(outcome.offerCoins);
            // Said above the offer, so the player knows why it opened.
            ShowInfo(*this, outcome.info);
            return outcome;
        case BuyRefusal::NoEmptySpot:
            ShowInfo(*this, outcome.info);
            return outcome;
        case BuyRefusal::None:
        case BuyRefusal::UnknownTier:
            break;
    }
    // The price charged is the one in the outcome, settled before anything changed; working it out
    // again after the count below goes up could give another figure.
    if (buyingWithGems) Game(*this).dataManager->AddGems(-outcome.gemPrice, GemSource::Buy);
    else Game(*this).dataManager->AddCoins(-outcome.coinPrice);
    // Counted before Bought is emitted, so a listener that reads the record finds this buy
    // included.
    SaturatingIncrement((*d.tiersBought)[static_cast<size_t>(tier)]);
    // The main buy button hears it: it must never show a price it does not
    // charge, and a buy from the shop can raise the price of its tier.
    Emit(*this, Bought{tier, buyingWithGems, outcome.spot});
    Game(*this).dataManager->IncrementLevelMerge(tier);
    // Listeners and the merge count have run since the last bind, so the list pointers are taken
    // afresh before the tier is written.
    if (!BindRecord()) return outcome;
    const int32_t i = outcome.spot;
    (*tiersOnBoard)[static_cast<size_t>(i)] = tier;
    if (ObjectOnBoard* view = At(objectsOnBoard, i)) {
        PutHome(view, i);
        view->SetUp(TierAt(i), SpecialAt(i));
    }
    if (Animator* a = At(animators, i)) a->Play("Entry");
    if (ISoundManager* s = Sound(*this)) s->PlayBuySound();
    return outcome;
}

// Turns the box on a spot into an object of the tier stored in it: a box entry of 2 on spot 4
// becomes tier 2 there, and the entry goes back to -1. The ordinary box is looked at first, and
// the golden one only when there is none.
void BoardManager::OpenBox(int32_t spot) {
    if (!BindRecord() || !ValidSpot(spot)) return;
    Data& d = Game(*this).dataManager->data;
    const size_t s = static_cast<size_t>(spot);
    std::vector<int32_t>* source = nullptr;
    BoxOnBoard* view = nullptr;
    if ((*d.boxesOnBoard)[s] != -1) {
        source = &*d.boxesOnBoard;
        view = At(boxObjects, spot);
    } else {
        source = &*d.goldenBoxesOnBoard;
        view = At(goldenBoxObjects, spot);
    }
    // A box view that outlived its box (its spot was reloaded meanwhile)
    // must not turn an empty spot into an object of tier -1.
    if ((*source)[s] == -1) {
        HideBox(view);
        return;
    }
    (*tiersOnBoard)[s] = (*source)[s];
    (*source)[s] = -1;
    HideBox(view);
    if (ObjectOnBoard* objectView = At(objectsOnBoard, spot)) {
        // The view may still stand where its last glide left it, so it goes home before it is
        // shown.
        PutHome(objectView, spot);
        objectView->SetUp(TierAt(spot), SpecialAt(spot));
        SetSprite(objectView->GetElement(), objectView->SpriteOf(TierAt(spot)));
    }
    if (Animator* a = At(animators, spot)) a->SetTrigger("Entry");
    if (ISoundManager* snd = Sound(*this)) snd->PlayBoxSound();
}

// Only a verdict of Delete changes the board; any other is returned as it is, with the record
// untouched. Without a record the rules are given an empty board. The special flag is cleared
// along with the tier, or the next object on this spot would inherit it.
DropOutcome BoardManager::DeleteObject(int32_t spot) {
    const bool bound = BindRecord();
    lastDrop_ = DecideDrop(bound ? Facts() : BoardFacts{}, spot, DROP_ON_TRASH);
    ++dropsDecided_;
    if (lastDrop_.kind != DropKind::Delete) return lastDrop_;
    (*tiersOnBoard)[static_cast<size_t>(spot)] = -1;
    (*specialsOnBoard)[static_cast<size_t>(spot)] = false;
    if (ObjectOnBoard* view = At(objectsOnBoard, spot)) view->DisableObject();
    return lastDrop_;
}

void BoardManager::EnableImage(int32_t pos) {
    ObjectOnBoard* view = At(objectsOnBoard, pos);
    if (view == nullptr) return;
    view->EnableMergeImages(true);
    // The callbacks keep the spot and not the view, and look the view up again when they fire.
    After(MERGE_REVEAL_SECONDS, [this, pos]() {
        ObjectOnBoard* v = At(objectsOnBoard, pos);
        if (v == nullptr) return;
        if (ISoundManager* s = Sound(*this)) s->PlayMergeSound();
        v->EnableMergeImages(false);
        if (v->canvas) v->canvas->drawOrder = ObjectOnBoard::DRAW_ORDER_REVEAL;
        // The tier is read now and not remembered from the merge, since the spot may have changed
        // during the delay; an empty spot is not set up.
        if (TierAt(pos) != -1) v->SetUp(TierAt(pos), SpecialAt(pos));
        if (v->mergeParticles) v->mergeParticles->Play();
        After(MERGE_SETTLE_SECONDS, [this, pos]() {
            ObjectOnBoard* settled = At(objectsOnBoard, pos);
            if (settled == nullptr) return;
            if (settled->canvas) settled->canvas->drawOrder = ObjectOnBoard::DRAW_ORDER_REST;
            settled->isBeingMerged = false;
        });
    });
}

// The delay equals the merge reveal's 0.5 s, so the screen is due when the merged object appears.
// The link is read when the delay ends, not when the call is made.
void BoardManager::ShowNewObject(int32_t tier) {
    After(ANNOUNCE_DELAY_SECONDS, [this, tier]() {
        RefreshLinks();
        if (newObjectScreen) newObjectScreen->SetUp(tier);
    });
}

// Merge raises the special flag after it has already set up the view, so the view is set up again
// here. The screen announces the tier passed in, while the view shows whatever stands on the spot
// by then.
void BoardManager::ShowNewSpecial(int32_t tier, int32_t newPos) {
    After(ANNOUNCE_DELAY_SECONDS, [this, tier, newPos]() {
        RefreshLinks();
        if (specialPhoneScreen) specialPhoneScreen->SetUpSpecial(tier);
        ObjectOnBoard* view = At(objectsOnBoard, newPos);
        if (view != nullptr && TierAt(newPos) != -1) view->SetUp(TierAt(newPos), SpecialAt(newPos));
    });
}

// Gives 0 when a golden box can land at the next update, else the time left on the drop timer: two
// pending on a full board with 7.5 s to go gives 7.5. A timed drop counts even if the tutorial or
// a full board will swallow it.
float BoardManager::SecondsUntilChange() const {
    const DataManager* dm = Game(*this).dataManager;
    if (dm != nullptr && dm->data.pendingGoldenBoxes >= 1) {
        // A pending golden box lands as soon as a spot is free.
        if (const_cast<BoardManager*>(this)->GetEmptySpot() != -1) return 0.0f;
    }
    return std::max(0.0f, autoDropBoxTimer);
}

}  // namespace qb
