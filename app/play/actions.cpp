/*
 * Plays the game the way a player would, mainly by clicks and drags through the headless driver,
 * and turns what came of it into Done or a refusal in words. A typical action checks that its
 * control is shown, notes some state, sends the gesture and compares the state afterwards. Buys
 * and drops read the board's own decision; other actions look at gems, panels, ad requests or the
 * info panel. Ad actions only ask for an ad: how it ends is reported separately through the ad
 * methods near the end.
 */
#include "app/play/actions.h"

#include <vector>

#include "app/scene/names.h"
#include "board/board_manager.h"
#include "board/box_on_board.h"
#include "income/double_reward_panel.h"
#include "income/offline_earning_panel.h"
#include "engine/animator.h"
#include "engine/element.h"
#include "rules/utils.h"
#include "rewards/daily_rewards.h"
#include "rewards/present.h"
#include "rewards/spin_screen.h"
#include "rewards/tasks.h"
#include "screens/info_panel.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

namespace {

// Without a data manager this is 0 both before and after an action, so a comparison of the two
// sees no change.
int Gems(Scene& scene) {
    DataManager* dm = Game(scene).dataManager;
    return dm ? dm->GetGems() : 0;
}

std::string SpotText(int spot) { return "spot " + std::to_string(spot); }

}  // namespace

PlayerActions::PlayerActions(HeadlessDriver& headlessDriver) : driver(headlessDriver) {}

// A missing element and a hidden one give the same answer, and an element under a hidden parent
// counts as hidden.
bool PlayerActions::Shown(const std::string& elementName) const {
    Element* e = driver.scene.Find(elementName);
    return e != nullptr && e->ActiveInHierarchy();
}

// The text may be left from an earlier message, so callers read it only after InfoCount() has
// changed.
std::string PlayerActions::LastInfo() const {
    Element* e = driver.scene.Find(names::INFO_TEXT);
    return e && e->text ? e->text->value : std::string();
}

// Counts how often the panel's show animation has been played. Comparing counts catches the same
// message shown twice in a row, which comparing texts would miss.
int PlayerActions::InfoCount() const {
    Element* e = driver.scene.Find(names::INFO_PANEL);
    if (e == nullptr || e->animator == nullptr) return 0;
    return e->animator->PlayCount(InfoPanel::SHOW_STATE);
}

// Judges an action by its effect. A change wins over a message, so an action that works and also
// shows some info still counts as done; a message without a change is the refusal, and silentWhy
// serves when neither happened. Callers must note their "before" values ahead of this call, since
// `changed` is asked right after `act`.
template <class Act, class Changed>
ActionResult PlayerActions::Attempt(Act act, Changed changed, const std::string& silentWhy) {
    const int infoBefore = InfoCount();
    act();
    if (changed()) return ActionResult::Done();
    if (InfoCount() != infoBefore) return ActionResult::No(LastInfo());
    return ActionResult::No(silentWhy);
}

// Buying ---------------------------------------------------------------------------
//
// A buy reports what the board decided for it: the board, not this file,
// knows why a buy is refused, and its words are the ones the player sees.

namespace {

ActionResult FromBuy(const BuyOutcome& outcome) {
    return outcome.Bought() ? ActionResult::Done() : ActionResult::No(outcome.why);
}

// Whatever is not a refusal counts as done.
ActionResult FromDrop(const DropOutcome& outcome) {
    return outcome.Refused() ? ActionResult::No(outcome.why) : ActionResult::Done();
}

}  // namespace

// The board's counter tells whether this gesture led to a decision. If it goes from 4 to 5,
// LastBuy() belongs to this tap; if it stays at 4, LastBuy() is about an older buy and must not be
// read, so the info panel and then silentWhy give the reason.
template <class Act>
ActionResult PlayerActions::BuyThrough(Act act, const std::string& silentWhy) {
    BoardManager* board = Game(driver.scene).boardManager;
    if (board == nullptr) return ActionResult::No("the scene has no board");
    const long decided = board->BuysDecided();
    const int infoBefore = InfoCount();
    act();
    if (board->BuysDecided() != decided) return FromBuy(board->LastBuy());
    if (InfoCount() != infoBefore) return ActionResult::No(LastInfo());
    return ActionResult::No(silentWhy);
}

