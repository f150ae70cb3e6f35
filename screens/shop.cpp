#include "screens/shop.h"
#include "state/game_context.h"

#include <algorithm>

#include "board/board_manager.h"
#include "engine/camera.h"
#include "engine/element.h"
#include "rules/objects_manager.h"
#include "rules/utils.h"
#include "screens/ui.h"
#include "state/data_manager.h"

namespace qb {

namespace {

int32_t StoredHighestTier(const Component& self) {
    const DataManager* data = Game(self).dataManager;
    return data ? data->GetHighestTierIndex() : 0;
}

std::string CoinPriceText(const Component& self, int32_t tier) {
    return Utils::FormatedNumber(Utils::GetObjectPrice(EconomyOf(self), Game(self).dataManager->data, tier));
}

}  // namespace

int32_t CoinTierLimit(int32_t highestTier, int32_t catalogueSize) {
    int32_t top = std::max(0, catalogueSize - 1);
    return std::clamp(highestTier - 4, 0, top);
}

// ShopItem ---------------------------------------------------------------------

void ShopItem::OnEnable() {
    if (Game(*this).dataManager) RefreshPrice();
    RefreshLock();
}

void ShopItem::SetUp(int32_t objectTier) {
    tier = objectTier;
    NumberElementNames(GetElement(), tier);
    for (Element* b : {buyBtn, buyGemBtn}) {
        if (!b) continue;
        if (!b->button) b->button = Button{};
        b->button->onClick.push_back([this] { BuyObject(); });
    }
    if (const ObjectInfo* info = FindTier(*this, tier)) {
        SetSprite(objectImage, info->objectSprite);
        SetSprite(objectImageLocked, info->objectSprite);
        SetText(objectNameTxt, info->objectName);
    }
    if (Game(*this).dataManager) SetText(priceTxt, CoinPriceText(*this, tier));
    RefreshLock();
}

void ShopItem::RefreshPrice() {
    if (Game(*this).dataManager && FindTier(*this, tier)) SetText(priceTxt, CoinPriceText(*this, tier));
}

void ShopItem::RefreshLock() {
    const int32_t t = tier;
    const int32_t h = StoredHighestTier(*this);
    const int32_t m = CoinTierLimit(h, CatalogueSize(*this));

    // The two tiers above the coin range sell for gems.
    if (m < t && t < h - 1) {
        gemBuyable = true;
        SetShown(coinsBtn, false);
        SetShown(gemsBtn, true);
        SetText(priceGemsTxt, std::to_string(Utils::GetObjectPriceGems(EconomyOf(*this), t)));
    } else {
        gemBuyable = false;
        SetShown(coinsBtn, true);
        SetShown(gemsBtn, false);
    }

    // The player's own highest tier and the one below it are never for sale;
    // the first object always is.
    const bool locked = t != 0 && t >= h - 1;
    SetShown(lockedBtn, locked);
    if (locked) SetText(lockedTxt, UnlockText(t, CatalogueSize(*this)));

    if (t > h) {
        SetText(objectNameTxt, UNKNOWN_NAME);
        SetShown(objectImageLocked, true);
        SetShown(objectImage, false);
    } else {
        if (const ObjectInfo* info = FindTier(*this, t)) SetText(objectNameTxt, info->objectName);
        SetShown(objectImageLocked, false);
        SetShown(objectImage, true);
    }
}

std::string ShopItem::UnlockText(int32_t tier, int32_t catalogueSize) {
    // A row goes on sale (for gems) once the highest tier is two above it:
    // a phone of tier t + 2 is a phone of level t + 3.
    const int32_t level = tier + 3;
    if (level > catalogueSize) return MERGE_ONLY_TEXT;
    return "Get Lv." + std::to_string(level) + " Phone to unlock";
}

void ShopItem::OnClickLocked() { ShowInfo(*this, UnlockText(tier, CatalogueSize(*this))); }

void ShopItem::BuyObject() {
    // The board refuses a gem buy without a word; the row that asked says why.
    if (BoardManager* board = Game(*this).boardManager) {
        const BuyOutcome outcome = board->BuyNewObject(tier, gemBuyable);
        if (outcome.refusal == BuyRefusal::NotEnoughGems) ShowInfo(*this, outcome.info);
    }
    // Refreshed whether or not the buy went through: a refused buy shows the
    // same price again.
    RefreshPrice();
}

// ShopManager ------------------------------------------------------------------

void ShopManager::Start() {
    Scene* scene = GetScene();
    if (!scene || !shopItemsContent) return;

    // Placeholders of the layout go; the rows are the catalogue's.
    std::vector<Element*> placeholders = shopItemsContent->Children();
    for (Element* e : placeholders) scene->Destroy(e);
    shopItems.clear();

    int32_t lastGemRow = 0;
    const int32_t n = CatalogueSize(*this);
    Element* firstRow = nullptr;
    for (int32_t t = 0; t < n; ++t) {
        if (!shopItemTemplate) break;
        Element* row = scene->Instantiate(shopItemTemplate, shopItemsContent);
        if (!row) continue;
        ShopItem* item = row->GetComponentInChildren<ShopItem>();
        if (!item) {
            scene->Destroy(row);
            continue;
        }
        if (!firstRow) firstRow = row;
        item->SetUp(t);
        shopItems.push_back(item);
        if (item->gemBuyable) lastGemRow = t;
    }

    // Start with the gem rows in view: the highest one third from the top.
    if (contentPanel && firstRow) {
        float h = firstRow->size.y;
        contentPanel->localPosition.y += h * static_cast<float>(lastGemRow - 2) +
                                         SCROLL_MARGIN_PX / Camera::PIXELS_PER_UNIT;
        contentPanel->localPosition.z = 0.0f;
    }
    // The formula knows nothing of the list's ends: at a new game it would
    // show a blank band above the first row, at the top tier one below the
    // last. A list never shows beyond its rows.
    if (ScrollView* scroll = scrollView ? scrollView->GetComponent<ScrollView>() : nullptr) {
        scroll->ClampContent();
    }
}

// MainBuyButton ----------------------------------------------------------------

void MainBuyButton::Awake() {
    GameEvents& events = Game(*this).events;
    tierReached_ = events.On<TierReached>(listen::MAIN_BUY_BUTTON, [this](const TierReached&) { RefreshButton(); });
    bought_ = events.On<Bought>(listen::MAIN_BUY_BUTTON, [this](const Bought&) { RefreshButton(); });
}

void MainBuyButton::Start() { RefreshButton(); }

void MainBuyButton::RefreshButton() {
    maxUnlockedTier = CoinTierLimit(StoredHighestTier(*this), CatalogueSize(*this));
    if (Game(*this).dataManager) SetText(price, CoinPriceText(*this, maxUnlockedTier));
    if (const ObjectInfo* info = FindTier(*this, maxUnlockedTier)) {
        SetSprite(objectImage, info->objectSprite);
    }
}

void MainBuyButton::BuyObject() {
    if (Game(*this).boardManager) Game(*this).boardManager->BuyNewObject(maxUnlockedTier, false);
    RefreshButton();
}

}  // namespace qb
