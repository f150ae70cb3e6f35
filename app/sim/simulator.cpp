/*
 * Plays the game with a bot instead of a person, headless and at simulated speed, and turns the
 * runs into CSV rows, a JSON report and a text summary. Each run has its own bot with its own
 * ports, clock and random streams, so runs can go side by side on threads. A bot alternates
 * stretches of frames with turns of taps, and absences move the clock in one step. What the bot
 * does goes through one recording step, which writes the replay script, counts the action and
 * credits coin and gem changes to a source. Samples are taken at fixed game times along the way,
 * and the report functions work from the finished results alone.
 */
#include "app/sim/simulator.h"

#include "engine/number_text.h"
#include <algorithm>
#include <atomic>
#include <deque>
#include <random>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/play/actions.h"
#include "app/scene/game_scene.h"
#include "app/scene/names.h"
#include "app/play/headless_driver.h"
#include "board/board_manager.h"
#include "adapters/headless/headless_ports.h"
#include "rules/constants.h"
#include "rules/utils.h"
#include "screens/screen_manager.h"
#include "screens/shop.h"
#include "state/data_manager.h"
#include "state/game_context.h"
#include "record/save_json.h"

namespace qb {

namespace {

// The step the driver is given for each frame, and the unit in which play time is counted: 60
// frames make one second of play.
constexpr double FRAME_SECONDS = 1.0 / 60.0;
// Enough for every pair on a board of twelve.
constexpr int MAX_MERGES_PER_TURN = 6;
// Bounds the purchases of one BuyAll or BuyFromShop call, so a rich balance cannot keep a turn
// going without a frame in between.
constexpr int MAX_BUYS_PER_TURN = 12;
constexpr const char* OFFLINE_PLACEMENT = "offlineEarningsMultiply";
// How much call history the ports are asked to keep. LoadAds allows for entries dropped from the
// front, so its bookkeeping depends on the history being trimmed there.
constexpr size_t RECENT_CALLS = 64;

// The shortest text that reads back as the same double.
std::string Exact(double value) {
    return ShortestText(value);
}

// The bot's actions as a --script text: frames run back to back become one
// `frames N` line.
class ScriptRecorder {
public:
    // With recording off, Frames and Line do nothing and Take returns an empty text, so callers
    // need no check of their own.
    explicit ScriptRecorder(bool on) : on_(on) {}
    void Frames(long n) {
        if (on_) pendingFrames_ += n;
    }
    void Line(const std::string& line) {
        if (!on_) return;
        // The frames waiting must be written before this action, or the replay would act too
        // early. Frames(30), Frames(1), then Line("back") gives "frames 31" followed by "back".
        Flush();
        text_ += line;
        text_ += '\n';
    }
    std::string Take() {
        // Frames played after the last action are still pending here. The text is moved out, so
        // this is meant to be called once, at the end.
        Flush();
        return std::move(text_);
    }

private:
    void Flush() {
        if (pendingFrames_ == 0) return;
        text_ += "frames " + std::to_string(pendingFrames_) + "\n";
        pendingFrames_ = 0;
    }
    bool on_;
    long pendingFrames_ = 0;
    std::string text_;
};

// One bot plays one run. It keeps a reference to the options, which must outlive it, and Run can
// be used once, since Finish moves the result out.
class Bot {
public:
    Bot(const SimulationOptions& options, uint64_t seed)
        : options_(options), profile_(options.profile), recorder_(options.recordScript) {
        // Seed and clock come before StartScene, because the scene is built and booted over these
        // ports.
        ports_.random.Seed(seed);
        ports_.clock.Set(options.start);
        // Sounds, log lines and ad calls of a game year would fill the memory;
        // the bot reads only the latest.
        ports_.KeepOnlyRecent(RECENT_CALLS);
        // Thinning limits what stays in memory; the full rows go to a temporary file instead. If
        // that file cannot be opened, csvRows stays empty and Keep writes no rows. The deleter
        // closes the file when its last owner lets go.
        if (options.thinSamplesTo > 0) {
            std::FILE* spill = std::tmpfile();
            if (spill != nullptr) result_.csvRows.reset(spill, [](std::FILE* f) { std::fclose(f); });
        }
        // The save has to be in the prefs before the scene boots, as that is where the scene reads
        // its state from.
        if (!options.saveText.empty()) ports_.prefs.SetString(DataManager::SAVE_KEY, options.saveText);
        // The schedule's own numbers: the game's random stream stays the
        // game's, so a schedule never changes what a box or the wheel gives.
        schedule_.seed(seed ^ 0x5DEECE66DULL);
        StartScene();
        result_.seed = seed;
        totalSeconds_ = options.hours * 3600.0;
        // The starting values are the baselines for later differences. Without them the coins and
        // gems of a loaded save would count as earned in the run, and its level as a level change.
        lastLevel_ = Level();
        // The starting level counts as reached at time zero, also when a save starts the run at a
        // higher one.
        result_.levelReached[lastLevel_] = 0.0;
        lastGems_ = dm_->GetGems();
        lastCoins_ = dm_->GetCoins();
    }

    RunResult Run(const std::function<void(double)>& progress) {
        // Observe reads this pointer on every batch of frames, so it must be set before the first
        // frame is played.
        progress_ = &progress;
        Sample(0.0);
        // The sample at zero was just taken, so the next is one interval on. The interval must be
        // above zero, or the loops that step nextSample_ forward would not end.
        nextSample_ = options_.sampleSeconds;
        if (profile_.sessionsPerDay > 0) {
            RunOnSchedule();
        } else {
            RunFixed();
        }
        return Finish(progress);
    }

    // Plays frames, then takes a turn, until the session is over. The turn is skipped when the
    // frames used up the session, so the bot does not act at or after its end.
    void PlayUntil(double sessionEnd) {
        while (Now() < sessionEnd) {
            long frames = std::lround(profile_.turnSeconds / FRAME_SECONDS);
            // Cuts the last stretch to what is left of the session: half a second left gives 30
            // frames. The small subtraction stops a rounding error just above 30 from being
            // rounded up to 31.
            long left = static_cast<long>(std::ceil((sessionEnd - Now()) / FRAME_SECONDS - 1e-9));
            // At least one frame is played, so the clock moves and the loop ends even with a very
            // short turn.
            PlayFrames(std::max(1L, std::min(frames, left)));
            if (Now() < sessionEnd) Turn();
        }
    }

    // The first session starts with the run; each later one at its place in
    // the day's schedule, after the one before has ended.
    void RunOnSchedule() {
        // Lengths and start times are drawn from the same stream, so the order of these calls is
        // part of what a seed means.
        double length = SessionLength();
        for (;;) {
            PlayUntil(std::min(Now() + length, totalSeconds_));
            if (Now() >= totalSeconds_) break;
            double start = NextSessionStart();
            length = SessionLength();
            double away = std::min(start - Now(), totalSeconds_ - Now());
            // With less than a second to the next start, or to the end of the run, there is no
            // absence: the next session simply follows on.
            if (away < 1.0) continue;
            // Absences are whole seconds, so the run may pass its end by up to half a second.
            GoAway(std::round(away));
        }
    }

    // A draw centred on zero, from -0.5 up to 0.5. A jitter of 0.5 therefore shifts a value by at
    // most a quarter either way.
    double Uniform() { return std::uniform_real_distribution<double>(-0.5, 0.5)(schedule_); }

