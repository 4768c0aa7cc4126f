#pragma once
// Snow thrown up behind a trolleybus on winter maps: the effect plays while its vehicle is under
// control and stops when the player takes another one. On maps of other seasons (or a scene without
// map properties) the spray's object removes itself when first enabled.
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/render/effects.h"
#include "game/shell/SceneFlow.h"

namespace game {

class Trolleybus;

class SnowTroll : public eng::Component {
public:
    eng::Ref<eng::ParticleSystem> effect;  // the one on this object when not set
    eng::Ref<MapProperties> map;           // the scene's when not set
    eng::Ref<Trolleybus> trolleybus;

    void OnEnable() override;
    void FixedUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("effect", effect);
        v("map", map);
        v("trolleybus", trolleybus);
    }
};

}  // namespace game
