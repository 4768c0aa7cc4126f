#pragma once
// A box-shaped marker along a route: an AI trolleybus entering it switches its indicators on before
// a turn (by route name) or off after it.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/collider.h"

namespace game {

class Trolleybus;

class BlinkerActivator : public eng::Component {
public:
    std::vector<std::string> routesToLeft;
    std::vector<std::string> routesToRight;
    bool toDisable = false;
    eng::Color _color{1, 0.5f, 0, 1};  // outline in scene tools only

    void OnTriggerEnter(eng::Collider& other) override;

    template <class V>
    void Reflect(V& v) {
        v("routesToLeft", routesToLeft);
        v("routesToRight", routesToRight);
        v("toDisable", toDisable);
        v("_color", _color);
    }
};

// The vehicle on this root object is on a tow bar now (its Towed is active).
bool IsBeingTowed(const eng::SceneObject* root);

}  // namespace game