    double SessionLength() {
        // For 360 seconds and a jitter of 0.5 the length falls between 270 and 450 seconds. Below
        // 30 seconds it is raised to 30.
        return std::max(30.0, profile_.sessionSeconds * (1.0 + profile_.jitter * Uniform()));
    }

    // The earliest scheduled start after now, in game seconds from the start.
    double NextSessionStart() {
        const double dayLength = 86400.0;
        const long long startMs = options_.start.Milliseconds();
        // Game seconds from the start to the midnight that began its day.
        const double firstMidnight = -static_cast<double>(((startMs % 86400000LL) + 86400000LL) % 86400000LL) / 1000.0;
        for (;;) {
            // Fills the queue one day at a time. This ends only if sessionsPerDay is above zero,
            // which Run checks before choosing the schedule.
            while (upcoming_.empty()) {
                const double base = firstMidnight + static_cast<double>(scheduledDays_++) * dayLength;
                const double from = profile_.dayStartHour * 3600.0, to = profile_.dayEndHour * 3600.0;
                const double spacing = (to - from) / profile_.sessionsPerDay;
                for (int i = 0; i < profile_.sessionsPerDay; ++i) {
                    // Each visit sits in the middle of its own slot and is then shifted. Hours 8
                    // to 23 with five visits give slots of 10800 seconds, the first centred on
                    // 9:30. While the jitter is at most 1 a visit stays in its slot, so the queue
                    // is in time order.
                    const double at = base + from + (i + 0.5) * spacing + profile_.jitter * spacing * Uniform();
                    upcoming_.push_back(at);
                }
            }
            const double at = upcoming_.front();
            upcoming_.pop_front();
            // Starts already past are dropped: those before the run began on its first day, and
            // those that fell inside a session still being played.
            if (at > Now()) return at;
        }
    }

    // Play and absence in fixed turns. A playSeconds of zero makes the whole run one session; with
    // no time away, sessions follow each other directly.
    void RunFixed() {
        while (Now() < totalSeconds_) {
            const double sessionEnd =
                profile_.playSeconds > 0.0 ? std::min(Now() + profile_.playSeconds, totalSeconds_) : totalSeconds_;
            PlayUntil(sessionEnd);
            if (Now() >= totalSeconds_) break;
            double away = std::min(profile_.awaySeconds, totalSeconds_ - Now());
            if (away <= 0.0) continue;
            GoAway(std::round(away));
        }
    }

    RunResult Finish(const std::function<void(double)>& progress) {
        // The last frame may end a hair past the last sample.
        if (Now() - lastSampleTime_ > 1.0) Sample(Now());
        // The thinned series ends where the run did.
        if (options_.thinSamplesTo > 0 && result_.samples.back().time != last_.time) result_.samples.push_back(last_);
        // Pushes out the rows still in the buffer before the file is handed on with the result.
        if (result_.csvRows) std::fflush(result_.csvRows.get());
        result_.frames = frames_;
        // Line writes any pending frames first, so the dump shows the state after the last frame.
        recorder_.Line("dump state");
        result_.script = recorder_.Take();
        if (progress) progress(1.0);
        return std::move(result_);
    }

private:
    // A scene over what the prefs hold (a new game, the given save, or the
    // save the last session left), booted as the game starts.
    void StartScene() {
        // The order matters: the driver works on a booted scene and the player actions work
        // through the driver. The constructor and a relaunch both come through here.
        scene_ = BuildGameScene(ports_.View(), options_.economy);
        scene_->Boot();
        driver_ = std::make_unique<HeadlessDriver>(*scene_, ports_, static_cast<float>(FRAME_SECONDS));
        actions_ = std::make_unique<PlayerActions>(*driver_);
        // These pointers belong to the scene just built. After a relaunch the earlier ones dangle,
        // so they are fetched again here.
        dm_ = Game(*scene_).dataManager;
        board_ = Game(*scene_).boardManager;
        nav_ = Game(*scene_).screenManager;
        // Stays null when the scene has no such button; BuyAll and BuyFromShop then buy nothing.
        mainBuy_ = nullptr;
        if (Element* button = scene_->Find("MainBuyButton")) mainBuy_ = button->GetComponent<MainBuyButton>();
        // The cached elements died with the previous scene and must be looked up anew.
        seen_.clear();
        // The new scene asks for its ads afresh.
        loaded_.clear();
        ports_.ads.listeners.clear();
    }

    // What the pay per tick comes to per second: a tick waits for the first
    // frame whose summed frame times (in float, as the objects keep them)
    // pass the interval, and drops the rest.
    double PaidShare(int32_t multiplier) {
        auto it = paidShare_.find(multiplier);
        if (it != paidShare_.end()) return it->second;
        // The interval gets shorter with the multiplier; a multiplier below 1 counts as 1, which
        // also rules out a division by zero.
        const float interval = Econ().earningsRate / static_cast<float>(std::max(1, multiplier));
        const float dt = static_cast<float>(FRAME_SECONDS);
        float since = 0.0f;
        long frames = 0;
        // Adds up frames in float, as the game does, to find how many one tick takes. With an
        // interval of 0.04 seconds, two frames (0.033) are too few and three (0.05) pass it, so
        // the share is 0.04 / 0.05 = 0.8 of the nominal rate.
        while (!(since > interval)) {
            since += dt;
            ++frames;
        }
        const double share = static_cast<double>(interval) / (static_cast<double>(frames) * static_cast<double>(dt));
        // Kept per multiplier, as the answer depends on nothing else while the economy stays the
        // same.
        paidShare_[multiplier] = share;
        return share;
    }

    const Economy& Econ() const { return Game(*scene_).economy; }
    double OfflineCapSeconds() const { return static_cast<double>(Econ().offlineMaxHours) * 3600.0; }

    // Game time: what the trusted clock moved since the start, frames and
    // absences alike (the replay of the script sees the same clock).
    double Now() const { return ports_.clock.Now().SecondsSince(options_.start); }
    int32_t Level() const { return dm_->GetHighestTier(); }

    void PlayFrames(long n, const char* source = "during play") {
        // Play time counts frames alone, not absences. The gap since the last purchase is measured
        // in it, so a night away does not look like a player waiting to buy.
        result_.playSeconds += static_cast<double>(n) * FRAME_SECONDS;
        result_.longestWithoutPurchase = std::max(result_.longestWithoutPurchase, result_.playSeconds - lastPurchase_);
        for (long i = 0; i < n; ++i) {
            driver_->Frame();
            ++frames_;
            // Checked after every frame, so a level reached during play is timed to the frame.
            if (dm_->GetHighestTier() != lastLevel_) LevelChanged();
            // Samples and progress are looked at every 64 frames, a little over a second, to keep
            // the loop cheap. A sample can thus show the state slightly after the time it is
            // stamped with.
            if ((frames_ & 63) == 0) Observe();
        }
        recorder_.Frames(n);
        Observe();
        // What the balances gained or lost over the whole batch goes to one source, so a caller
        // waiting for an effect names its own instead of "during play".
        Attribute(source);
    }

