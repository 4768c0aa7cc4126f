#pragma once
// Names the vehicle a body collider belongs to, so sensors, stops and trigger zones can tell which
// trolleybus they touched.
#include "engine/core/object.h"

namespace game {

class Trolleybus;

class BotBrake : public eng::Component {
public:
    eng::Ref<eng::SceneObject> troll;  // the vehicle's root object
    eng::Ref<Trolleybus> _troll;       // taken from troll on every enable
    bool isTrailer = false;

    void OnEnable() override;

    template <class V>
    void Reflect(V& v) {
        v("troll", troll);
        v("isTrailer", isTrailer);
    }
};

}  // namespace game
