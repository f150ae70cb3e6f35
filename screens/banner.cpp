/*
 * Writes a heading's text into its element.
 */
#include "screens/banner.h"

#include "platform/engine/element_helpers.h"

namespace qb {

void Banner::SetUp(const std::string& info) { SetText(infoTxt, info); }

}  // namespace qb