    // Samples and progress, checked now and then between frames.
    void Observe() {
        const double now = Now();
        // A loop, since several samples may be due at once when the interval is shorter than the
        // gap between looks. Each is stamped with its planned time, which keeps the series evenly
        // spaced.
        while (now >= nextSample_ && nextSample_ <= totalSeconds_) {
            Sample(nextSample_);
            nextSample_ += options_.sampleSeconds;
        }
        // An empty function means nobody listens. Otherwise reports are spaced by a two-hundredth
        // of the run, so the listener is not called on each look.
        if (*progress_ && now >= nextProgress_) {
            (*progress_)(std::min(1.0, now / totalSeconds_));
            nextProgress_ = now + totalSeconds_ / 200.0;
        }
    }

    void LevelChanged() {
        lastLevel_ = Level();
        // The wait is in game time, absences included, unlike the purchase gap. The stretch from
        // the last change to the end of the run is not part of it.
        result_.longestBetweenLevels = std::max(result_.longestBetweenLevels, Now() - lastLevelAt_);
        lastLevelAt_ = Now();
        // Only the first arrival at a level is kept. A jump over a level leaves the skipped one
        // without an entry.
        if (!result_.levelReached.count(lastLevel_)) result_.levelReached[lastLevel_] = Now();
    }

    void Sample(double at) { Keep(Look(at)); }

    qb::Sample Look(double at) {
        qb::Sample s;
        s.time = at;
        s.coins = dm_->GetCoins();
        s.gems = dm_->GetGems();
        s.incomePerSecond = Utils::GetCoinsPerSecondWithMultiplier(Econ(), dm_->data);
        // The nominal rate scaled down to what whole frames really pay out at the current
        // multiplier.
        s.paidIncomePerSecond = s.incomePerSecond * PaidShare(Utils::GetMultiplier(dm_->data));
        // The same board at a multiplier of 1, so growth of the board can be told apart from
        // boosts.
        s.boardIncomePerSecond = Utils::IncomeWithMultiplier(Econ(), Utils::BoardIncome(Econ(), dm_->data), 1);
        s.highestTier = dm_->GetHighestTierIndex();
        s.level = Level();
        s.doubleLeft = dm_->GetDoubleDuration();
        s.quintupleLeft = dm_->GetQuintupleDuration();
        return s;
    }

    void Keep(const qb::Sample& s) {
        // Remembered for every sample, also one that thinning leaves out; Finish needs both.
        lastSampleTime_ = s.time;
        last_ = s;
        const size_t limit = options_.thinSamplesTo;
        // A limit of zero turns thinning off: every sample stays in memory and no row is written
        // to the file.
        if (limit == 0) {
            result_.samples.push_back(s);
            return;
        }
        if (result_.csvRows) {
            const std::string row = SimulationCsvRow(result_.seed, s);
            std::fwrite(row.data(), 1, row.size(), result_.csvRows.get());
        }
        // Every `stride_`-th sample; past twice the limit, every other one
        // goes and the stride doubles, so the points stay evenly spread.
        if (sampleCount_++ % stride_ != 0) return;
        result_.samples.push_back(s);
        // With a limit of 4, the eighth point triggers this: points 0, 2, 4 and 6 stay and the
        // stride becomes 2, so the next one kept is number 8. After the first halving the series
        // holds from limit up to just under twice the limit.
        if (result_.samples.size() >= 2 * limit) {
            size_t kept = 0;
            for (size_t i = 0; i < result_.samples.size(); i += 2) result_.samples[kept++] = result_.samples[i];
            result_.samples.resize(kept);
            stride_ *= 2;
        }
    }

    // Gems that came or went since the last look, put down to `source`.
    void Attribute(const std::string& source) {
        // Only the net change since the last call is seen: 50 earned and 20 spent in between count
        // as 30 earned. Calls after each action and each batch of frames keep the sources apart.
        const double coins = dm_->GetCoins();
        if (coins > lastCoins_) result_.coinsEarned[source] += coins - lastCoins_;
        if (coins < lastCoins_) result_.coinsSpent[source] += lastCoins_ - coins;
        lastCoins_ = coins;
        const int32_t gems = dm_->GetGems();
        if (gems > lastGems_) result_.gemsEarned[source] += gems - lastGems_;
        if (gems < lastGems_) result_.gemsSpent[source] += lastGems_ - gems;
        lastGems_ = gems;
    }

    // Every placement the game has asked for loads: the ad network delivers.
    void LoadAds() {
        // Only the calls since the last look: the ones before are all loaded.
        const auto& loads = ports_.ads.loads;
        const size_t dropped = ports_.ads.recentLoads.dropped;
        // Turns a count from the start of the run into an index in the trimmed list. With 10
        // dropped, 64 held and 70 seen, reading starts at 60 and the last four are new. If unseen
        // entries were dropped too, it starts at 0.
        const size_t from = loadsSeen_ > dropped ? loadsSeen_ - dropped : 0;
        loadsSeen_ = dropped + loads.size();
        for (size_t i = from; i < loads.size(); ++i) {
            const std::string& placement = loads[i];
            // A placement is delivered once per scene; StartScene empties the set so a relaunched
            // game gets its ads again.
            if (loaded_.count(placement)) continue;
            loaded_.insert(placement);
            // Goes into the script only when the load was accepted, so the replay repeats what
            // took effect.
            if (actions_->AdLoaded(placement)) recorder_.Line("ad loaded " + placement);
        }
    }

    // The common end of the bot's actions. Attempts are counted apart from those that succeeded,
    // and the latter tell Turn whether anything happened. An empty line means there is nothing to
    // replay.
    bool Record(const ActionResult& r, const std::string& line, const std::string& source) {
        // An action can raise the level between frames, where PlayFrames would notice it only
        // after the next one.
        if (LevelMoved()) LevelChanged();
        if (!line.empty()) recorder_.Line(line);
        ++result_.actions;
        if (r.done) ++actionsDone_;
        Attribute(source);
        return r.done;
    }
    bool LevelMoved() const { return dm_->GetHighestTier() != lastLevel_; }

    bool Click(const std::string& name, const std::string& source) {
        // Recorded even when refused: the replay taps the same button.
        if (Find(name) == nullptr) return false;
        return Record(actions_->Click(name), "click " + name, source);
    }

    // What the bot looks at every turn: panels and buttons the builder made,
    // which stay for the whole run, so each is found once.
    Element* Find(const std::string& name) {
        auto it = seen_.find(name);
        if (it != seen_.end()) return it->second;
        Element* e = scene_->Find(name);
        // Only hits are stored: a name not found now is searched for again next time, in case the
        // element appears later.
        if (e != nullptr) seen_[name] = e;
        return e;
    }
    bool Visible(const std::string& name) {
        Element* e = Find(name);
        return e != nullptr && e->ActiveInHierarchy();
    }

    // Whether the bot takes this ad: always, never, or a draw for each offer.
    bool WantsAd() {
        // The fixed answers come first and use up no random number. Only a share below 1 draws,
        // and it draws from the schedule's stream, so changing the share also shifts later session
        // times.
        if (!profile_.watchAds) return false;
        if (profile_.adShare >= 1.0) return true;
        return std::uniform_real_distribution<double>(0.0, 1.0)(schedule_) < profile_.adShare;
    }

    bool WatchAd(const std::string& placement, const std::string& source) {
        // The screen may have asked for this ad only just now, so it is delivered before it is
        // watched.
        LoadAds();
        ActionResult r = actions_->WatchAdToEnd(placement);
        if (r) {
            ++result_.adsWatched;
            ++result_.adsByPlacement[placement];
        }
        // A refused ad still counts as an attempt, but leaves no line in the script.
        return Record(r, r ? "ad complete " + placement : "", source);
    }

