#pragma once
// The vehicle's own sounds: the motor hum follows traction power and speed.
#include "engine/core/object.h"
#include "engine/audio/audio_source.h"
#include "engine/physics/rigidbody.h"

namespace game {

class Trolleybus;

class TrollSounds {
public:
    eng::Ref<eng::AudioSource> motor;  // looping hum, enabled only with power while moving or pulling
    float minPitch = 0.6f;
    float maxPitch = 1.6f;

    void Init(Trolleybus* t) { main = t; }
    void FixedUpdateSounds(eng::Rigidbody& rb);
    void UpdateSounds();

    template <class V>
    void Reflect(V& v) {
        v("motor", motor);
        v("minPitch", minPitch);
        v("maxPitch", maxPitch);
    }

private:
    Trolleybus* main = nullptr;
    float speed_ = 0;
};

}  // namespace game
