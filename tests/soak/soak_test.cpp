// Long random play of the real scene: thousands of seeded gestures, waits,
// navigation, rewards and ad reports, with the board's and the record's
// promises checked after every one of them, and the stored save compared
// with the record at the end.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scene/names.h"
#include "board/board_manager.h"
#include "state/game_context.h"
#include "board/box_on_board.h"
#include "board/object_on_board.h"
#include "harness/harness.h"
#include "rules/objects_manager.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"
#include "record/save_json.h"
#include "record/serializer.h"

namespace qb::test {
namespace {

constexpr int SPOTS = 12;
constexpr int ACTIONS_PER_SEED = 3000;

// The members in which two records differ, with both values.
std::string Differences(const Data& a, const Data& b) {
    const nlohmann::ordered_json ja = DataToJson(a);
    const nlohmann::ordered_json jb = DataToJson(b);
    std::string out;
    for (auto it = ja.begin(); it != ja.end(); ++it) {
        const auto& other = jb.at(it.key());
        if (it.value() != other) out += "\n    " + it.key() + ": " + it.value().dump() + " vs " + other.dump();
    }
    return out;
}

const std::vector<std::string> SCREEN_IDS = {
    "main",       "shop",        "settings",      "spin",       "doublereward", "dailyreward",
    "rewardscreen", "newobject", "spinreward",    "presentreward", "newspecial", "tasks",
    "newfeature", "leaderboard", "featureunlock", "offline",    "Shop",         ""};

const std::vector<std::string> AD_PLACEMENTS = {"offlineEarningsMultiply", "doubleReward"};

enum class Start { NewGame, MidGame, LateGame };

// A game past the tutorial with a half-full board, so that merges, swaps and
// moves to empty spots all happen from the first action on.
Data MidGame() {
    Data d = Data::New();
    d.tutorialStage = 3;
    d.highestTier = 8;
    d.coins = 5e6;
    d.gems = 300;
    const int tiers[SPOTS] = {0, 0, 1, 1, 2, -1, 3, 3, -1, 5, -1, -1};
    for (int i = 0; i < SPOTS; ++i) (*d.tiersOwned)[static_cast<size_t>(i)] = tiers[i];
    (*d.specialsOwned)[6] = true;
    (*d.boxesOnBoard)[8] = 2;
    (*d.goldenBoxesOnBoard)[10] = 4;
    d.pendingGoldenBoxes = 2;
    return d;
}

// Near the end of the catalogue: objects of the top tier, which swap instead
// of merging, and the pair below it, whose merge reaches the top.
Data LateGame(int top) {
    Data d = Data::New();
    d.tutorialStage = 3;
    d.highestTier = top - 1;
    d.coins = 1e15;
    d.gems = 5000;
    const int tiers[SPOTS] = {top, top, top - 1, top - 1, top - 2, top - 2, -1, top - 3, -1, top, -1, top - 1};
    for (int i = 0; i < SPOTS; ++i) (*d.tiersOwned)[static_cast<size_t>(i)] = tiers[i];
    (*d.specialsOwned)[0] = true;
    (*d.specialsOwned)[2] = true;
    (*d.specialsOwned)[3] = true;
    d.doubleRewardDuration = 900;
    return d;
}

class Soak {
public:
    Soak(uint64_t seed, Start start) : rng_(static_cast<std::mt19937::result_type>(seed)) {
        HarnessOptions options;
        options.seed = seed;
        const int top = static_cast<int>(ObjectsManager::DefaultCatalogue().size()) - 1;
        if (start == Start::MidGame) options.saveText = EncodeSaveText(MidGame());
        if (start == Start::LateGame) options.saveText = EncodeSaveText(LateGame(top));
        h_ = std::make_unique<Harness>(options);
        h_->Frames(1);
        highest_ = Rec().highestTier;
        earnings_ = Rec().earnings;
        tiersBought_ = *Rec().tiersBought;
    }