    bool PanelsOpen() const { return nav_ != nullptr && !nav_->ShownPanels().empty(); }

    void Turn() {
        const long before = actionsDone_;
        TakeTurn();
        // A turn in which no action succeeded makes the play before it dead time. Closing a screen
        // is an action too, so such a turn is not dead.
        if (actionsDone_ == before) result_.deadSeconds += profile_.turnSeconds;
    }

    // Stamped in play time, to match the gap PlayFrames works out.
    void Purchased() { lastPurchase_ = result_.playSeconds; }

    void TakeTurn() {
        LoadAds();
        // The pay for the time away comes first: its panel covers the board.
        if (Visible(names::OFFLINE_EARNING_PANEL)) {
            // WantsAd comes last, so a random draw is spent only on an offer that is really on
            // screen.
            if (profile_.doubleOffline && Visible(names::OFFLINE_AD_BUTTON) && WantsAd()) {
                if (Click(names::OFFLINE_AD_BUTTON, "offline pay")) WatchAd(OFFLINE_PLACEMENT, "offline pay");
            }
            // Looked at again, because the ad may already have settled the pay and closed the
            // panel.
            if (Visible(names::OFFLINE_COLLECT_BUTTON)) Click(names::OFFLINE_COLLECT_BUTTON, "offline pay");
        }
        // The steps that follow tap the board or open screens of their own, so they start with
        // nothing in the way.
        CloseScreens();
        if (profile_.claimRewards) {
            TakePresent();
            TakeDaily();
            TakeTasks();
        }
        if (profile_.spin) SpinTheWheel();
        // Boxes come before merges, and merges before purchases: what a box gives may complete a
        // pair, and a merge frees a spot to buy into.
        if (profile_.openBoxes) OpenBoxes();
        bool merged = false;
        if (profile_.merge) merged = MergeLowestPairs();
        bool bought = false;
        if (profile_.buy) bought = profile_.buyTier == Profile::Buy::Lowest ? BuyFromShop(true) : BuyAll();
        // The call stands on the left so that it runs even when something was bought already.
        if (profile_.gemRows) bought = BuyFromShop(false) || bought;
        // Deleting is the last resort, for a turn in which neither a merge nor a purchase worked.
        if (profile_.deleteWhenStuck && !merged && !bought) DeleteWhenStuck();
        Boost();
    }

    // Rewards announced are collected; any other screen over the board goes
    // with the back key.
    void CloseScreens() {
        // Closing one screen may reveal another, so this repeats, but at most six times in case
        // one will not go. Collect buttons are tried before the back key, so a reward on show is
        // taken rather than dismissed.
        for (int k = 0; k < 6 && PanelsOpen(); ++k) {
            if (Visible(names::REWARD_SCREEN_COLLECT_BUTTON)) {
                Click(names::REWARD_SCREEN_COLLECT_BUTTON, "rewards");
            } else if (Visible(names::SPIN_REWARD_COLLECT_BUTTON)) {
                Click(names::SPIN_REWARD_COLLECT_BUTTON, "wheel");
            } else {
                Record(actions_->Back(), "back", "screens");
            }
        }
    }

    // One frame for the finger to move on; a screen opened asks for its ad
    // and sets itself up in it.
    void Beat(const char* source) {
        PlayFrames(1, source);
        LoadAds();
    }

    void TakePresent() {
        if (!Visible(names::FLOATING_PRESENT)) return;
        if (!Click(names::FLOATING_PRESENT, "present")) return;
        Beat("present");
        if (Visible(names::PRESENT_REWARD_AD_BUTTON) && WantsAd()) {
            if (Click(names::PRESENT_REWARD_AD_BUTTON, "present")) WatchAd("presentReward", "present");
        }
        // A frame for the panel to settle after the ad, or after the offer was passed over, before
        // it is closed.
        Beat("present");
        CloseScreens();
    }

    // The calendar day of the trusted clock, as the once-a-day rules see it.
    long Today() const { return static_cast<long>(ports_.clock.Now().Milliseconds() / 86400000LL); }

    void TakeDaily() {
        if (Level() < Econ().unlockLevels[1] || dailyTriedOn_ == Today()) return;
        // Marked before the screen opens, so a refusal is not tried again on every turn until
        // midnight.
        dailyTriedOn_ = Today();
        // A copy taken before claiming; comparing it afterwards shows whether the game really gave
        // the reward, whichever way it was claimed.
        const std::optional<std::string> before = dm_->data.lastDailyRewardRedeemed;
        if (!Record(actions_->OpenScreen("dailyreward"), "goto dailyreward", "daily reward")) return;
        Beat("daily reward");
        bool doubled = false;
        if (WantsAd()) {
            ActionResult r = actions_->CollectDailyDouble();
            Record(r, "click DailyRewardDoubleButton", "daily reward");
            if (r) doubled = WatchAd("dailyRewardDouble", "daily reward");
        }
        // The plain claim also covers an ad that was wanted but did not run to its end.
        if (!doubled) {
            // With the screen open, the script's command only taps the day.
            Record(actions_->CollectDaily(), "claim daily", "daily reward");
        }
        // The saved date decides, not the results of the taps. The streak after the claim is what
        // gets listed.
        if (dm_->data.lastDailyRewardRedeemed != before) result_.dailyRewardsClaimed.push_back(dm_->data.dailyRewardStreak);
        Beat("daily reward");
        CloseScreens();
    }

    void TakeTasks() {
        if (Level() < Econ().unlockLevels[2] || !Visible(names::TASKS_ALERT)) return;
        if (!Record(actions_->OpenScreen("tasks"), "goto tasks", "tasks")) return;
        Beat("tasks");
        // At most 20 claims in one visit. The rows are searched from the top each time, since a
        // claim may change what they hold.
        for (int k = 0; k < 20; ++k) {
            int row = 0;
            for (int r = 1; r <= actions_->TaskRows(); ++r) {
                if (actions_->TaskClaimable(r)) {
                    row = r;
                    break;
                }
            }
            if (row == 0) break;
            if (!Record(actions_->ClaimTask(row), "claim task " + std::to_string(row), "tasks")) break;
            Beat("tasks");
            // This clears the reward and the task screen with it, which is why the task screen is
            // opened again below.
            CloseScreens();
            if (!PanelsOpen() && !Record(actions_->OpenScreen("tasks"), "goto tasks", "tasks")) break;
            Beat("tasks");
        }
        CloseScreens();
    }

    void SpinTheWheel() {
        if (!profile_.watchAds && !profile_.spinWithGems) return;
        // Unlike the daily reward, the day is marked only when a spin fails. After a spin that
        // worked, the bot comes back next turn for another.
        if (Level() < Econ().unlockLevels[0] || spinTriedOn_ == Today()) return;
        if (!Record(actions_->OpenScreen("spin"), "goto spin", "wheel")) return;
        Beat("wheel");
        bool spun = false;
        if (WantsAd()) {
            ActionResult r = actions_->Spin(true);
            Record(r, "click SpinAdButton", "wheel");
            if (r) spun = WatchAd("spinPlacement", "wheel");
        }
        // Gems are the fallback when the ad was declined, refused or not completed.
        if (!spun && profile_.spinWithGems) {
            ActionResult r = actions_->Spin(false);
            spun = Record(r, "click SpinGemsButton", "wheel");
        }
        // Nothing left to spin today.
        if (!spun) spinTriedOn_ = Today();
        // The wheel turns for a few seconds, then shows what it gave.
        for (int k = 0; k < 20 && spun && !Visible(names::SPIN_REWARD_COLLECT_BUTTON); ++k) PlayFrames(30, "wheel");
        CloseScreens();
    }

