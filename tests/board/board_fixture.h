/*
 * Boots the real scene in a Harness, on a new game or on a save built from a Layout, and reads the
 * board back through short handles. A Layout becomes a Data record, then save text, so a test's
 * board enters the game by the same route as a stored one. LinkRecorder takes over the game's
 * links and subscribes to its events, so what the board calls or announces ends up in one ordered
 * journal. StartNew or Start has to run before any other helper, because the harness is null until
 * then.
 */
#pragma once

// Shared pieces of the board tests: a save laid out spot by spot, recording
// stand-ins for the later screens, and short handles on the board.

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/scene/names.h"
#include "board/board_manager.h"
#include "state/game_context.h"
#include "board/box_on_board.h"
#include "board/helping_hand.h"
#include "board/object_on_board.h"
#include "board/tutorial_manager.h"
#include "harness/harness.h"
#include "engine/animator.h"
#include "state/data_manager.h"
#include "state/game_links.h"
#include "record/serializer.h"

namespace qb::test {

// Every call the board makes towards the later screens, in one journal.
struct LinkRecorder : IInfoPanel,
                      ICoinOffer,
                      INewObjectScreen,
                      ITasksManager,
                      ISoundManager {
    // Entries stand in call order, which lets tests compare whole sequences; an argument follows
    // its label after one space, as in "newObject 6".
    std::vector<std::string> calls;
    // The amounts are kept apart from the journal as doubles, so they can be compared without a
    // trip through text.
    std::vector<double> offers;

    void ShowInfo(const std::string& text) override { calls.push_back("info " + text); }
    void SetUpCoinsReward(double amount) override {
        offers.push_back(amount);
        calls.push_back("offer");
    }
    void SetUp(int tier) override { calls.push_back("newObject " + std::to_string(tier)); }
    void SetUpSpecial(int tier) override { calls.push_back("newSpecial " + std::to_string(tier)); }
    // These three override nothing: the event listeners made in Attach are what calls them.
    void RefreshButton() { calls.push_back("buyButton"); }
    void Refresh() { calls.push_back("level"); }
    void CheckNewHighest(int highest) { calls.push_back("unlocks " + std::to_string(highest)); }
    void RefreshAlert() override { calls.push_back("tasksBadge"); }
    void PlayBuySound() override { calls.push_back("buySound"); }
    void PlayBoxSound() override { calls.push_back("boxSound"); }
    void PlayMergeSound() override { calls.push_back("mergeSound"); }
    void PlayCoinCollectSound() override { calls.push_back("coinSound"); }
    void PlayClickSound() override { calls.push_back("clickSound"); }

    // Calls other than the per-tick coin sound, which would drown the rest.
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c != "coinSound") out.push_back(c);
        return out;
    }
    int Count(const std::string& call) const {
        int n = 0;
        // The whole entry must match, argument included: "newSpecial 6" is counted, "newSpecial"
        // alone is not.
        for (const auto& c : calls) n += c == call ? 1 : 0;
        return n;
    }

    // The game receives raw pointers to this recorder and lambdas that capture it, so the recorder
    // must stay at one address and outlive the game's last call.
    void Attach(GameContext& game) {
        GameLinks& links = game.links;
        links.infoPanel = this;
        links.coinOffer = this;
        links.newObjectScreen = this;
        // Both announcements land here; "newObject" and "newSpecial" tell them apart.
        links.specialPhoneScreen = this;
        links.tasksManager = this;
        links.soundManager = this;
        // What the board announces, heard in the places of the screens that
        // listen to it.
        GameEvents& events = game.events;
        heard.push_back(events.On<Merged>(listen::TASKS_BADGE, [this](const Merged&) { RefreshAlert(); }));
        // RefreshButton hears both a new tier and a purchase, so "buyButton" in the journal does
        // not say which of the two happened.
        heard.push_back(events.On<TierReached>(listen::MAIN_BUY_BUTTON, [this](const TierReached&) { RefreshButton(); }));
        heard.push_back(events.On<TierReached>(listen::LEVEL_DISPLAY, [this](const TierReached&) { Refresh(); }));
        heard.push_back(events.On<TierReached>(listen::LOCKED_FEATURES,
                                               [this](const TierReached& e) { CheckNewHighest(e.tier); }));
        heard.push_back(events.On<Bought>(listen::MAIN_BUY_BUTTON, [this](const Bought&) { RefreshButton(); }));
    }
    // Keeps the handles that On returned for as long as the recorder lives.
    std::vector<Connection> heard;
};

