#pragma once

// Rewarded videos on the desktop, where no ad network exists: a stand-in a
// player can use. A placement reports loaded a moment after it is asked for;
// a show is a full-screen countdown that the window draws (see
// sdl_ad_panel.h) and that completes when it runs out or is skipped when
// closed early. Every report reaches its listener from Poll, which the
// window's loop calls once per frame on the game thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "engine/ports.h"

namespace qb {

class DesktopAdService : public AdService {
public:
    static constexpr double LOAD_SECONDS = 0.5;
    static constexpr double SHOW_SECONDS = 5.0;

    // `failureRate` (0..1, clamped; not a number counts as 0): the share of
    // shows that fail instead of starting.
    explicit DesktopAdService(double failureRate = 0.0, uint64_t seed = std::random_device{}());

    void Initialize(const std::string& gameId, bool testMode) override;
    bool IsInitialized() const override { return initialized_; }
    void Load(const std::string& placement, AdListener* listener) override;
    void Show(const std::string& placement, AdListener* listener) override;

    // Moves the stand-in to `nowSeconds` (any steady clock, never going back)
    // and delivers the reports that are due, in the order they fell due.
    void Poll(double nowSeconds);
    // Seconds from `nowSeconds` until Poll has a report to deliver or a show
    // to end (infinity: none pending).
    double SecondsUntilDue(double nowSeconds) const;

    // The countdown the window draws while an ad shows.
    bool Showing() const { return showing_; }
    const std::string& ShowingPlacement() const { return showPlacement_; }
    double SecondsLeft() const;
    // The panel's close button: the ad ends now, skipped.
    void Close();

    double FailureRate() const { return failureRate_; }
    bool IsLoaded(const std::string& placement) const;

private:
    struct Report {
        double due;
        std::function<void()> deliver;
    };
    void Queue(double due, std::function<void()> deliver);
    void Finish(AdShowCompletion how);

    double failureRate_;
    std::mt19937_64 random_;
    bool initialized_ = false;
    double now_ = 0.0;
    bool clockStarted_ = false;
    std::map<std::string, bool> loaded_;  // placement -> its load was reported
    std::deque<Report> reports_;
    bool showing_ = false;
    std::string showPlacement_;
    AdListener* showListener_ = nullptr;
    double showEnds_ = 0.0;
};

}  // namespace qb
