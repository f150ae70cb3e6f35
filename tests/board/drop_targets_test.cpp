// What the player sees of the drop rules: a drawn phone lies within the
// drop reach of its spot, the spot a release would hit lights up while
// dragging, and a dragged phone is drawn over the whole main screen, the
// trash can glowing under it.
#include "app/scene/names.h"
#include "board_fixture.h"

#include <algorithm>

#include "app/scene/scene_kit.h"
#include "board/drop_highlight.h"
#include "rewards/present.h"

namespace qb::test {
namespace {

// Presses on spot `from`'s phone and moves the pointer to `to` (world), and
// runs a frame, without releasing.
void HoldOver(Harness& h, int from, Vec3 to) {
    const Camera& cam = h.scene->MainCamera();
    const Vec3 start = h.Find(names::SpotContainer(from))->WorldPosition();
    h.scene->PointerDown(2, cam.WorldToScreenPoint(start));
    h.scene->PointerMove(2, cam.WorldToScreenPoint({(start.x + to.x) / 2, (start.y + to.y) / 2, 0}));
    h.scene->PointerMove(2, cam.WorldToScreenPoint(to));
    h.Frames(1);
}

void Release(Harness& h, Vec3 at) {
    h.scene->PointerUp(2, h.scene->MainCamera().WorldToScreenPoint(at));
    h.Frames(1);
}

// Half the drawn width of an element, in world units.
float DrawnRadius(const Element* e) { return e->size.x * e->WorldScale() / 2.0f; }

TEST_F(BoardTest, EverythingDrawnOfASpotLiesWithinTheDropReach) {
    StartNew();
    const float reach = View(0).DistanceToMove;
    for (int i = 0; i < 12; ++i) {
        const std::string id = names::Spot(i);
        for (const char* part : {"", "Round", "Picture", "Box", "GoldenBox"}) {
            EXPECT_LT(DrawnRadius(h->Find(id + part)), reach) << id << part;
        }
        // The ring that lights up shows the reach itself.
        EXPECT_FLOAT_EQ(DrawnRadius(h->Find(id + "Reach")), reach) << id;
    }
    // The trash can's disc (0.45 of its picture) within the delete radius.
    EXPECT_LT(0.45f * 2.0f * DrawnRadius(h->Find(names::DELETE_BUTTON)), ObjectOnBoard::DELETE_RADIUS);
}

TEST_F(BoardTest, ReleaseOnTheDrawnEdgeOfAMatchingPhoneMerges) {
    // In each direction, just inside the edge of the drawn frame of spot 4's
    // twin on spot 1 (the middle column, straight above).
    const Vec2 directions[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.7071f, -0.7071f}};
    for (Vec2 d : directions) {
        Layout layout;
        layout.Tier(4, 2).Tier(1, 2);
        Start(layout);
        h->Frames(1);
        const float edge = DrawnRadius(h->Find("Spot1Round")) * 0.98f;
        const Vec3 target = SpotPos(1);
        DragWorld(Board().HomePosition(4), {target.x + d.x * edge, target.y + d.y * edge, 0.0f});
        EXPECT_EQ(Tier(1), 3) << d.x << "," << d.y;
        EXPECT_EQ(Tier(4), -1) << d.x << "," << d.y;
    }
}

TEST_F(BoardTest, TheSpotAReleaseWouldHitLightsUpWhileDragging) {
    Layout layout;
    layout.Tier(4, 2).Tier(1, 2).Tier(3, 5);  // spot 5 is free
    layout.Box(7, 0);
    Start(layout);
    h->Frames(1);
    auto* highlight = h->scene->FindComponent<DropHighlight>();
    ASSERT_NE(highlight, nullptr);
    EXPECT_EQ(highlight->LitSpot(), -1);
    EXPECT_FALSE(h->Shown("Spot1Reach"));

    struct Case {
        const char* what;
        Vec3 at;
        int lit;     // -1: nothing
        bool merge;  // lit in the merge colour
        bool trash;
    };
    const Vec3 s1 = SpotPos(1), s3 = SpotPos(3), s5 = SpotPos(5), s7 = SpotPos(7);
    const Vec3 trash = h->Find(names::DELETE_BUTTON)->WorldPosition();
    const Case cases[] = {
        {"twin, on the edge", {s1.x + 0.55f, s1.y, 0}, 1, true, false},
        {"other tier: a swap", {s3.x, s3.y - 0.3f, 0}, 3, false, false},
        {"free spot: a move", s5, 5, false, false},
        {"a box refuses", s7, -1, false, false},
        {"own spot", {SpotPos(4).x + 0.3f, SpotPos(4).y, 0}, -1, false, false},
        {"between spots", {(s1.x + s5.x) / 2, (s1.y + s5.y) / 2, 0}, -1, false, false},
        {"trash can", trash, -1, false, true},
    };
    for (const Case& c : cases) {
        Start(layout);
        h->Frames(1);
        highlight = h->scene->FindComponent<DropHighlight>();
        HoldOver(*h, 4, c.at);
        ASSERT_TRUE(View(4).isBeingDragged) << c.what;
        EXPECT_EQ(highlight->LitSpot(), c.lit) << c.what;
        EXPECT_EQ(highlight->TrashLit(), c.trash) << c.what;
        EXPECT_EQ(h->Shown("DeleteGlow"), c.trash) << c.what;
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(h->Shown(names::SpotReach(k)), k == c.lit) << c.what << " spot " << k;
        }
        if (c.lit >= 0) {
            const Color tint = h->Find(names::SpotReach(c.lit))->image->tint;
            EXPECT_EQ(tint.r == highlight->mergeTint.r && tint.b == highlight->mergeTint.b, c.merge) << c.what;
        }
        // What lit up is what the release does.
        const int before = Tier(4);
        Release(*h, c.at);
        EXPECT_EQ(highlight->LitSpot(), -1) << c.what;
        EXPECT_FALSE(h->Shown("DeleteGlow")) << c.what;
        if (c.lit >= 0 || c.trash) {
            EXPECT_NE(Tier(4), before) << c.what;
        } else {
            EXPECT_EQ(Tier(4), before) << c.what;
        }
    }
}

