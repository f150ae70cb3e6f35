#pragma once

#include <string>

#include "engine/component.h"

namespace qb {

class Element;

// A heading row between the sections of a list.
class Banner : public Component {
public:
    Element* infoTxt = nullptr;
    void SetUp(const std::string& info);
};

}  // namespace qb
