// Labels keep to one line inside their box: the worst texts of a late game
// (earning pops of the top tier, a seven-digit gem count, the longest
// announcement title) fit by shrinking, with no cut and no overflow.
#include "screens_fixture.h"

#include "engine/text_fit.h"
#include "adapters/sdl/sdl_layout.h"
#include "screens/levels.h"

namespace qb::test {
namespace {

// Every shown one-line label whose text would need cutting at the estimate.
std::vector<std::string> CutLabels(Scene& scene) {
    std::vector<std::string> cut;
    scene.ForEachElement([&](Element& e) {
        if (!e.text || !e.text->singleLine || e.text->value.empty() || !e.ActiveInHierarchy()) return;
        Placement place = PlaceElement(e, scene.MainCamera());
        const bool bold = e.text->bold;
        FittedLine fitted = FitTextLine(
            e.text->value, e.text->fontSize * place.scale, place.width, e.text->minFontScale,
            [bold](const std::string& s, float px) { return EstimateTextWidth(s, px, bold); });
        if (fitted.cut) cut.push_back(e.name + " \"" + e.text->value + "\"");
    });
    return cut;
}

TEST(LabelFit, LateGameTextsShrinkWithoutCutting) {
    Data d = Data::New();
    d.highestTier = 29;
    d.gems = 9999999;
    for (int spot = 0; spot < 12; ++spot) (*d.tiersOwned)[static_cast<size_t>(spot)] = 29;
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    Harness h(options);
    h.Frames(1);
    // Every spot pops at least once.
    h.Wait(6.0);
    for (int spot = 0; spot < 12; ++spot) {
        const std::string pop = h.TextOf("Spot" + std::to_string(spot) + "Earning");
        EXPECT_GE(Utf8Length(pop), 7u) << pop;  // "+49.72B": the long kind
    }
    EXPECT_EQ(h.TextOf("GemsText"), "9999999");
    EXPECT_EQ(CutLabels(*h.scene), std::vector<std::string>{});

    // The widest announcement title over its panel.
    NewFeatureUnlockedScreen* feature = h.scene->FindComponent<NewFeatureUnlockedScreen>();
    ASSERT_NE(feature, nullptr);
    feature->SetUp(0);
    h.Frames(1);
    EXPECT_EQ(h.TextOf("NewFeatureTitle"), "SPIN UNLOCKED");
    EXPECT_EQ(CutLabels(*h.scene), std::vector<std::string>{});
}

TEST(LabelFit, NoLabelIsCutOnAnyScreen) {
    Data d = Data::New();
    d.highestTier = 29;
    d.tutorialStage = 3;
    d.coins = 9.87e15;
    d.gems = 1234567;
    for (int spot = 0; spot < 12; ++spot) (*d.tiersOwned)[static_cast<size_t>(spot)] = 20 + spot % 10;
    HarnessOptions options;
    options.saveText = EncodeSaveText(d);
    Harness h(options);
    h.Frames(1);
    for (const char* screen : {"shop", "spin", "dailyreward", "tasks", "settings", "leaderboard",
                               "doublereward", "presentreward", "rewardscreen", "newobject", "newspecial"}) {
        h.G().screenManager->GoToScreen(screen);
        h.Frames(30);
        EXPECT_EQ(h.G().screenManager->ShownPanels().size(), 1u) << screen;
        EXPECT_EQ(CutLabels(*h.scene), std::vector<std::string>{}) << screen;
        h.G().screenManager->GoToScreen("main");
        h.Frames(5);
    }
}

TEST(LabelFit, PopsStayWithinTheirSpot) {
    Harness h;
    h.Frames(1);
    for (int spot = 0; spot < 12; ++spot) {
        const std::string id = "Spot" + std::to_string(spot);
        Placement pop = PlaceElement(*h.Find(id + "Earning"), h.scene->MainCamera());
        Placement place = PlaceElement(*h.Find(id), h.scene->MainCamera());
        EXPECT_LE(pop.width, place.width + 0.5f) << id;
    }
}

}  // namespace
}  // namespace qb::test
