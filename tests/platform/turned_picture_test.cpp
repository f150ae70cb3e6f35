// A turned picture is kept turned, one copy per turn that gives other
// pixels, and drawn again with a plain copy. Every frame must show exactly
// what turning it afresh shows: the turns of a wobble over several periods
// (its clock wraps, so the same turn comes back a hair off), turns both
// ways, small and large, at odd and even sizes, tinted and faded, over a
// background and half off the canvas's edges; texts turned with them.

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/headless/headless_ports.h"
#include "adapters/sdl/sdl_renderer.h"
#include "art/paint/pictures.h"
#include "engine/scene.h"
#include "harness/offscreen_screen.h"

namespace qb {
namespace {

using test::OffscreenDriverAvailable;

using Screen = test::SoftwareScreen;

struct Turning {
    const char* sprite;
    Vec3 position;  // world units from the middle of the layout
    Vec2 size;
    Color tint;
    float opacity;
    // Degrees at a clock of `t` seconds.
    float (*turn)(float t);
};

TEST(TurnedPictures, ShowInEveryFrameWhatTurningAfreshShows) {
    if (!OffscreenDriverAvailable()) GTEST_SKIP() << "this SDL build has no offscreen video driver";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    const bool ttf = TTF_Init() == 0;
    {
        Screen kept, afresh;
        ASSERT_NE(kept.renderer, nullptr);
        ASSERT_NE(afresh.renderer, nullptr);
        HeadlessPorts ports;
        Scene scene(ports.View());
        Element* back = scene.CreateElement("Back");
        back->size = {10.8f, 19.2f};
        back->image = Image{};
        back->image->sprite = "background";

        // The wobble of a box at rest: its clock wraps every 1.6 s.
        auto wobble = [](float t) { return 3.0f * std::sin(std::fmod(t, 1.6f) / 1.6f * 2.0f * 3.14159265f); };
        const std::vector<Turning> table = {
            {"box", {1.2f, 1.0f, 0.0f}, {1.8f, 1.8f}, {255, 255, 255, 255}, 1.0f, wobble},
            // Odd and even sizes in window pixels, the other way round.
            {"box", {-2.6f, -1.5f, 0.0f}, {1.7f, 1.3f}, {255, 255, 255, 255}, 1.0f,
             [](float t) { return -3.0f * std::sin(std::fmod(t, 1.6f) / 1.6f * 2.0f * 3.14159265f); }},
            // Tinted and faded while it turns.
            {"coin", {2.9f, -4.2f, 0.0f}, {1.5f, 1.5f}, {255, 180, 90, 200}, 0.7f, wobble},
            // A shake: growing turns both ways, up to large ones.
            {"panel", {-1.0f, 5.0f, 0.0f}, {3.1f, 1.9f}, {255, 255, 255, 255}, 1.0f,
             [](float t) { return 40.0f * std::sin(std::fmod(t, 0.5f) * 2.0f * 3.14159265f * 3.0f); }},
            // Barely turned, and turned half round.
            {"coin", {3.5f, 3.5f, 0.0f}, {1.2f, 1.2f}, {255, 255, 255, 255}, 1.0f,
             [](float t) { return std::fmod(t, 0.4f) < 0.2f ? 0.02f : 170.0f; }},
            // Half off the left and the top edges of the canvas.
            {"box", {-5.3f, 8.0f, 0.0f}, {1.8f, 1.8f}, {255, 255, 255, 255}, 1.0f, wobble},
            {"box", {4.0f, 9.5f, 0.0f}, {1.8f, 1.8f}, {255, 255, 255, 255}, 1.0f, wobble},
        };
        std::vector<Element*> elements;
        for (size_t i = 0; i < table.size(); ++i) {
            Element* e = scene.CreateElement("Turning" + std::to_string(i));
            e->localPosition = table[i].position;
            e->size = table[i].size;
            e->image = Image{};
            e->image->sprite = table[i].sprite;
            e->image->tint = table[i].tint;
            e->opacity = table[i].opacity;
            elements.push_back(e);
        }
        // A box's countdown turns with it; a label turns on its own, wider
        // than it is tall, at a fraction of a pixel.
        Element* countdown = scene.CreateElement("Countdown", elements[0]);
        countdown->localPosition = {0.2f, -0.5f, 0.0f};
        countdown->size = {1.0f, 0.5f};
        countdown->text = Text{};
        countdown->text->value = "10";
        Element* label = scene.CreateElement("Label");
        label->localPosition = {0.13f, -7.07f, 0.0f};
        label->size = {4.0f, 0.8f};
        label->text = Text{};
        label->text->value = "+1,250";
        label->text->color = Color{255, 220, 80, 255};

        SceneRenderer keeping(kept.renderer, ports.log, ttf);
        SceneRenderer turning(afresh.renderer, ports.log, ttf);
        turning.KeepTurnedPictures(false);
        for (SceneRenderer* r : {&keeping, &turning}) {
            r->UsePictures(paint::GamePictures());
            r->Draw(scene);
            r->Show();
        }
        long differing = 0;
        float t = 0.0f;
        // Four wobble periods at 60 frames a second, each frame drawn in part
        // and every tenth drawn whole.
        for (int frame = 1; frame <= 384; ++frame) {
            t += 1.0f / 60.0f;
            for (size_t i = 0; i < table.size(); ++i) elements[i]->rotation = table[i].turn(t);
            label->rotation = -2.0f * std::sin(std::fmod(t, 1.2f) / 1.2f * 2.0f * 3.14159265f);
            if (frame == 200) countdown->text->value.replace(0, std::string::npos, 1, '9');
            for (SceneRenderer* r : {&keeping, &turning}) {
                if (frame % 10 == 0) {
                    r->Draw(scene);
                } else {
                    r->DrawChanged(scene);
                }
                r->Show();
            }
            const std::vector<uint32_t> a = kept.Pixels(), b = afresh.Pixels();
            size_t differ = 0;
            for (size_t k = 0; k < a.size(); ++k) differ += a[k] != b[k];
            if (differ != 0 && differing++ < 5) ADD_FAILURE() << differ << " pixels differ in frame " << frame;
        }
        EXPECT_EQ(differing, 0);
        // The kept copies did their work: after the first period most turns
        // came from them.
        const SceneRenderer::TurnUse& use = keeping.TurnedPictureUse();
        EXPECT_GT(use.made, 0);
        EXPECT_GT(use.reused, use.made);
        EXPECT_EQ(turning.TurnedPictureUse().made + turning.TurnedPictureUse().reused, 0);
    }
    if (ttf) TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace qb
