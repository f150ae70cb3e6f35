#pragma once

#include "state/player_texts.h"
#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/scene.h"
#include "state/game_events.h"
#include "state/game_links.h"

namespace qb {

class Element;

// One row of the shop: one catalogue tier, sold for coins or gems, locked,
// or not even named yet.
class ShopItem : public Component {
public:
    int32_t tier = 0;
    bool gemBuyable = false;

    Element* objectNameTxt = nullptr;
    Element* priceTxt = nullptr;
    Element* priceGemsTxt = nullptr;
    Element* objectImage = nullptr;
    Element* objectImageLocked = nullptr;
    Element* coinsBtn = nullptr;
    Element* gemsBtn = nullptr;
    Element* lockedBtn = nullptr;
    Element* buyBtn = nullptr;
    Element* buyGemBtn = nullptr;
    Element* lockedTxt = nullptr;  // on the lock cover: what unlocks the row


    // Each time the row becomes visible: the price (when the game state
    // exists), then the lock.
    void OnEnable() override;

    void SetUp(int32_t objectTier);
    void RefreshPrice();
    void RefreshLock();
    void BuyObject();
    // A tap on the lock cover: tells the player what unlocks the row.
    void OnClickLocked();
    // What unlocks a locked row of `tier` in a catalogue of `catalogueSize`.
    static std::string UnlockText(int32_t tier, int32_t catalogueSize);

    // The name shown above the highest tier reached.
    static constexpr const char* UNKNOWN_NAME = "???";
    static constexpr const char* NOT_ENOUGH_GEMS_TEXT = texts::NOT_ENOUGH_GEMS;
    // The top rows: no level the catalogue holds ever puts them on sale.
    static constexpr const char* MERGE_ONLY_TEXT = "Merge phones to get it";
};

// The shop screen's list: one row per catalogue tier, built once at the
// shop's start-up step.
class ShopManager : public Component {
public:
    ElementTemplate shopItemTemplate;      // builds one row carrying a ShopItem
    Element* shopItemsContent = nullptr;   // the rows' container
    Element* scrollView = nullptr;         // not used by the logic
    Element* contentPanel = nullptr;       // scrolled once at start-up
    std::vector<ShopItem*> shopItems;      // row i shows tier i

    void Start() override;

    // Reference pixels moved on top of the rows in the start-up scroll.
    static constexpr float SCROLL_MARGIN_PX = 20.0f;
};

// The main screen's buy button: always the highest tier coins can buy.
class MainBuyButton : public Component {
public:
    Element* objectImage = nullptr;
    Element* price = nullptr;
    int32_t maxUnlockedTier = 0;

    void Awake() override;  // listens to new tiers and buys
    void Start() override;  // RefreshButton()

    void RefreshButton();
    void BuyObject();

private:
    Connection tierReached_, bought_;
};

// The coin limit m: the highest tier minus 4, clamped to the catalogue.
int32_t CoinTierLimit(int32_t highestTier, int32_t catalogueSize);

}  // namespace qb