    void OpenBoxes() {
        for (int spot = 0; spot < board_->SpotCount(); ++spot) {
            // A spot with neither kind of box is passed over; -1 means none.
            if (board_->BoxAt(spot) == -1 && board_->GoldenBoxAt(spot) == -1) continue;
            const std::string name = board_->BoxAt(spot) != -1 ? names::SpotBox(spot) : names::SpotGoldenBox(spot);
            ActionResult r = actions_->TapBox(spot);
            // Refusals before the tap leave nothing to replay; a tap the box
            // ignored is still a tap.
            if (r || r.why == PlayerActions::BOX_IGNORED) Record(r, "click " + name, "boxes");
        }
    }

    // Merges up to six pairs, lowest tier first, picking a new pair after each move because the
    // board has changed.
    bool MergeLowestPairs() {
        bool any = false;
        std::set<int> tried;
        for (int k = 0; k < MAX_MERGES_PER_TURN; ++k) {
            int from = -1, to = -1;
            FindLowestPair(tried, from, to);
            if (from < 0) break;
            // Both spots are set aside whatever comes of the move. A refused pair is thus not
            // picked again at once, and a freshly merged object waits for the next turn.
            tried.insert(to);
            tried.insert(from);
            ActionResult r = actions_->Move(from, to);
            Record(r, "drag " + std::to_string(from) + " " + std::to_string(to), "merges");
            any = any || r.done;
        }
        return any;
    }

    // The lowest tier with two objects on the board (spots in `skip` aside);
    // the top tier never merges.
    void FindLowestPair(const std::set<int>& skip, int& from, int& to) const {
        // Leaves `from` and `to` untouched when there is no pair, so the caller must set them to
        // -1 first. With tiers 3, 1, 3, 1 on spots 0 to 3, the pair of threes is found first and
        // then replaced by the ones: from 3 to 1.
        const int n = board_->SpotCount();
        int bestTier = -1;
        for (int a = 0; a < n; ++a) {
            const int t = board_->TierAt(a);
            if (t < 0 || t >= board_->TopTier() || skip.count(a)) continue;
            // Only a strictly lower tier replaces the pair found so far, so among equal tiers the
            // earliest spot wins.
            if (bestTier != -1 && t >= bestTier) continue;
            for (int b = a + 1; b < n; ++b) {
                if (skip.count(b) || board_->TierAt(b) != t) continue;
                bestTier = t;
                // Onto the lower spot: the board fills from the top.
                from = b;
                to = a;
                break;
            }
        }
    }

    bool BuyAll() {
        bool any = false;
        for (int k = 0; k < MAX_BUYS_PER_TURN; ++k) {
            if (board_->GetEmptySpot() == -1) break;
            // The button shows its price: a tap the balance cannot pay for
            // would only bring up the coin offer.
            if (mainBuy_ == nullptr ||
                Utils::GetObjectPrice(Econ(), dm_->data, mainBuy_->maxUnlockedTier) > dm_->GetCoins()) {
                break;
            }
            ActionResult r = actions_->BuyMain();
            Record(r, "click MainBuyButton", "buys");
            // The refused tap stays in the script, but trying again in the same turn would bring
            // nothing new.
            if (!r) break;
            any = true;
            Purchased();
        }
        return any;
    }

    // The shop's rows: the lowest tier for coins (`lowest`), or the highest
    // gem row the gems pay for, at or past the main button's tier.
    bool BuyFromShop(bool lowest) {
        if (board_->GetEmptySpot() == -1 || mainBuy_ == nullptr) return false;
        const int32_t gems = dm_->GetGems();
        // Balances are checked before the shop opens. Opening and closing it for nothing would
        // count as actions and hide dead time.
        if (lowest && Utils::GetObjectPrice(Econ(), dm_->data, 0) > dm_->GetCoins()) return false;
        if (!lowest && Utils::GetObjectPriceGems(Econ(), mainBuy_->maxUnlockedTier) > gems) return false;
        if (!Record(actions_->OpenScreen("shop"), "goto shop", "shop")) return false;
        Beat("shop");
        bool any = false;
        for (int k = 0; k < MAX_BUYS_PER_TURN && board_->GetEmptySpot() != -1; ++k) {
            int tier = -1;
            if (lowest) {
                if (Utils::GetObjectPrice(Econ(), dm_->data, 0) <= dm_->GetCoins()) tier = 0;
            } else {
                // Goes down from the top and stops at the first row that shows a gem button, has
                // no lock and can be paid for. Each round searches again with the gems left.
                for (int t = board_->TopTier(); t >= mainBuy_->maxUnlockedTier && tier < 0; --t) {
                    const std::string row = "ShopRow" + std::to_string(t);
                    if (Visible(row + "GemButton") && !Visible(row + "Lock") &&
                        Utils::GetObjectPriceGems(Econ(), t) <= dm_->GetGems()) {
                        tier = t;
                    }
                }
            }
            if (tier < 0) break;
            const std::string button = "ShopRow" + std::to_string(tier) + (lowest ? "CoinButton" : "GemButton");
            if (!Click(button, lowest ? "shop" : "gem rows")) break;
            any = true;
            Purchased();
        }
        // The shop must be closed again, or it would cover the board for the steps after it.
        CloseScreens();
        return any;
    }

    // Clears one spot on a full board by removing the lowest object, provided it has no partner.
    // Tiers 2, 5, 3 lose the 2; tiers 2, 2, 5 lose nothing, as the twos can still merge.
    void DeleteWhenStuck() {
        if (board_->GetEmptySpot() != -1) return;
        int lowest = -1;
        for (int spot = 0; spot < board_->SpotCount(); ++spot) {
            const int t = board_->TierAt(spot);
            if (t < 0) continue;
            if (lowest == -1 || t < board_->TierAt(lowest)) lowest = spot;
        }
        if (lowest == -1) return;
        int sameOrLower = 0;
        for (int spot = 0; spot < board_->SpotCount(); ++spot) {
            // Nothing is below the lowest tier, so this counts the objects that share it, the
            // candidate included.
            if (board_->TierAt(spot) >= 0 && board_->TierAt(spot) <= board_->TierAt(lowest)) ++sameOrLower;
        }
        // A pair waiting for its reveal to end merges next turn.
        if (sameOrLower > 1) return;
        Record(actions_->Delete(lowest), "drag " + std::to_string(lowest) + " delete", "deletes");
    }

