#pragma once

// The full-screen panel of the desktop ad stand-in: "Ad", the seconds left
// and a close button, drawn over the game while an ad shows. It is a small
// scene of its own, so the window draws it with the scene renderer and
// routes the pointer to it alone while it is up.

#include <memory>

#include "adapters/desktop/desktop_ads.h"
#include "engine/scene.h"

namespace qb {

class AdPanel {
public:
    explicit AdPanel(DesktopAdService& ads);
    // Follows the ad's state; true while the panel is up.
    bool Sync();
    Scene& PanelScene() { return scene_; }

private:
    DesktopAdService& ads_;
    Scene scene_;
    Element* countdown_ = nullptr;
};

}  // namespace qb
