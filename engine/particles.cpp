#include "engine/particles.h"

namespace qb {

void ParticleBurst::Play() {
    ++playCount_;
    age_ = 0.0f;
}

}  // namespace qb
