/*
 * Passes a heading's text on to the element infoTxt points at.
 */
#include "screens/banner.h"

#include "engine/element_helpers.h"

namespace qb {

void Banner::SetUp(const std::string& info) { SetText(infoTxt, info); }

}  // namespace qb
