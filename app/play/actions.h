#pragma once

// The player's actions on a headless scene, each one the same tap, drag or
// key the player makes (the same calls, the same refusals), answering whether
// it was done or why not. The script commands and the bots both act through
// it; nothing here writes the record itself.

#include <string>

#include "app/play/headless_driver.h"

namespace qb {

struct ActionResult {
    bool done = false;
    std::string why;  // empty when done

    static ActionResult Done() { return {true, ""}; }
    static ActionResult No(std::string reason) { return {false, std::move(reason)}; }
    explicit operator bool() const { return done; }
};

class PlayerActions {
public:
    explicit PlayerActions(HeadlessDriver& driver);

    // Buying: the main screen's buy button (the highest tier coins buy), a
    // shop row's coin or gem button (the shop must be open), and the board's
    // buy of any tier as a row does it, for coins or gems.
    ActionResult BuyMain();
    ActionResult BuyShopRow(int tier, bool gems);
    ActionResult Buy(int tier, bool gems);

    // The board: a drag from spot `from` onto spot `to` (move, swap or merge),
    // onto the delete target, and a tap on a spot's box.
    ActionResult Move(int from, int to);
    ActionResult Delete(int from);
    ActionResult TapBox(int spot);

    // Screens: navigation to a screen identifier as its button does, the
    // back key, and a tap on any button by its element's name.
    ActionResult OpenScreen(const std::string& screen);
    ActionResult Back();
    ActionResult Click(const std::string& elementName);

    // Offline pay and the x2 boost.
    ActionResult CollectOffline();
    ActionResult DoubleOffline();  // asks for the ad; WatchAd... pays
    ActionResult BuyBoostWithGems();
    ActionResult BoostWithAd();    // asks for the ad; WatchAd... grants

    // Rewards. The present: a tap on the floating present opens its offer,
    // taken for an ad (WatchAd... grants) or for gems. The reward
    // confirmation's collect button. The daily reward's collectable day
    // (the "dailyreward" screen must be open), or its double for an ad. The
    // wheel's spin for gems or an ad (the "spin" screen must be open) and its
    // reward's collect button. A task row's claim button (rows from 1, as the
    // "tasks" screen lists them).
    ActionResult TapPresent();
    ActionResult ClaimPresentWithAd();
    ActionResult ClaimPresentWithGems();
    ActionResult CollectReward();
    ActionResult CollectDaily();
    ActionResult CollectDailyDouble();
    ActionResult Spin(bool withAd);
    ActionResult CollectSpinReward();
    ActionResult ClaimTask(int row);
    int TaskRows() const;
    bool TaskClaimable(int row) const;

    // The ad service's reports, as the ad network makes them.
    ActionResult AdLoaded(const std::string& placement);
    ActionResult WatchAdToEnd(const std::string& placement);
    ActionResult SkipAd(const std::string& placement);
    ActionResult FailAd(const std::string& placement);

    // Going away: pause, the trusted clock moves `seconds`, resume. No frame
    // runs while away; the resume pays what the game pays a returning player.
    ActionResult GoAway(double seconds);

    // Whether an element of this name is shown (in hierarchy).
    bool Shown(const std::string& elementName) const;
    // The last text the info panel showed, and how often it has shown one.
    std::string LastInfo() const;
    int InfoCount() const;

    HeadlessDriver& driver;

    // TapBox's answer when the tap was made but the box did not take it.
    static constexpr const char* BOX_IGNORED = "the box ignored the tap";

private:
    // Runs `act`; done when `changed` says the game took it, else the info
    // panel's message when it showed one, else `silentWhy`.
    template <class Act, class Changed>
    ActionResult Attempt(Act act, Changed changed, const std::string& silentWhy);
    // Runs `act` and reports the buy the board decided for it; else the info
    // panel's message when it showed one, else `silentWhy`.
    template <class Act>
    ActionResult BuyThrough(Act act, const std::string& silentWhy);
};

}  // namespace qb
