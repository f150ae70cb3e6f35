/*
 * Extends the double-reward boost, for gems or through a rewarded ad, and shows how much of it is
 * left. The panel and the button run no countdown of their own: both read GetDoubleDuration from
 * the data manager on each Update, so added time appears at the next one. Each SecondsUntilChange
 * compares the elements with what Update would write and returns 0 when they differ.
 */
#include "income/double_reward_panel.h"
#include "state/game_context.h"

#include <algorithm>

#include "income/income_support.h"
#include "engine/element.h"
#include "rules/constants.h"
#include "rules/utils.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"

namespace qb {

// The ad grants the same doubleRewardSeconds as the gem button but takes no gems. The data manager
// is looked up when the reward arrives, not at construction.
DoubleRewardPanel::DoubleRewardPanel()
    : ad(*this, placementID, [this] {
          Game(*this).dataManager->AddDoubleDuration(EconomyOf(*this).doubleRewardSeconds);
      }) {}

void DoubleRewardPanel::Start() { ad.Load(); }

void DoubleRewardPanel::Update(float /*dt*/) { Refresh(); }

void DoubleRewardPanel::Refresh() {
    float left = Game(*this).dataManager->GetDoubleDuration();
    if (barFill != nullptr) {
        // The image is optional and must exist before its fill can be set.
        if (!barFill->image) barFill->image = Image{};
        barFill->image->filled = true;
        // With 900 seconds left the bar is at 0.5; anything from 1800 up stays at 1.
        barFill->image->fillAmount = std::clamp(left / BAR_FULL_SECONDS, 0.0f, 1.0f);
    }
    SetText(timeLeftText, Utils::FormatedTime(left));
}

void DoubleRewardPanel::AddDoubleRewardTime() {
    // A balance equal to the price is enough. On refusal neither the gems nor the boost change.
    if (Game(*this).dataManager->GetGems() < EconomyOf(*this).doubleRewardPrice) {
        ShowInfo(*this, NOT_ENOUGH_GEMS_TEXT);
        return;
    }
    // The full price also when the cap cuts the added time.
    Game(*this).dataManager->AddGems(-EconomyOf(*this).doubleRewardPrice, GemSource::Buy);
    Game(*this).dataManager->AddDoubleDuration(EconomyOf(*this).doubleRewardSeconds);
}

void DoubleRewardPanel::OnClickAdButton() { ad.Show(); }

void DoubleRewardPanel::OnClickClose() {
    if (Game(*this).screenManager != nullptr) {
        Game(*this).screenManager->GoToScreen("main");
    } else {
        // Without a screen manager there is no screen to go to, so the panel hides itself.
        GetElement()->SetActive(false);
    }
}

void DoubleRewardBtn::Update(float /*dt*/) {
    float left = Game(*this).dataManager->GetDoubleDuration();
    bool running = left > 0.0f;
    if (running && timeLeftTxt != nullptr) {
        float minutes = 0.0f;
        float seconds = 0.0f;
        Utils::FormatedTimeParts(left, minutes, seconds);
        // Comparing the parts avoids formatting on each frame; comparing the text as well restores
        // it if other code has overwritten it.
        const bool same = minutes == shownMinutes_ && seconds == shownSeconds_ && timeLeftTxt->text &&
                          timeLeftTxt->text->value == shown_;
        if (!same) {
            shown_ = Utils::FormatedTime(left);
            shownMinutes_ = minutes;
            shownSeconds_ = seconds;
            SetText(timeLeftTxt, shown_);
        }
    }
    // Shown only after the text was written above, so it doesn't appear with an old time. At
    // exactly 0 the picture takes its place.
    SetShown(timeLeftTxt, running);
    SetShown(rocketImg, !running);
}

void DoubleRewardBtn::OnClick() {
    if (Game(*this).screenManager != nullptr) Game(*this).screenManager->GoToScreen("doublereward");
}

// The bar moves while a boost runs; at rest it shows nothing left.
float DoubleRewardPanel::SecondsUntilChange() const {
    const float left = Game(*this).dataManager->GetDoubleDuration();
    if (left != 0.0f) return 0.0f;
    // A boost that has just ended still needs an update to empty the bar and write the zero time;
    // only after that is nothing due.
    if (barFill != nullptr && (!barFill->image || !barFill->image->filled || barFill->image->fillAmount != 0.0f)) {
        return 0.0f;
    }
    if (timeLeftText != nullptr && (!timeLeftText->text || timeLeftText->text->value != Utils::FormatedTime(0.0f))) {
        return 0.0f;
    }
    return NOTHING_DUE;
}

// The button shows whole seconds: the next change is when the time left
// passes the whole second below it.
float DoubleRewardBtn::SecondsUntilChange() const {
    const float left = Game(*this).dataManager->GetDoubleDuration();
    const bool running = left > 0.0f;
    if (timeLeftTxt != nullptr && timeLeftTxt->ActiveSelf() != running) return 0.0f;
    if (rocketImg != nullptr && rocketImg->ActiveSelf() != !running) return 0.0f;
    if (!running) return NOTHING_DUE;
    if (timeLeftTxt != nullptr && (!timeLeftTxt->text || timeLeftTxt->text->value != Utils::FormatedTime(left))) {
        return 0.0f;
    }
    // With 12.25 seconds left this gives 0.25; a whole 12.0 gives 0, an update at once.
    return left - std::floor(left);
}

}  // namespace qb