    void Boost() {
        // Nothing to do while a double boost still runs; a new one is sought only once it is over.
        if (dm_->GetDoubleDuration() > 0.0f) return;
        // An ad declined is offered again only when a boost would have run out.
        bool withAd = false;
        if (profile_.boostWithAds && profile_.watchAds && Now() >= boostDeclinedUntil_) {
            withAd = WantsAd();
            // One refusal holds for the length of a boost. Without this the bot would draw again
            // every turn and soon accept, making the real ad share much higher than the profile's.
            if (!withAd) boostDeclinedUntil_ = Now() + Econ().doubleRewardSeconds;
        }
        const bool withGems = profile_.boostWithGems && dm_->GetGems() >= Econ().doubleRewardPrice;
        if (!withAd && !withGems) return;
        if (!Click(names::BOOST_BUTTON, "x2 boost")) return;
        // A finger needs a frame to reach the next button; the screen asks
        // for its ad in that frame.
        PlayFrames(1, "x2 boost");
        if (withAd && Visible(names::DOUBLE_REWARD_AD_BUTTON)) {
            LoadAds();
            if (Click(names::DOUBLE_REWARD_AD_BUTTON, "x2 boost")) WatchAd("doubleReward", "x2 boost");
        } else if (withGems && Visible(names::DOUBLE_REWARD_GEMS_BUTTON)) {
            Click(names::DOUBLE_REWARD_GEMS_BUTTON, "x2 boost");
        }
        if (Visible(names::DOUBLE_REWARD_CLOSE_BUTTON)) Click(names::DOUBLE_REWARD_CLOSE_BUTTON, "x2 boost");
    }

    // The samples that fall in an absence: the state as the player left it,
    // with the boosts running down as the offline pay counts them.
    void SampleAbsence(double seconds) {
        // Must run before the clock moves, as the present time is taken as the start of the
        // absence.
        const double from = Now(), to = from + seconds;
        if (nextSample_ >= to || nextSample_ > totalSeconds_) return;
        const qb::Sample left = Look(from);
        // A sample due exactly on return is left to Observe, which then shows the state with the
        // offline pay. Those before it are stamped and kept here.
        for (; nextSample_ < to && nextSample_ <= totalSeconds_; nextSample_ += options_.sampleSeconds) {
            qb::Sample s = left;
            const float passed = static_cast<float>(nextSample_ - from);
            s.time = nextSample_;
            // A boost with 100 seconds left shows 40 after a minute away and 0 after two.
            s.doubleLeft = std::max(0.0f, left.doubleLeft - passed);
            s.quintupleLeft = std::max(0.0f, left.quintupleLeft - passed);
            s.incomePerSecond = 0.0;
            s.paidIncomePerSecond = 0.0;
            s.away = true;
            Keep(s);
        }
    }

    void GoAway(double seconds) {
        // What the three-hour cap keeps back: by then every boost has run out
        // (they last at most half an hour), so it is the plain rate, paid
        // twice over, and twice that again with the offline ad.
        if (seconds > OfflineCapSeconds()) {
            const double plain = Utils::IncomeWithMultiplier(Econ(), Utils::BoardIncome(Econ(), dm_->data), 1);
            // With a cap of three hours, an absence of 28680 seconds is 17880 over it; at 10 coins
            // a second that makes 357600 lost, or 715200 with the ad. The two totals are
            // alternatives, not parts of one sum.
            result_.incomeLostToCap += (seconds - OfflineCapSeconds()) * plain * 2.0;
            result_.incomeLostToCapWithAd += (seconds - OfflineCapSeconds()) * plain * 4.0;
        }
        SampleAbsence(seconds);
        if (profile_.away == Profile::Away::Relaunch) {
            // Closed: the game saves as it goes, and starts anew later.
            driver_->Pause();
            driver_->Quit();
            // Taken down in the reverse of the order they were built in, since the actions use the
            // driver and the driver uses the scene.
            actions_.reset();
            driver_.reset();
            scene_.reset();
            // The clock moves while no game exists. The ports live on with the prefs, so the new
            // scene finds the save and a later time.
            ports_.clock.Advance(seconds);
            StartScene();
            ++result_.relaunches;
        } else {
            // The same scene lives through the absence. Three script lines stand for it, so a
            // replay pauses, moves its clock by the same amount and resumes.
            actions_->GoAway(seconds);
            recorder_.Line("pause");
            recorder_.Line("clock +" + Exact(seconds));
            recorder_.Line("resume");
        }
        // Whatever the balances did over the absence goes to a source of its own, so it does not
        // mix with play.
        Attribute("on return");
        if (LevelMoved()) LevelChanged();
        Observe();
    }

