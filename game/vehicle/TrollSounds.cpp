#include "game/vehicle/TrollSounds.h"

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void TrollSounds::FixedUpdateSounds(eng::Rigidbody& rb) { speed_ = rb.velocity().magnitude(); }

void TrollSounds::UpdateSounds() {
    eng::AudioSource* m = motor.get();
    if (!m || !main) return;
    // The hum plays only with power: the source is switched with it, so it starts when enabled.
    bool on = main->isOn && (std::fabs(main->motorInput) > 0.01f || speed_ > 0.3f);
    if (m->enabled() != on) m->SetEnabled(on);
    float limit = main->trollMove.maxSpeed > 0 ? main->trollMove.maxSpeed : 10.0f;
    m->SetPitch(minPitch + (maxPitch - minPitch) * eng::mathf::Clamp01(speed_ / limit));
}

}  // namespace game
