#pragma once

#include <string>

#include "engine/component.h"
#include "state/game_links.h"

namespace qb {

class Animator;
class Element;

// The short message panel: the one place where the game tells the player
// that an action was refused.
class InfoPanel : public Component {
public:

    Animator* anim = nullptr;   // plays "ShowInfo", which shows and hides the message
    Element* infoTxt = nullptr; // the message text

    void Awake() override;   // publishes itself; attaches to GameLinks::infoPanel
    void Start() override;   // shows the notice about an unreadable save, once
    void Update(float dt) override;  // shows each new notice of the save store
    float SecondsUntilChange() const override;
    ~InfoPanel() override;

    // Puts the text into the single panel and plays "ShowInfo" from its start;
    // a message in flight is replaced at once. Game code says it through
    // ShowInfo(component, text) of state/game_context.h.
    void Show(const std::string& info);

    static constexpr const char* SHOW_STATE = "ShowInfo";
    static constexpr const char* SPEED_PARAM = "Speed";
    // The start-up notice about an unreadable save plays at this speed.
    static constexpr float NOTICE_SPEED = 0.5f;

private:
    void ShowNotice(const std::string& notice);
    int storeNoticesShown_ = 0;

    // GameLinks' view of the panel (the static ShowInfo takes the plain name).
    struct Link : IInfoPanel {
        InfoPanel* owner = nullptr;
        void ShowInfo(const std::string& text) override { owner->Show(text); }
    };
    Link link_;
};

}  // namespace qb
