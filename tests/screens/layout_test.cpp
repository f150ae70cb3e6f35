// The main screen's layout: the tutorial's line over the board stays clear of
// the feature buttons and their labels.

#include <string>
#include <vector>

#include "screens_fixture.h"

namespace qb::test {
namespace {

struct Rect {
    float left, right, bottom, top;
    bool Overlaps(const Rect& o) const {
        return left < o.right && o.left < right && bottom < o.top && o.bottom < top;
    }
};

Rect WorldRect(const Element& e) {
    Vec3 c = e.WorldPosition();
    float s = e.WorldScale();
    float w = e.size.x * s / 2.0f, hgt = e.size.y * s / 2.0f;
    return {c.x - w, c.x + w, c.y - hgt, c.y + hgt};
}

bool Within(const Element* e, const Element* root) {
    for (; e; e = e->Parent()) {
        if (e == root) return true;
    }
    return false;
}

TEST(MainScreenLayout, TutorialLineClearsEveryButtonAndLabel) {
    Harness h;  // a new game: the tutorial's first line is up
    h.Frames(1);
    for (const char* stage : {"TutorialBuyStage", "TutorialMergeStage"}) {
        Element* line = h.Find(stage);
        ASSERT_NE(line, nullptr) << stage;
        const Rect lineRect = WorldRect(*line);
        // Everything drawn on the main screen's button columns and read-outs,
        // shown or not (the boost button swaps its rocket for a time text).
        std::vector<std::string> clashes;
        for (const char* root : {"ScreensHud", "BoostButton"}) {
            Element* r = h.Find(root);
            ASSERT_NE(r, nullptr) << root;
            h.scene->ForEachElement([&](Element& e) {
                if (!Within(&e, r) || (!e.text && !e.image)) return;
                if (WorldRect(e).Overlaps(lineRect)) clashes.push_back(e.name);
            });
        }
        EXPECT_EQ(clashes, std::vector<std::string>{}) << stage;
    }
    EXPECT_TRUE(h.Shown("TutorialBuyStage"));
}

}  // namespace
}  // namespace qb::test