    Data& Rec() { return h_->Dm().data; }
    int merges = 0;

    // Runs one random action followed by a frame; "" or what went wrong.
    std::string Step(int index) {
        merges_.clear();
        dayMayChange_ = false;
        const int32_t mergedAtStart = Rec().mergedToday;
        golden_ = {};
        golden_.pending = Rec().pendingGoldenBoxes;
        golden_.board = *Rec().goldenBoxesOnBoard;
        const long frameBefore = h_->scene->FrameCount();
        const int32_t adsBefore = Rec().watchedAdsToday;
        adCompleted_ = false;
        const int32_t stageBefore = Rec().tutorialStage;
        const std::optional<std::string> bonusBefore = Rec().lastPremiumRedeemed;
        std::string what = Act();
        // The merge that ends the tutorial pays the daily bonus it held.
        if (stageBefore < 3 && Rec().tutorialStage >= 3 && Rec().lastPremiumRedeemed != bonusBefore)
            golden_.added += 10;
        h_->Frames(1);
        // Ten seconds of frames: no golden box can have landed and opened.
        golden_.counted = !golden_.restarted && h_->scene->FrameCount() - frameBefore < 600;
        // An ad pays only for a completed show that a feature asked for.
        const int32_t adsNow = Rec().watchedAdsToday;
        if (adsNow > adsBefore) {
            rewardedAds_ += adsNow - adsBefore;
            if (!adCompleted_ || adsNow - adsBefore > 1)
                unfollowed_ = "ads watched rose by " + std::to_string(adsNow - adsBefore) + " without one completed show";
        }
        if (rewardedAds_ > showsBefore_ + static_cast<long>(h_->ports.ads.shows.size()))
            unfollowed_ = std::to_string(rewardedAds_) + " ads rewarded, fewer shows asked for";
        // Every merge comes from a drop that the soak made and followed.
        if (!dayMayChange_ && Rec().mergedToday - mergedAtStart != static_cast<int32_t>(merges_.size()))
            unfollowed_ = std::to_string(Rec().mergedToday - mergedAtStart) + " merges counted, " +
                          std::to_string(merges_.size()) + " followed";
        recent_.push_back(std::to_string(index) + ": " + what);
        if (recent_.size() > 12) recent_.pop_front();
        std::string fault = Check();
        if (fault.empty()) return "";
        std::ostringstream out;
        out << fault << "\n  last actions:";
        for (const auto& line : recent_) out << "\n    " << line;
        return out.str();
    }

    // Quits and compares the stored save with the record.
    std::string QuitAndCompare() {
        h_->Quit();
        return CompareStored("after quit");
    }

private:
    struct GoldenCount {
        bool counted = false;
        bool restarted = false;
        int pending = 0;
        int added = 0;
        std::vector<int32_t> board;
    };

