#pragma once

// The numbering of template rows and a hook on hiding. The list widgets (a
// vertical stack and a drag scroll) come with list_widgets.h, the null-safe
// text, picture and shown-state edits with element_helpers.h.

#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/element.h"
#include "engine/element_helpers.h"
#include "engine/list_widgets.h"

namespace qb {

// Rows made from one template name their elements with a '#' that stands
// for the row's number ("ShopRow#Price" becomes "ShopRow4Price").
inline void NumberElementNames(Element* root, int number) {
    if (!root) return;
    std::string& name = root->name;
    if (auto at = name.find('#'); at != std::string::npos) {
        name.replace(at, 1, std::to_string(number));
    }
    for (Element* child : root->Children()) NumberElementNames(child, number);
}

// Runs `onHidden` each time its element stops being shown, however that
// happened (a close button, the back key, another screen's navigation).
class HiddenHook : public Component {
public:
    std::function<void()> onHidden;
    void OnDisable() override {
        if (onHidden) onHidden();
    }
};

}  // namespace qb
