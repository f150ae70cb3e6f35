// Partial frames copy what has settled from a layer of its own and draw only
// what moves over it. The same game, played frame by frame into two windows,
// one drawing with the layer and one drawing every element of each changed
// part, must show the same pixels in every frame: coin pops and rising labels
// over a resting board, a merge and a filled spot under them, a box that drops
// and wobbles, a panel that opens and closes. A third window keeps every
// sized copy instead of letting the idle ones' pixels go and making them
// again: it must show the same pixels too. The window drawing every element
// also turns a wobbling box afresh each frame instead of keeping its turns.

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adapters/sdl/sdl_layout.h"
#include "adapters/sdl/sdl_renderer.h"
#include "art/paint/pictures.h"
#include "board/board_manager.h"
#include "harness/harness.h"
#include "screens/screen_manager.h"
#include "harness/offscreen_screen.h"

namespace qb::test {
namespace {

using Screen = SoftwareScreen;

TEST(SettledLayer, ShowsInEveryFrameWhatDrawingEveryElementShows) {
    if (!OffscreenDriverAvailable()) GTEST_SKIP() << "this SDL build has no offscreen video driver";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    const bool ttf = TTF_Init() == 0;
    {
        Screen layered, plain, keeping;
        ASSERT_NE(layered.renderer, nullptr);
        ASSERT_NE(plain.renderer, nullptr);
        ASSERT_NE(keeping.renderer, nullptr);

        Harness h;
        // Eleven phones of tiers in pairs (so two can merge) and a free spot
        // for the box that drops every 20 s.
        for (int spot = 0; spot < 12; ++spot) (*h.Dm().data.tiersOwned)[spot] = spot < 11 ? spot / 2 : -1;
        h.Dm().data.highestTier = 6;
        h.Dm().data.tutorialStage = 10;
        h.G().boardManager->RefreshBoard();
        h.Frames(60);

        SceneRenderer withLayer(layered.renderer, h.ports.log, ttf);
        SceneRenderer without(plain.renderer, h.ports.log, ttf);
        without.UseSettledLayer(false);
        without.KeepTurnedPictures(false);
        SceneRenderer keepingAll(keeping.renderer, h.ports.log, ttf);
        keepingAll.LetIdleSizedCopiesGo(false);
        for (SceneRenderer* r : {&withLayer, &without, &keepingAll}) {
            r->UsePictures(paint::GamePictures());
            r->Draw(*h.scene);
            r->Show();
        }

        long frame = 0;
        long differing = 0;
        auto play = [&](long frames, const std::string& what) {
            for (long i = 0; i < frames; ++i) {
                h.Frames(1);
                ++frame;
                const SceneLook look = LookAt(*h.scene);
                withLayer.DrawChanged(*h.scene, &look);
                withLayer.Show();
                without.DrawChanged(*h.scene, &look);
                without.Show();
                keepingAll.DrawChanged(*h.scene, &look);
                keepingAll.Show();
                const std::vector<uint32_t> a = layered.Pixels(), b = plain.Pixels(), c = keeping.Pixels();
                size_t differ = 0, differKept = 0;
                for (size_t k = 0; k < a.size(); ++k) {
                    differ += a[k] != b[k];
                    differKept += a[k] != c[k];
                }
                if (differ != 0 && differing++ < 5) {
                    ADD_FAILURE() << differ << " pixels differ in frame " << frame << " (" << what << ")";
                }
                if (differKept != 0 && differing++ < 5) {
                    ADD_FAILURE() << differKept << " pixels differ from the window keeping every sized copy in frame "
                                  << frame << " (" << what << ")";
                }
            }
        };
        // Coin pops and rising labels over a board at rest.
        play(200, "pops");
        // A merge under the pops: the two tier-0 phones become one of tier 1.
        (*h.Dm().data.tiersOwned)[0] = -1;
        (*h.Dm().data.tiersOwned)[1] = 1;
        h.G().boardManager->RefreshBoard();
        play(40, "merge");
        // The emptied spot filled again.
        (*h.Dm().data.tiersOwned)[0] = 3;
        h.G().boardManager->RefreshBoard();
        play(40, "spot filled");
        // Past the box timer: a box drops into the free spot and wobbles,
        // through its wobble's turns twice.
        h.Wait(19.0);
        play(260, "box");
        // A panel over the board, and back.
        ASSERT_TRUE(h.Click("ShopButton"));
        play(40, "panel open");
        h.G().screenManager->GoBack();
        play(60, "panel closed");

        EXPECT_EQ(differing, 0);
        // The layer did its work: most changed parts came from it.
        const SceneRenderer::LayerUse& use = withLayer.SettledLayerUse();
        EXPECT_GT(use.copied, 300);
        EXPECT_GT(use.copied, use.drawn);
        EXPECT_GT(use.redone, 0);
        EXPECT_EQ(without.SettledLayerUse().copied, 0);
        // Copies were let go and made again: pops pass through sizes met before.
        EXPECT_GT(withLayer.SizedCopiesRemade(), 0);
        EXPECT_EQ(keepingAll.SizedCopiesRemade(), 0);
        // The wobble's second time round came from its kept turns.
        EXPECT_GT(withLayer.TurnedPictureUse().reused, withLayer.TurnedPictureUse().made);
        EXPECT_EQ(without.TurnedPictureUse().reused, 0);
    }
    if (ttf) TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace qb::test
