/*
 * Counts down to a floating present and runs the panel that sells one reward for gems or a
 * rewarded ad. When the countdown runs out it starts over by itself, and showing the present is a
 * separate step. On the panel a set-up call opens the screen and fixes the reward in currentReward
 * and, for coins, its amount in coinsReward. Both ways of paying end in ClaimReward, which reads
 * those fields, grants the reward and goes back to the main screen, so a set-up has to come before
 * a claim.
 */
#include "rewards/present.h"

#include <cmath>
#include <cstdio>

#include "income/earnings_manager.h"
#include "engine/animator.h"
#include "engine/element.h"
#include "engine/element_helpers.h"
#include "engine/ports.h"
#include "rules/utils.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

namespace {

// Seconds as the reward's text shows them: whole, or with their fraction.
std::string WholeSeconds(float seconds) {
    // Below 1e9 the value fits even a 32-bit long, so the cast cannot overflow. 30.0 gives "30",
    // while 2.5 goes on to %g and gives "2.5".
    if (seconds == std::floor(seconds) && seconds < 1e9f) return std::to_string(static_cast<long>(seconds));
    char b[32];
    std::snprintf(b, sizeof b, "%g", static_cast<double>(seconds));
    return b;
}

}  // namespace

// Floating present -----------------------------------------------------------

void FloatingPresentManager::Start() {
    // presentCooldown has to be set before this runs; a later change does not reach the countdown.
    // The default of 5 gives a period of 25 seconds.
    startingCooldown = presentCooldown + EXTRA_SECONDS;
    currentPresentCooldown = startingCooldown;
}

void FloatingPresentManager::Update(float dt) {
    currentPresentCooldown -= dt;
    // The overshoot is dropped: at -0.3 the next period is again the full 25 seconds, not 24.7.
    // The restart comes before StartFloating checks enabled, so a refused showing still uses up
    // its period.
    if (currentPresentCooldown < 0.0f) {
        currentPresentCooldown = startingCooldown;
        StartFloating();
    }
}

void FloatingPresentManager::StartFloating() {
    // While the tutorial holds the manager switched off nothing may pop up.
    if (!enabled) return;
    SetShown(presentGO, true);
    // From its start every time: an ignored present starts its float again.
    if (presentAnim != nullptr) presentAnim->Play(FLOATING_STATE);
}

void FloatingPresentManager::DisablePresent() {
    SetShown(presentGO, false);
    // Closing restarts the whole period, so the next present is counted from here and not from
    // when this one appeared.
    currentPresentCooldown = startingCooldown;
}

bool FloatingPresentManager::PresentShown() const {
    return presentGO != nullptr && presentGO->ActiveInHierarchy();
}

// Present panel ----------------------------------------------------------------

PresentRewardPanel::PresentRewardPanel()
    : ad(*this, placementID, [this] { ClaimReward(); }) {}

void PresentRewardPanel::Awake() { Game(*this).links.coinOffer = this; }

PresentRewardPanel::~PresentRewardPanel() { Detach(Game(*this).links.coinOffer, this); }

void PresentRewardPanel::Start() { ad.Load(); }

void PresentRewardPanel::Open() {
    if (screenManager != nullptr) screenManager->GoToScreen("presentreward");
    // A coin count-up in progress ends at once: the read-outs show the whole
    // balance behind the offer.
    if (earningsManager != nullptr) earningsManager->ResetPendingAmount();
}

void PresentRewardPanel::ShowOnly(Element* picture) {
    // At most one assigned picture can match; passing nullptr matches none and hides them all.
    for (Element* e : {coinsImage, goldenBoxImage, multiplier5Image}) SetShown(e, e == picture);
}

void PresentRewardPanel::SetUpRandom() {
    Open();
    ShowOnly(nullptr);
    Random* random = GetPorts().random;
    // The range's upper end is left out, so the three rewards are drawn as 0, 1 and 2. Without a
    // random source the offer is coins.
    const int k = random != nullptr ? random->Range(0, 3) : 0;
    if (k == 0) {
        currentReward = PresentReward::Coins;
        ShowOnly(coinsImage);
        // Worked out once and stored, so the claim pays the figure shown even if income changes
        // while the panel is open. An income of 50 a second over 600 seconds would offer 30000.
        const double c = Utils::GetCoinsPerSecond(EconomyOf(*this), Game(*this).dataManager->data) *
                         EconomyOf(*this).presentCoinsSeconds;
        SetText(amountTxt, "+" + Utils::FormatedNumber(c));
        coinsReward = c;
    } else if (k == 1) {
        currentReward = PresentReward::GoldenBoxes;
        ShowOnly(goldenBoxImage);
        SetText(amountTxt, std::to_string(EconomyOf(*this).presentGoldenBoxes) + " Golden Boxes");
    } else {
        currentReward = PresentReward::Multiplier5;
        ShowOnly(multiplier5Image);
        SetText(amountTxt, "5x for " + WholeSeconds(EconomyOf(*this).presentX5Seconds) + "s");
    }
}

void PresentRewardPanel::SetUpCoinsReward(double amount) {
    Open();
    ShowOnly(coinsImage);
    // An earlier random offer may have left another kind here, which ClaimReward would then grant
    // in place of the coins.
    currentReward = PresentReward::Coins;
    SetText(amountTxt, "+" + Utils::FormatedNumber(amount));
    coinsReward = amount;
}

void PresentRewardPanel::BuyWithGems() {
    DataManager* data = Game(*this).dataManager;
    const int32_t price = EconomyOf(*this).presentGemsPrice;
    // A balance equal to the price is enough: at a price of 5, 5 gems pay and 4 bring up the
    // message, with the offer left open.
    if (data->GetGems() < price) {
        ShowInfo(*this, NOT_ENOUGH_GEMS_TEXT);
        return;
    }
    data->AddGems(-price, GemSource::Buy);
    ClaimReward();
}

// Grants nothing itself: the constructor gave the ad ClaimReward as its callback.
void PresentRewardPanel::BuyWithAdWatch() { ad.Show(); }

// Takes no payment, so the caller has to have settled it. Coins come from the stored offer, while
// boxes and boost time are read from the economy at this moment.
void PresentRewardPanel::ClaimReward() {
    DataManager* data = Game(*this).dataManager;
    switch (currentReward) {
        case PresentReward::Multiplier5:
            data->AddQuintupleDuration(EconomyOf(*this).presentX5Seconds);
            break;
        case PresentReward::GoldenBoxes:
            data->AddGoldenBoxes(EconomyOf(*this).presentGoldenBoxes);
            break;
        case PresentReward::Coins:
            data->AddCoins(coinsReward);
            // Replaces whatever was pending: the read-outs count the reward up
            // as the panel closes.
            if (earningsManager != nullptr) earningsManager->SetPendingCoins(coinsReward);
            break;
    }
    if (screenManager != nullptr) screenManager->GoToScreen("main");
}

// Held at 0 from below, so a countdown that has run past its end reads as due now.
float FloatingPresentManager::SecondsUntilChange() const { return std::max(0.0f, currentPresentCooldown); }

}  // namespace qb
