#include "screens/info_panel.h"
#include "state/game_context.h"

#include "platform/engine/animator.h"
#include "platform/engine/element.h"
#include "platform/engine/element_helpers.h"
#include "state/data_manager.h"

namespace qb {

void InfoPanel::Awake() {
    Game(*this).infoPanel = this;
    link_.owner = this;
    Game(*this).links.infoPanel = &link_;
}

InfoPanel::~InfoPanel() {
    Detach(Game(*this).infoPanel, this);
    Detach(Game(*this).links.infoPanel, &link_);
}

void InfoPanel::Start() {
    // A save that could not be read was set aside at load; the player hears
    // about it once, as soon as there is a panel to say it.
    if (Game(*this).dataManager && !Game(*this).dataManager->unreadableSaveNotice.empty()) {
        Show(Game(*this).dataManager->unreadableSaveNotice);
        // Three lines take longer to read than a refusal: this one stays longer.
        if (anim) anim->SetFloat(SPEED_PARAM, NOTICE_SPEED);
    }
}

void InfoPanel::Show(const std::string& info) {
    SetText(infoTxt, info);
    // Played from its start: a message in flight gives way to the new one.
    if (anim) {
        anim->SetFloat(SPEED_PARAM, 1.0f);
        anim->Play(SHOW_STATE);
    }
}

}  // namespace qb
