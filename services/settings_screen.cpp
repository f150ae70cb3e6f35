/*
 * Connects the settings screen to the player's record, the link settings and the sound service.
 * Start fills the screen from the record; after that each switch flips its flag in the record
 * first and then redraws from it, so picture and record agree. These changes stay in memory until
 * DataManager::Save runs. Links are read from the Settings port each time they are needed, and an
 * empty one hides its button and opens nothing.
 */
#include "services/settings_screen.h"

#include "engine/element.h"
#include "engine/element_helpers.h"
#include "engine/ports.h"
#include "services/sound_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

void Switch::SetButtonState(bool state) {
    // Changes only the remembered state and the pictures; the setting itself is flipped by the
    // SettingsScreen methods.
    state_ = state;
    SetShown(onImage, state);
    SetShown(offImage, !state);
}

namespace {

// The platform's escaping: percent-encoding of UTF-8 with a space as "+".
std::string EscapeWithPlus(const std::string& text) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    // The worst case is three characters for each byte, so the text never has to grow again.
    out.reserve(text.size() * 3);
    // The bytes must be unsigned: where char is signed, a byte from 0x80 up would be negative and
    // c >> 4 would index before the start of HEX.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High half first: the byte 0xC3 gives HEX[12] and HEX[3], so "%C3".
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string MyEscapeURL(const std::string& url) {
    std::string escaped = EscapeWithPlus(url);
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        // A "+" typed in the text is already "%2B" by now, so each one found here stands for a
        // space: "a b+c" becomes "a+b%2Bc" and then "a%20b%2Bc".
        if (c == '+') {
            out += "%20";
        } else {
            out += c;
        }
    }
    return out;
}

std::string SettingsScreen::Version() const {
    Device* device = GetPorts().device;
    return device != nullptr ? device->AppVersion() : std::string(ProjectVersion());
}

std::string SettingsScreen::SettingText(const char* setting) const {
    Settings* settings = GetPorts().settings;
    // No Settings port reads the same as a link that is not set.
    return settings != nullptr ? settings->GetString(setting) : std::string();
}

void SettingsScreen::ShowLinkButtons() {
    const bool privacy = !SettingText(settings::PRIVACY_LINK).empty();
    const bool terms = !SettingText(settings::TERMS_LINK).empty();
    SetShown(privacyButton, privacy);
    SetShown(termsButton, terms);
    SetShown(feedbackButton, !FeedbackLink().empty());
    // True when exactly one of the two links is set. With both or neither, the buttons keep the
    // places the layout gave them.
    if (privacy != terms) {
        Element* lone = privacy ? privacyButton : termsButton;
        if (lone != nullptr) lone->localPosition.x = 0.0f;
    }
}

void SettingsScreen::Start() {
    SetText(versionText, Version());
    // Done before the record is looked up, so the buttons are right even when there is no
    // DataManager and Start stops early.
    ShowLinkButtons();
    DataManager* dm = Game(*this).dataManager;
    if (dm == nullptr) return;
    if (soundSwitch) soundSwitch->SetButtonState(dm->data.soundOn);
    if (musicSwitch) musicSwitch->SetButtonState(dm->data.musicOn);
    if (unlimitedMoneySwitch) unlimitedMoneySwitch->SetButtonState(dm->data.unlimitedMoney);
    // Put into the entry as typing would: the entry reports it back, which
    // stores the same name again and shows it.
    if (nameInputField != nullptr && !GetScene()->TypeText(nameInputField->name, dm->GetUsername())) {
        SetText(nameInputField, dm->GetUsername());
    }
}

void SettingsScreen::SwitchSound() {
    DataManager* dm = Game(*this).dataManager;
    if (dm == nullptr) return;
    dm->data.soundOn = !dm->data.soundOn;
    if (soundSwitch) soundSwitch->SetButtonState(dm->data.soundOn);
    // Has to follow the flip, because RefreshAudioMute reads soundOn from the record.
    if (soundManager) soundManager->RefreshAudioMute();
}

void SettingsScreen::SwitchMusic() {
    DataManager* dm = Game(*this).dataManager;
    if (dm == nullptr) return;
    dm->data.musicOn = !dm->data.musicOn;
    if (musicSwitch) musicSwitch->SetButtonState(dm->data.musicOn);
    if (soundManager) soundManager->RefreshAudioMute();
}

void SettingsScreen::SwitchUnlimitedMoney() {
    DataManager* dm = Game(*this).dataManager;
    if (dm == nullptr) return;
    // Only the flag changes. The stored coins and gems stay as they are, so switching it off shows
    // the real balances again.
    dm->data.unlimitedMoney = !dm->data.unlimitedMoney;
    if (unlimitedMoneySwitch) unlimitedMoneySwitch->SetButtonState(dm->data.unlimitedMoney);
}

void SettingsScreen::SetUsername(const std::string& newUsername) {
    if (DataManager* dm = Game(*this).dataManager) dm->UpdateUsername(newUsername);
    // The entry's own text, for a window that draws only texts.
    SetText(nameInputField, newUsername);
}

void SettingsScreen::OpenSettingLink(const char* setting, const char* what) {
    Settings* settings = GetPorts().settings;
    std::string link = settings != nullptr ? settings->GetString(setting) : std::string();
    if (link.empty()) {
        // The second argument, what, serves this log line alone.
        if (Log* log = GetPorts().log) log->Info(std::string("No ") + what + " set (" + setting + ")");
        return;
    }
    // Handed to the platform; no result is awaited.
    if (Device* device = GetPorts().device) device->OpenLink(link);
}

void SettingsScreen::OpenPrivacy() { OpenSettingLink(settings::PRIVACY_LINK, "privacy-policy page"); }
void SettingsScreen::OpenTerms() { OpenSettingLink(settings::TERMS_LINK, "terms-of-service page"); }

std::string SettingsScreen::FeedbackLink() const {
    Settings* settings = GetPorts().settings;
    std::string address = settings != nullptr ? settings->GetString(settings::FEEDBACK_ADDRESS) : std::string();
    if (address.empty()) return "";
    std::string subject = MyEscapeURL(FEEDBACK_SUBJECT);
    // Escaped because a raw space, line break or "&" would break up the link. With version 1.2 the
    // body is "Version%3A%201.2%0D%0A%20".
    std::string body = MyEscapeURL("Version: " + Version() + "\r\n ");
    return "mailto:" + address + "?subject=" + subject + "&body=" + body;
}

void SettingsScreen::SendEmailFeedback() {
    // Built by the same function that decides whether the button is shown, so a visible button and
    // the mail it opens use the same rule.
    std::string link = FeedbackLink();
    if (link.empty()) {
        if (Log* log = GetPorts().log) {
            log->Info(std::string("No feedback address set (") + settings::FEEDBACK_ADDRESS + ")");
        }
        return;
    }
    if (Device* device = GetPorts().device) device->OpenLink(link);
}

}  // namespace qb
