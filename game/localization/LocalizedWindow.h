#pragma once
// Shows its object only to players of the listed languages (hidden when no language is stored).
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace game {

class LocalizedWindow : public eng::Component {
public:
    std::vector<std::string> langs = {"Russian", "Ukrainian", "Belorussian", "English", "German", "Polish"};

    void Start() override;

    template <class V>
    void Reflect(V& v) {
        v("langs", langs);
    }
};

}  // namespace game
