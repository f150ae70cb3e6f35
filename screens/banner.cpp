#include "screens/banner.h"

#include "platform/engine/element.h"

namespace qb {

void Banner::SetUp(const std::string& info) {
    if (!infoTxt) return;
    if (!infoTxt->text) infoTxt->text = Text{};
    infoTxt->text->value = info;
}

}  // namespace qb