ActionResult PlayerActions::BuyMain() {
    if (!Shown(names::MAIN_BUY_BUTTON)) return ActionResult::No("the main buy button is not shown");
    return BuyThrough([&] { driver.Click(names::MAIN_BUY_BUTTON); }, "the main buy button did not answer");
}

// The checks run from the outside in: the row exists, the shop is open, the row is not locked, the
// wanted currency has a button. Each gives its own reason, so their order decides what the caller
// is told.
ActionResult PlayerActions::BuyShopRow(int tier, bool gems) {
    const std::string row = names::ShopRow(tier);
    if (driver.scene.Find(row) == nullptr) return ActionResult::No("the shop has no row " + std::to_string(tier));
    if (!Shown(row)) return ActionResult::No("the shop is not open");
    // A tap on a locked row lands on its lock cover, which says what unlocks it.
    const std::string lock = names::ShopRowLock(tier);
    if (Shown(lock)) {
        return BuyThrough([&] { driver.Click(lock); }, "row " + std::to_string(tier) + " is locked");
    }
    const std::string button = gems ? names::ShopRowGemButton(tier) : names::ShopRowCoinButton(tier);
    // An open row that hides the wanted button is taken to sell for the other currency: asking for
    // gems on row 3 without a gem button gives "row 3 sells for coins only".
    if (!Shown(button)) {
        return ActionResult::No(std::string("row ") + std::to_string(tier) + " sells for " +
                                (gems ? "coins" : "gems") + " only");
    }
    return BuyThrough([&] { driver.Click(button); }, "the row's button did not answer");
}

// Goes straight to the board without a tap, so neither the shop nor the row has to be shown.
ActionResult PlayerActions::Buy(int tier, bool gems) {
    BoardManager* board = Game(driver.scene).boardManager;
    if (board == nullptr) return ActionResult::No("the scene has no board");
    return FromBuy(board->BuyNewObject(tier, gems));
}

// The board ------------------------------------------------------------------------
//
// A drag reports the board's own decision for the release. When no release
// reached the board (nothing on the spot to grab), the rule says why it
// would not have taken it.

ActionResult PlayerActions::Move(int from, int to) {
    BoardManager* board = Game(driver.scene).boardManager;
    if (board == nullptr) {
        // A scene of spots without the game's board: only the gesture.
        if (!driver.DragSpot(from, to)) return ActionResult::No("no such spot");
        return ActionResult::Done();
    }
    const int n = board->SpotCount();
    // Both ends are checked before anything is dragged. With 12 spots, 0 to 11 pass, and -1 or 12
    // is refused with the valid range in the answer.
    if (from < 0 || from >= n || to < 0 || to >= n) {
        return ActionResult::No("no such spot (spots are 0.." + std::to_string(n - 1) + ")");
    }
    const long decided = board->DropsDecided();
    // The finger drags whatever the answer: a refused drop glides home.
    driver.DragSpot(from, to);
    // An unchanged counter means that LastDrop() is from an earlier drag, so the rule is asked
    // about this pair of spots instead.
    return FromDrop(board->DropsDecided() != decided ? board->LastDrop() : board->PreviewChangePosition(from, to));
}

