#include "adapters/desktop/desktop_ads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace qb {

DesktopAdService::DesktopAdService(double failureRate, uint64_t seed)
    : failureRate_(std::isfinite(failureRate) ? std::clamp(failureRate, 0.0, 1.0) : 0.0), random_(seed) {}

void DesktopAdService::Initialize(const std::string&, bool) { initialized_ = true; }

bool DesktopAdService::IsLoaded(const std::string& placement) const {
    auto it = loaded_.find(placement);
    return it != loaded_.end() && it->second;
}

void DesktopAdService::Queue(double due, std::function<void()> deliver) {
    // Kept in due order; equal times keep the order they were asked in.
    auto at = std::upper_bound(reports_.begin(), reports_.end(), due,
                               [](double d, const Report& r) { return d < r.due; });
    reports_.insert(at, Report{due, std::move(deliver)});
}

void DesktopAdService::Load(const std::string& placement, AdListener* listener) {
    Queue(now_ + LOAD_SECONDS, [this, placement, listener] {
        loaded_[placement] = true;
        if (listener) listener->OnAdLoaded(placement);
    });
}

void DesktopAdService::Show(const std::string& placement, AdListener* listener) {
    auto fail = [this, placement, listener](const std::string& why) {
        Queue(now_, [placement, listener, why] {
            if (listener) listener->OnAdShowFailure(placement, why);
        });
    };
    if (showing_) return fail("Another ad is showing");
    if (!IsLoaded(placement)) return fail("The ad is not loaded");
    if (failureRate_ > 0.0 && std::uniform_real_distribution<double>(0.0, 1.0)(random_) < failureRate_) {
        return fail("The ad could not be shown");
    }
    // The panel is up at once, so no press reaches the game meanwhile; the
    // start report follows on the next poll, as from a real network.
    showing_ = true;
    showPlacement_ = placement;
    showListener_ = listener;
    showEnds_ = now_ + SHOW_SECONDS;
    Queue(now_, [placement, listener] {
        if (listener) listener->OnAdShowStart(placement);
    });
}

double DesktopAdService::SecondsLeft() const { return showing_ ? std::max(0.0, showEnds_ - now_) : 0.0; }

void DesktopAdService::Finish(AdShowCompletion how) {
    if (!showing_) return;
    showing_ = false;
    std::string placement = showPlacement_;
    AdListener* listener = showListener_;
    showListener_ = nullptr;
    Queue(now_, [placement, listener, how] {
        if (listener) listener->OnAdShowComplete(placement, how);
    });
}

void DesktopAdService::Close() { Finish(AdShowCompletion::Skipped); }

void DesktopAdService::Poll(double nowSeconds) {
    if (!std::isfinite(nowSeconds)) return;
    if (!clockStarted_) {
        // The first poll sets the time base: what was asked before it counts
        // from here.
        clockStarted_ = true;
        double shift = nowSeconds - now_;
        for (Report& r : reports_) r.due += shift;
        if (showing_) showEnds_ += shift;
    }
    now_ = std::max(now_, nowSeconds);
    if (showing_ && now_ >= showEnds_) Finish(AdShowCompletion::Completed);
    // Most polls find nothing due.
    if (reports_.empty() || reports_.front().due > now_) return;
    // A report may ask for more (a reload after a completion); those wait
    // for the next poll, so one poll never runs without end.
    std::vector<Report> due;
    while (!reports_.empty() && reports_.front().due <= now_) {
        due.push_back(std::move(reports_.front()));
        reports_.pop_front();
    }
    for (Report& r : due) r.deliver();
}

double DesktopAdService::SecondsUntilDue(double nowSeconds) const {
    // Before the first poll the time base is not set: poll at once.
    if (!clockStarted_) return 0.0;
    const double now = std::max(now_, nowSeconds);
    double soonest = std::numeric_limits<double>::infinity();
    if (showing_) soonest = showEnds_ - now;
    if (!reports_.empty()) soonest = std::min(soonest, reports_.front().due - now);
    return std::max(0.0, soonest);
}

}  // namespace qb
