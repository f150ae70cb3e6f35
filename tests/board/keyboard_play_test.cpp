// Keyboard play on the real scene: the cursor, picking up and putting down
// through the drag steps, the trash can, the focus ring and the back key.
#include "board_fixture.h"

#include <sstream>

#include "app/play/script.h"
#include "board/keyboard_play.h"
#include "screens/screen_manager.h"

namespace qb::test {
namespace {

class KeyboardTest : public BoardTest {
protected:
    KeyboardPlay& Keys() { return *h->scene->FindComponent<KeyboardPlay>(); }
    void Press(std::initializer_list<Key> keys) {
        for (Key k : keys) h->driver->Key(k);
    }
    bool IsUnder(const Element* e, const std::string& ancestor) {
        for (; e != nullptr; e = e->Parent())
            if (e->name == ancestor) return true;
        return false;
    }
};

TEST_F(KeyboardTest, ArrowsAndEnterMergeTwoPhones) {
    Layout layout;
    layout.Tier(0, 2).Tier(4, 2);
    Start(layout);
    h->Frames(1);
    EXPECT_FALSE(h->Shown("KeyboardCursor"));  // nothing until the keyboard is used
    Press({Key::Right});
    EXPECT_EQ(Keys().CursorSpot(), 0);
    EXPECT_TRUE(h->Shown("KeyboardCursor"));
    EXPECT_EQ(h->Find("KeyboardCursor")->WorldPosition().x, SpotPos(0).x);

    Press({Key::Enter});
    EXPECT_EQ(Keys().HeldSpot(), 0);
    EXPECT_TRUE(View(0).isBeingDragged);
    // Diagonal neighbour: right, then down a row.
    Press({Key::Right, Key::Down});
    EXPECT_EQ(Keys().CursorSpot(), 4);
    // The held phone rides above the cursor, within the reach of its spot.
    const Vec3 held = View(0).GetElement()->WorldPosition();
    EXPECT_NEAR(held.x, SpotPos(4).x, 1e-4f);
    EXPECT_GT(held.y, SpotPos(4).y);

    Press({Key::Enter});
    EXPECT_EQ(Keys().HeldSpot(), -1);
    EXPECT_EQ(Tier(0), -1);
    EXPECT_EQ(Tier(4), 3);
    EXPECT_FALSE(View(0).isBeingDragged);
}

TEST_F(KeyboardTest, RefusedDropGoesHomeAndDeleteUsesTheTrash) {
    Layout layout;
    layout.stage = 1;  // moves onto empty spots are not allowed yet
    layout.Tier(0, 1).Tier(3, 4);
    Start(layout);
    Press({Key::Enter});  // the first key only shows the cursor
    EXPECT_EQ(Keys().HeldSpot(), -1);
    Press({Key::Enter, Key::Right, Key::Enter});
    EXPECT_EQ(Tier(0), 1);
    EXPECT_EQ(Tier(1), -1);
    h->Wait(0.5);
    EXPECT_NEAR(View(0).GetElement()->WorldPosition().x, SpotPos(0).x, 1e-3f);

    // Escape lets go of a held phone, which goes home; the back key is not pressed.
    Press({Key::Left, Key::Enter});
    ASSERT_EQ(Keys().HeldSpot(), 0);
    EXPECT_TRUE(h->scene->KeyDown(Key::Escape));
    h->Frames(1);
    EXPECT_FALSE(h->scene->BackPressedThisFrame());
    h->scene->KeyDown(Key::Escape);  // nothing held now: the back key
    h->Frames(1);
    EXPECT_TRUE(h->scene->BackPressedThisFrame());
    h->Wait(0.5);
    EXPECT_EQ(Keys().HeldSpot(), -1);
    EXPECT_FALSE(View(0).isBeingDragged);
    EXPECT_NEAR(View(0).GetElement()->WorldPosition().y, SpotPos(0).y, 1e-3f);
    Press({Key::Right});

    // Enter on an empty spot holds nothing; Delete without a held phone does nothing.
    Press({Key::Enter, Key::Delete});
    EXPECT_EQ(CountObjects(), 2);
    // Down from the top left reaches spot 3; Delete drops the held phone on the trash.
    Press({Key::Left, Key::Down, Key::Enter, Key::Delete});
    EXPECT_EQ(Tier(3), -1);
    EXPECT_EQ(Tier(0), 1);
    EXPECT_EQ(Keys().HeldSpot(), -1);
}

TEST_F(KeyboardTest, TabWalksTheShownPanelsButtonsAndEscapeGoesBack) {
    StartNew();
    h->Frames(1);
    ASSERT_TRUE(h->Click("ShopButton"));
    h->Frames(2);
    ASSERT_TRUE(h->Shown("ShopPanel"));
    // Every stop of the ring is a button of the shop, and the ring comes round.
    std::vector<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        Press({Key::Tab});
        Element* f = Keys().Focused();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(IsUnder(f, "ShopPanel")) << f->name;
        seen.push_back(f->name);
    }
    EXPECT_TRUE(h->Shown("KeyboardFocus"));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "ShopCloseButton"), seen.end());
    Element* first = Keys().Focused();
    Press({Key::ShiftTab, Key::Tab});
    EXPECT_EQ(Keys().Focused(), first);

    // Walk to the close button and press it with Space.
    for (int i = 0; i < 60 && Keys().Focused()->name != "ShopCloseButton"; ++i) Press({Key::Tab});
    Press({Key::Space});
    h->Frames(1);
    EXPECT_FALSE(h->Shown("ShopPanel"));
    EXPECT_FALSE(h->Shown("KeyboardFocus"));

    ASSERT_TRUE(h->Click("ShopButton"));
    h->Frames(2);
    Press({Key::Escape});
    h->Frames(1);
    EXPECT_FALSE(h->Shown("ShopPanel"));
}

TEST_F(KeyboardTest, ScriptKeyCommand) {
    Layout layout;
    layout.Tier(0, 0).Tier(1, 0);
    Start(layout);
    ScriptRunner runner;
    std::ostringstream out;
    ScriptContext ctx{*h->driver, out};
    std::istringstream in("key RIGHT\nkey ENTER\nkey RIGHT\nkey SPACE\n");
    std::string error;
    ASSERT_TRUE(runner.Run(in, ctx, error)) << error;
    EXPECT_EQ(Tier(1), 1);
    std::istringstream bad("key F13\n");
    EXPECT_FALSE(runner.Run(bad, ctx, error));
    EXPECT_NE(error.find("SHIFT_TAB"), std::string::npos) << error;
}

}  // namespace
}  // namespace qb::test
