// The settings screen, the sound service and the ad service's start-up.
//
// Layout (world units in the settings card, 9.6 x 13.6, origin at its
// centre): the title band at the top, three switch rows, the name entry,
// the two policy buttons side by side, the feedback button, and the version
// at the foot of the card.

#include <string>

#include "app/scene/game_scene.h"
#include "app/scene/scene_kit.h"
#include "screens/screen_manager.h"
#include "services/initialize_ads_script.h"
#include "services/leaderboard_protocol.h"
#include "services/settings_screen.h"
#include "services/sound_manager.h"

namespace qb {

namespace {

constexpr Vec2 FRAME_SIZE{9.6f, 13.6f};
constexpr float LABEL_X = -1.15f;      // centre of the row labels, clear of the row's rounded edge
constexpr float LABEL_WIDTH = 5.1f;
constexpr float SWITCH_X = 2.9f;
constexpr Vec2 SWITCH_SIZE{2.0f, 1.0f};
constexpr float FIRST_ROW_Y = 4.1f;
constexpr float ROW_STEP = 1.5f;

// A labelled switch row: a tap anywhere on the control presses it.
Switch* MakeSwitchRow(Scene& scene, Element* frame, const std::string& name, const std::string& label,
                      float y, std::function<void()> onPress) {
    MakeImage(scene, "Settings" + name + "Row", frame, "bar_back", {0, y, 0}, {8.4f, 1.3f});
    MakeText(scene, "Settings" + name + "Label", frame, label, {LABEL_X, y, 0}, {LABEL_WIDTH, 1.0f}, 50.0f,
             TextAlign::Left, true);
    Element* control = MakeButton(scene, "Settings" + name + "Switch", frame, "", {SWITCH_X, y, 0},
                                  SWITCH_SIZE, std::move(onPress));
    Element* on = MakeImage(scene, "Settings" + name + "SwitchOn", control, "switch_on", {0, 0, 0}, SWITCH_SIZE);
    Element* off = MakeImage(scene, "Settings" + name + "SwitchOff", control, "switch_off", {0, 0, 0},
                             SWITCH_SIZE);
    Switch* sw = scene.AddComponent<Switch>(control);
    sw->onImage = on;
    sw->offImage = off;
    return sw;
}

Element* MakeLabelledButton(Scene& scene, Element* frame, const std::string& name, const std::string& label,
                            Vec3 pos, Vec2 size, std::function<void()> onClick) {
    Element* button = MakeButton(scene, name, frame, "button", pos, size, std::move(onClick));
    // One line: a long label is drawn smaller rather than wrapped.
    MakeText(scene, name + "Label", button, label, {0, 0.05f, 0}, {size.x - 0.3f, 0.75f}, 36.0f,
             TextAlign::Center, true);
    return button;
}

}  // namespace

void BuildSettingsAndSound(Scene& scene, SceneParts& parts) {
    // Sound first: the board and the screens play through it from their
    // first steps on.
    Element* soundElement = MakeElement(scene, "SoundManager", parts.canvas, {0, 0, 0}, {0, 0});
    SoundManager* sound = scene.AddComponent<SoundManager>(soundElement);

    // Before any feature's start-up step asks the ad service for a placement.
    Element* adsElement = MakeElement(scene, "InitializeAds", parts.canvas, {0, 0, 0}, {0, 0});
    scene.AddComponent<InitializeAdsScript>(adsElement);

    PanelParts p = MakePanel(scene, parts.canvas, parts.nav, "Settings", "SETTINGS", DrawOrder::PANEL, FRAME_SIZE);
    SettingsScreen* settings = scene.AddComponent<SettingsScreen>(p.panel);
    settings->soundManager = sound;

    settings->soundSwitch = MakeSwitchRow(scene, p.frame, "Sound", "Sound", FIRST_ROW_Y,
                                          [settings] { settings->SwitchSound(); });
    settings->musicSwitch = MakeSwitchRow(scene, p.frame, "Music", "Music", FIRST_ROW_Y - ROW_STEP,
                                          [settings] { settings->SwitchMusic(); });
    settings->unlimitedMoneySwitch =
        MakeSwitchRow(scene, p.frame, "Unlimited", "Unlimited money", FIRST_ROW_Y - 2 * ROW_STEP,
                      [settings] { settings->SwitchUnlimitedMoney(); });

    const float nameY = FIRST_ROW_Y - 3 * ROW_STEP - 0.5f;
    MakeText(scene, "SettingsNameLabel", p.frame, "Your name", {0.25f, nameY + 0.45f, 0}, {7.9f, 0.7f}, 38.0f,
             TextAlign::Left, false, Palette::DIM_TEXT);
    Element* nameField = MakeImage(scene, "SettingsNameInput", p.frame, "bar_back", {0, nameY - 0.45f, 0},
                                   {8.4f, 1.1f});
    SetLabel(nameField, "", 46.0f, TextAlign::Center, false);
    TextEntry entry;
    entry.maxLength = leaderboard::NAME_MAX_LENGTH;
    entry.onChanged = [settings](const std::string& text) { settings->SetUsername(text); };
    nameField->textEntry = entry;
    settings->nameInputField = nameField;

    const float linksY = nameY - 2.0f;
    settings->privacyButton =
        MakeLabelledButton(scene, p.frame, "SettingsPrivacyButton", "PRIVACY POLICY", {-2.15f, linksY, 0},
                           {4.0f, 1.2f}, [settings] { settings->OpenPrivacy(); });
    settings->termsButton =
        MakeLabelledButton(scene, p.frame, "SettingsTermsButton", "TERMS OF SERVICE", {2.15f, linksY, 0},
                           {4.0f, 1.2f}, [settings] { settings->OpenTerms(); });
    settings->feedbackButton =
        MakeLabelledButton(scene, p.frame, "SettingsFeedbackButton", "SEND FEEDBACK", {0, linksY - 1.5f, 0},
                           {8.3f, 1.2f}, [settings] { settings->SendEmailFeedback(); });

    const float footY = -FRAME_SIZE.y / 2.0f + 0.7f;
    MakeText(scene, "SettingsVersionLabel", p.frame, "Version", {-0.95f, footY, 0}, {1.8f, 0.6f}, 34.0f,
             TextAlign::Right, false, Palette::DIM_TEXT);
    settings->versionText = MakeText(scene, "SettingsVersionText", p.frame, "", {1.25f, footY, 0},
                                     {2.4f, 0.6f}, 34.0f, TextAlign::Left, false, Palette::DIM_TEXT);

    p.panel->SetActive(false);
    parts.nav->AddScreen("settings", p.panel);
}

}  // namespace qb
