/*
 * Drives the vehicle's sounds from its live state at two rates. FixedUpdateSounds works in the
 * physics step, turning body speed into motor pitch and volume and switching the motor and door
 * sources on or off. UpdateSounds works once a frame, reading the horn and pedal input and
 * advancing the compressor's timers. Both reach the vehicle through the pointer stored by Init,
 * which therefore has to run first.
 */
#include "game/vehicle/TrollSounds.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/key_bindings.h"
#include "game/persistence/FilePrefs.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void TrollSounds::Init(Trolleybus* t) {
    main = t;
    if (!audioSource) audioSource = t->GetComponent<eng::AudioSource>();
    if (t->trollDoors.doorSound) audioSource2 = t->trollDoors.doorSound;
}

void TrollSounds::FixedUpdateSounds(eng::Rigidbody& rb) {
    Trolleybus& m = *main;
    const float s = rb.velocity().magnitude();
    // The per-model volume key; names that are not valid keys (spaces) fall back to the default.
    const float V = FilePrefs::GetFloat("Volume_" + m.gameObject().name(), 0.5f);
    eng::AudioSource* motor = audioSource.get();
    // The size test comes first, so a vehicle with fewer than two poles counts as unconnected
    // instead of being indexed out of range.
    const bool connected = m.shtangi.size() >= 2 && m.shtangi[0] && m.shtangi[1] &&
                           m.shtangi[0]->isConnected && m.shtangi[1]->isConnected;
    isOn = connected;
    if (motor) {
        motor->SetPitch(minPitch + (maxPitch - minPitch) * eng::mathf::Clamp01(s / speedMultiplier));
        // Loudness climbs from 0.025 at rest to V at 5 m/s and stays there: with V = 0.5, 2.5 m/s
        // gives 0.5 * 0.475 + 0.025 = 0.2625.
        motor->SetVolume(std::min(s / 5.0f, 1.0f) * (V - 0.025f) + 0.025f);
        bool power = connected;
        eng::SceneObject* root = m.thisTrollRoot.get();
        Battery* battery = root ? root->GetComponent<Battery>() : m.GetComponent<Battery>();
        // A battery overrides the poles entirely: its charge alone decides whether the motor is
        // heard, even with both poles on the wire.
        if (battery) power = battery->remainingCharge > 0.5f;
        if (motor->enabled() != power) motor->SetEnabled(power);
    }
    if (eng::AudioSource* doors = audioSource2.get())
        if (doors->enabled() != m.activeControl) doors->SetEnabled(m.activeControl);
}

void TrollSounds::PlayContactors() {
    if (contactors.empty()) return;
    if (eng::AudioSource* s = audioSource2.get()) s->PlayOneShot(eng::AudioClip::Load(contactors));
}

void TrollSounds::UpdateSounds() {
    Trolleybus& m = *main;
    if (!m.AI && m.activeControl) {
        if (eng::SceneObject* horn = klakson.get()) {
            bool held = eng::Input::GetKey(eng::KeyBindings::Get("Horn")) || eng::Input::GetButton("Horn");
            if (horn->activeSelf() != held) horn->SetActive(held);
        }
        if (!contactors.empty()) {
            if (eng::Input::GetButtonDown("Vertical")) PlayContactors();
            if (eng::Input::GetButtonDown("Contactors")) PlayContactors();
            if (eng::Input::GetButtonUp("Vertical")) PlayContactors();
        }
    } else if (eng::SceneObject* horn = klakson.get()) {
        // Silences a horn still held when control is lost or the AI takes over, since the branch
        // above no longer follows the key.
        if (horn->activeSelf()) horn->SetActive(false);
    }

    eng::SceneObject* comp = compressor.get();
    if (!comp) return;
    const float dt = eng::Time::deltaTime();
    if (m.isBraking) {
        // Braking time adds up over separate applications; releasing the brake only pauses the
        // count, and the end of a compressor run clears it.
        curTime += dt;
        if (curTime > timeout) {
            comp->SetActive(m.activeControl);
            _comression = true;
        }
    }
    if (_comression) {
        curReloadTime += dt;
        if (curReloadTime > reloadTime) {
            curTime = 0;
            curReloadTime = 0;
            _comression = false;
            comp->SetActive(false);
        }
    }
    if (eng::AudioSource* motor = audioSource.get()) motor->SetSpatialBlend(m.activeControl ? 0.0f : 1.0f);
}

}  // namespace game
