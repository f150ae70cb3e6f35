/*
 * Shows the daily reward streak as tiles and a badge, and pays gems when a reward is redeemed. The
 * streak and the time of the last collection, both held by the DataManager, decide what the panel
 * and the badge show. Redeeming pays first, then stamps the collection, then refreshes both views,
 * which would still offer the reward if they were refreshed before the stamp.
 */
#include "rewards/daily_rewards.h"

#include "engine/element.h"
#include "engine/ports.h"
#include "rules/constants.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

bool DailyRewardCollectedToday(const Component& component) {
    const DataManager* data = Game(component).dataManager;
    const TrustedClock* clock = component.GetPorts().clock;
    // Without data or a clock the reward counts as not collected, so the badge stays visible.
    if (data == nullptr || clock == nullptr) return false;
    return SameDay(data->GetLastDailyReward(), clock->Now());
}

// Tiles ---------------------------------------------------------------------------

void DailyRewardItem::Apply(float opacity, bool interactable, const std::string& background,
                            State state) {
    Element* own = GetElement();
    // Only parts the scene left unset fall back to the tile's own element.
    if (canvasGroup == nullptr) canvasGroup = own;
    if (button == nullptr) button = own;
    if (bgImage == nullptr) bgImage = own;
    if (canvasGroup != nullptr) canvasGroup->opacity = opacity;
    if (button != nullptr && button->button) button->button->interactable = interactable;
    // An empty picture id keeps the present picture.
    if (bgImage != nullptr && !background.empty()) {
        if (!bgImage->image) bgImage->image = Image{};
        bgImage->image->sprite = background;
    }
    if (collectedMark != nullptr) collectedMark->SetActive(state == State::Redeemed);
    state_ = state;
}

void DailyRewardItem::SetRedeemed() { Apply(0.5f, false, normalBg, State::Redeemed); }
void DailyRewardItem::SetRedeemable() { Apply(1.0f, true, redeemableBg, State::Redeemable); }
void DailyRewardItem::SetNormal() { Apply(1.0f, false, normalBg, State::Normal); }

// Badge ---------------------------------------------------------------------------

void DailyIcon::Start() { Refresh(); }

void DailyIcon::Refresh() {
    if (freeIcon != nullptr) freeIcon->SetActive(!DailyRewardCollectedToday(*this));
}

// Panel ---------------------------------------------------------------------------

DailyRewardsPanel::DailyRewardsPanel()
    : ad(*this, placementID, [this] { RedeemItemDouble(); }) {}

void DailyRewardsPanel::Start() {
    ad.Load();
    Refresh();
}

void DailyRewardsPanel::Refresh() {
    const int s = Game(*this).dataManager->data.dailyRewardStreak;
    const bool collected = DailyRewardCollectedToday(*this);
    for (size_t i = 0; i < rewardItems.size(); ++i) {
        DailyRewardItem* item = rewardItems[i];
        if (item == nullptr) continue;
        const int day = static_cast<int>(i);
        // A streak of 0 with today's reward collected marks every tile as collected. Otherwise,
        // with a streak of 2 and nothing collected today, tiles 0 and 1 are collected, tile 2 is
        // collectable and the rest are plain.
        if ((s == 0 && collected) || day < s) {
            item->SetRedeemed();
        } else if (day == s && !collected) {
            item->SetRedeemable();
        } else {
            item->SetNormal();
        }
    }
    if (doubleAdBtn != nullptr) {
        doubleAdBtn->opacity = collected ? DIMMED_OPACITY : 1.0f;
        doubleAdBtn->acceptsInput = !collected;
    }
}

void DailyRewardsPanel::Redeem(int multiplier) {
    DataManager* data = Game(*this).dataManager;
    const auto& table = EconomyOf(*this).dailyRewardGems;
    // Read before SetLastDaily() below, so the payment goes by the streak as it stood when the
    // reward was offered.
    int s = data->data.dailyRewardStreak;
    // A repaired record keeps the streak in 0..6; anything else pays day 1.
    if (s < 0 || s >= static_cast<int>(table.size())) s = 0;
    const int32_t g = table[static_cast<size_t>(s)] * multiplier;
    data->AddGems(g, GemSource::Reward);
    if (multiplier != 1) {
        if (Log* log = GetPorts().log) log->Info(SETTING_UP_LOG);
    }
    if (rewardScreen != nullptr) rewardScreen->SetUp(RewardType::Gems, static_cast<double>(g));
    data->SetLastDaily();
    Refresh();
    if (dailyIcon != nullptr) dailyIcon->Refresh();
}

void DailyRewardsPanel::RedeemItem() { Redeem(1); }

void DailyRewardsPanel::RedeemItemDouble() { Redeem(2); }

// Pays nothing itself: the doubled reward comes from the callback given to `ad` in the
// constructor.
void DailyRewardsPanel::OnClickAdButton() { ad.Show(); }

}  // namespace qb