ActionResult PlayerActions::Delete(int from) {
    BoardManager* board = Game(driver.scene).boardManager;
    if (board == nullptr) {
        if (!driver.DragSpotToDelete(from)) return ActionResult::No("no such spot or no delete target");
        return ActionResult::Done();
    }
    if (from < 0 || from >= board->SpotCount()) return ActionResult::No("no such spot");
    // Checked ahead of the drag, so that a scene without the target is reported as such and not as
    // a refused drop.
    if (driver.scene.Find(names::DELETE_BUTTON) == nullptr) return ActionResult::No("the scene has no delete target");
    const long decided = board->DropsDecided();
    driver.DragSpotToDelete(from);
    // As in Move, the last decision is used only if this drag caused one; otherwise the drop rule
    // is applied to the board's present facts with the trash as the target.
    return FromDrop(board->DropsDecided() != decided ? board->LastDrop()
                                                     : DecideDrop(board->Facts(), from, DROP_ON_TRASH));
}

ActionResult PlayerActions::TapBox(int spot) {
    BoardManager* board = Game(driver.scene).boardManager;
    if (board == nullptr) return ActionResult::No("the scene has no board");
    if (spot < 0 || spot >= board->SpotCount()) return ActionResult::No("no such spot");
    std::string name;
    // -1 stands for no box. A plain box is looked for first, so the golden one is tapped only
    // where there is no plain one.
    if (board->BoxAt(spot) != -1) {
        name = names::SpotBox(spot);
    } else if (board->GoldenBoxAt(spot) != -1) {
        name = names::SpotGoldenBox(spot);
    } else {
        return ActionResult::No(SpotText(spot) + " holds no box");
    }
    if (!Shown(name)) return ActionResult::No("the box on " + SpotText(spot) + " is not shown");
    // Find() needs no null check here, because Shown() has just found the same name.
    auto* box = driver.scene.Find(name)->GetComponent<BoxOnBoard>();
    if (box == nullptr) return ActionResult::No("the scene has no box view on " + SpotText(spot));
    // The box shakes before it opens: the tap is taken when it starts to shake.
    if (!box->startedCountdown) return ActionResult::No("the box on " + SpotText(spot) + " is already opening");
    driver.Click(name);
    // The flag was true before the click, and a tap that is taken clears it; still true means that
    // the box ignored the tap.
    if (box->startedCountdown) return ActionResult::No(BOX_IGNORED);
    return ActionResult::Done();
}

// Screens ---------------------------------------------------------------------------

ActionResult PlayerActions::OpenScreen(const std::string& screen) {
    ScreenManager* nav = Game(driver.scene).screenManager;
    if (nav == nullptr) return ActionResult::No("the scene has no navigation");
    // A refused screen still becomes the current one: only what is shown
    // tells whether it opened.
    const std::vector<std::string> shownBefore = nav->ShownPanels();
    const int infoBefore = InfoCount();
    nav->GoToScreen(screen);
    // Unlike in Attempt, the message is looked at before the change: a refused request may still
    // alter which panels are shown, and must not pass for an opened screen.
    if (InfoCount() != infoBefore) return ActionResult::No(LastInfo());
    if (nav->ShownPanels() != shownBefore) return ActionResult::Done();
    // Nothing moved and nothing was said, so the reason is worked out from the state: the panel is
    // open already, the board is the screen asked for, no panel has that name, or else navigation
    // refused.
    Element* panel = nav->Panel(screen);
    if (panel != nullptr && panel->ActiveInHierarchy()) return ActionResult::No("\"" + screen + "\" is open already");
    if (screen == "main") return ActionResult::No("the board is shown already");
    return ActionResult::No(panel == nullptr ? "no screen \"" + screen + "\"" : "navigation refused");
}

// A change of either the current screen or the set of shown panels counts, since a panel can close
// while the current screen keeps its name. Without navigation neither can be seen, and the answer
// is a refusal.
ActionResult PlayerActions::Back() {
    ScreenManager* nav = Game(driver.scene).screenManager;
    const std::string before = nav ? nav->currentScreen : std::string();
    const std::vector<std::string> shownBefore = nav ? nav->ShownPanels() : std::vector<std::string>{};
    return Attempt([&] { driver.Back(); },
                   [&] { return nav && (nav->currentScreen != before || nav->ShownPanels() != shownBefore); },
                   "nothing to go back from");
}

