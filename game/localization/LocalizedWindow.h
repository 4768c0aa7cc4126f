#pragma once
// Shows its object only to players of the listed languages (hidden when no language is stored).
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "game/localization/Language.h"

namespace game {

class LocalizedWindow : public eng::Component {
public:
    // Every language the game names, unless the scene lists fewer.
    std::vector<std::string> langs{kKnownLanguages.begin(), kKnownLanguages.end()};

    void Start() override;

    template <class V>
    void Reflect(V& v) {
        v("langs", langs);
    }
};

}  // namespace game