// A random source whose draws the test decides.
class FixedRandom : public Random {
public:
    // Ignoring the seed keeps the chosen draws in force even if the source is seeded again.
    void Seed(uint64_t) override {}
    // The upper bound is not applied, so a test must keep nextInt below the width of the range; 0
    // gives the minimum.
    int Range(int minInclusive, int) override { return minInclusive + nextInt; }
    float Range(float minInclusive, float maxInclusive) override {
        // Counting draws lets a test tell a roll that missed from a roll that was not made.
        ++floatDraws;
        return std::min(std::max(nextFloat, minInclusive), maxInclusive);
    }
    int nextInt = 0;
    float nextFloat = 50.0f;
    int floatDraws = 0;
};

// A save with the given per-spot state; unnamed spots stay empty.
struct Layout {
    // The four lists run in parallel by spot, and -1 means that nothing of that kind is there.
    std::vector<int32_t> tiers = std::vector<int32_t>(12, -1);
    std::vector<bool> specials = std::vector<bool>(12, false);
    std::vector<int32_t> boxes = std::vector<int32_t>(12, -1);
    std::vector<int32_t> golden = std::vector<int32_t>(12, -1);
    // Stage 3 is the first at which an object may be moved to an empty spot.
    int32_t stage = 3;
    int32_t highestTier = 5;
    double coins = 1e9;
    int32_t gems = 1000;
    int32_t pendingGolden = 0;

    Layout& Tier(int spot, int tier, bool special = false) {
        tiers[spot] = tier;
        // The flag is written on each call, so a second Tier call without it makes a special spot
        // ordinary again.
        specials[spot] = special;
        return *this;
    }
    Layout& Box(int spot, int tier) {
        boxes[spot] = tier;
        return *this;
    }
    Layout& Golden(int spot, int tier) {
        golden[spot] = tier;
        return *this;
    }
    Data Record() const {
        // Fields that the layout does not name keep their new-game values. Nothing is checked
        // here, so a test can save a board that play could not produce.
        Data d = Data::New();
        d.tiersOwned = tiers;
        d.specialsOwned = specials;
        d.boxesOnBoard = boxes;
        d.goldenBoxesOnBoard = golden;
        d.tutorialStage = stage;
        d.highestTier = highestTier;
        d.coins = coins;
        d.gems = gems;
        d.pendingGoldenBoxes = pendingGolden;
        return d;
    }
};

class BoardTest : public ::testing::Test {
protected:
    // Boots the real scene on a new game, or on the given layout.
    void StartNew(uint64_t seed = 1) {
        HarnessOptions options;
        options.seed = seed;
        Begin(options);
    }
    void Start(const Layout& layout, uint64_t seed = 1) {
        HarnessOptions options;
        options.seed = seed;
        options.saveText = EncodeSaveText(layout.Record());
        Begin(options);
    }
    void Begin(const HarnessOptions& options) {
        // The old game goes first, while the recorder it points to still exists; replacing the
        // recorder before this would leave that game with dead pointers.
        h.reset();
        links = std::make_unique<LinkRecorder>();
        h = std::make_unique<Harness>(options);
        // Attaching needs a running game, so whatever the scene calls while it is being built is
        // not in the journal.
        links->Attach(h->G());
    }

    GameContext& G() { return h->G(); }
    DataManager& Dm() { return h->Dm(); }
    BoardManager& Board() { return *G().boardManager; }
    // This is the live record: a write takes effect at once but does not redraw the views.
    Data& Rec() { return Dm().data; }
    ObjectOnBoard& View(int spot) { return *Board().objectsOnBoard[spot]; }
    Animator& SpotAnim(int spot) { return *Board().animators[spot]; }
    // The list is optional in the record, so it must hold a value before this or the next three
    // helpers read it.
    int Tier(int spot) { return (*Rec().tiersOwned)[spot]; }
    bool Special(int spot) { return (*Rec().specialsOwned)[spot]; }
    int BoxTier(int spot) { return (*Rec().boxesOnBoard)[spot]; }
    int GoldenTier(int spot) { return (*Rec().goldenBoxesOnBoard)[spot]; }
    Vec3 SpotPos(int spot) { return h->Find(names::Spot(spot))->WorldPosition(); }
    void DragWorld(Vec3 from, Vec3 to) {
        h->driver->DragWorld(from, to);
        h->Frames(1);
    }
    int CountBoxes() {
        int n = 0;
        // Counts spots, not boxes: a spot with both kinds would add one.
        for (int i = 0; i < 12; ++i) n += (BoxTier(i) != -1 || GoldenTier(i) != -1) ? 1 : 0;
        return n;
    }
    int CountObjects() {
        int n = 0;
        for (int i = 0; i < 12; ++i) n += Tier(i) != -1 ? 1 : 0;
        return n;
    }

    // The recorder outlives the scene that calls it.
    std::unique_ptr<LinkRecorder> links;
    // Members are destroyed in reverse order, so this one must stay declared after the recorder
    // for the scene to go first.
    std::unique_ptr<Harness> h;
};

}  // namespace qb::test
