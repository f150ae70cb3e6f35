#pragma once

// The scene builder's small pieces: an element placed under its parent, with
// a picture, a text or a button. Every part of the builder makes its elements
// with these, so a picture or a text is set up the same way everywhere.

#include <functional>
#include <string>

#include "engine/element.h"
#include "engine/scene.h"

namespace qb {

class ScreenManager;

// Draw orders of the whole scene, low to high: every builder takes its
// layers from here so that nothing ends up under the board by accident.
namespace DrawOrder {
inline constexpr int BACKGROUND = 0;
inline constexpr int BOARD = 1;           // spots, views and pops: 1..9
inline constexpr int BOARD_OVERLAY = 6;   // hint hand, tutorial lines
inline constexpr int DROP_TARGET = 7;     // the trash can and its glow
inline constexpr int HUD = 30;            // read-outs and main-screen buttons
inline constexpr int FLOATING = 40;       // the floating present
inline constexpr int DRAGGED = 50;        // the phone in the player's hand: over all of the main screen
inline constexpr int PANEL = 100;         // whole-screen panels
inline constexpr int ANNOUNCEMENT = 110;  // confirmations over the panels that open them
// A resume brings it up over whatever was open, announcements included: it
// is dismissed first, so no other panel's button closes it unseen.
inline constexpr int OFFLINE = 115;
inline constexpr int INFO = 200;          // the info message, above all
inline constexpr int KEY_FOCUS = 250;     // the keyboard's focus frame, over whatever it marks
}  // namespace DrawOrder

// The game's colours.
namespace Palette {
inline constexpr Color WHITE{255, 255, 255, 255};
inline constexpr Color GOLD{255, 214, 64, 255};
inline constexpr Color SHADE{0, 0, 0, 170};          // behind a whole-screen panel
inline constexpr Color INFO_BACK{20, 20, 30, 220};
inline constexpr Color MARKER_RED{255, 70, 70, 255};  // badges
inline constexpr Color DIM_TEXT{200, 210, 235, 255};
inline constexpr Color GOOD_GREEN{90, 220, 120, 255};
}  // namespace Palette

// The reference layout (1080 x 1920 pixels) in the builders' units of 100
// pixels. The canvas that holds it is scaled so that one world unit is drawn
// WORLD_PIXELS_PER_UNIT pixels wide: a world unit is two layout units.
inline constexpr float LAYOUT_WIDTH = 10.8f;
inline constexpr float LAYOUT_HEIGHT = 19.2f;
inline constexpr float WORLD_PIXELS_PER_UNIT = 200.0f;

// A whole-screen panel: a dimmed backdrop that keeps taps off the board, a
// framed card, its title and a close button that returns to the board (or
// runs `onClose` when given). Elements are named "<name>Panel", "<name>Frame",
// "<name>Title" and "<name>CloseButton". The panel starts shown; navigation
// hides it once it holds it.
struct PanelParts {
    Element* panel = nullptr;
    Element* frame = nullptr;
    Element* title = nullptr;
    Element* close = nullptr;
};
PanelParts MakePanel(Scene& scene, Element* canvas, ScreenManager* nav, const std::string& name,
                     const std::string& title, int order, Vec2 frameSize = {9.6f, 12.0f},
                     std::function<void()> onClose = nullptr);

// An element at `pos` (local to `parent`) with the given size, nothing drawn.
Element* MakeElement(Scene& scene, const std::string& name, Element* parent, Vec3 pos,
                     Vec2 size);

// Gives the element a picture; an empty sprite draws nothing but still makes
// one, for views that get their picture later.
void SetPicture(Element* e, const std::string& sprite, Color tint = {});

void SetLabel(Element* e, const std::string& value, float fontSize,
              TextAlign align = TextAlign::Center, bool bold = false, Color color = {});

Element* MakeImage(Scene& scene, const std::string& name, Element* parent,
                   const std::string& sprite, Vec3 pos, Vec2 size, Color tint = {});

Element* MakeText(Scene& scene, const std::string& name, Element* parent,
                  const std::string& value, Vec3 pos, Vec2 size, float fontSize,
                  TextAlign align = TextAlign::Center, bool bold = false, Color color = {});

// A picture with a button; without `onClick` the button starts with no handler.
Element* MakeButton(Scene& scene, const std::string& name, Element* parent,
                    const std::string& sprite, Vec3 pos, Vec2 size,
                    std::function<void()> onClick = nullptr);

}  // namespace qb
