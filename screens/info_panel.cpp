#include "screens/info_panel.h"
#include "state/game_context.h"

#include "engine/animator.h"
#include "engine/element.h"
#include "engine/element_helpers.h"
#include "engine/ports.h"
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
    // about it once, as soon as there is a panel to say it. So do troubles of
    // the store itself (restored from its backup, out of reach).
    const Prefs* prefs = GetPorts().prefs;
    storeNoticesShown_ = prefs ? prefs->NoticeCount() : 0;
    std::string notice;
    if (Game(*this).dataManager && !Game(*this).dataManager->unreadableSaveNotice.empty()) {
        notice = Game(*this).dataManager->unreadableSaveNotice;
    } else if (storeNoticesShown_ > 0) {
        notice = prefs->LastNotice();
    }
    if (!notice.empty()) ShowNotice(notice);
}

void InfoPanel::Update(float /*dt*/) {
    // Said again each time the store fails anew (each save that does not
    // stick), for as long as the trouble lasts.
    const Prefs* prefs = GetPorts().prefs;
    if (!prefs || prefs->NoticeCount() == storeNoticesShown_) return;
    storeNoticesShown_ = prefs->NoticeCount();
    ShowNotice(prefs->LastNotice());
}

void InfoPanel::ShowNotice(const std::string& notice) {
    Show(notice);
    // Three lines take longer to read than a refusal: these stay longer.
    if (anim) anim->SetFloat(SPEED_PARAM, NOTICE_SPEED);
}

void InfoPanel::Show(const std::string& info) {
    SetText(infoTxt, info);
    // Played from its start: a message in flight gives way to the new one.
    if (anim) {
        anim->SetFloat(SPEED_PARAM, 1.0f);
        anim->Play(SHOW_STATE);
    }
}

float InfoPanel::SecondsUntilChange() const {
    const Prefs* prefs = GetPorts().prefs;
    return prefs && prefs->NoticeCount() != storeNoticesShown_ ? 0.0f : NOTHING_DUE;
}

}  // namespace qb
