#pragma once

// What happened in the game, told to whoever listens: a subsystem says what
// it did and does not know who cares. Questions (is the wheel turning?) and
// the info message stay calls through GameLinks; everything the board, the
// record and the rewards only announce goes through here.
//
// Listeners are heard in a fixed order, given where they subscribe (the
// `Order` below), never in the order the scene happened to create them: the
// tasks badge after a merge, then on a new tier the buy button, the level
// read-out and the feature locks, as the game has always done them.
// A Connection ends its subscription when it goes, so a component that keeps
// its connections as members is never called after it is destroyed.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "state/game_links.h"

namespace qb {

// Two objects of `tier - 1` became one of `tier` on spot `to`.
struct Merged {
    int32_t from = -1;
    int32_t to = -1;
    int32_t tier = -1;
};
// A merge made a tier no object had reached before (tier index).
struct TierReached {
    int32_t tier = -1;
};
// The board sold an object of `tier`, for gems or coins, onto `spot`.
struct Bought {
    int32_t tier = -1;
    bool withGems = false;
    int32_t spot = -1;
};
enum class GemSource { Other, Buy, Reward };
// The gem balance changed by `amount` (negative: spent).
struct GemsChanged {
    int32_t amount = 0;
    GemSource source = GemSource::Other;
};
struct CoinsChanged {
    double amount = 0.0;
};
// A rewarded ad of `placement` was watched to its end.
struct AdWatched {
    std::string placement;
};
// A feature paid out a reward (announced on the shared reward screen).
struct RewardGranted {
    RewardType type = RewardType::Gems;
    double amount = 0.0;
};

// Where a listener stands in the order of those that hear an event: lower
// first; listeners with the same order are heard as they subscribed.
namespace listen {
inline constexpr int TASKS_BADGE = 10;       // Merged
inline constexpr int MAIN_BUY_BUTTON = 10;   // TierReached, Bought
inline constexpr int LEVEL_DISPLAY = 20;     // TierReached
inline constexpr int LOCKED_FEATURES = 30;   // TierReached
inline constexpr int GEMS_DISPLAY = 10;      // GemsChanged
inline constexpr int ANYWHERE = 100;         // no place of its own
}  // namespace listen

class GameEvents;

// One subscription; ends it when destroyed or reset. Move-only.
class Connection {
public:
    Connection() = default;
    Connection(Connection&& other) noexcept { *this = std::move(other); }
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            Reset();
            end_ = std::move(other.end_);
            other.end_ = nullptr;
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Reset(); }

    void Reset() {
        if (end_) end_();
        end_ = nullptr;
    }
    bool Connected() const { return static_cast<bool>(end_); }

private:
    friend class GameEvents;
    explicit Connection(std::function<void()> end) : end_(std::move(end)) {}
    std::function<void()> end_;
};

class GameEvents {
public:
    GameEvents() : alive_(std::make_shared<Channels>()) {}
    GameEvents(const GameEvents&) = delete;
    GameEvents& operator=(const GameEvents&) = delete;

    template <class E>
    [[nodiscard]] Connection On(int order, std::function<void(const E&)> listener) {
        Channel<E>& channel = std::get<Channel<E>>(*alive_);
        const uint64_t id = ++channel.lastId;
        Slot<E> slot{id, order, std::make_shared<std::function<void(const E&)>>(std::move(listener))};
        // After every listener of the same or a lower order.
        auto at = std::upper_bound(channel.slots.begin(), channel.slots.end(), order,
                                   [](int o, const Slot<E>& s) { return o < s.order; });
        channel.slots.insert(at, std::move(slot));
        std::weak_ptr<Channels> hub = alive_;
        return Connection([hub, id] {
            if (auto channels = hub.lock()) {
                auto& slots = std::get<Channel<E>>(*channels).slots;
                slots.erase(std::remove_if(slots.begin(), slots.end(), [id](const Slot<E>& s) { return s.id == id; }),
                            slots.end());
            }
        });
    }

    // Tells every listener, in order. A listener that subscribes meanwhile
    // hears the next event; one that ends its subscription is not called.
    template <class E>
    void Emit(const E& event) {
        if (std::get<Channel<E>>(*alive_).slots.empty()) return;
        std::weak_ptr<Channels> hub = alive_;
        const std::vector<Slot<E>> slots = std::get<Channel<E>>(*alive_).slots;
        for (const Slot<E>& slot : slots) {
            auto channels = hub.lock();
            if (!channels) return;
            const auto& now = std::get<Channel<E>>(*channels).slots;
            const bool still = std::any_of(now.begin(), now.end(), [&](const Slot<E>& s) { return s.id == slot.id; });
            if (still) (*slot.listener)(event);
        }
    }

    template <class E>
    size_t Listeners() const {
        return std::get<Channel<E>>(*alive_).slots.size();
    }

private:
    template <class E>
    struct Slot {
        uint64_t id;
        int order;
        std::shared_ptr<std::function<void(const E&)>> listener;
    };
    template <class E>
    struct Channel {
        std::vector<Slot<E>> slots;
        uint64_t lastId = 0;
    };
    using Channels = std::tuple<Channel<Merged>, Channel<TierReached>, Channel<Bought>, Channel<GemsChanged>,
                                Channel<CoinsChanged>, Channel<AdWatched>, Channel<RewardGranted>>;
    std::shared_ptr<Channels> alive_;
};

}  // namespace qb
