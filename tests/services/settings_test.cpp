// The settings screen, the sound service and the ad service's start-up,
// played on the real scene.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "harness/harness.h"
#include "services/settings_screen.h"
#include "services/sound_manager.h"

namespace qb::test {
namespace {

// Plays the settings screen by clicks and typing, then compares what it shows with the stored
// record and with the harness ports for audio, links, log and ads. OpenSettings and Shows serve
// the screen tests: the first opens the panel, the second reads a switch from its two halves.
// Tests of stored state quit one harness, take its save text and start a second harness from it.
// Those that need addresses or ad settings use the unbooted options, since these values must be
// there before Boot.
HarnessOptions Unbooted() {
    HarnessOptions o;
    o.boot = false;
    return o;
}

// Opens the settings screen and runs the frame of its start-up step.
void OpenSettings(Harness& h) {
    ASSERT_TRUE(h.Click("SettingsButton"));
    h.Frames(1);
    ASSERT_TRUE(h.Shown("SettingsPanel"));
}

// What the three switches show: "on", "off", or "both"/"none" for a broken one.
std::string Shows(Harness& h, const std::string& name) {
    // Both halves are asked for on their own, so a switch that shows both or neither cannot pass
    // as "on" or "off".
    bool on = h.Shown("Settings" + name + "SwitchOn");
    bool off = h.Shown("Settings" + name + "SwitchOff");
    if (on && off) return "both";
    if (!on && !off) return "none";
    return on ? "on" : "off";
}

TEST(SettingsScreen, NewRecordShowsSoundAndMusicOnUnlimitedOffTheVersionAndTheName) {
    Harness h;
    OpenSettings(h);
    EXPECT_EQ(Shows(h, "Sound"), "on");
    EXPECT_EQ(Shows(h, "Music"), "on");
    EXPECT_EQ(Shows(h, "Unlimited"), "off");
    EXPECT_EQ(h.TextOf("SettingsVersionText"), ProjectVersion());
    // Checked apart from the next line, which two empty texts would also satisfy.
    EXPECT_FALSE(h.Dm().GetUsername().empty());
    EXPECT_EQ(h.TextOf("SettingsNameInput"), h.Dm().GetUsername());
}

TEST(SettingsScreen, SwitchesShowAStoredRecord) {
    std::string save;
    {
        Harness first;
        first.Dm().data.soundOn = false;
        first.Dm().data.unlimitedMoney = true;
        first.Quit();
        // Quit has written the record by now. The text is copied out of the block because the
        // harness and its prefs end with it.
        save = first.ports.prefs.GetString(DataManager::SAVE_KEY);
    }
    Harness h(HarnessOptions{.saveText = save});
    OpenSettings(h);
    EXPECT_EQ(Shows(h, "Sound"), "off");
    // Music was not touched in the first run, so it shows that a stored record changes no other
    // switch.
    EXPECT_EQ(Shows(h, "Music"), "on");
    EXPECT_EQ(Shows(h, "Unlimited"), "on");
}

TEST(SoundService, SoundOffMusicOnMutesOnlyTheEffectsLiveAndAfterARestart) {
    std::string save;
    {
        Harness h;
        EXPECT_EQ(h.ports.audio.music, "music");  // the tune loops from the start
        EXPECT_FALSE(h.ports.audio.effectsMuted);
        EXPECT_FALSE(h.ports.audio.musicMuted);
        OpenSettings(h);

        // The first of three clicks: off, on, off. The last one leaves sound off so that the save
        // taken at quit carries it into the second harness.
        ASSERT_TRUE(h.Click("SettingsSoundSwitch"));
        EXPECT_FALSE(h.Dm().data.soundOn);
        EXPECT_EQ(Shows(h, "Sound"), "off");
        EXPECT_TRUE(h.ports.audio.effectsMuted);
        EXPECT_FALSE(h.ports.audio.musicMuted);
        // Muted players still get their play requests.
        size_t before = h.ports.audio.effects.size();
        // Muting happens at the player and not by dropping the call, so the port's list must still
        // grow by one.
        Sound(*h.scene->FindComponent<SoundManager>())->PlayMergeSound();
        EXPECT_EQ(h.ports.audio.effects.size(), before + 1);

        // On again: the very next effect is heard, without a restart.
        ASSERT_TRUE(h.Click("SettingsSoundSwitch"));
        EXPECT_FALSE(h.ports.audio.effectsMuted);
        ASSERT_TRUE(h.Click("SettingsSoundSwitch"));
        h.Quit();
        save = h.ports.prefs.GetString(DataManager::SAVE_KEY);
    }
    Harness again(HarnessOptions{.saveText = save});
    // The settings screen is not opened in this harness: the stored switch takes effect from boot.
    EXPECT_TRUE(again.ports.audio.effectsMuted);
    EXPECT_FALSE(again.ports.audio.musicMuted);
    EXPECT_EQ(again.ports.audio.music, "music");
}

TEST(SoundService, MusicSwitchMutesOnlyTheMusic) {
    Harness h;
    OpenSettings(h);
    ASSERT_TRUE(h.Click("SettingsMusicSwitch"));
    EXPECT_FALSE(h.Dm().data.musicOn);
    EXPECT_EQ(Shows(h, "Music"), "off");
    EXPECT_TRUE(h.ports.audio.musicMuted);
    EXPECT_FALSE(h.ports.audio.effectsMuted);
    ASSERT_TRUE(h.Click("SettingsMusicSwitch"));
    EXPECT_FALSE(h.ports.audio.musicMuted);
}

TEST(SoundService, BoardAndButtonsPlayTheirEffects) {
    Harness h;
    // The port keeps its effects from the start of the harness, so counts add up: one click after
    // opening, two after closing.
    auto count = [&h](const std::string& clip) {
        return std::count(h.ports.audio.effects.begin(), h.ports.audio.effects.end(), clip);
    };
    ASSERT_TRUE(h.Click("SettingsButton"));
    EXPECT_EQ(count("click"), 1);
    ASSERT_TRUE(h.Click("SettingsCloseButton"));
    EXPECT_EQ(count("click"), 2);
    // Put straight into the record so that the purchase can be paid for.
    h.Dm().data.coins = 1e6;
    ASSERT_TRUE(h.Click("MainBuyButton"));
    EXPECT_EQ(count("buy"), 1);
}

TEST(SettingsScreen, UnlimitedSwitchInvertsTheRecord) {
    Harness h;
    OpenSettings(h);
    ASSERT_TRUE(h.Click("SettingsUnlimitedSwitch"));
    EXPECT_TRUE(h.Dm().data.unlimitedMoney);
    EXPECT_EQ(Shows(h, "Unlimited"), "on");
    // The second click must bring the record back to off, which a switch that merely sets the flag
    // would not do.
    ASSERT_TRUE(h.Click("SettingsUnlimitedSwitch"));
    EXPECT_FALSE(h.Dm().data.unlimitedMoney);
    EXPECT_EQ(Shows(h, "Unlimited"), "off");
}

TEST(SettingsScreen, EveryChangeOfTheNameIsStoredAsTypedEmptyIncluded) {
    Harness h;
    OpenSettings(h);
    ASSERT_TRUE(h.scene->TypeText("SettingsNameInput", "Z"));
    EXPECT_EQ(h.Dm().GetUsername(), "Z");
    // TypeText replaces the whole entry: after "Z" the name is the new text alone, not both
    // joined.
    ASSERT_TRUE(h.scene->TypeText("SettingsNameInput", "Zo\xC3\xAB"));  // "Zoë"
    EXPECT_EQ(h.Dm().GetUsername(), "Zo\xC3\xAB");
    EXPECT_EQ(h.TextOf("SettingsNameInput"), "Zo\xC3\xAB");
    ASSERT_TRUE(h.scene->TypeText("SettingsNameInput", "Zo"));
    EXPECT_EQ(h.Dm().GetUsername(), "Zo");
    // Outer spaces, quotes and a backslash must reach the record untrimmed and unescaped.
    ASSERT_TRUE(h.scene->TypeText("SettingsNameInput", "  \"quoted\" \\ name "));
    EXPECT_EQ(h.Dm().GetUsername(), "  \"quoted\" \\ name ");
    ASSERT_TRUE(h.scene->TypeText("SettingsNameInput", ""));
    EXPECT_EQ(h.Dm().GetUsername(), "");
    // An emptied name is still a stored value, which the empty text from GetUsername alone would
    // not prove.
    EXPECT_TRUE(h.Dm().data.username.has_value());
}

TEST(SettingsScreen, TheNameEntryTakesAsManyCharactersAsTheLeaderboardKeeps) {
    Harness h;
    OpenSettings(h);
    // 24 characters of two, three and four bytes, then more.
    std::string name;
    // Each round adds three characters in 2 + 3 + 4 = 9 bytes, so eight rounds make 24 characters
    // but 72 bytes. A limit counted in bytes would cut the name during the third round.
    for (int i = 0; i < 8; ++i) name += "\xC3\xAB\xE2\x82\xAC\xF0\x9F\x93\xB1";  // ë € and a phone
    ASSERT_TRUE(h.scene->TypeText("SettingsNameInput", name + "Zoe"));
    EXPECT_EQ(h.Dm().GetUsername(), name) << "cut after 24 characters, not 24 bytes";
    ASSERT_TRUE(h.scene->TypeText("SettingsNameInput", std::string(20000, 'x')));
    EXPECT_EQ(h.Dm().GetUsername(), std::string(24, 'x'));

    // Typed key by key, the entry stops at the limit too.
    ASSERT_TRUE(h.scene->TypeText("SettingsNameInput", std::string(23, 'a')));
    // TypeIntoFocused goes to the focused entry and adds to its text, where TypeText would replace
    // it.
    h.scene->FocusTextEntry(h.Find("SettingsNameInput"));
    h.scene->TypeIntoFocused("b");
    h.scene->TypeIntoFocused("c");
    EXPECT_EQ(h.Dm().GetUsername(), std::string(23, 'a') + "b");
}

TEST(SettingsScreen, ALongerNameKeptFromBeforeTheLimitIsCutWhenTheEntryShowsIt) {
    std::string save;
    {
        Harness first;
        // UpdateUsername does not cut: the limit belongs to the entry, so 30 characters can get
        // into the record and its save.
        first.Dm().UpdateUsername(std::string(30, 'y'));
        first.Quit();
        save = first.ports.prefs.GetString(DataManager::SAVE_KEY);
    }
    Harness h(HarnessOptions{.saveText = save});
    EXPECT_EQ(h.Dm().GetUsername(), std::string(30, 'y')) << "loading keeps it";
    OpenSettings(h);
    EXPECT_EQ(h.TextOf("SettingsNameInput"), std::string(24, 'y'));
    // Showing the name is enough to shorten the stored one from 30 to 24 characters; nothing has
    // been typed.
    EXPECT_EQ(h.Dm().GetUsername(), std::string(24, 'y')) << "the entry's text is the name from then on";
}

TEST(SettingsScreen, FeedbackMailCarriesTheEscapedSubjectAndTheVersion) {
    Harness h(Unbooted());
    h.ports.settings.values[settings::FEEDBACK_ADDRESS] = "feedback@example.org";
    h.ports.settings.values[settings::PRIVACY_LINK] = "https://example.org/privacy";
    h.ports.settings.values[settings::TERMS_LINK] = "https://example.org/terms";
    h.Boot();
    OpenSettings(h);
    ASSERT_TRUE(h.Click("SettingsFeedbackButton"));
    ASSERT_TRUE(h.Click("SettingsPrivacyButton"));
    ASSERT_TRUE(h.Click("SettingsTermsButton"));
    const std::string version = ProjectVersion();
    // Stops the test here if a link is missing, before the list is indexed. The links stand in the
    // order of the clicks.
    ASSERT_EQ(h.ports.device.openedLinks.size(), 3u);
    // Subject and body are escaped separately, while the ? and & that divide the address stay
    // plain. The body ends in an escaped line break and a space, leaving the writer a new line
    // below the version.
    EXPECT_EQ(h.ports.device.openedLinks[0], "mailto:feedback@example.org?subject=%5BQuobbel%5D%20Feedback"
                                             "&body=Version%3A%20" + MyEscapeURL(version) + "%0D%0A%20");
    EXPECT_EQ(h.ports.device.openedLinks[1], "https://example.org/privacy");
    EXPECT_EQ(h.ports.device.openedLinks[2], "https://example.org/terms");
}

// A button that could open nothing is not shown; a lone policy button
// stands in the middle.
TEST(SettingsScreen, OnlyTheLinksThatAreSetHaveButtons) {
    struct Case {
        const char* privacy;
        const char* terms;
        const char* feedback;
    };
    const Case cases[] = {
        {"", "", ""},
        {"https://example.org/privacy", "", ""},
        {"", "https://example.org/terms", "me@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.privacy) + "|" + c.terms + "|" + c.feedback);
        Harness h(Unbooted());
        h.ports.settings.values[settings::PRIVACY_LINK] = c.privacy;
        h.ports.settings.values[settings::TERMS_LINK] = c.terms;
        h.ports.settings.values[settings::FEEDBACK_ADDRESS] = c.feedback;
        h.Boot();
        OpenSettings(h);
        // The first character of an empty C string is its terminator, so a value other than 0
        // means the link is set.
        EXPECT_EQ(h.Shown("SettingsPrivacyButton"), *c.privacy != 0);
        EXPECT_EQ(h.Shown("SettingsTermsButton"), *c.terms != 0);
        EXPECT_EQ(h.Shown("SettingsFeedbackButton"), *c.feedback != 0);
        // Click reports false for a button that is not shown, so it must agree with the visibility
        // checked above.
        EXPECT_EQ(h.Click("SettingsPrivacyButton"), *c.privacy != 0);
        EXPECT_EQ(h.Click("SettingsTermsButton"), *c.terms != 0);
        EXPECT_EQ(h.Click("SettingsFeedbackButton"), *c.feedback != 0);
        // Each comparison counts as 0 or 1. The third case gives 0 + 1 + 1 = 2 opened links.
        const size_t set = (*c.privacy != 0) + (*c.terms != 0) + (*c.feedback != 0);
        EXPECT_EQ(h.ports.device.openedLinks.size(), set);
        for (const char* lone : {"SettingsPrivacyButton", "SettingsTermsButton"}) {
            // True when exactly one of the two policy links is set, as in the second and third
            // cases. The button shown then must sit at x = 0.
            if (h.Shown(lone) && (*c.privacy != 0) != (*c.terms != 0)) {
                EXPECT_EQ(h.Find(lone)->localPosition.x, 0.0f) << lone;
            }
        }
    }
}

TEST(SettingsScreen, WithoutAddressesAStrayCallOpensNothingAndTheLogSaysWhy) {
    Harness h;
    OpenSettings(h);
    SettingsScreen& screen = *h.scene->FindComponent<SettingsScreen>();
    // Called directly, because without addresses the buttons are hidden and a click would not get
    // here.
    screen.SendEmailFeedback();
    screen.OpenPrivacy();
    EXPECT_TRUE(h.ports.device.openedLinks.empty());
    EXPECT_TRUE(h.ports.log.Contains("No feedback address set"));
    EXPECT_TRUE(h.ports.log.Contains("No privacy-policy page set"));
}

TEST(MyEscapeURL, PercentEncodesUtf8AndEndsSpacesAsPercent20) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Letters, digits and - _ . ~ pass unchanged; other characters become one percent code for
    // each UTF-8 byte. So "a+b" gives a%2Bb, and a two-byte letter gives two codes.
    const Case cases[] = {
        {"[Quobbel] Feedback", "%5BQuobbel%5D%20Feedback"},
        {"Version: 1.2.3\r\n ", "Version%3A%201.2.3%0D%0A%20"},
        {"a+b", "a%2Bb"},  // a plus of the text stays a plus, not a space
        {"Zo\xC3\xAB", "Zo%C3%AB"},
        {"\xF0\x9F\x93\xB1", "%F0%9F%93%B1"},
        {"-_.~AZaz09", "-_.~AZaz09"},
        {"&?=#/%", "%26%3F%3D%23%2F%25"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MyEscapeURL(c.in), c.out) << c.in;
}

TEST(AdsSetUp, TheAdServiceStartsAtTheCreationStepWithTheSettings) {
    Harness h(Unbooted());
    h.ports.settings.values[settings::ADS_GAME_ID] = "5551234";
    h.ports.settings.values[settings::ADS_TEST_MODE] = "true";
    // Shows that building the harness does not start the service, so the check after Boot proves
    // that boot did.
    EXPECT_FALSE(h.ports.ads.initialized);
    h.Boot();
    EXPECT_TRUE(h.ports.ads.initialized);
    EXPECT_EQ(h.ports.ads.gameId, "5551234");
    // The setting is the text "true" and must arrive at the service as a flag.
    EXPECT_TRUE(h.ports.ads.testMode);
}

TEST(AdsSetUp, TestModeIsOffUnlessSet) {
    Harness h;
    // The service starts without ad settings too, so the test mode read next is the one it was
    // started with.
    EXPECT_TRUE(h.ports.ads.initialized);
    EXPECT_FALSE(h.ports.ads.testMode);
}

}  // namespace
}  // namespace qb::test
