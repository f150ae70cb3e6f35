#include "app/game_scene.h"

namespace qb {
void BuildScreens(Scene&, Element*) {}
}  // namespace qb
