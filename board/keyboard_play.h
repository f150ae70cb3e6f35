#pragma once

// Plays the game from the keyboard. Over the board, the arrow keys move a
// cursor from spot to spot and Enter (or Space) picks the object up and puts
// it down again, through the same drag steps a pointer takes, so a drop
// moves, swaps, merges or is refused exactly as a release there would;
// Delete drops the held object on the trash can. Tab and Shift+Tab walk a
// focus ring over the buttons a tap could reach now (those of the panel on
// top while one is shown) and Enter or Space presses the focused one.

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/element.h"
#include "engine/keys.h"

namespace qb {

class BoardManager;
class ObjectOnBoard;

class KeyboardPlay : public Component, public KeyHandler {
public:
    Element* cursor = nullptr;      // the ring over the spot under the cursor
    Element* focusRing = nullptr;   // the frame round the focused button
    BoardManager* board = nullptr;
    static constexpr float HELD_LIFT = 0.35f;  // world units the held object rises

    void OnEnable() override;
    void OnDisable() override;
    void Update(float dt) override;
    float SecondsUntilChange() const override;
    ~KeyboardPlay() override;

    bool OnKey(Key key) override;

    int32_t CursorSpot() const { return cursorSpot_; }
    int32_t HeldSpot() const { return heldSpot_; }
    Element* Focused() const { return focused_; }
    // The buttons a tap could reach now, in tree order.
    std::vector<Element*> FocusableButtons() const;
    // Whether a tap on the spot would reach the board (no panel over it).
    bool BoardReachable() const;

private:
    bool OnBoardKey(Key key);
    void MoveCursor(float dx, float dy);
    void PickOrDrop();
    void DropOn(Vec2 screenPoint);
    void CancelHold();
    void MoveFocus(int step);
    ObjectOnBoard* HeldView() const;
    Vec2 ScreenOf(const Element* e) const;

    int32_t cursorSpot_ = -1;  // -1 until the first arrow key
    int32_t heldSpot_ = -1;
    Element* focused_ = nullptr;
    bool boardMode_ = true;  // false after Tab: Enter presses the focused button
    bool registered_ = false;
};

}  // namespace qb
