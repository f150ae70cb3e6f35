/*
 * Builds a small scene once, in the constructor, and afterwards only rewrites its countdown. Every
 * element hangs below one backdrop the size of the reference layout. Sync reads the ad service,
 * reports whether an ad is up and refreshes the number, so it has to run before the panel is
 * drawn.
 */
#include "adapters/sdl/sdl_ad_panel.h"

#include <cmath>
#include <string>

namespace qb {

namespace {
Element* Picture(Scene& scene, const std::string& name, Element* parent, const std::string& sprite, Vec2 size,
                 Color tint) {
    Element* e = scene.CreateElement(name, parent);
    e->size = size;
    e->image = Image{};
    e->image->sprite = sprite;
    e->image->tint = tint;
    return e;
}

Element* Label(Scene& scene, const std::string& name, Element* parent, const std::string& value, float fontSize,
               Vec3 at) {
    Element* e = scene.CreateElement(name, parent);
    e->localPosition = at;
    e->size = {9.0f, 2.0f};
    e->text = Text{};
    e->text->value = value;
    e->text->fontSize = fontSize;
    e->text->bold = true;
    return e;
}
}  // namespace

AdPanel::AdPanel(DesktopAdService& ads) : ads_(ads), scene_(Ports{}) {
    const float w = Camera::REFERENCE_WIDTH / Camera::PIXELS_PER_UNIT;
    const float h = Camera::REFERENCE_HEIGHT / Camera::PIXELS_PER_UNIT;
    // Covers the whole layout and takes every press, so none reaches what
    // lies below even where the panel has nothing to press.
    Element* back = Picture(scene_, "AdBackdrop", nullptr, "panel_backdrop", {w, h}, Color{12, 12, 20, 255});
    back->image->blocksPointer = true;
    Label(scene_, "AdTitle", back, "Ad", 160.0f, {0.0f, 2.0f, 0.0f});
    countdown_ = Label(scene_, "AdCountdown", back, "5", 96.0f, {0.0f, -0.5f, 0.0f});
    Element* close = Picture(scene_, "AdCloseButton", back, "button", {2.6f, 1.0f}, Color{255, 255, 255, 255});
    // The centre sits 1.7 units in from the right edge; half the button's 2.6 width is 1.3, which
    // leaves a 0.4 margin.
    close->localPosition = {w / 2.0f - 1.7f, h / 2.0f - 1.0f, 0.0f};
    // The handler holds this panel's address, so the panel must stay where it was built.
    close->button = Button{{[this] { ads_.Close(); }}, true};
    Label(scene_, "AdCloseText", close, "Close", 44.0f, {})->size = {2.6f, 1.0f};
    scene_.Boot();
}

bool AdPanel::Sync() {
    if (!ads_.Showing()) return false;
    // Rounded up: 4.2 seconds left reads 5, and 0 appears only once no time remains.
    countdown_->text->value = std::to_string(static_cast<long>(std::ceil(ads_.SecondsLeft())));
    return true;
}

}  // namespace qb