// Done means that the button took the click; whether the click had any effect is not looked at.
ActionResult PlayerActions::Click(const std::string& elementName) {
    Element* e = driver.scene.Find(elementName);
    if (e == nullptr) return ActionResult::No("no element named \"" + elementName + "\"");
    if (!e->button) return ActionResult::No("\"" + elementName + "\" has no button");
    // A hidden or disabled button ignores the click, as it ignores a tap.
    if (!driver.Click(elementName)) return ActionResult::No("\"" + elementName + "\" is not shown or not enabled");
    return ActionResult::Done();
}

// Offline pay and the x2 boost ----------------------------------------------------------

ActionResult PlayerActions::CollectOffline() {
    if (!Shown(names::OFFLINE_COLLECT_BUTTON)) return ActionResult::No("the offline pay is not shown");
    driver.Click(names::OFFLINE_COLLECT_BUTTON);
    return ActionResult::Done();
}

// Success is one more entry in the ad port's list of shows, so Done means that the ad was asked
// for, not that the pay has been doubled.
ActionResult PlayerActions::DoubleOffline() {
    if (!Shown(names::OFFLINE_AD_BUTTON)) return ActionResult::No("the offline pay is not shown");
    // A scene with this button must also have the panel element, as the result of Find() is used
    // without a check.
    auto* panel = driver.scene.Find(names::OFFLINE_EARNING_PANEL)->GetComponent<OfflineEarningPanel>();
    const size_t shows = driver.ports.ads.shows.size();
    // The fallback reason is an argument, so it is chosen from the ad's state before the click,
    // not after it.
    return Attempt([&] { driver.Click(names::OFFLINE_AD_BUTTON); },
                   [&] { return driver.ports.ads.shows.size() != shows; },
                   panel && !panel->ad.isAdReady ? OfflineEarningPanel::NOT_LOADING_TEXT : "the ad was not asked for");
}

ActionResult PlayerActions::BuyBoostWithGems() {
    if (!Shown(names::DOUBLE_REWARD_GEMS_BUTTON)) return ActionResult::No("the x2 boost screen is not open");
    DataManager* dm = Game(driver.scene).dataManager;
    const int gems = Gems(driver.scene);
    const float left = dm ? dm->GetDoubleDuration() : 0.0f;
    // Either fewer gems or a different boost time proves the purchase. When neither moves and no
    // message appears, the answer is that there are not enough gems.
    return Attempt([&] { driver.Click(names::DOUBLE_REWARD_GEMS_BUTTON); },
                   [&] { return Gems(driver.scene) != gems || (dm && dm->GetDoubleDuration() != left); },
                   DoubleRewardPanel::NOT_ENOUGH_GEMS_TEXT);
}

ActionResult PlayerActions::BoostWithAd() {
    if (!Shown(names::DOUBLE_REWARD_AD_BUTTON)) return ActionResult::No("the x2 boost screen is not open");
    const size_t shows = driver.ports.ads.shows.size();
    return Attempt([&] { driver.Click(names::DOUBLE_REWARD_AD_BUTTON); },
                   [&] { return driver.ports.ads.shows.size() != shows; }, "the ad was not asked for");
}

// Rewards ---------------------------------------------------------------------------------

ActionResult PlayerActions::TapPresent() {
    if (!Shown(names::FLOATING_PRESENT)) return ActionResult::No("the present is not shown");
    // The tap itself pays nothing out that is checked here; the proof is that the present's offer
    // panel has come up.
    return Attempt([&] { driver.Click(names::FLOATING_PRESENT); }, [&] { return Shown(names::PanelOf(names::PRESENT_REWARD)); },
                   "the present did not open");
}

ActionResult PlayerActions::ClaimPresentWithAd() {
    if (!Shown(names::PRESENT_REWARD_AD_BUTTON)) return ActionResult::No("the present's offer is not open");
    const size_t shows = driver.ports.ads.shows.size();
    return Attempt([&] { driver.Click(names::PRESENT_REWARD_AD_BUTTON); },
                   [&] { return driver.ports.ads.shows.size() != shows; }, "the ad was not asked for");
}

