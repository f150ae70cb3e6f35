/*
 * Turns a burst's age into squares to draw, keeping no state per particle. Play restarts the age,
 * ParticleFrameOf derives the values shared by the whole burst, and ParticleAt places each square
 * from that frame and its index alone.
 */
#include "engine/particles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qb {

void ParticleBurst::Play() {
    ++playCount_;
    age_ = 0.0f;
}

namespace {

constexpr float PI_F = 3.14159265f;
// Most particles one burst draws.
constexpr int MAX_PARTICLES = 256;

// Cheap, fixed per-particle variation so a burst looks the same every frame.
float Jitter(int i, int salt) {
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u ^ static_cast<uint32_t>(salt) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

}  // namespace

ParticleFrame ParticleFrameOf(const ParticleBurst& burst, float opacity) {
    ParticleFrame f;
    if (burst.lifetime <= 0.0f || burst.count <= 0) return f;
    f.t = std::clamp(burst.Age() / burst.lifetime, 0.0f, 1.0f);
    f.travel = 1.0f - (1.0f - f.t) * (1.0f - f.t);  // fast out, slowing down
    f.alpha = (burst.color.a / 255.0f) * (1.0f - f.t) * opacity;
    // Leaves count at 0, so a faded or never played burst has no particles to loop over.
    if (f.alpha <= 0.0f) return f;
    f.count = std::min(burst.count, MAX_PARTICLES);
    return f;
}

ParticleSquare ParticleAt(const ParticleFrame& f, int i, float centreX, float centreY, float reach,
                          float layoutScale, float elementScale) {
    // Needs f.count above 0. Each particle stays within the first 80% of its own slice: with 12
    // particles, up to 24 of 30 degrees.
    float angle = (static_cast<float>(i) + 0.8f * Jitter(i, 1)) * 2.0f * PI_F / static_cast<float>(f.count);
    float distance = reach * f.travel * (0.55f + 0.45f * Jitter(i, 2));
    ParticleSquare q;
    q.size = (10.0f + 10.0f * Jitter(i, 3)) * (1.0f - 0.5f * f.t) * layoutScale * elementScale;
    q.x = centreX + std::cos(angle) * distance;
    // Subtracted because y grows downwards.
    q.y = centreY - std::sin(angle) * distance;
    return q;
}

}  // namespace qb
