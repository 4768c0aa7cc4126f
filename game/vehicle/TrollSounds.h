#pragma once
// The vehicle's own sounds: the motor hum (heard only with power; pitch and loudness follow the
// speed), the horn, the contactor clicks of the pedal and the air compressor after long braking.
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/physics/rigidbody.h"

namespace game {

class Trolleybus;

class TrollSounds {
public:
    float minPitch = 0.7f;
    float maxPitch = 2;
    float speedMultiplier = 25;  // m/s at which the pitch reaches maxPitch
    float timeout = 25;          // s of braking after which the compressor starts
    float reloadTime = 10;       // s the compressor runs
    float curTime = 0;
    float curReloadTime = 0;
    std::string contactors;                   // content path of the contactor click; may be empty
    eng::Ref<eng::AudioSource> audioSource;   // the motor hum (the vehicle's own source unless set)
    eng::Ref<eng::AudioSource> audioSource2;  // the doors' source, for the contactor clicks
    eng::Ref<eng::SceneObject> klakson;       // horn object: active while the horn sounds
    eng::Ref<eng::SceneObject> compressor;    // compressor object: active while it runs
    bool isOn = false;                        // both poles connected, as of the last physics step
    bool _comression = false;

    void Init(Trolleybus* t);
    void FixedUpdateSounds(eng::Rigidbody& rb);
    void UpdateSounds();

    template <class V>
    void Reflect(V& v) {
        v("minPitch", minPitch);
        v("maxPitch", maxPitch);
        v("speedMultiplier", speedMultiplier);
        v("timeout", timeout);
        v("reloadTime", reloadTime);
        v("contactors", contactors);
        v("audioSource", audioSource);
        v("klakson", klakson);
        v("compressor", compressor);
    }

private:
    void PlayContactors();
    Trolleybus* main = nullptr;
};

}  // namespace game
