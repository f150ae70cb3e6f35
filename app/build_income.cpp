#include "app/game_scene.h"

namespace qb {
void BuildIncome(Scene&, Element*) {}
}  // namespace qb
