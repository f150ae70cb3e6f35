#include <algorithm>
#include <array>

#include "rules/constants.h"
#include "state/game_context.h"
#include "rules/objects_manager.h"
#include "rules/utils.h"
#include "screens_fixture.h"

namespace qb::test {
namespace {

using ShopTest = ScreensTest;



// Row kinds, one letter per tier: c coin row, g gem row, L locked but named,
// ? locked and unnamed.
std::string Kinds(const std::string& head, char rest, size_t total) {
    std::string s = head;
    s.resize(total, rest);
    return s;
}

TEST_F(ShopTest, RowsFollowTheHighestTier) {
    const size_t n = ObjectsManager::DefaultCatalogue().size();
    struct Case {
        int highestTier;
        std::string kinds;
        float scrollY;  // content position after the start-up scroll
    } cases[] = {
        // The start-up formula, H x (g - 2) + 20 px, kept within the rows:
        // below the first row's top it stops there, past the last row's
        // bottom (30 rows of 2.0 in a 15.2 viewport) there.
        {0, Kinds("c", '?', n), 0.0f},
        {1, Kinds("cL", '?', n), 0.0f},
        {2, Kinds("cLL", '?', n), 0.0f},
        {3, Kinds("cgLL", '?', n), 0.0f},
        {10, Kinds("ccccccc" "gg" "LL", '?', n), 2.0f * 6 + 0.2f},
        {26, Kinds(std::string(23, 'c') + "gg" "LL", '?', n), 2.0f * 22 + 0.2f},  // just within
        {29, Kinds(std::string(26, 'c') + "gg" "LL", '?', n), 30 * 2.0f - 15.2f},
    };
    for (const Case& c : cases) {
        Start(c.highestTier);
        OpenShop();
        const auto& catalogue = G().economy.catalogue.objects;
        ASSERT_EQ(Shop().shopItems.size(), catalogue.size());
        for (size_t t = 0; t < n; ++t) {
            const std::string row = "ShopRow" + std::to_string(t);
            const char kind = c.kinds[t];
            SCOPED_TRACE("highest tier " + std::to_string(c.highestTier) + ", " + row);
            EXPECT_EQ(Shop().shopItems[t]->tier, static_cast<int>(t));
            EXPECT_EQ(h->TextOf(row + "Name"), kind == '?' ? "???" : catalogue[t].objectName);
            EXPECT_EQ(h->TextOf(row + "Price"), PriceOf(static_cast<int>(t)));
            EXPECT_EQ(h->TextOf(row + "GemPrice"),
                      kind == 'g' ? std::to_string(Constants::BASE_GEM_PRICES[t]) : "");
            EXPECT_EQ(Shop().shopItems[t]->gemBuyable, kind == 'g');
            EXPECT_EQ(h->Shown(row + "CoinButton"), kind != 'g');
            EXPECT_EQ(h->Shown(row + "GemButton"), kind == 'g');
            EXPECT_EQ(h->Shown(row + "Lock"), kind == 'L' || kind == '?');
            EXPECT_EQ(h->Shown(row + "Image"), kind != '?');
            EXPECT_EQ(h->Shown(row + "LockedImage"), kind == '?');
            EXPECT_EQ(h->Find(row + "Image")->image->sprite, catalogue[t].objectSprite);
            EXPECT_EQ(h->Find(row + "LockedImage")->image->sprite, catalogue[t].objectSprite);
        }
        EXPECT_NEAR(h->Find("ShopContent")->localPosition.y, c.scrollY, 1e-4f) << c.highestTier;
        EXPECT_EQ(h->Find("ShopRowPlaceholder"), nullptr);  // the layout's stand-in is gone
    }
}

TEST_F(ShopTest, MainBuyButtonBuysTheHighestCoinTier) {
    struct Case {
        int highestTier;
        int tier;
    } cases[] = {{0, 0}, {4, 0}, {5, 1}, {10, 6}, {29, 25}};
    for (const Case& c : cases) {
        Start(c.highestTier);
        auto* button = h->scene->FindComponent<MainBuyButton>();
        EXPECT_EQ(button->maxUnlockedTier, c.tier) << c.highestTier;
        EXPECT_EQ(h->TextOf("MainBuyPrice"), PriceOf(c.tier)) << c.highestTier;
        EXPECT_EQ(h->Find("MainBuyImage")->image->sprite, "phone_" + std::to_string(c.tier));
    }

    Start(10);
    Dm().data.coins = 1e15;
    const std::string before = h->TextOf("MainBuyPrice");
    ASSERT_TRUE(h->Click("MainBuyButton"));
    const auto& board = *Dm().data.tiersOwned;
    EXPECT_EQ(std::count(board.begin(), board.end(), 6), 1);
    EXPECT_EQ((*Dm().data.tiersBought)[6], 1);
    EXPECT_EQ(h->TextOf("MainBuyPrice"), PriceOf(6));
    EXPECT_NE(h->TextOf("MainBuyPrice"), before);  // the price rose with the buy
}

TEST_F(ShopTest, NewHighestTierMovesTheMainBuyButton) {
    Start(4);
    Dm().data.highestTier = 5;
    ASSERT_NE(h->scene->FindComponent<MainBuyButton>(), nullptr);
    h->scene->FindComponent<MainBuyButton>()->RefreshButton();
    EXPECT_EQ(h->scene->FindComponent<MainBuyButton>()->maxUnlockedTier, 1);
    EXPECT_EQ(h->TextOf("MainBuyPrice"), PriceOf(1));
}

TEST_F(ShopTest, BuyingFromARowRefreshesThatRowAndTheMainBuyButton) {
    Start(0);
    OpenShop();
    const std::string row0 = h->TextOf("ShopRow0Price");
    const std::string row1 = h->TextOf("ShopRow1Price");
    const std::string mainPrice = h->TextOf("MainBuyPrice");

    ASSERT_TRUE(h->Click("ShopRow0CoinButton"));
    EXPECT_EQ((*Dm().data.tiersBought)[0], 1);
    EXPECT_EQ((*Dm().data.tiersOwned)[0], 0);
    EXPECT_EQ(h->TextOf("ShopRow0Price"), PriceOf(0));
    EXPECT_NE(h->TextOf("ShopRow0Price"), row0);
    EXPECT_EQ(h->TextOf("ShopRow1Price"), row1);
    // The main button sells tier 0 too: it shows the new price at once.
    EXPECT_NE(h->TextOf("MainBuyPrice"), mainPrice);
    EXPECT_EQ(h->TextOf("MainBuyPrice"), PriceOf(0));

    // A buy through the main button raises tier 0 again; the open shop keeps
    // its text until it is shown again.
    const std::string afterRowBuy = h->TextOf("ShopRow0Price");
    ASSERT_TRUE(h->Click("ShopCloseButton"));
    ASSERT_TRUE(h->Click("MainBuyButton"));
    EXPECT_EQ((*Dm().data.tiersBought)[0], 2);
    EXPECT_EQ(h->TextOf("ShopRow0Price"), afterRowBuy);
    ASSERT_TRUE(h->Click("ShopButton"));
    EXPECT_EQ(h->TextOf("ShopRow0Price"), PriceOf(0));
    EXPECT_NE(h->TextOf("ShopRow0Price"), afterRowBuy);
}

TEST_F(ShopTest, RefusedBuysStillRewriteTheSamePrice) {
    Start(3);
    OpenShop();
    Data& d = Dm().data;
    d.coins = 0;
    d.gems = 0;
    h->Find("ShopRow0Price")->text->value = "stale";
    h->Find("MainBuyPrice")->text->value = "stale";
    ASSERT_TRUE(h->Click("ShopRow0CoinButton"));
    ASSERT_TRUE(h->Click("ShopRow1GemButton"));
    ASSERT_TRUE(h->Click("ShopCloseButton"));
    ASSERT_TRUE(h->Click("MainBuyButton"));
    EXPECT_EQ(h->TextOf("ShopRow0Price"), PriceOf(0));
    EXPECT_EQ(h->TextOf("MainBuyPrice"), PriceOf(0));
    EXPECT_EQ((*d.tiersBought)[0], 0);
    EXPECT_EQ((*d.tiersBought)[1], 0);
    EXPECT_EQ(h->TextOf("ShopRow1GemPrice"), std::to_string(Constants::BASE_GEM_PRICES[1]));
}

TEST_F(ShopTest, GemRowBuysWithGems) {
    Start(3);
    OpenShop();
    Data& d = Dm().data;
    d.gems = 100;
    const int price = Constants::BASE_GEM_PRICES[1];
    ASSERT_TRUE(h->Click("ShopRow1GemButton"));
    EXPECT_EQ(d.gems, 100 - price);
    EXPECT_EQ((*d.tiersOwned)[0], 1);
    EXPECT_EQ(d.coins, 10000.0);  // no coins taken
}

TEST_F(ShopTest, RowsFollowTheHighestTierOnlyWhenShownAgain) {
    Start(3);
    OpenShop();
    Dm().data.highestTier = 10;
    h->Frames(2);
    EXPECT_EQ(h->TextOf("ShopRow7Name"), "???");
    EXPECT_FALSE(Shop().shopItems[7]->gemBuyable);
    h->Back();
    OpenShop();
    EXPECT_EQ(h->TextOf("ShopRow7Name"), G().economy.catalogue.objects[7].objectName);
    EXPECT_TRUE(Shop().shopItems[7]->gemBuyable);
    EXPECT_EQ(h->TextOf("ShopRow7GemPrice"), std::to_string(Constants::BASE_GEM_PRICES[7]));
    EXPECT_FALSE(h->Shown("ShopRow1GemButton"));  // tier 1 became a coin row
    EXPECT_EQ(Shop().shopItems.size(), G().economy.catalogue.objects.size());  // built once
}

TEST_F(ShopTest, LockCoverCatchesTapsOnTheBuyButton) {
    Start(3);
    OpenShop();
    // The cover lies over the still shown coin button of a locked row.
    Element* button = h->Find("ShopRow2CoinButton");
    ASSERT_TRUE(h->Shown("ShopRow2CoinButton"));
    ASSERT_TRUE(h->Shown("ShopRow2Lock"));
    Vec2 at = h->scene->MainCamera().WorldToScreenPoint(button->WorldPosition());
    EXPECT_EQ(h->scene->HitTest(at), h->Find("ShopRow2Lock"));
    Vec2 open = h->scene->MainCamera().WorldToScreenPoint(h->Find("ShopRow0CoinButton")->WorldPosition());
    EXPECT_EQ(h->scene->HitTest(open), h->Find("ShopRow0CoinButton"));
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

TEST_F(ShopTest, DraggingTheListScrollsWithinItsRows) {
    Start(10);
    OpenShop();
    Element* content = h->Find("ShopContent");
    ASSERT_FLOAT_EQ(content->localPosition.y, 12.2f);
    Camera& camera = h->scene->MainCamera();
    Vec2 from = camera.WorldToScreenPoint(h->Find("ShopRow9Name")->WorldPosition());
    auto drag = [&](float dyPixels) {
        h->scene->PointerDown(1, from);
        for (int i = 1; i <= 10; ++i) h->scene->PointerMove(1, {from.x, from.y + dyPixels * i / 10});
        h->scene->PointerUp(1, {from.x, from.y + dyPixels});
        h->Frames(1);
    };
    drag(-300.0f);  // finger up: later rows come into view
    EXPECT_NEAR(content->localPosition.y, 15.2f, 1e-3f);
    drag(5000.0f);  // far down: stops at the first row
    EXPECT_FLOAT_EQ(content->localPosition.y, 0.0f);
    from = camera.WorldToScreenPoint(h->Find("ShopRow2Name")->WorldPosition());
    drag(-10000.0f);  // far up: stops with the last row at the bottom
    EXPECT_NEAR(content->localPosition.y, 30 * 2.0f - 15.2f, 1e-3f);
    EXPECT_EQ((*Dm().data.tiersBought)[0], 0);  // a drag buys nothing
}

TEST_F(ShopTest, BuyWithoutEnoughCoinsOffersTheCoins) {
    Start(0);
    Dm().data.coins = 50;
    const double price = Utils::GetObjectPrice(Dm().data, 0);
    h->Click("MainBuyButton");
    h->Frames(1);
    EXPECT_TRUE(h->Shown("PresentRewardPanel"));
    EXPECT_EQ(h->TextOf("PresentRewardAmountText"), "+" + Utils::FormatedNumber(price * 1.1));
    EXPECT_EQ(Dm().data.coins, 50);
    EXPECT_EQ((*Dm().data.tiersOwned)[0], -1);
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

TEST_F(ShopTest, WheelScrollsTheListUnderThePointerWithinItsRows) {
    Start(10);
    OpenShop();
    Element* content = h->Find("ShopContent");
    const float start = content->localPosition.y;
    Camera& camera = h->scene->MainCamera();
    const Vec2 overRows = camera.WorldToScreenPoint(h->Find("ShopRow9Name")->WorldPosition());
    // One notch towards the user shows later rows; 150 reference pixels are
    // 1.5 of the list's units.
    ASSERT_TRUE(h->scene->Scroll(overRows, -1.0f));
    EXPECT_NEAR(content->localPosition.y, start + 1.5f, 1e-4f);
    ASSERT_TRUE(h->scene->Scroll(overRows, 0.5f));  // a touchpad's half notch back
    EXPECT_NEAR(content->localPosition.y, start + 0.75f, 1e-4f);
    h->scene->Scroll(overRows, 100.0f);
    EXPECT_FLOAT_EQ(content->localPosition.y, 0.0f);
    h->scene->Scroll(overRows, -100.0f);
    EXPECT_NEAR(content->localPosition.y, 30 * 2.0f - 15.2f, 1e-4f);
    // Over a buy button the wheel still reaches the list.
    h->scene->Scroll(camera.WorldToScreenPoint(h->Find("ShopRow28CoinButton")->WorldPosition()), 1.0f);
    EXPECT_NEAR(content->localPosition.y, 30 * 2.0f - 15.2f - 1.5f, 1e-4f);
    // The header is no list; nor is the board once the shop is closed.
    const float kept = content->localPosition.y;
    Vec2 header = camera.WorldToScreenPoint(h->Find("ShopTitle")->WorldPosition());
    EXPECT_FALSE(h->scene->Scroll(header, -1.0f));
    ASSERT_TRUE(h->Click("ShopCloseButton"));
    EXPECT_FALSE(h->scene->Scroll(overRows, -1.0f));
    EXPECT_FLOAT_EQ(content->localPosition.y, kept);
    EXPECT_EQ((*Dm().data.tiersBought)[0], 0);  // scrolling buys nothing
}

TEST_F(ShopTest, RefusedRowsAnswerThroughTheInfoPanel) {
    Start(3);  // tier 1 is a gem row, tiers 2 and 3 locked but named, 4 on "???"
    OpenShop();
    Dm().data.gems = Constants::BASE_GEM_PRICES[1] - 1;
    ASSERT_TRUE(h->Click("ShopRow1GemButton"));
    h->Frames(1);
    EXPECT_EQ(h->TextOf("InfoText"), "Not enough gems");
    EXPECT_EQ((*Dm().data.tiersBought)[1], 0);
    EXPECT_EQ(Dm().data.gems, Constants::BASE_GEM_PRICES[1] - 1);

    // A tap on a locked row lands on its cover, which says what unlocks it:
    // a row goes on sale once the highest tier is two above it.
    struct Case {
        int tier;
        std::string text;
    } cases[] = {
        {2, "Get Lv.5 Phone to unlock"},
        {3, "Get Lv.6 Phone to unlock"},
        {10, "Get Lv.13 Phone to unlock"},
        {27, "Get Lv.30 Phone to unlock"},
        {28, ShopItem::MERGE_ONLY_TEXT},  // no level of the catalogue sells it
        {29, ShopItem::MERGE_ONLY_TEXT},
    };
    for (const Case& c : cases) {
        const std::string row = "ShopRow" + std::to_string(c.tier);
        EXPECT_EQ(h->TextOf(row + "LockText"), c.text) << row;
        ASSERT_TRUE(h->Click(row + "Lock")) << row;
        h->Frames(1);
        EXPECT_EQ(h->TextOf("InfoText"), c.text) << row;
    }
    EXPECT_EQ((*Dm().data.tiersBought)[2], 0);

    // Enough gems: the buy goes through and nothing is said.
    Dm().data.gems = 100;
    h->Find("InfoText")->text->value = "";
    ASSERT_TRUE(h->Click("ShopRow1GemButton"));
    EXPECT_EQ(h->TextOf("InfoText"), "");
    EXPECT_EQ(Dm().data.gems, 100 - Constants::BASE_GEM_PRICES[1]);
}

TEST_F(ShopTest, BalancesShowOverTheShopAndThePadlockLeavesThePriceInView) {
    Start(3);
    Dm().data.coins = 1234567.0;
    Dm().data.gems = 4321;
    OpenShop();
    h->Frames(1);
    EXPECT_TRUE(h->Shown("ShopCoinsText"));
    EXPECT_TRUE(h->Shown("ShopGemsText"));
    EXPECT_EQ(h->TextOf("ShopCoinsText"), Utils::FormatedNumber(1234567.0));
    EXPECT_EQ(h->TextOf("ShopGemsText"), "4321");
    // Drawn over the shop panel, not under it.
    const auto list = h->scene->DrawList();
    auto at = [&](const char* name) { return std::find(list.begin(), list.end(), h->Find(name)) - list.begin(); };
    EXPECT_GT(at("ShopCoinsText"), at("ShopPanel"));
    EXPECT_GT(at("ShopGemsText"), at("ShopPanel"));

    // The padlock sits on the picture, clear of the price it used to hide.
    auto rect = [](const Element* e) {
        const Vec3 c = e->WorldPosition();
        const float s = e->WorldScale();
        return std::array<float, 4>{c.x - e->size.x * s / 2, c.x + e->size.x * s / 2, c.y - e->size.y * s / 2,
                                    c.y + e->size.y * s / 2};
    };
    const auto lock = rect(h->Find("ShopRow2LockIcon"));
    const auto price = rect(h->Find("ShopRow2CoinButton"));
    EXPECT_TRUE(lock[1] < price[0] || price[1] < lock[0]);
}

}  // namespace
}  // namespace qb::test