ActionResult PlayerActions::ClaimPresentWithGems() {
    if (!Shown(names::PRESENT_REWARD_GEMS_BUTTON)) return ActionResult::No("the present's offer is not open");
    const int gems = Gems(driver.scene);
    // Only a changed gem balance counts as a claim, so the balance is read before the click.
    return Attempt([&] { driver.Click(names::PRESENT_REWARD_GEMS_BUTTON); }, [&] { return Gems(driver.scene) != gems; },
                   PresentRewardPanel::NOT_ENOUGH_GEMS_TEXT);
}

ActionResult PlayerActions::CollectReward() {
    if (!Shown(names::REWARD_SCREEN_COLLECT_BUTTON)) return ActionResult::No("no reward is announced");
    driver.Click(names::REWARD_SCREEN_COLLECT_BUTTON);
    return ActionResult::Done();
}

ActionResult PlayerActions::CollectDaily() {
    DailyRewardsPanel* panel = driver.scene.FindComponent<DailyRewardsPanel>();
    if (panel == nullptr) return ActionResult::No("the scene has no daily rewards");
    if (!panel->GetElement()->ActiveInHierarchy()) return ActionResult::No("the daily reward screen is not open");
    for (DailyRewardItem* item : panel->rewardItems) {
        // Takes the first redeemable day and returns from inside the loop, so one call collects at
        // most one day. The click goes by element name, which must therefore differ from item to
        // item.
        if (item == nullptr || item->CurrentState() != DailyRewardItem::State::Redeemable) continue;
        const std::string name = item->GetElement()->name;
        return Attempt([&] { driver.Click(name); },
                       [&] { return item->CurrentState() != DailyRewardItem::State::Redeemable; },
                       "the day was not taken");
    }
    return ActionResult::No("no day to collect today");
}

ActionResult PlayerActions::CollectDailyDouble() {
    DailyRewardsPanel* panel = driver.scene.FindComponent<DailyRewardsPanel>();
    if (panel == nullptr || panel->doubleAdBtn == nullptr) return ActionResult::No("the scene has no daily rewards");
    if (!panel->GetElement()->ActiveInHierarchy()) return ActionResult::No("the daily reward screen is not open");
    const size_t shows = driver.ports.ads.shows.size();
    const std::string name = panel->doubleAdBtn->name;
    // The proof is the ad request; without one, the refusal says there is no day to collect.
    return Attempt([&] { driver.Click(name); }, [&] { return driver.ports.ads.shows.size() != shows; },
                   "no day to collect today");
}

ActionResult PlayerActions::Spin(bool withAd) {
    ScreenManager* nav = Game(driver.scene).screenManager;
    auto* wheel = nav ? dynamic_cast<SpinScreen*>(nav->spinScreen) : nullptr;
    if (wheel == nullptr) return ActionResult::No("the scene has no wheel");
    if (!wheel->GetElement()->ActiveInHierarchy()) return ActionResult::No("the wheel's screen is not open");
    // A turning wheel is refused up front: isStarted is the proof of a gem spin below, and would
    // be true already without this check.
    if (wheel->isStarted) return ActionResult::No("the wheel is turning");
    const std::string button = withAd ? names::SPIN_AD_BUTTON : names::SPIN_GEMS_BUTTON;
    const size_t shows = driver.ports.ads.shows.size();
    return Attempt([&] { driver.Click(button); },
                   [&] { return withAd ? driver.ports.ads.shows.size() != shows : wheel->isStarted; },
                   withAd ? "no ad spin left today"
                          : "a spin costs " + std::to_string(Game(driver.scene).economy.wheelGemPrice) + " gems");
}

ActionResult PlayerActions::CollectSpinReward() {
    if (!Shown(names::SPIN_REWARD_COLLECT_BUTTON)) return ActionResult::No("no spin reward is shown");
    driver.Click(names::SPIN_REWARD_COLLECT_BUTTON);
    return ActionResult::Done();
}

