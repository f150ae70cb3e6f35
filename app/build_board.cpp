#include "app/game_scene.h"

namespace qb {
void BuildBoard(Scene&, Element*) {}
}  // namespace qb
