#include "rewards/spin_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "income/earnings_manager.h"
#include "engine/element.h"
#include "engine/element_helpers.h"
#include "engine/ports.h"
#include "rules/utils.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

SpinScreen::SpinScreen() : ad(*this, spinPlacementId, [this] { OnAdSpinWatched(); }) {}

void SpinScreen::Start() {
    ad.Load();
    RefreshAvailableSpins();
}

void SpinScreen::OnClickSpin() {
    if (isStarted) return;
    DataManager* data = Game(*this).dataManager;
    const int32_t price = EconomyOf(*this).wheelGemPrice;
    if (!data || data->GetGems() < price) return;
    data->AddGems(-price, GemSource::Buy);
    TurnWheel();
}

void SpinScreen::OnClickSpinForAd() {
    DataManager* data = Game(*this).dataManager;
    if (isStarted || !data || data->GetTodaySpins() > EconomyOf(*this).wheelAdSpinsPerDay - 1) return;
    ad.Show();
}

void SpinScreen::OnAdSpinWatched() {
    DataManager* data = Game(*this).dataManager;
    if (!data) return;
    // The first ad spin of a new day stores 1, whatever yesterday's count was.
    data->data.spinsToday = data->GetTodaySpins() + 1;
    data->SetLastSpin();
    TurnWheel();
    RefreshAvailableSpins();
    // The day's ad count and the tasks badge follow in the ad flow.
}

void SpinScreen::TurnWheel() {
    _currentLerpRotationTime = 0.0f;
    _sectorsAngles = {60.0f, 120.0f, 180.0f, 240.0f, 300.0f, 360.0f};
    int index = 0;
    // Angle i rests on sector (i + 1) mod 6 (the sixth turn is a whole one).
    const auto& weights = EconomyOf(*this).wheelWeights;
    const bool even = std::all_of(weights.begin(), weights.end(), [&](int32_t w) { return w == weights[0]; });
    if (Random* random = GetPorts().random; random != nullptr && even) {
        index = std::clamp(random->Range(0, static_cast<int>(_sectorsAngles.size())), 0,
                           static_cast<int>(_sectorsAngles.size()) - 1);
    } else if (random != nullptr) {
        int total = 0;
        for (int32_t w : weights) total += w;
        int roll = random->Range(0, std::max(1, total));
        for (int i = 0; i < static_cast<int>(_sectorsAngles.size()); ++i) {
            const int32_t w = weights[static_cast<size_t>((i + 1) % WHEEL_SECTOR_COUNT)];
            if (roll < w) {
                index = i;
                break;
            }
            roll -= w;
        }
    }
    const float angle = _sectorsAngles[static_cast<size_t>(index)];
    _finalAngle = -(angle + FULL_TURNS_DEGREES);
    isStarted = true;
    SetShown(BackBtn, false);
}

void SpinScreen::Update(float dt) {
    if (!isStarted) return;
    _currentLerpRotationTime += dt;
    // The rotation is read back as the engine keeps it, within one turn, so a
    // spin that ends on the sector of the one before still turns its time.
    const float current = Circle ? Circle->NormalizedRotation() : 0.0f;
    const bool ended = _currentLerpRotationTime > SPIN_SECONDS || current == _finalAngle;
    if (ended) EndSpin();

    const float u = _currentLerpRotationTime * 0.25f;
    float e = u * u * u * (u * (6.0f * u - 15.0f) + 10.0f);
    e = std::clamp(e, 0.0f, 1.0f);
    if (Circle) Circle->rotation = _startAngle + (_finalAngle - _startAngle) * e;
    // The labels turn with the wheel (they are on it) and back by as much
    // about themselves: upright all the way, and where the wheel comes to rest.
    for (Element* label : Labels) {
        if (label && Circle) label->rotation = -Circle->rotation;
    }
}

void SpinScreen::EndSpin() {
    // Set to exactly the full time so that Update, on return, gets u = 1 and e = 1 and puts the
    // wheel on _finalAngle even after a long frame.
    _currentLerpRotationTime = SPIN_SECONDS;
    // Cleared first, so that navigation lets the reward screen open.
    isStarted = false;
    SetShown(BackBtn, true);
    // fmod keeps the sign, as the cases in RewardForAngle need: -1980 leaves -180, a Multiplier2,
    // and -2160 leaves zero, a Multiplier5. The wheel looks the same at both angles, so the next
    // spin starts without a jump.
    _startAngle = std::fmod(_finalAngle, 360.0f);
    GiveAwardByAngle();
}

