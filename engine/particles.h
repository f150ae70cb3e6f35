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

}  // namespace qb
