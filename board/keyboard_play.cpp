/*
 * Turns key presses into the drag calls and button presses that a pointer would cause. OnKey sends
 * a key either to the board cursor or to the button focus, depending on boardMode_ and on whether
 * the board can be reached. Picking up starts a drag on the view and remembers its spot in
 * heldSpot_; a drop or a cancel clears that and ends the drag. Update draws the result, and
 * SecondsUntilChange repeats its tests without changing anything, so the two must be kept in step.
 */
#include "board/keyboard_play.h"

#include <cmath>
#include <limits>

#include "board/board_manager.h"
#include "board/object_on_board.h"
#include "engine/scene.h"
#include "state/game_context.h"

namespace qb {
namespace {

// Walks up the parents, counting the element itself as under its ancestor; a null element gives
// false.
bool IsUnder(const Element* e, const Element* ancestor) {
    for (; e != nullptr; e = e->Parent()) {
        if (e == ancestor) return true;
    }
    return false;
}

}  // namespace

void KeyboardPlay::OnEnable() {
    // The flag keeps repeated enabling from adding the handler twice, and tells the disable and
    // the destructor whether there is one to remove.
    if (Scene* scene = GetScene(); scene && !registered_) {
        scene->AddKeyHandler(this);
        registered_ = true;
    }
}

void KeyboardPlay::OnDisable() {
    // Ends a running drag first, so the view is not left marked as dragged with no key handler to
    // release it.
    CancelHold();
    if (Scene* scene = GetScene(); scene && registered_) scene->RemoveKeyHandler(this);
    registered_ = false;
}

KeyboardPlay::~KeyboardPlay() {
    // The scene holds a plain pointer to this handler, which must not outlive the object.
    if (Scene* scene = GetScene(); scene && registered_) scene->RemoveKeyHandler(this);
}

Vec2 KeyboardPlay::ScreenOf(const Element* e) const {
    return GetScene()->MainCamera().WorldToScreenPoint(e->WorldPosition());
}

bool KeyboardPlay::BoardReachable() const {
    if (board == nullptr || board->parkingSpots.empty() || board->parkingSpots[0] == nullptr) return false;
    // Before the cursor exists its index is -1, and spot 0 is tested in its place.
    const Element* spot = board->parkingSpots[static_cast<size_t>(std::max(cursorSpot_, 0))];
    const Element* hit = GetScene()->HitTest(ScreenOf(spot));
    // Nothing that takes a tap over the spot, or the board's own pieces.
    return hit == nullptr || IsUnder(hit, board->GetElement());
}

std::vector<Element*> KeyboardPlay::FocusableButtons() const {
    std::vector<Element*> out;
    Scene* scene = GetScene();
    scene->ForEachElement([&](Element& e) {
        if (!e.button || !e.button->interactable || !e.ActiveInHierarchy()) return;
        if (!e.AcceptsInputInHierarchy() || e.IsDestroyed()) return;
        // Reachable: a tap on its middle lands on it (or on a piece of it).
        const Element* hit = scene->HitTest(ScreenOf(&e));
        // The hit may be a child such as a label, so the parents are searched too. A button
        // covered by a panel fails here and drops out of the focus order.
        if (hit != nullptr && IsUnder(hit, &e)) out.push_back(&e);
    });
    return out;
}

bool KeyboardPlay::OnKey(Key key) {
    if (key == Key::Escape) {
        // Lets go of a held phone first; the next Escape is the back key.
        if (heldSpot_ < 0) return false;
        CancelHold();
        return true;
    }
    // Tab is handled ahead of the board test, so it moves the focus in either mode.
    switch (key) {
    case Key::Tab: MoveFocus(+1); return true;
    case Key::ShiftTab: MoveFocus(-1); return true;
    default: break;
    }
    const bool onBoard = BoardReachable();
    // When something covers the board during a hold, the object goes back before the key is used
    // for the panel.
    if (!onBoard) CancelHold();
    // An arrow or Delete brings the keyboard back to the board after Tab, but Enter and Space do
    // not: after Tab they press the focused button, after an arrow they pick up or drop.
    if (onBoard && (boardMode_ || key == Key::Left || key == Key::Right || key == Key::Up || key == Key::Down ||
                    key == Key::Delete)) {
        boardMode_ = true;
        focused_ = nullptr;
        return OnBoardKey(key);
    }
    // Over a panel: arrows walk the buttons as Tab does; Enter or Space presses.
    switch (key) {
    case Key::Left:
    case Key::Up: MoveFocus(-1); return true;
    case Key::Right:
    case Key::Down: MoveFocus(+1); return true;
    case Key::Enter:
    case Key::Space: {
        std::vector<Element*> buttons = FocusableButtons();
        bool known = false;
        // focused_ may point to a button that has since gone, so it is compared as a pointer with
        // a fresh list and not read until found. If it is not there, the key moves the focus
        // instead of pressing.
        for (Element* b : buttons) known = known || b == focused_;
        if (!known) {
            MoveFocus(+1);
            return true;
        }
        GetScene()->Press(focused_);
        return true;
    }
    default: return false;
    }
}

bool KeyboardPlay::OnBoardKey(Key key) {
    switch (key) {
    case Key::Left: MoveCursor(-1, 0); return true;
    case Key::Right: MoveCursor(+1, 0); return true;
    // World y grows upwards, so Up is +1.
    case Key::Up: MoveCursor(0, +1); return true;
    case Key::Down: MoveCursor(0, -1); return true;
    case Key::Enter:
    case Key::Space:
        // The first press just places the cursor on spot 0; picking up takes a second one.
        if (cursorSpot_ < 0) {
            MoveCursor(0, 0);
            return true;
        }
        PickOrDrop();
        return true;
    case Key::Delete:
        // With nothing held, Delete does nothing but still counts as handled.
        if (heldSpot_ >= 0 && board->deleteBtn != nullptr) DropOn(ScreenOf(board->deleteBtn));
        return true;
    default: return false;
    }
}

void KeyboardPlay::MoveCursor(float dx, float dy) {
    const std::vector<Element*>& spots = board->parkingSpots;
    if (spots.empty()) return;
    // A missing or outdated cursor lands on spot 0, and the arrow that caused it makes no further
    // step.
    if (cursorSpot_ < 0 || static_cast<size_t>(cursorSpot_) >= spots.size()) {
        cursorSpot_ = 0;
        return;
    }
    if (dx == 0.0f && dy == 0.0f) return;
    // The nearest spot ahead in the arrow's direction, favouring the straight line.
    const Vec3 from = spots[static_cast<size_t>(cursorSpot_)]->WorldPosition();
    float best = std::numeric_limits<float>::max();
    // Stays put when no spot lies ahead, so the cursor stops at the board's edge instead of
    // wrapping.
    int32_t next = cursorSpot_;
    for (size_t k = 0; k < spots.size(); ++k) {
        if (spots[k] == nullptr) continue;
        const Vec3 to = spots[k]->WorldPosition();
        // The dot product gives the distance in the arrow's direction, the cross product below the
        // distance to its side.
        const float along = (to.x - from.x) * dx + (to.y - from.y) * dy;
        const float across = std::fabs((to.x - from.x) * dy - (to.y - from.y) * dx);
        // Drops the spots behind or level with the cursor, including its own, where the distance
        // is 0.
        if (along <= 0.01f) continue;
        // Going right, a spot at (2, 0) from the cursor costs 2 and one at (1, 1) costs 1 + 3 = 4,
        // so the straight one wins though it is farther away. On a tie the lower index stays.
        const float cost = along + 3.0f * across;
        if (cost < best) {
            best = cost;
            next = static_cast<int32_t>(k);
        }
    }
    cursorSpot_ = next;
}

ObjectOnBoard* KeyboardPlay::HeldView() const {
    if (heldSpot_ < 0 || static_cast<size_t>(heldSpot_) >= board->objectsOnBoard.size()) return nullptr;
    return board->objectsOnBoard[static_cast<size_t>(heldSpot_)];
}

void KeyboardPlay::PickOrDrop() {
    const std::vector<Element*>& spots = board->parkingSpots;
    Element* spot = spots[static_cast<size_t>(cursorSpot_)];
    if (heldSpot_ < 0) {
        // A box opens as a tap on it would; an object is picked up.
        if (board->BoxAt(cursorSpot_) != -1 || board->GoldenBoxAt(cursorSpot_) != -1) {
            // Presses the nearest button at or above the piece that was hit; without one the key
            // has no effect.
            Element* hit = GetScene()->HitTest(ScreenOf(spot));
            for (Element* e = hit; e != nullptr; e = e->Parent()) {
                if (e->button) {
                    GetScene()->Press(e);
                    break;
                }
            }
            return;
        }
        ObjectOnBoard* view = cursorSpot_ < static_cast<int32_t>(board->objectsOnBoard.size())
                                  ? board->objectsOnBoard[static_cast<size_t>(cursorSpot_)]
                                  : nullptr;
        // Both the view and the board's own tier are asked, and a view already in a merge or under
        // a pointer's drag is left alone.
        if (view == nullptr || board->TierAt(cursorSpot_) == -1 || view->isBeingMerged ||
            view->isBeingDragged || !view->GetElement()->ActiveInHierarchy())
            return;
        heldSpot_ = cursorSpot_;
        // The drag starts at the spot's centre, not at the view's, so any distance between the two
        // is kept as the drag offset.
        view->OnBeginDrag(ScreenOf(spot));
        return;
    }
    DropOn(ScreenOf(spot));
}

void KeyboardPlay::DropOn(Vec2 screenPoint) {
    // Must be read before heldSpot_ is cleared, since HeldView looks the view up by that index.
    ObjectOnBoard* view = HeldView();
    heldSpot_ = -1;
    if (view == nullptr || !view->isBeingDragged) return;
    // Brings the view down from its lifted place to the drop point before the release is judged
    // there.
    view->OnDrag(screenPoint);
    view->OnEndDrag(screenPoint);
}

void KeyboardPlay::CancelHold() {
    if (heldSpot_ < 0 || board == nullptr) return;
    ObjectOnBoard* view = HeldView();
    Element* home = board->parkingSpots[static_cast<size_t>(heldSpot_)];
    heldSpot_ = -1;
    // Put back where it was picked up: a release at home changes nothing.
    if (view != nullptr && view->isBeingDragged) view->OnEndDrag(ScreenOf(home));
}

void KeyboardPlay::MoveFocus(int step) {
    // Moving the focus leaves board mode, which hides the board cursor and gives Enter to the
    // buttons.
    boardMode_ = false;
    std::vector<Element*> buttons = FocusableButtons();
    if (buttons.empty()) {
        focused_ = nullptr;
        return;
    }
    int index = -1;
    for (size_t k = 0; k < buttons.size(); ++k) {
        if (buttons[k] == focused_) index = static_cast<int>(k);
    }
    const int n = static_cast<int>(buttons.size());
    // Without a known focus, forward starts at the first button and backward at the last. The
    // added n is for stepping back from 0: with 4 buttons, -1 % 4 is -1 in C++, and (-1 + 4) % 4
    // gives 3.
    index = index < 0 ? (step > 0 ? 0 : n - 1) : ((index + step) % n + n) % n;
    focused_ = buttons[static_cast<size_t>(index)];
}

void KeyboardPlay::Update(float /*dt*/) {
    if (board == nullptr) return;
    // The held object rides above the cursor.
    if (ObjectOnBoard* view = HeldView(); view != nullptr && view->isBeingDragged && cursorSpot_ >= 0) {
        const Vec3 p = board->parkingSpots[static_cast<size_t>(cursorSpot_)]->WorldPosition();
        Vec3 lifted{p.x, p.y + HELD_LIFT, 0.0f};
        Element* e = view->GetElement();
        // This moves the picture alone; the drag offset is untouched, so the lift has no effect on
        // where a drop lands.
        e->SetWorldPosition({lifted.x, lifted.y, e->WorldPosition().z});
    } else if (heldSpot_ >= 0) {
        heldSpot_ = -1;  // the drag ended some other way (a merge, the pointer)
    }
    if (cursor != nullptr) {
        // The hit test walks the whole draw list: only asked once the
        // keyboard has a cursor on the board to show.
        const bool show = cursorSpot_ >= 0 && boardMode_ && BoardReachable();
        if (show) {
            const Vec3 p = board->parkingSpots[static_cast<size_t>(cursorSpot_)]->WorldPosition();
            cursor->SetWorldPosition({p.x, p.y, cursor->WorldPosition().z});
        }
        if (cursor->ActiveSelf() != show) cursor->SetActive(show);
    }
    if (focusRing != nullptr) {
        bool show = false;
        if (focused_ != nullptr && !boardMode_) {
            for (Element* b : FocusableButtons()) show = show || b == focused_;
        }
        if (show) {
            // Converts the button's size to the units of the ring's parent: a button 2 wide at
            // world scale 1.5, under a parent at 0.5, gives k = 3 and a ring 6.16 wide. The lower
            // bound avoids a division by zero.
            const float k = focused_->WorldScale() / std::max(1e-6f, focusRing->Parent()->WorldScale());
            focusRing->size = {focused_->size.x * k + 0.16f, focused_->size.y * k + 0.16f};
            const Vec3 p = focused_->WorldPosition();
            focusRing->SetWorldPosition({p.x, p.y, focusRing->WorldPosition().z});
        }
        if (focusRing->ActiveSelf() != show) focusRing->SetActive(show);
    }
}

// Changes only what the keys or the board moved: asks whether a step now
// would show, hide or move the cursor or the focus ring.
float KeyboardPlay::SecondsUntilChange() const {
    if (board == nullptr) return NOTHING_DUE;
    // Update places a held object anew each time, so it has to keep running during a hold.
    if (heldSpot_ >= 0) return 0.0f;
    auto placedAt = [](const Element* e, const Vec3& p) {
        const Vec3 at = e->WorldPosition();
        return at.x == p.x && at.y == p.y;
    };
    if (cursor != nullptr) {
        const bool show = cursorSpot_ >= 0 && boardMode_ && BoardReachable();
        if (cursor->ActiveSelf() != show) return 0.0f;
        if (show && !placedAt(cursor, board->parkingSpots[static_cast<size_t>(cursorSpot_)]->WorldPosition())) {
            return 0.0f;
        }
    }
    if (focusRing != nullptr) {
        bool show = false;
        if (focused_ != nullptr && !boardMode_) {
            for (Element* b : FocusableButtons()) show = show || b == focused_;
        }
        if (focusRing->ActiveSelf() != show) return 0.0f;
        if (show) {
            // This has to be the same arithmetic as in Update: with another formula the sizes
            // would not match, and a step would be asked for again and again.
            const float k = focused_->WorldScale() / std::max(1e-6f, focusRing->Parent()->WorldScale());
            const Vec2 size{focused_->size.x * k + 0.16f, focused_->size.y * k + 0.16f};
            if (focusRing->size.x != size.x || focusRing->size.y != size.y) return 0.0f;
            if (!placedAt(focusRing, focused_->WorldPosition())) return 0.0f;
        }
    }
    return NOTHING_DUE;
}

}  // namespace qb
