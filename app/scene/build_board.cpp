// The board part of the scene: twelve spots in three columns and four rows,
// each with its container, ghost, object view, badge and merge pictures, and
// the two box views; the delete target, the hint hand and the tutorial.
#include <string>
#include <vector>

#include "app/scene/game_scene.h"
#include "app/scene/names.h"
#include "app/scene/scene_kit.h"
#include "art/board_clips.h"
#include "board/view_helpers.h"
#include "board/board_manager.h"
#include "board/box_on_board.h"
#include "board/drop_highlight.h"
#include "board/keyboard_play.h"
#include "board/helping_hand.h"
#include "board/object_on_board.h"
#include "board/tutorial_manager.h"
#include "record/data.h"
#include "state/player_texts.h"

namespace qb {

namespace {

constexpr int COLUMNS = 3;
constexpr int ROWS = 4;
static_assert(COLUMNS * ROWS == BOARD_SPOTS, "the layout shows every spot of the record");
// Layout units (the canvas draws a world unit as two of them). The drop
// reach, 0.6 world units, is 1.2 of these: a spot's ring (radius 1.05)
// lies within it, so a release anywhere on a drawn phone reaches its spot.
// Spots lie 1.25 world units apart, more than twice the reach, so a drop is
// ever within reach of one spot only; all the positions are exact binary
// fractions, so drops at a given distance land exactly there.
constexpr float COLUMN_STEP = 2.5f;
constexpr float ROW_STEP = 2.5f;
constexpr float BOARD_CENTRE_Y = -0.75f;
constexpr float SPOT_SIZE = 2.1f;
constexpr float PICTURE_SIZE = 1.6f;
// The trash can's disc (0.45 of its picture) stays within the delete radius,
// 0.3 world units: 0.6 layout units.
constexpr float TRASH_SIZE = 1.3f;

BoxOnBoard* MakeBox(Scene& scene, const std::string& name, const std::string& sprite, Element* container) {
    Element* boxElement = MakeButton(scene, name, container, sprite, {}, {SPOT_SIZE, SPOT_SIZE});
    AddBoxClips(*scene.AddAnimator(boxElement));
    BoxOnBoard* box = scene.AddComponent<BoxOnBoard>(boxElement);
    // A tap opens the box at once; a box already shaking ignores it.
    boxElement->button->onClick.push_back([box]() { box->OpenBox(); });
    Element* back = MakeImage(scene, name + "TimerBack", boxElement, "bar_back", {0.0f, -0.75f, 0.0f},
                              {0.9f, 0.5f});
    back->SetActive(false);
    Element* timer = MakeText(scene, name + "Timer", boxElement, "", {0.0f, -0.75f, 0.0f},
                              {1.2f, 0.5f}, 40.0f, TextAlign::Center, true);
    BoxCountdownLabel* label = scene.AddComponent<BoxCountdownLabel>(timer);
    label->box = box;
    label->label = timer;
    label->back = back;
    boxElement->SetActive(false);
    return box;
}

SpotViews MakeSpot(Scene& scene, Element* layout, int index, std::vector<Element*>& rings) {
    const std::string id = names::Spot(index);
    const int column = index % COLUMNS;
    const int row = index / COLUMNS;
    const Vec3 position{(column - 1) * COLUMN_STEP, (1.5f - row) * ROW_STEP, 0.0f};

    Element* spot = MakeImage(scene, id, layout, "round_default", position, {SPOT_SIZE, SPOT_SIZE},
                              {255, 255, 255, 50});

    Element* container = MakeElement(scene, names::SpotContainer(index), spot, {}, {SPOT_SIZE, SPOT_SIZE});
    Animator* containerAnim = scene.AddAnimator(container);
    AddSpotContainerClips(*containerAnim);

    // 0: the ghost, a faint copy that stays while the object is away.
    Element* ghost = MakeImage(scene, id + "Ghost", container, "", {}, {PICTURE_SIZE, PICTURE_SIZE},
                               {255, 255, 255, 70});
    ghost->SetActive(false);

    // 1: the object view, which is also what the player drags.
    Element* objectElement = MakeImage(scene, names::SpotObject(index), container, "", {},
                                       {SPOT_SIZE, SPOT_SIZE}, {255, 255, 255, 0});
    objectElement->drawOrder = ObjectOnBoard::DRAW_ORDER_REST;
    ObjectOnBoard* view = scene.AddComponent<ObjectOnBoard>(objectElement);
    view->draggedDrawOrder = DrawOrder::DRAGGED;
    objectElement->dragHandler = view;

    Element* round = MakeImage(scene, id + "Round", objectElement, "round_default", {},
                               {SPOT_SIZE, SPOT_SIZE});
    Element* picture = MakeImage(scene, id + "Picture", objectElement, "", {},
                                 {PICTURE_SIZE, PICTURE_SIZE});
    Element* glare = MakeImage(scene, id + "Glare", objectElement, "glare", {}, {SPOT_SIZE, SPOT_SIZE});
    glare->SetActive(false);
    Element* earning = MakeText(scene, id + "Earning", objectElement, "", {0.0f, 1.0f, 0.0f},
                                {SPOT_SIZE, 0.6f}, 46.0f, TextAlign::Center, true, {255, 221, 87, 255});
    Animator* earningAnim = scene.AddAnimator(earning);
    AddEarningLabelClips(*earningAnim);
    AnimatorFollower* follower = scene.AddComponent<AnimatorFollower>(earning);
    follower->source = containerAnim;
    follower->target = earningAnim;
    follower->states = {"CoinsPop"};
    Element* coins = MakeElement(scene, id + "CoinParticles", objectElement, {0.0f, 0.6f, 0.0f}, {0.1f, 0.1f});
    ParticleBurst* coinBurst = scene.AddParticles(coins);
    coinBurst->color = {255, 208, 64, 255};
    coinBurst->count = 10;
    coinBurst->lifetime = 0.6f;
    coinBurst->spread = 0.9f;
    Element* sparks = MakeElement(scene, id + "MergeParticles", objectElement, {}, {0.1f, 0.1f});
    ParticleBurst* mergeBurst = scene.AddParticles(sparks);
    mergeBurst->color = {170, 230, 255, 255};
    mergeBurst->count = 22;
    mergeBurst->lifetime = 0.7f;
    mergeBurst->spread = 1.5f;
    Element* handSpot =
        MakeElement(scene, id + "HandSpot", objectElement, {0.35f, -0.45f, 0.0f}, {0.1f, 0.1f});

    // 2: what stays outside the view: the tier badge and the merge pictures.
    Element* extras = MakeElement(scene, id + "Extras", container, {}, {SPOT_SIZE, SPOT_SIZE});
    extras->drawOrder = 3;
    Element* tierBadge =
        MakeImage(scene, names::SpotTier(index), extras, "badge", {0.75f, 0.75f, 0.0f}, {0.62f, 0.62f});
    SetLabel(tierBadge, "", 36.0f, TextAlign::Center, true);
    tierBadge->SetActive(false);
    Element* mergeHolder = MakeElement(scene, id + "Merge", extras, {}, {SPOT_SIZE, SPOT_SIZE});
    Element* merge1 = MakeImage(scene, id + "Merge1", mergeHolder, "", {-0.5f, 0.0f, 0.0f}, {1.5f, 1.5f});
    Element* merge2 = MakeImage(scene, id + "Merge2", mergeHolder, "", {0.5f, 0.0f, 0.0f}, {1.5f, 1.5f});
    mergeHolder->SetActive(false);

    // 3 and 4: the normal and the golden box.
    BoxOnBoard* box = MakeBox(scene, names::SpotBox(index), "box", container);
    BoxOnBoard* goldenBox = MakeBox(scene, names::SpotGoldenBox(index), "golden_box", container);

    // After the container, which must stay the spot's first child: the ring
    // that lights up while a release would land here, as wide as the reach.
    const float reach = 2.0f * view->DistanceToMove / spot->WorldScale();
    Element* ring = MakeImage(scene, names::SpotReach(index), spot, "reach_ring", {}, {reach, reach});
    ring->drawOrder = 1;  // above the empty spots, below the phones
    ring->SetActive(false);
    rings.push_back(ring);

    view->coinParticles = coinBurst;
    view->mergeParticles = mergeBurst;
    view->helpingHandSpot = handSpot;
    view->imageSprite = picture;
    view->pictureAnim = scene.AddAnimator(picture);
    AddPhonePictureClips(*view->pictureAnim);
    view->transparentImage = ghost;
    view->specialGlare = glare;
    view->merge1 = merge1;
    view->merge2 = merge2;
    view->roundImage = round;
    view->earningTxt = earning;
    view->tierTxt = tierBadge;
    return SpotViews{spot, containerAnim, view, box, goldenBox};
}

}  // namespace

void BuildBoard(Scene& scene, SceneParts& parts) {
    Element* canvas = parts.canvas;
    Element* boardElement = MakeElement(scene, "Board", canvas, {0.0f, BOARD_CENTRE_Y, 0.0f},
                                        {COLUMNS * COLUMN_STEP, ROWS * ROW_STEP});
    BoardManager* board = scene.AddComponent<BoardManager>(boardElement);

    Element* layout = MakeElement(scene, names::BOARD_LAYOUT, boardElement, {}, boardElement->size);
    std::vector<Element*> rings;
    for (int i = 0; i < BOARD_SPOTS; ++i) board->spotViews.push_back(MakeSpot(scene, layout, i, rings));

    // Bottom left of the board, well away from every spot. A dragged phone
    // is drawn over it; the glow around it says that a release deletes.
    Element* trashGlow = MakeImage(scene, "DeleteGlow", boardElement, "reach_ring", {-3.75f, -5.5f, 0.0f},
                                   {TRASH_SIZE * 1.45f, TRASH_SIZE * 1.45f}, {255, 120, 110, 255});
    trashGlow->drawOrder = DrawOrder::DROP_TARGET;
    trashGlow->SetActive(false);
    Element* deleteButton =
        MakeImage(scene, names::DELETE_BUTTON, boardElement, "delete", {-3.75f, -5.5f, 0.0f}, {TRASH_SIZE, TRASH_SIZE});
    deleteButton->drawOrder = DrawOrder::DROP_TARGET;
    DropHighlight* highlight = scene.AddComponent<DropHighlight>(boardElement);
    highlight->rings = rings;
    highlight->trashGlow = trashGlow;
    highlight->trashCan = deleteButton;
    Element* specialLost = MakeText(scene, names::DROP_SPECIAL_LOST_NOTE, boardElement, texts::SPECIAL_LOST, {},
                                    {SPOT_SIZE * 1.4f, 0.6f}, 36.0f, TextAlign::Center, true, {255, 150, 90, 255});
    specialLost->drawOrder = DrawOrder::DROP_TARGET;
    specialLost->SetActive(false);
    highlight->specialLostNote = specialLost;

    // Keyboard play: the cursor over the spots, above the phones and below
    // a held one; the focus frame over every panel.
    Element* keyCursor = MakeImage(scene, "KeyboardCursor", boardElement, "key_cursor", {},
                                   {SPOT_SIZE * 1.08f, SPOT_SIZE * 1.08f});
    keyCursor->drawOrder = ObjectOnBoard::DRAW_ORDER_REVEAL;
    keyCursor->SetActive(false);
    Element* focusRing = MakeImage(scene, "KeyboardFocus", canvas, "focus_ring", {}, {1.0f, 1.0f});
    focusRing->drawOrder = DrawOrder::KEY_FOCUS;
    focusRing->SetActive(false);
    KeyboardPlay* keys = scene.AddComponent<KeyboardPlay>(boardElement);
    keys->board = board;
    keys->cursor = keyCursor;
    keys->focusRing = focusRing;

    Element* handRoot = MakeElement(scene, "HelpingHand", canvas, {}, {0.1f, 0.1f});
    HelpingHand* hand = scene.AddComponent<HelpingHand>(handRoot);
    Element* handPicture = MakeImage(scene, "HelpingHandPicture", handRoot, "hand", {}, {1.3f, 1.3f});
    handPicture->drawOrder = 6;
    handPicture->SetActive(false);
    hand->boardManager = board;
    hand->helpingHand = handPicture;
    // The first search runs on the first frame, so a pair that is on the
    // board at start gets the hand 20 seconds later.
    hand->ShowHandCooldown = 0.0f;

    Element* tutorialRoot = MakeElement(scene, "Tutorial", canvas, {}, {0.1f, 0.1f});
    TutorialManager* tutorial = scene.AddComponent<TutorialManager>(tutorialRoot);
    Element* buyStage = MakeText(scene, "TutorialBuyStage", tutorialRoot, "Buy two phones and merge them",
                                 {0.0f, 4.8f, 0.0f}, {8.6f, 0.8f}, 38.0f, TextAlign::Center, true);
    buyStage->drawOrder = 6;
    buyStage->SetActive(false);
    Element* mergeStage = MakeText(scene, "TutorialMergeStage", tutorialRoot, "Drag a phone onto its twin",
                                   {0.0f, 4.8f, 0.0f}, {8.6f, 0.8f}, 38.0f, TextAlign::Center, true);
    mergeStage->drawOrder = 6;
    mergeStage->SetActive(false);
    // Switching a component off only stops its start-up and per-frame steps;
    // it neither hides its element nor stops its button. Of what the scene
    // has, the boost button would just show a stale time while its tap still
    // works, and the feature buttons have no component of their own (their
    // locks follow the level anyway). Things that pop up on their own belong
    // in scriptsToDisable: the rewards' builder adds the floating present,
    // whose manager never shows it while switched off.
    tutorial->helpingHand = hand;
    tutorial->buyStage = buyStage;
    tutorial->mergeStage = mergeStage;

    board->helpingHand = hand;
    board->tutorialManager = tutorial;
    board->boardLayout = layout;
    board->deleteBtn = deleteButton;
    parts.board = board;
    parts.tutorial = tutorial;
}

}  // namespace qb