    const SimulationOptions& options_;
    Profile profile_;
    ScriptRecorder recorder_;
    // Declared before the scene, driver and actions, and so destroyed after them: the scene is
    // built over these ports.
    HeadlessPorts ports_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<HeadlessDriver> driver_;
    std::unique_ptr<PlayerActions> actions_;
    DataManager* dm_ = nullptr;
    BoardManager* board_ = nullptr;
    ScreenManager* nav_ = nullptr;
    MainBuyButton* mainBuy_ = nullptr;
    RunResult result_;
    double totalSeconds_ = 0.0;
    double nextSample_ = 0.0;
    // Game time from which Observe may report progress again.
    double nextProgress_ = 0.0;
    long frames_ = 0;
    int32_t lastLevel_ = 0;
    int32_t lastGems_ = 0;
    std::set<std::string> loaded_;
    // Not reset on a relaunch, since the ports and their list of calls outlast the scene.
    size_t loadsSeen_ = 0;  // calls to Load looked at, counted from the start
    double lastSampleTime_ = -1.0;
    qb::Sample last_;
    size_t sampleCount_ = 0;
    size_t stride_ = 1;
    std::map<int32_t, double> paidShare_;
    std::mt19937_64 schedule_;
    // Starts still to come on the days laid out so far, in game seconds from the start of the run.
    std::deque<double> upcoming_;
    long scheduledDays_ = 0;
    std::map<std::string, Element*> seen_;
    double boostDeclinedUntil_ = 0.0;
    double lastCoins_ = 0.0;
    long actionsDone_ = 0;
    // In play seconds, whereas lastLevelAt_ below is in game time; the two must not be compared.
    double lastPurchase_ = 0.0;
    double lastLevelAt_ = 0.0;
    // Day numbers counted from the clock's zero; -1 stands for no day tried yet.
    long dailyTriedOn_ = -1;
    long spinTriedOn_ = -1;
    // Points to the caller's function and is valid only while Run is going on.
    const std::function<void(double)>* progress_ = nullptr;
};

}  // namespace

// Profiles ------------------------------------------------------------------------------

std::optional<Profile> Profile::Named(const std::string& name) {
    // Sets only what makes a profile differ and leaves the rest at the defaults of the struct. An
    // unknown name gives no profile, so the caller can treat it as something else.
    Profile p;
    p.name = name;
    if (name == "active") {
        p.playSeconds = 0.0;  // never away
        p.awaySeconds = 0.0;
        return p;
    }
    if (name == "casual") {
        p.playSeconds = 120.0;
        // Two minutes of play in each quarter of an hour: 900 - 120 = 780 seconds away.
        p.awaySeconds = 15.0 * 60.0 - 120.0;
        return p;
    }
    if (name == "idle") {
        p.playSeconds = 120.0;
        // Two minutes of play every eight hours, which leaves 28680 seconds away.
        p.awaySeconds = 8.0 * 3600.0 - 120.0;
        return p;
    }
    if (name == "daily") {
        // A returning player: five short visits a day, the game closed in
        // between.
        p.away = Profile::Away::Relaunch;
        // A number above zero makes Run follow the daily schedule, so the fixed play and away
        // times are not used.
        p.sessionsPerDay = 5;
        p.sessionSeconds = 6.0 * 60.0;
        p.jitter = 0.5;
        return p;
    }
    return std::nullopt;
}

// Runs -------------------------------------------------------------------------------------

RunResult RunSimulation(const SimulationOptions& options, uint64_t seed,
                        const std::function<void(double)>& progress) {
    Bot bot(options, seed);
    return bot.Run(progress);
}

// Each worker takes the next free index until none is left. Seed and result slot follow from the
// index, so the results come in seed order whatever the number of threads.
std::vector<RunResult> RunSimulations(const SimulationOptions& options, uint64_t firstSeed, int runs,
                                      int jobs, const std::function<void(double)>& progress) {
    std::vector<RunResult> results(static_cast<size_t>(std::max(0, runs)));
    std::atomic<int> next{0};
    // The finished share of each run; the caller sees their mean. Two runs at 1.0 and 0.5 report
    // 0.75.
    std::vector<double> shares(results.size(), 0.0);
    std::mutex mutex;
    auto report = [&](size_t index, double share) {
        if (!progress) return;
        // Guards the shares and also the callback, which is called from worker threads but by one
        // at a time.
        std::lock_guard<std::mutex> lock(mutex);
        shares[index] = share;
        double sum = 0.0;
        for (double s : shares) sum += s;
        progress(sum / static_cast<double>(shares.size()));
    };
    auto work = [&] {
        for (int i = next++; i < runs; i = next++) {
            const size_t index = static_cast<size_t>(i);
            std::function<void(double)> own;
            if (progress) own = [&, index](double share) { report(index, share); };
            // Every index is handed out once, so no two threads write the same slot and no lock is
            // needed. The vector has its full size from the start and does not move.
            results[index] = RunSimulation(options, firstSeed + static_cast<uint64_t>(i), own);
        }
    };
    // Never more threads than runs, and at least one, also for a jobs value of zero or less.
    const int threads = std::max(1, std::min(jobs, runs));
    if (threads == 1) {
        work();
        return results;
    }
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    // The workers use local variables of this function, so they must all be done before it
    // returns.
    for (auto& t : pool) t.join();
    return results;
}

// Results ------------------------------------------------------------------------------------

double Percentile(std::vector<double> values, double percent) {
    // The nearest-rank percentile: the result is one of the values, never a mean of two. For four
    // values the median has rank 2, the second smallest. No values give 0.
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    double rank = std::ceil(percent / 100.0 * static_cast<double>(values.size()));
    // Ranks count from 1 and indexes from 0; percent 0 has rank 0 and is taken as the smallest
    // value.
    size_t index = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
    return values[std::min(index, values.size() - 1)];
}

// The columns must stay in the order in which SimulationCsvRow writes them, since nothing else
// ties the two together.
const char* const SIMULATION_CSV_HEADER =
    "seed,time_s,coins,gems,income_per_s,board_income_per_s,highest_tier,level,x2_left_s,x5_left_s,"
    "income_paid_per_s,away";

std::string SimulationCsvRow(uint64_t seed, const Sample& s) {
    return std::to_string(seed) + ',' + Exact(s.time) + ',' + Exact(s.coins) + ',' + std::to_string(s.gems) + ',' +
           Exact(s.incomePerSecond) + ',' + Exact(s.boardIncomePerSecond) + ',' + std::to_string(s.highestTier) +
           ',' + std::to_string(s.level) + ',' + Exact(s.doubleLeft) + ',' + Exact(s.quintupleLeft) + ',' +
           Exact(s.paidIncomePerSecond) + ',' + (s.away ? '1' : '0') + '\n';
}

// Writes the samples held in memory. For a thinned run that is the reduced series, while the full
// one is in the run's csvRows file.
std::string SimulationCsv(const std::vector<RunResult>& runs) {
    std::string out = std::string(SIMULATION_CSV_HEADER) + '\n';
    for (const RunResult& run : runs) {
        for (const qb::Sample& s : run.samples) out += SimulationCsvRow(run.seed, s);
    }
    return out;
}

namespace {

nlohmann::json Spread(const std::vector<double>& values) {
    return {{"min", Percentile(values, 0.0)},
            {"p10", Percentile(values, 10.0)},
            {"median", Percentile(values, 50.0)},
            {"p90", Percentile(values, 90.0)}};
}

// A level and the times at which runs reached it; runs that did not get there have no entry.
struct Milestone {
    int32_t level;
    std::vector<double> times;
};

std::vector<Milestone> Milestones(const std::vector<RunResult>& runs) {
    // The map puts the levels in ascending order, which both reports rely on.
    std::map<int32_t, std::vector<double>> byLevel;
    for (const RunResult& run : runs) {
        for (const auto& [level, time] : run.levelReached) byLevel[level].push_back(time);
    }
    std::vector<Milestone> out;
    for (auto& [level, times] : byLevel) out.push_back({level, times});
    return out;
}

}  // namespace

std::string SimulationJson(const SimulationOptions& options, const std::vector<RunResult>& runs) {
    // This JSON type sorts its keys, so the order of the assignments below does not show in the
    // output.
    nlohmann::json j;
    j["profile"] = options.profile.name;
    j["economy"] = options.economyName.empty() ? "default" : options.economyName;
    j["hours"] = options.hours;
    j["start"] = options.start.ToStamp();
    j["runs"] = runs.size();
    j["seeds"] = nlohmann::json::array();
    for (const RunResult& run : runs) j["seeds"].push_back(run.seed);
    j["levels"] = nlohmann::json::array();
    for (const Milestone& m : Milestones(runs)) {
        nlohmann::json level = Spread(m.times);
        level["level"] = m.level;
        // The spread covers only the runs that got this far, so it needs this count beside it. If
        // 3 of 10 runs reached a level, the median is that of the three.
        level["runs_reached"] = m.times.size();
        j["levels"].push_back(level);
    }
    // The sources of all runs are gathered first, so that each source gets one value from every
    // run.
    std::set<std::string> earned, spent;
    for (const RunResult& run : runs) {
        for (const auto& [source, n] : run.gemsEarned) earned.insert(source);
        for (const auto& [source, n] : run.gemsSpent) spent.insert(source);
    }
    auto bySource = [&](const std::set<std::string>& sources, bool isEarned) {
        nlohmann::json out = nlohmann::json::object();
        for (const std::string& source : sources) {
            std::vector<double> values;
            for (const RunResult& run : runs) {
                const auto& m = isEarned ? run.gemsEarned : run.gemsSpent;
                auto it = m.find(source);
                // A run without this source counts as 0 instead of being left out. One run of four
                // with 10 gems gives a median of 0 and a p90 of 10.
                values.push_back(it == m.end() ? 0.0 : static_cast<double>(it->second));
            }
            out[source] = Spread(values);
        }
        return out;
    };
    j["gems_earned"] = bySource(earned, true);
    j["gems_spent"] = bySource(spent, false);
    std::vector<double> ads, lost, lostWithAd, finalLevel, finalIncome, finalPaid, relaunches;
    for (const RunResult& run : runs) {
        ads.push_back(static_cast<double>(run.adsWatched));
        lost.push_back(run.incomeLostToCap);
        lostWithAd.push_back(run.incomeLostToCapWithAd);
        relaunches.push_back(static_cast<double>(run.relaunches));
        // The last sample stands for the final state, also in a thinned series, because Finish
        // appends it.
        finalPaid.push_back(run.samples.empty() ? 0.0 : run.samples.back().paidIncomePerSecond);
        finalLevel.push_back(run.samples.empty() ? 0.0 : run.samples.back().level);
        finalIncome.push_back(run.samples.empty() ? 0.0 : run.samples.back().incomePerSecond);
    }
    j["ads_watched"] = Spread(ads);
    j["income_lost_to_cap"] = Spread(lost);
    j["income_lost_to_cap_with_ad"] = Spread(lostWithAd);
    j["final_income_paid_per_s"] = Spread(finalPaid);
    j["relaunches"] = Spread(relaunches);
    // Takes a member pointer, so one lambda serves each of the plain double fields.
    auto spreadOf = [&](double RunResult::*field) {
        std::vector<double> v;
        for (const RunResult& run : runs) v.push_back(run.*field);
        return Spread(v);
    };
    j["play_s"] = spreadOf(&RunResult::playSeconds);
    j["longest_without_purchase_s"] = spreadOf(&RunResult::longestWithoutPurchase);
    j["dead_s"] = spreadOf(&RunResult::deadSeconds);
    j["longest_between_levels_s"] = spreadOf(&RunResult::longestBetweenLevels);
    j["final_level"] = Spread(finalLevel);
    j["final_income_per_s"] = Spread(finalIncome);
    j["per_run"] = nlohmann::json::array();
    for (const RunResult& run : runs) {
        nlohmann::json r;
        r["seed"] = run.seed;
        nlohmann::json levels = nlohmann::json::object();
        // JSON object keys are text, so the level numbers are converted.
        for (const auto& [level, time] : run.levelReached) levels[std::to_string(level)] = time;
        r["level_reached_s"] = levels;
        r["gems_earned"] = run.gemsEarned;
        r["gems_spent"] = run.gemsSpent;
        r["ads_watched"] = run.adsWatched;
        r["income_lost_to_cap"] = run.incomeLostToCap;
        r["income_lost_to_cap_with_ad"] = run.incomeLostToCapWithAd;
        r["relaunches"] = run.relaunches;
        r["daily_rewards_claimed"] = run.dailyRewardsClaimed;
        r["coins_earned"] = run.coinsEarned;
        r["coins_spent"] = run.coinsSpent;
        r["ads_by_placement"] = run.adsByPlacement;
        r["play_s"] = run.playSeconds;
        r["longest_without_purchase_s"] = run.longestWithoutPurchase;
        r["dead_s"] = run.deadSeconds;
        r["longest_between_levels_s"] = run.longestBetweenLevels;
        r["frames"] = run.frames;
        r["actions"] = run.actions;
        j["per_run"].push_back(r);
    }
    return j.dump(2) + "\n";
}

// Condenses the runs into a short text. Gems, ads and coins are means per run, while the levels
// show percentiles and the two longest waits show the worst run.
std::string SimulationSummary(const SimulationOptions& options, const std::vector<RunResult>& runs) {
    std::ostringstream out;
    auto hours = [](double seconds) {
        char b[32];
        // Rounded to whole seconds first, so the parts carry properly: 3725 seconds come out as
        // 1:02:05.
        long s = std::lround(seconds);
        std::snprintf(b, sizeof b, "%4ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        return std::string(b);
    };
    out << "profile " << options.profile.name;
    if (!options.economyName.empty()) out << ", economy " << options.economyName;
    out << ", " << options.hours << " h, " << runs.size()
        << (runs.size() == 1 ? " run" : " runs") << '\n';
    out << "level  reached  min (h:mm:ss)     median        p90\n";
    for (const Milestone& m : Milestones(runs)) {
        char b[32];
        std::snprintf(b, sizeof b, "%5d  %3zu/%-3zu", m.level, m.times.size(), runs.size());
        out << b << ' ' << hours(Percentile(m.times, 0.0)) << ' ' << hours(Percentile(m.times, 50.0)) << ' '
            << hours(Percentile(m.times, 90.0)) << '\n';
    }
    std::map<std::string, long> earned, spent;
    long ads = 0;
    double lost = 0.0, lostWithAd = 0.0, relaunches = 0.0, dailies = 0.0;
    for (const RunResult& run : runs) {
        for (const auto& [s, n] : run.gemsEarned) earned[s] += n;
        for (const auto& [s, n] : run.gemsSpent) spent[s] += n;
        ads += run.adsWatched;
        lost += run.incomeLostToCap;
        lostWithAd += run.incomeLostToCapWithAd;
        relaunches += static_cast<double>(run.relaunches);
        dailies += static_cast<double>(run.dailyRewardsClaimed.size());
    }
    // The divisor for the means counts every run, also those without the source in question. With
    // no runs it is 1, which avoids dividing by zero.
    const double n = runs.empty() ? 1.0 : static_cast<double>(runs.size());
    out << "gems earned per run:";
    if (earned.empty()) out << " none";
    for (const auto& [s, v] : earned) out << ' ' << s << ' ' << static_cast<double>(v) / n << ';';
    out << "\ngems spent per run:";
    if (spent.empty()) out << " none";
    for (const auto& [s, v] : spent) out << ' ' << s << ' ' << static_cast<double>(v) / n << ';';
    out << "\nads watched per run: " << static_cast<double>(ads) / n << '\n';
    out << "coins lost to the three-hour cap per run: " << Utils::FormatedNumber(lost / n) << " ("
        << Utils::FormatedNumber(lostWithAd / n) << " with the offline ad)\n";
    // Left out when no run relaunched, as with profiles that stay open while away.
    if (relaunches > 0.0) out << "relaunches per run: " << relaunches / n << '\n';
    out << "daily rewards claimed per run: " << dailies / n << '\n';
    std::map<std::string, double> coinsEarned;
    std::map<std::string, double> adsBy;
    double play = 0.0, noPurchase = 0.0, dead = 0.0, levelWait = 0.0;
    for (const RunResult& run : runs) {
        for (const auto& [s, v] : run.coinsEarned) coinsEarned[s] += v;
        for (const auto& [s, v] : run.adsByPlacement) adsBy[s] += static_cast<double>(v);
        play += run.playSeconds;
        // A maximum over the runs, as is the wait for a level below; a mean would hide the one run
        // that got stuck.
        noPurchase = std::max(noPurchase, run.longestWithoutPurchase);
        dead += run.deadSeconds;
        levelWait = std::max(levelWait, run.longestBetweenLevels);
    }
    out << "coins earned per run:";
    for (const auto& [s, v] : coinsEarned) out << ' ' << s << ' ' << Utils::FormatedNumber(v / n) << ';';
    out << "\nads watched per run by placement:";
    if (adsBy.empty()) out << " none";
    for (const auto& [s, v] : adsBy) out << ' ' << s << ' ' << v / n << ';';
    char share[32];
    // Dead time as a share of the play time of all runs together, so longer runs weigh more.
    // Without any play it is 0.
    std::snprintf(share, sizeof share, "%.1f%%", play > 0.0 ? 100.0 * dead / play : 0.0);
    out << "\npacing: play per run " << hours(play / n) << ", dead time " << share
        << ", longest play without a purchase " << hours(noPurchase) << ", longest wait for a level "
        << hours(levelWait) << '\n';
    return out.str();
}

}  // namespace qb
