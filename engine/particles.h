#pragma once

#include "engine/math.h"

namespace qb {

// A burst of particles around its element; the renderer draws it for
// `lifetime` seconds after each Play.
class ParticleBurst {
public:
    Color color{255, 215, 64, 255};
    int count = 12;
    float lifetime = 0.6f;
    float spread = 0.8f;  // world units travelled by the end of the burst

    void Play();
    int PlayCount() const { return playCount_; }
    float Age() const { return age_; }  // seconds since the last Play
    bool Alive() const { return playCount_ > 0 && age_ < lifetime; }
    void Advance(float dt) { age_ += dt; }

private:
    int playCount_ = 0;
    float age_ = 1e9f;
};

// What a burst shows at its age, the same in every front end: `alpha` is the
// whole burst's opacity (0..1, the element's opacity taken in; nothing shows
// at 0), and each of `count` particles is a square around the point
// `ParticleAt` gives, in the caller's pixels.
struct ParticleFrame {
    float t = 0.0f;       // age over lifetime, 0..1
    float travel = 0.0f;  // how far out the particles are, 0..1
    float alpha = 0.0f;
    int count = 0;
};
ParticleFrame ParticleFrameOf(const ParticleBurst& burst, float opacity);

struct ParticleSquare {
    float x = 0.0f, y = 0.0f;  // centre, y down
    float size = 0.0f;
};
// Particle `i` for a burst centred at (`centreX`, `centreY`) that reaches
// `reach` pixels, its squares scaled by the layout's and the element's scale.
ParticleSquare ParticleAt(const ParticleFrame& frame, int i, float centreX, float centreY, float reach,
                          float layoutScale, float elementScale);

}  // namespace qb