    struct MergeSeen {
        bool happened = false;
        int spot = -1;
        int before = -1;  // the tier both objects had
    };

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double UniformReal(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    int Top() { return static_cast<int>(h_->G().economy.catalogue.objects.size()) - 1; }

    std::string Act() {
        const int roll = Uniform(0, 99);
        if (roll < 10) return BuyDirect();
        if (roll < 16) return Named("click MainBuyButton", h_->Click("MainBuyButton"));
        if (roll < 38) return DragBetween();
        if (roll < 42) {
            if (roll % 2 == 0) return SlowDrag();
            return TwoFingers();
        }
        if (roll < 45) {
            int from = PickDelete();
            h_->DragToDelete(from);
            return "drag " + std::to_string(from) + " to delete";
        }
        if (roll < 54) {
            int n = Uniform(1, 20);
            h_->Frames(n);
            return "frames " + std::to_string(n);
        }
        if (roll < 58) {
            double s = UniformReal(0.1, 12.0);
            h_->Wait(s);
            return "wait " + std::to_string(s);
        }
        if (roll < 59) {
            double s = UniformReal(20.0, 25.0);  // past a box drop
            h_->Wait(s);
            return "wait " + std::to_string(s);
        }
        if (roll < 69) return ClickRandomButton();
        if (roll < 78) {
            h_->Back();
            return "back";
        }
        if (roll < 79) return PauseAndResume();
        if (roll < 80) return Restart();
        if (roll < 86) {
            const std::string& id = SCREEN_IDS[static_cast<size_t>(Uniform(0, static_cast<int>(SCREEN_IDS.size()) - 1))];
            h_->G().screenManager->GoToScreen(id);
            return "go to \"" + id + "\"";
        }
        if (roll < 88) {
            int n = Uniform(0, 3) == 0 ? Uniform(1, 10) : 1;
            h_->Dm().AddGoldenBoxes(n);
            golden_.added += n;
            return "golden boxes +" + std::to_string(n);
        }
        if (roll < 91) {
            float s = static_cast<float>(UniformReal(-300.0, 2000.0));
            if (Uniform(0, 1) == 0) {
                h_->Dm().AddDoubleDuration(s);
                return "double +" + std::to_string(s);
            }
            h_->Dm().AddQuintupleDuration(s);
            return "quintuple +" + std::to_string(s);
        }
        return AdReport();
    }

    static std::string Named(const std::string& what, bool ok) { return what + (ok ? "" : " (none)"); }

    std::string BuyDirect() {
        // Mostly tiers a player can reach, now and then one out of range.
        int tier = Uniform(0, 9) == 0 ? Uniform(-2, Top() + 2) : Uniform(0, std::min(Top(), Rec().highestTier + 1));
        bool gems = Uniform(0, 3) == 0;
        h_->G().boardManager->BuyNewObject(tier, gems);
        return "buy tier " + std::to_string(tier) + (gems ? " with gems" : " with coins");
    }

    // Half the drags go where a player would drag: onto an object of the
    // same tier. The others go anywhere.
    std::pair<int, int> PickDrag() {
        const auto& T = *Rec().tiersOwned;
        if (Uniform(0, 1) == 0) {
            std::vector<std::pair<int, int>> pairs;
            for (int i = 0; i < SPOTS; ++i)
                for (int j = 0; j < SPOTS; ++j)
                    if (i != j && T[static_cast<size_t>(i)] != -1 && T[static_cast<size_t>(i)] == T[static_cast<size_t>(j)])
                        pairs.emplace_back(i, j);
            if (!pairs.empty()) return pairs[static_cast<size_t>(Uniform(0, static_cast<int>(pairs.size()) - 1))];
        }
        return {Uniform(0, SPOTS - 1), Uniform(0, SPOTS - 1)};
    }

    // A full board is cleared of its cheapest object now and then.
    int PickDelete() {
        const auto& T = *Rec().tiersOwned;
        int lowest = -1;
        for (int i = 0; i < SPOTS; ++i) {
            const int t = T[static_cast<size_t>(i)];
            if (t != -1 && (lowest == -1 || t < T[static_cast<size_t>(lowest)])) lowest = i;
        }
        return lowest != -1 && Uniform(0, 1) == 0 ? lowest : Uniform(0, SPOTS - 1);
    }

    std::string DragBetween() {
        const auto [from, to] = PickDrag();
        const std::vector<int32_t> before = *Rec().tiersOwned;
        const int mergedBefore = Rec().mergedToday;
        h_->Drag(from, to);
        std::string what = "drag " + std::to_string(from) + " -> " + std::to_string(to);
        NoteMerge(before, mergedBefore, to, what);
        return what;
    }

    // Follows a merge onto spot `to` made by a drag, for the checks.
    void NoteMerge(const std::vector<int32_t>& T, int mergedBefore, int to, std::string& what) {
        if (Rec().mergedToday == mergedBefore) return;
        MergeSeen seen;
        seen.happened = true;
        seen.spot = to;
        seen.before = Rec().mergedToday - mergedBefore == 1 ? T[static_cast<size_t>(to)] : -3;
        ++merges;
        // The press takes whatever object is drawn there, which may be
        // another spot's object still gliding home; the source is the
        // one spot the merge emptied, of the target's tier.
        int emptied = 0;
        for (size_t i = 0; i < T.size(); ++i) {
            const int now = (*Rec().tiersOwned)[i];
            // A box may open into an empty spot in the same frames.
            if (static_cast<int>(i) == to || now == T[i] || T[i] == -1) continue;
            if (now == -1 && T[i] == seen.before) ++emptied;
            else emptied = 99;
        }
        if (emptied != 1) seen.before = -2;
        merges_.push_back(seen);
        what += " merged; tiers before:";
        for (int t : T) what.append(" ").append(std::to_string(t));
        what += "; after:";
        for (int t : *Rec().tiersOwned) what.append(" ").append(std::to_string(t));
    }

    Vec2 ScreenOf(Vec3 world) { return h_->scene->MainCamera().WorldToScreenPoint(world); }
    Vec2 SpotScreen(int spot) {
        // Where the driver presses: the container of the spot's object view.
        const SpotViews& views = h_->G().boardManager->spotViews[static_cast<size_t>(spot)];
        return ScreenOf(views.object->GetElement()->Parent()->WorldPosition());
    }

    // A drag held over several frames: boxes open, reveals end and glides
    // run while the finger is down.
    std::string SlowDrag() {
        const auto [from, to] = PickDrag();
        const Vec2 a = SpotScreen(from);
        const Vec2 b = SpotScreen(to);
        const int held = Uniform(1, 90);
        Scene& scene = *h_->scene;
        scene.PointerDown(0, a);
        scene.PointerMove(0, {(a.x + b.x) / 2, (a.y + b.y) / 2});
        h_->Frames(held);
        const std::vector<int32_t> before = *Rec().tiersOwned;
        const int mergedBefore = Rec().mergedToday;
        scene.PointerMove(0, b);
        scene.PointerUp(0, b);
        std::string what = "slow drag " + std::to_string(from) + " -> " + std::to_string(to) + " held " +
                           std::to_string(held) + " frames";
        NoteMerge(before, mergedBefore, to, what);
        return what;
    }

    // One finger holds an object while the other drags, often onto the
    // held object's spot; then the first lets go somewhere.
    std::string TwoFingers() {
        const int held = Uniform(0, SPOTS - 1);
        const auto [from, picked] = PickDrag();
        const int to = Uniform(0, 1) == 0 ? held : picked;
        const int release = Uniform(0, SPOTS - 1);
        Scene& scene = *h_->scene;
        const Vec2 a = SpotScreen(held);
        scene.PointerDown(1, a);
        scene.PointerMove(1, {a.x + 20, a.y + 20});
        h_->Frames(Uniform(0, 5));
        const int mergedBefore = Rec().mergedToday;
        const std::vector<int32_t> before = *Rec().tiersOwned;
        h_->Drag(from, to);
        std::string what = "hold " + std::to_string(held) + ", drag " + std::to_string(from) + " -> " +
                           std::to_string(to);
        NoteMerge(before, mergedBefore, to, what);
        h_->Frames(Uniform(0, 10));
        const std::vector<int32_t> beforeRelease = *Rec().tiersOwned;
        const int mergedBeforeRelease = Rec().mergedToday;
        const Vec2 r = SpotScreen(release);
        scene.PointerMove(1, r);
        scene.PointerUp(1, r);
        what += ", release on " + std::to_string(release);
        NoteMerge(beforeRelease, mergedBeforeRelease, release, what);
        return what;
    }

    // A shown button, clicked by name or tapped where it is drawn: a tap
    // reaches whatever lies on top there, as under a finger.
    std::string ClickRandomButton() {
        std::vector<Element*> buttons;
        // The unlimited-money switch would make every balance check below
        // meaningless, so the random player leaves it alone.
        h_->scene->ForEachElement([&](Element& e) {
            if (e.button && e.button->interactable && e.ActiveInHierarchy() && !e.name.empty() &&
                e.name != "SettingsUnlimitedSwitch")
                buttons.push_back(&e);
        });
        if (buttons.empty()) return "click (no button shown)";
        Element* button = buttons[static_cast<size_t>(Uniform(0, static_cast<int>(buttons.size()) - 1))];
        const std::string name = button->name;
        if (Uniform(0, 1) == 0) return Named("click " + name, h_->Click(name));
        const Vec2 at = ScreenOf(button->WorldPosition());
        Element* hit = h_->scene->HitTest(at);
        h_->scene->PointerDown(2, at);
        h_->scene->PointerUp(2, at);
        return "tap " + name + (hit == button ? "" : " (reached " + (hit ? hit->name : std::string("nothing")) + ")");
    }

    std::string PauseAndResume() {
        dayMayChange_ = true;
        h_->Pause();
        // The pause stores the whole record, stamped just now.
        std::string fault = CompareStored("after pause");
        if (!fault.empty()) pauseFault_ = fault;
        double away = Uniform(0, 4) == 0 ? UniformReal(3600.0, 2 * 86400.0) : UniformReal(0.0, 600.0);
        h_->MoveClock(away);
        h_->Resume();
        return "pause, away " + std::to_string(away) + " s, resume";
    }

    // Quits and starts the game again at the same moment on what was stored:
    // the new scene must load the record exactly as the old one left it.
    std::string Restart() {
        dayMayChange_ = true;
        h_->Quit();
        std::string fault = CompareStored("at a restart");
        const Data left = Rec();
        HarnessOptions options;
        options.seed = static_cast<uint64_t>(Uniform(1, 1 << 30));
        options.start = h_->ports.clock.Now();
        options.saveText = h_->ports.prefs.GetString(DataManager::SAVE_KEY);
        showsBefore_ += static_cast<long>(h_->ports.ads.shows.size());
        h_.reset();
        h_ = std::make_unique<Harness>(options);
        golden_.restarted = true;
        // The new scene counts every box's full time again, from its own clock.
        std::fill(boxSince_.begin(), boxSince_.end(), -1.0);
        // The start-up pays one three-second step of income while away, which
        // also uses three seconds of the boosts; everything else is as stored.
        Data expected = left;
        const Data& now = Rec();
        const double paid = now.coins - left.coins;
        const double slack = 1e-9 * std::max({1.0, std::fabs(now.coins), std::fabs(now.earnings)});
        if (paid >= 0 && std::fabs((now.earnings - left.earnings) - paid) <= slack) {
            expected.coins = now.coins;
            expected.earnings = now.earnings;
        }
        auto usedUp = [](float was, float is) { return was > 0 ? is == was - 3.0f : is == was; };
        if (usedUp(left.doubleRewardDuration, now.doubleRewardDuration))
            expected.doubleRewardDuration = now.doubleRewardDuration;
        if (usedUp(left.quintupleRewardDuration, now.quintupleRewardDuration))
            expected.quintupleRewardDuration = now.quintupleRewardDuration;
        // A start on another day of the month than the last daily bonus pays
        // it: 20 gems, 10 golden boxes still to place, and a new stamp; while
        // the tutorial runs it is held and the stamp stays.
        const DateTime lastBonus = left.lastPremiumRedeemed
                                       ? DateTime::ParseStamp(*left.lastPremiumRedeemed).value_or(DateTime::MinValue())
                                       : DateTime::MinValue();
        if (left.tutorialStage >= 3 && !SameDay(lastBonus, options.start)) {
            expected.gems = static_cast<int32_t>(std::min<int64_t>(int64_t{left.gems} + 20, INT32_MAX));
            expected.pendingGoldenBoxes = left.pendingGoldenBoxes + 10;
            expected.lastPremiumRedeemed = options.start.ToStamp();
        }
        if (fault.empty() && !(now == expected))
            fault = "the restarted game did not load the record it stored:" + Differences(now, expected);
        if (!fault.empty()) pauseFault_ = fault;
        return "quit and restart";
    }

    std::string AdReport() {
        const std::string& placement = AD_PLACEMENTS[static_cast<size_t>(Uniform(0, 1))];
        auto& ads = h_->ports.ads;
        switch (Uniform(0, 4)) {
            case 0: ads.ReportLoaded(placement); return "ad loaded " + placement;
            case 1:
                adCompleted_ = true;
                ads.ReportShown(placement, AdShowCompletion::Completed);
                return "ad completed " + placement;
            case 2: ads.ReportShown(placement, AdShowCompletion::Skipped); return "ad skipped " + placement;
            case 3: ads.ReportShown(placement, AdShowCompletion::Unknown); return "ad unknown " + placement;
            default: ads.ReportShowFailed(placement); return "ad failed " + placement;
        }
    }

    std::string CompareStored(const char* when) {
        const std::string text = h_->ports.prefs.GetString(DataManager::SAVE_KEY);
        std::string error;
        std::optional<Data> stored = DecodeSaveText(text, &error);
        if (!stored) return std::string("stored save unreadable ") + when + ": " + error;
        Data expected = Rec();
        if (!stored->lastOnline || stored->lastOnline->empty()) return std::string("no lastOnline stored ") + when;
        if (!(*stored == expected))
            return std::string("stored save differs from the record ") + when + ":" + Differences(*stored, expected);
        return "";
    }

    std::string Check() {
        std::ostringstream f;
        if (!pauseFault_.empty()) {
            f << pauseFault_;
            pauseFault_.clear();
            return f.str();
        }
        Data& d = Rec();
        const int top = Top();
        const size_t n = static_cast<size_t>(top + 1);
        if (!d.tiersOwned || !d.specialsOwned || !d.boxesOnBoard || !d.goldenBoxesOnBoard) return "a per-spot list is absent";
        if (d.tiersOwned->size() != SPOTS || d.specialsOwned->size() != SPOTS || d.boxesOnBoard->size() != SPOTS ||
            d.goldenBoxesOnBoard->size() != SPOTS)
            return "a per-spot list lost its 12 entries";
        if (!d.tiersBought || d.tiersBought->size() != n || !d.tierAmountGotCount || d.tierAmountGotCount->size() != n ||
            !d.tierTaskRedeemed || d.tierTaskRedeemed->size() != n)
            return "a per-tier array does not have one entry per tier";

        BoardManager& board = *h_->G().boardManager;
        if (board.tiersOnBoard != &*d.tiersOwned || board.specialsOnBoard != &*d.specialsOwned)
            return "the board no longer works on the record's own lists";

        for (size_t i = 0; i < SPOTS; ++i) {
            const int t = (*d.tiersOwned)[i];
            const int b = (*d.boxesOnBoard)[i];
            const int g = (*d.goldenBoxesOnBoard)[i];
            const bool s = (*d.specialsOwned)[i];
            auto inRange = [top](int x) { return x >= -1 && x <= top; };
            if (!inRange(t) || !inRange(b) || !inRange(g)) {
                f << "spot " << i << " holds a tier outside the catalogue: " << t << "/" << b << "/" << g;
                return f.str();
            }
            if ((t != -1) + (b != -1) + (g != -1) > 1) {
                f << "spot " << i << " holds two things: object " << t << ", box " << b << ", golden " << g;
                return f.str();
            }
            if (t == -1 && s) {
                f << "spot " << i << " has a special flag without an object";
                return f.str();
            }
            ObjectOnBoard* view = board.objectsOnBoard[i];
            // A merge result stays hidden for its reveal; it is settled 0.8 s later.
            if (!view->isBeingMerged) {
                const bool shown = view->GetElement()->ActiveSelf();
                if (shown != (t != -1)) {
                    f << "spot " << i << " view " << (shown ? "shown" : "hidden") << " but tier " << t;
                    return f.str();
                }
                if (shown && (view->tier != t || view->isSpecial != s)) {
                    f << "spot " << i << " view shows tier " << view->tier << (view->isSpecial ? " special" : "")
                      << " but holds " << t << (s ? " special" : "");
                    return f.str();
                }
            }
            Element* e = view->GetElement();
            if (e->ActiveSelf() && !view->isBeingDragged && !h_->scene->IsGliding(e)) {
                const Vec3 at = e->WorldPosition();
                const Vec3 home = board.HomePosition(static_cast<int32_t>(i));
                if (std::fabs(at.x - home.x) > 1e-3f || std::fabs(at.y - home.y) > 1e-3f) {
                    f << "spot " << i << " object at rest away from home: (" << at.x << ", " << at.y << ") vs ("
                      << home.x << ", " << home.y << ")";
                    return f.str();
                }
            }
            if (!view->isBeingMerged) {
                const bool ghost = view->transparentImage->ActiveSelf();
                const bool badge = view->tierTxt->ActiveSelf();
                const bool pictures = view->merge1->Parent()->ActiveSelf();
                if (ghost != (t != -1) || badge != (t != -1) || pictures) {
                    f << "spot " << i << " with tier " << t << ": ghost " << ghost << ", badge " << badge
                      << ", merge pictures " << pictures;
                    return f.str();
                }
                if (badge && view->tierTxt->text && view->tierTxt->text->value != std::to_string(t + 1)) {
                    f << "spot " << i << " badge reads " << view->tierTxt->text->value << " for tier " << t;
                    return f.str();
                }
            }
            // A box opens 10.5 s after it lands (or after the game started).
            const double now = h_->scene->TimeSinceStart();
            const int boxTier = b != -1 ? b : g;
            if (boxTier == -1 || boxSince_[i] < 0 || boxKind_[i] != (b != -1 ? 1 : 2)) {
                boxSince_[i] = boxTier == -1 ? -1.0 : now;
                boxKind_[i] = b != -1 ? 1 : (g != -1 ? 2 : 0);
            } else if (now - boxSince_[i] > 10.5 + 0.1) {
                f << "spot " << i << " box of tier " << boxTier << " still closed after " << now - boxSince_[i] << " s";
                return f.str();
            }
            if (board.boxObjects[i]->GetElement()->ActiveSelf() != (b != -1)) {
                f << "spot " << i << " box view does not match box tier " << b;
                return f.str();
            }
            if (board.goldenBoxObjects[i]->GetElement()->ActiveSelf() != (g != -1)) {
                f << "spot " << i << " golden box view does not match golden tier " << g;
                return f.str();
            }
        }

        if (d.pendingGoldenBoxes < 0) return "pendingGoldenBoxes went negative";
        for (size_t t = 0; t < n; ++t) {
            if ((*d.tiersBought)[t] < tiersBought_[t]) return "tiersBought of tier " + std::to_string(t) + " decreased";
        }
        tiersBought_ = *d.tiersBought;
        // Granted golden boxes wait until they land: none is lost. Counted only
        // over actions too short for a landed golden box to open again.
        if (golden_.counted) {
            int placed = 0;
            for (size_t i = 0; i < SPOTS; ++i)
                placed += golden_.board[i] == -1 && (*d.goldenBoxesOnBoard)[i] != -1 ? 1 : 0;
            if (d.pendingGoldenBoxes != golden_.pending + golden_.added - placed) {
                f << "pending golden boxes " << d.pendingGoldenBoxes << ", expected " << golden_.pending << " + "
                  << golden_.added << " - " << placed << " placed";
                return f.str();
            }
        }
        if (d.gems < 0) return "gems went negative: " + std::to_string(d.gems);
        if (d.unlimitedMoney) return "unlimitedMoney switched on";
        if (!std::isfinite(d.coins) || d.coins < 0) return "coins not a finite balance: " + std::to_string(d.coins);
        if (!std::isfinite(d.earnings)) return "earnings not finite";
        if (d.earnings < earnings_) return "earnings decreased";
        earnings_ = d.earnings;
        if (!(d.doubleRewardDuration >= 0 && d.doubleRewardDuration <= DataManager::BOOST_MAX_SECONDS) ||
            !(d.quintupleRewardDuration >= 0 && d.quintupleRewardDuration <= DataManager::BOOST_MAX_SECONDS))
            return "a boost duration left 0..1800 after a frame";

        // Only a merge raises the highest tier, by one tier at most, and never
        // below what it made.
        if (d.highestTier < highest_) return "highestTier decreased";
        if (d.highestTier < 0 || d.highestTier > top) return "highestTier outside the catalogue";
        if (!unfollowed_.empty()) {
            f << unfollowed_;
            unfollowed_.clear();
            return f.str();
        }
        int32_t expectedHighest = highest_;
        for (const MergeSeen& m : merges_) {
            const int made = (*d.tiersOwned)[static_cast<size_t>(m.spot)];
            if (m.before < 0 || made != m.before + 1) {
                f << "merge on spot " << m.spot << " made tier " << made << " from " << m.before;
                return f.str();
            }
            expectedHighest = std::max(expectedHighest, made);
        }
        if (d.highestTier != expectedHighest) {
            f << "highestTier is " << d.highestTier << " after " << merges_.size() << " merge(s), expected "
              << expectedHighest << " (was " << highest_ << ")";
            return f.str();
        }
        highest_ = d.highestTier;
        return "";
    }

    std::mt19937 rng_;
    std::unique_ptr<Harness> h_;
    std::deque<std::string> recent_;
    std::vector<MergeSeen> merges_;
    bool dayMayChange_ = false;
    GoldenCount golden_;
    std::vector<int32_t> tiersBought_;
    // Game time at which each spot's box was first seen, -1 for none; and
    // its kind (1 normal, 2 golden), so a new box starts a new count.
    std::vector<double> boxSince_ = std::vector<double>(SPOTS, -1.0);
    std::vector<int> boxKind_ = std::vector<int>(SPOTS, 0);
    std::string pauseFault_;
    std::string unfollowed_;
    bool adCompleted_ = false;
    long rewardedAds_ = 0;
    long showsBefore_ = 0;  // show requests of the scenes before the last restart
    int32_t highest_ = 0;
    double earnings_ = 0;
};

struct SoakCase {
    uint64_t seed;
    Start start;
};

void PrintTo(const SoakCase& c, std::ostream* os) { *os << "seed " << c.seed << ", start " << static_cast<int>(c.start); }

class SoakTest : public ::testing::TestWithParam<SoakCase> {};

TEST_P(SoakTest, RandomPlayKeepsTheBoardAndTheRecordSound) {
    const SoakCase c = GetParam();
    Soak soak(c.seed, c.start);
    for (int i = 0; i < ACTIONS_PER_SEED; ++i) {
        std::string fault = soak.Step(i);
        ASSERT_EQ(fault, "") << "seed " << c.seed << ", action " << i;
    }
    // The run must have played the game, not only tapped at closed doors.
    EXPECT_GT(soak.merges, 0);
    EXPECT_EQ(soak.QuitAndCompare(), "") << "seed " << c.seed;
}

std::vector<SoakCase> SeedCases() {
    return {{1, Start::NewGame}, {2, Start::NewGame}, {3, Start::MidGame}, {4, Start::MidGame}, {5, Start::LateGame}};
}

std::string CaseName(const ::testing::TestParamInfo<SoakCase>& info) {
    static const char* const names[] = {"NewGame", "MidGame", "LateGame"};
    return "Seed" + std::to_string(info.param.seed) + names[static_cast<int>(info.param.start)];
}

INSTANTIATE_TEST_SUITE_P(Seeds, SoakTest, ::testing::ValuesIn(SeedCases()), CaseName);

}  // namespace
}  // namespace qb::test