TEST_F(BoardTest, AMergeThatLosesTheSpecialBonusSaysSoBeforeTheDrop) {
    struct Case {
        bool draggedSpecial, targetSpecial, loses;
    } cases[] = {{true, false, true}, {false, true, true}, {false, false, false}, {true, true, false}};
    for (const Case& c : cases) {
        Layout layout;
        layout.highestTier = 29;  // no new highest tier
        layout.Tier(4, 2, c.draggedSpecial).Tier(1, 2, c.targetSpecial);
        Start(layout);
        FixedRandom never;
        never.nextFloat = 100.0f;
        h->scene->GetPorts().random = &never;
        h->Frames(1);
        auto* highlight = h->scene->FindComponent<DropHighlight>();
        HoldOver(*h, 4, SpotPos(1));
        ASSERT_EQ(highlight->LitSpot(), 1);
        EXPECT_EQ(highlight->SpecialLossLit(), c.loses);
        EXPECT_EQ(h->Shown("DropSpecialLostNote"), c.loses);
        EXPECT_EQ(h->TextOf("DropSpecialLostNote"), "x5 lost");
        const Color tint = h->Find("Spot1Reach")->image->tint;
        const Color expected = c.loses ? highlight->specialLostTint : highlight->mergeTint;
        EXPECT_TRUE(tint.r == expected.r && tint.g == expected.g && tint.b == expected.b);
        // What it said is what the release does.
        Release(*h, SpotPos(1));
        EXPECT_EQ(Tier(1), 3);
        EXPECT_EQ(Special(1), c.draggedSpecial && c.targetSpecial);
        EXPECT_FALSE(h->Shown("DropSpecialLostNote"));
        h->scene->GetPorts().random = &h->ports.random;
    }
}

TEST_F(BoardTest, EmptySpotsDoNotLightUpDuringTheTutorial) {
    Layout layout;
    layout.Tier(4, 0);
    layout.stage = 1;  // no moves to empty spots yet
    Start(layout);
    h->Frames(1);
    HoldOver(*h, 4, SpotPos(5));
    EXPECT_EQ(h->scene->FindComponent<DropHighlight>()->LitSpot(), -1);
    Release(*h, SpotPos(5));
    EXPECT_EQ(Tier(4), 0);
}

TEST_F(BoardTest, ADraggedPhoneDrawsOverTheMainScreenWithTheTrashCanGlowingUnderIt) {
    Layout layout;
    layout.Tier(9, 3);
    Start(layout);
    h->Frames(1);
    h->scene->FindComponent<FloatingPresentManager>()->StartFloating();
    const Vec3 trash = h->Find(names::DELETE_BUTTON)->WorldPosition();
    HoldOver(*h, 9, trash);
    EXPECT_TRUE(h->Shown("DeleteGlow"));
    const auto list = h->scene->DrawList();
    auto at = [&](const std::string& name) {
        const Element* e = h->Find(name);
        EXPECT_NE(e, nullptr) << name;
        return std::find(list.begin(), list.end(), e) - list.begin();
    };
    for (const char* part : {"Spot9Object", "Spot9Round", "Spot9Picture"}) {
        for (const char* below : {"DeleteButton", "DeleteGlow", "MainBuyButton", "ShopButton", "CoinsText",
                                  "FloatingPresent"}) {
            EXPECT_GT(at(part), at(below)) << part << " over " << below;
        }
    }
    EXPECT_GT(at("DeleteButton"), at("DeleteGlow"));  // the glow behind the can
    // Panels still come over it.
    EXPECT_LT(*h->Find("Spot9Object")->drawOrder, DrawOrder::PANEL);
    Release(*h, trash);
    EXPECT_EQ(Tier(9), -1);
}

}  // namespace
}  // namespace qb::test
