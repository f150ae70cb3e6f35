#pragma once

// The crypto port is declared with the engine's other ports; the adapters
// here implement it.
#include "engine/crypto.h"
