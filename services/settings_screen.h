#pragma once

#include <string>

#include "engine/component.h"

namespace qb {

class Element;
class SoundManager;

// An on/off control: exactly one of its two pictures is shown.
class Switch : public Component {
public:
    Element* onImage = nullptr;
    Element* offImage = nullptr;

    void SetButtonState(bool state);
    // The state shown last (false before the first SetButtonState).
    bool State() const { return state_; }

private:
    bool state_ = false;
};

// The "settings" screen: sound, music and unlimited-money switches, the
// player's name, the version, the policy pages and the feedback mail.
class SettingsScreen : public Component {
public:
    Switch* soundSwitch = nullptr;
    Switch* musicSwitch = nullptr;
    Switch* unlimitedMoneySwitch = nullptr;
    SoundManager* soundManager = nullptr;
    Element* versionText = nullptr;
    Element* nameInputField = nullptr;  // carries the one-line TextEntry
    // The link buttons: a button whose link is not set is not shown, as a
    // tap on it could do nothing. A lone policy button moves to the middle.
    Element* privacyButton = nullptr;
    Element* termsButton = nullptr;
    Element* feedbackButton = nullptr;

    // When the screen first becomes active: the version, the three switches,
    // the name.
    void Start() override;

    void SwitchSound();
    void SwitchMusic();
    void SwitchUnlimitedMoney();
    // Stores the name as entered, without any check.
    void SetUsername(const std::string& newUsername);

    void OpenPrivacy();
    void OpenTerms();
    void SendEmailFeedback();

    // The mail link SendEmailFeedback opens ("" when no address is set).
    std::string FeedbackLink() const;

    static constexpr const char* FEEDBACK_SUBJECT = "[Quobbel] Feedback";

private:
    std::string Version() const;
    std::string SettingText(const char* setting) const;
    void ShowLinkButtons();
    // Opens the link set under `setting`; one log line when none is set.
    void OpenSettingLink(const char* setting, const char* what);
};

// A text made safe for a link: UTF-8 bytes outside the unreserved set
// (letters, digits, "-", ".", "_", "~") as "%XX", a space as "+"; then every
// "+" becomes "%20", so spaces end as "%20".
std::string MyEscapeURL(const std::string& url);

}  // namespace qb