std::optional<SpinReward> SpinScreen::RewardForAngle(float startAngle) {
    // A spin rests turned back by whole sixths, within one turn.
    const int angle = static_cast<int>(startAngle);
    const int sixth = 360 / WHEEL_SECTOR_COUNT;
    if (angle > 0 || angle <= -360 || angle % sixth != 0) return std::nullopt;
    return WHEEL_SECTORS[static_cast<size_t>(-angle / sixth)];
}

void SpinScreen::GiveAwardByAngle() {
    std::optional<SpinReward> reward = RewardForAngle(_startAngle);
    if (reward && spinRewardScreen) spinRewardScreen->SetUp(*reward);
}

void SpinScreen::RefreshAvailableSpins() {
    DataManager* data = Game(*this).dataManager;
    const int32_t today = data ? data->GetTodaySpins() : 0;
    const int32_t perDay = EconomyOf(*this).wheelAdSpinsPerDay;
    SetText(spinsAvailable, "(" + std::to_string(perDay - today) + "/" + std::to_string(perDay) + ")");
    const bool usedUp = today == perDay;
    if (spinForAdGroup) spinForAdGroup->opacity = usedUp ? DIMMED_OPACITY : 1.0f;
    SetShown(comeBackTxt, usedUp);
}

void SpinScreen::SetActiveAdButton(bool active) {
    // Changes the look alone: OnClickSpinForAd decides from the day's count, and the next
    // RefreshAvailableSpins sets the opacity again.
    if (spinForAdGroup) spinForAdGroup->opacity = active ? 1.0f : DIMMED_OPACITY;
}

// SpinRewardScreen ------------------------------------------------------------------

void SpinRewardScreen::SetUp(SpinReward rewardType) {
    GameContext& game = Game(*this);
    if (game.screenManager) game.screenManager->GoToScreen("spinreward");
    if (earningsManager) earningsManager->ResetPendingAmount();
    for (Element* picture : {coinsImage, gemsImage, goldenBoxImage, multiplier2Image, multiplier5Image}) {
        SetShown(picture, false);
    }
    lastReward = rewardType;
    DataManager* data = game.dataManager;
    if (!data) return;

    auto grantCoins = [&](double hours) {
        SetShown(coinsImage, true);
        // Worth that many hours of the board's income without the boosts.
        const double amount = Utils::GetCoinsPerSecond(EconomyOf(*this), data->data) * 60 * 60 * hours;
        SetText(amountTxt, "+" + Utils::FormatedNumber(amount));
        data->AddCoins(amount);
        // The coin read-outs hold the reward back until the player goes back to the wheel.
        if (earningsManager) earningsManager->SetPendingCoins(amount);
    };

    switch (rewardType) {
        case SpinReward::Coins2h:
            grantCoins(EconomyOf(*this).wheelCoinsHoursSmall);
            break;
        case SpinReward::Coins6h:
            grantCoins(EconomyOf(*this).wheelCoinsHoursLarge);
            break;
        case SpinReward::Gems:
            SetShown(gemsImage, true);
            SetText(amountTxt, "+" + std::to_string(EconomyOf(*this).wheelGems));
            data->AddGems(EconomyOf(*this).wheelGems, GemSource::Reward);
            break;
        case SpinReward::GoldenBox:
            SetShown(goldenBoxImage, true);
            SetText(amountTxt, std::to_string(EconomyOf(*this).wheelGoldenBoxes) + " Golden Boxes");
            data->AddGoldenBoxes(EconomyOf(*this).wheelGoldenBoxes);
            break;
        case SpinReward::Multiplier2:
            SetShown(multiplier2Image, true);
            SetText(amountTxt, "2x for " + std::to_string(static_cast<long>(EconomyOf(*this).wheelX2Seconds)) + "s");
            data->AddDoubleDuration(EconomyOf(*this).wheelX2Seconds);
            break;
        case SpinReward::Multiplier5:
            SetShown(multiplier5Image, true);
            SetText(amountTxt, "5x for " + std::to_string(static_cast<long>(EconomyOf(*this).wheelX5Seconds)) + "s");
            data->AddQuintupleDuration(EconomyOf(*this).wheelX5Seconds);
            break;
    }
}

float SpinScreen::SecondsUntilChange() const { return isStarted ? 0.0f : NOTHING_DUE; }

}  // namespace qb
