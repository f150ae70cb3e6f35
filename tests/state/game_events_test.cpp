// The scene's events: heard in the order of their listeners' places, never
// after a listener's connection is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "state/game_events.h"

namespace qb::test {
namespace {

// The listeners subscribe as locks, level, button, late but are heard as button, level, late,
// locks: the place decides first, and the two sharing LEVEL_DISPLAY keep their subscribing order.
TEST(GameEvents, ListenersAreHeardByTheirPlaceThenAsTheySubscribed) {
    GameEvents events;
    std::vector<std::string> heard;
    // The returned lambda outlives this call, so it copies who; heard is held by reference because
    // it belongs to the test.
    auto note = [&heard](std::string who) { return [&heard, who](const TierReached& e) { heard.push_back(who + std::to_string(e.tier)); }; };
    // Each Connection needs a name: a discarded one would end its listener before Emit runs.
    Connection locks = events.On<TierReached>(listen::LOCKED_FEATURES, note("locks"));
    Connection level = events.On<TierReached>(listen::LEVEL_DISPLAY, note("level"));
    Connection button = events.On<TierReached>(listen::MAIN_BUY_BUTTON, note("button"));
    Connection late = events.On<TierReached>(listen::LEVEL_DISPLAY, note("late"));
    events.Emit(TierReached{7});
    EXPECT_EQ(heard, (std::vector<std::string>{"button7", "level7", "late7", "locks7"}));
    // Other kinds of event are not heard here.
    heard.clear();
    events.Emit(Merged{1, 0, 3});
    EXPECT_TRUE(heard.empty());
}

TEST(GameEvents, AConnectionEndsItsListenerWithItself) {
    GameEvents events;
    int heard = 0;
    {
        Connection c = events.On<GemsChanged>(listen::ANYWHERE, [&heard](const GemsChanged& e) { heard += e.amount; });
        events.Emit(GemsChanged{5, GemSource::Reward});
        // The move carries the subscription over, so the listener still hears the next event while
        // c reports nothing connected.
        Connection moved = std::move(c);
        EXPECT_FALSE(c.Connected());
        events.Emit(GemsChanged{2, GemSource::Buy});
    }
    // Both connections left scope above, so 100 is not added and the sum stays 5 + 2 = 7.
    events.Emit(GemsChanged{100, GemSource::Other});
    EXPECT_EQ(heard, 7);
    EXPECT_EQ(events.Listeners<GemsChanged>(), 0u);
}

TEST(GameEvents, AListenerEndedDuringAnEventIsNotCalledAfterwards) {
    GameEvents events;
    std::vector<int> heard;
    // Declared before first so that its lambda can capture it, yet subscribed after it, so at the
    // equal place first runs first.
    Connection second;
    Connection first = events.On<Bought>(listen::ANYWHERE, [&](const Bought&) {
        heard.push_back(1);
        second.Reset();
    });
    second = events.On<Bought>(listen::ANYWHERE, [&](const Bought&) { heard.push_back(2); });
    events.Emit(Bought{});
    EXPECT_EQ(heard, (std::vector<int>{1}));
}

TEST(GameEvents, AConnectionOutlivingItsHubEndsQuietly) {
    Connection c;
    {
        auto events = std::make_unique<GameEvents>();
        c = events->On<CoinsChanged>(listen::ANYWHERE, [](const CoinsChanged&) {});
    }
    // The hub is already destroyed here, so Reset has to manage without it.
    c.Reset();
    EXPECT_FALSE(c.Connected());
}

}  // namespace
}  // namespace qb::test
