#pragma once
// Replaces the options of its object's drop-down list by the texts of keys, once, when it starts,
// keeping the selected index; caption and items take the language's font and style.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace eng {
class Dropdown;
}

namespace game {

class LocalizedDropdown : public eng::Component {
public:
    std::vector<std::string> entry;    // one key per option
    eng::Ref<eng::Dropdown> dropdown;  // the widget of the same object, found when started

    void Start() override;

    template <class V>
    void Reflect(V& v) {
        v("entry", entry);
    }
};

}  // namespace game
