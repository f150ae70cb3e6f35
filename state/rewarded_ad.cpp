#include "state/rewarded_ad.h"

#include "engine/component.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

RewardedAd::RewardedAd(Component& owner, std::string placement, std::function<void()> grant,
                       std::string notReadyText)
    : owner_(owner),
      placement_(std::move(placement)),
      grant_(std::move(grant)),
      notReadyText_(std::move(notReadyText)) {}

void RewardedAd::Load() {
    if (AdService* ads = owner_.GetPorts().ads) ads->Load(placement_, this);
}

bool RewardedAd::Show() {
    AdService* ads = owner_.GetPorts().ads;
    if (!isAdReady || ads == nullptr) {
        ShowInfo(owner_, notReadyText_);
        return false;
    }
    showRequested_ = true;
    ads->Show(placement_, this);
    return true;
}

// Any loaded report makes the feature ready, as the service reports its
// placements to whoever asked.
void RewardedAd::OnAdLoaded(const std::string& /*placement*/) { isAdReady = true; }

void RewardedAd::OnAdShowComplete(const std::string& placement, AdShowCompletion state) {
    if (placement != placement_) return;
    // One reward per ad the player asked for: a repeated or stray report
    // pays nothing.
    const bool asked = showRequested_;
    showRequested_ = false;
    if (!asked) return;
    if (state != AdShowCompletion::Completed) {
        // Closed before its end: the player sees why nothing came.
        if (state == AdShowCompletion::Skipped) ShowInfo(owner_, CLOSED_EARLY_TEXT);
        return;
    }
    if (grant_) grant_();
    if (DataManager* data = Game(owner_).dataManager) data->IncrementTodayAds();
    Emit(owner_, AdWatched{placement_});
    RefreshTasksAlert(owner_);
}

void RewardedAd::OnAdShowFailure(const std::string& placement, const std::string& /*message*/) {
    if (placement == placement_) showRequested_ = false;
    if (Log* log = owner_.GetPorts().log) log->Warn(FAILED_LOG);
    ShowInfo(owner_, FAILED_TEXT);
}

}  // namespace qb