namespace {
TaskItem* TaskRow(Scene& scene, int row) {
    ScreenManager* nav = Game(scene).screenManager;
    auto* tasks = nav ? dynamic_cast<TasksManager*>(nav->taskManager) : nullptr;
    // Rows are counted from 1: row 1 is items[0], and with 5 items row 5 is the last. Testing row
    // < 1 first keeps a negative row from turning into a huge size_t.
    if (tasks == nullptr || row < 1 || static_cast<size_t>(row) > tasks->items.size()) return nullptr;
    return tasks->items[static_cast<size_t>(row - 1)];
}
}  // namespace

int PlayerActions::TaskRows() const {
    ScreenManager* nav = Game(driver.scene).screenManager;
    auto* tasks = nav ? dynamic_cast<TasksManager*>(nav->taskManager) : nullptr;
    return tasks ? static_cast<int>(tasks->items.size()) : 0;
}

// Asks for the same conditions that ClaimTask checks before its click, so a row that is claimable
// but on a closed tasks screen gives false.
bool PlayerActions::TaskClaimable(int row) const {
    TaskItem* item = TaskRow(driver.scene, row);
    return item != nullptr && item->Claimable() && item->redeemBtn && item->redeemBtn->ActiveInHierarchy();
}

ActionResult PlayerActions::ClaimTask(int row) {
    TaskItem* item = TaskRow(driver.scene, row);
    if (item == nullptr) return ActionResult::No("no task row " + std::to_string(row));
    if (item->redeemBtn == nullptr || !item->redeemBtn->ActiveInHierarchy()) {
        return ActionResult::No("the tasks screen is not open");
    }
    if (!item->Claimable()) return ActionResult::No("task row " + std::to_string(row) + " cannot be claimed yet");
    const int gems = Gems(driver.scene);
    const std::string name = item->redeemBtn->name;
    // The claim is proved by the gem balance moving, not by the state of the row.
    return Attempt([&] { driver.Click(name); }, [&] { return Gems(driver.scene) != gems; }, "the claim was not taken");
}

// Ads -----------------------------------------------------------------------------------

ActionResult PlayerActions::AdLoaded(const std::string& placement) {
    // This and the next three methods play the ad service's side. They need an earlier request for
    // the placement; without one the port returns false and the action is refused.
    if (!driver.ports.ads.ReportLoaded(placement)) {
        return ActionResult::No("nothing has asked the ad service for \"" + placement + "\" yet");
    }
    return ActionResult::Done();
}

ActionResult PlayerActions::WatchAdToEnd(const std::string& placement) {
    if (!driver.ports.ads.ReportShown(placement, AdShowCompletion::Completed)) {
        return ActionResult::No("nothing has asked the ad service for \"" + placement + "\" yet");
    }
    return ActionResult::Done();
}

ActionResult PlayerActions::SkipAd(const std::string& placement) {
    if (!driver.ports.ads.ReportShown(placement, AdShowCompletion::Skipped)) {
        return ActionResult::No("nothing has asked the ad service for \"" + placement + "\" yet");
    }
    return ActionResult::Done();
}

ActionResult PlayerActions::FailAd(const std::string& placement) {
    if (!driver.ports.ads.ReportShowFailed(placement)) {
        return ActionResult::No("nothing has asked the ad service for \"" + placement + "\" yet");
    }
    return ActionResult::Done();
}

// Away ------------------------------------------------------------------------------------

ActionResult PlayerActions::GoAway(double seconds) {
    // Written as a negated >= so that NaN is refused along with negative times; 0 is allowed.
    if (!(seconds >= 0.0)) return ActionResult::No("a time away is 0 seconds or more");
    driver.Pause();
    // The clock moves between the pause and the resume, so that the resume sees the whole span as
    // time away.
    driver.ports.clock.Advance(seconds);
    driver.Resume();
    return ActionResult::Done();
}

}  // namespace qb
