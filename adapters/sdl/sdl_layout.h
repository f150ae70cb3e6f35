#pragma once

#include <vector>

// Where things land on the window: the letterboxed fit of the reference layout
// and the drawn rectangle of an element (its placement plus the animation
// poses of itself and its ancestors). No SDL here, so tests can use it.

#include <cstdint>

#include "engine/camera.h"
#include "engine/element.h"

namespace qb {

// The 1080 x 1920 reference layout fitted into a window, keeping its aspect:
// bars left and right on a wide window, above and below on a tall one.
struct Letterbox {
    float scale = 1.0f;    // window pixels per reference pixel
    float offsetX = 0.0f;  // left bar width, window pixels
    float offsetY = 0.0f;  // top bar height, window pixels

    static Letterbox Fit(float windowWidth, float windowHeight);
    Vec2 ToReference(float windowX, float windowY) const;
    Vec2 ToWindow(Vec2 reference) const;
};

// An element's drawn rectangle in reference pixels (centre, size, rotation in
// degrees clockwise on screen) and its opacity including the animation poses.
struct Placement {
    Vec2 centre;
    float width = 0.0f;
    float height = 0.0f;
    float rotation = 0.0f;
    float opacity = 1.0f;
    float scale = 1.0f;  // world scale times pose scales, for text sizes
};

Placement PlaceElement(const Element& element, const Camera& camera);

// Pixels per picture unit for a window drawing the reference layout at
// `letterboxScale` output pixels per layout pixel: the plain pictures hold
// enough pixels up to a full-size layout (1080 x 1920), then 2, 3, 4.
int PictureScaleFor(float letterboxScale);

// A fingerprint of everything the scene draws (draw list, placements, poses,
// pictures, tints, fills, texts and live particle bursts): two moments with
// the same fingerprint draw the same frame, so the window need not draw again.
uint64_t DrawSignature(Scene& scene);

// One look at the scene: its draw list with every element's placement and
// look, and their fingerprint (DrawSignature). Taken once a frame and shared
// by the fingerprint and the renderer.
struct SceneLook {
    std::vector<const Element*> elements;
    std::vector<Placement> places;
    std::vector<uint64_t> looks;
    uint64_t signature = 0;
};
SceneLook LookAt(Scene& scene);
// The same for one element drawn at `place`.
uint64_t ElementLook(const Element& element, const Placement& place);

}  // namespace qb
