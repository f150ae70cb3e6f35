#pragma once

// The one rewarded-ad flow every feature follows: its own placement, an
// isAdReady flag set by a loaded report and never cleared, a refusal while
// nothing has loaded, and a grant only when this placement, asked for by this
// feature, was shown to completion, followed by the day's ad count and the
// tasks badge, in that order.

#include <functional>
#include <string>

#include "engine/ports.h"

namespace qb {

class Component;

class RewardedAd : public AdListener {
public:
    static constexpr const char* FAILED_TEXT = "Failed to load the ad";
    static constexpr const char* FAILED_LOG = "The ad did not finish due to an error.";
    static constexpr const char* CLOSED_EARLY_TEXT = "The ad was closed early: no reward";

    // `owner` is the feature's component (its scene, ports and info panel);
    // `grant` pays the reward. `notReadyText` is what the player reads when
    // nothing has loaded yet.
    RewardedAd(Component& owner, std::string placement, std::function<void()> grant,
               std::string notReadyText = FAILED_TEXT);

    // Asks the ad service to load the placement: once, at the feature's
    // start-up step.
    void Load();
    // The player's request: refused with the not-ready text while nothing has
    // loaded, otherwise the service is asked to show the placement. True when
    // the ad was asked for.
    bool Show();

    const std::string& Placement() const { return placement_; }
    // An ad of this feature is on screen, waiting for its report.
    bool Waiting() const { return showRequested_; }

    bool isAdReady = false;

    void OnAdLoaded(const std::string& placement) override;
    void OnAdShowComplete(const std::string& placement, AdShowCompletion state) override;
    void OnAdShowFailure(const std::string& placement, const std::string& message) override;

private:
    Component& owner_;
    std::string placement_;
    std::function<void()> grant_;
    std::string notReadyText_;
    bool showRequested_ = false;
};

}  // namespace qb
