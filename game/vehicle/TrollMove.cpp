/*
 * Applies driving inputs to wheels and body. For a hand-driven vehicle UpdatePlayerControl writes
 * steering, motor and brake inputs onto the vehicle; MoveTroll turns those fields into wheel
 * angles and torques, then caps the body's speed. isTrollBeenStopped persists between calls, so an
 * unpowered vehicle coasts until its first halt and under hand control is held to a creep
 * afterwards.
 */
#include "game/vehicle/TrollMove.h"

#include "engine/input/input.h"
#include "engine/input/key_bindings.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"
#include "game/persistence/FilePrefs.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
// Once a vehicle without power has come to rest, it can only creep this fast.
constexpr float kCreepSpeed = 0.33f;
constexpr float kStoppedSpeed = 0.1f;
}  // namespace

// Sets the length to limit even when v is shorter, so callers compare the speed first.
eng::Vector3 ClampSpeed(eng::Vector3 v, float limit) {
    return v.normalized() * limit;
}

void Axis::UpdateWheelPose(eng::WheelCollider& wheel) {
    eng::Transform* visual = wheel.transform().GetChild(0);
    if (!visual) return;
    eng::Vector3 p;
    eng::Quaternion q;
    wheel.GetWorldPose(p, q);
    visual->SetPositionAndRotation(p, q);
}

float TrollMove::BrakeTorqueNow() const {
    if (!main || !main->isBraking) return 0.0f;
    const Trolleybus& m = *main;
    // The AI driver plans its halts at reds and stops on twice the brake (`dual`); a driver by
    // hand brakes as in a real bus: a service brake, and the full brake for an emergency.
    if (m.AI) return m.trollAI.dual ? brakeTorque * 2.0f : brakeTorque;
    // A service torque of zero or less counts as not set, and hand braking then uses the full
    // brake.
    if (m.emergencyBraking || serviceBrakeTorque <= 0.0f) return brakeTorque;
    return serviceBrakeTorque;
}

void TrollMove::MoveTroll(eng::Rigidbody& rb) {
    Trolleybus& m = *main;
    const float steerMax = m.AI ? maxSteeringAngle + 10.0f : maxSteeringAngle;
    const float brake = BrakeTorqueNow();
    for (Axis& axis : axes) {
        for (auto& ref : axis.wheels) {
            eng::WheelCollider& w = *ref;
            w.steerAngle = axis.steering ? m.steeringInput * steerMax : 0.0f;
            w.motorTorque = axis.motor ? m.motorInput * maxMotorTorque : 0.0f;
            w.brakeTorque = brake;
            Axis::UpdateWheelPose(w);
        }
    }

    eng::Vector3 v = rb.velocity();
    const float s = v.magnitude();
    if (!m.isOn && s < kStoppedSpeed) isTrollBeenStopped = true;

    // The multiplier divides: at its default of 2, a maxSpeed of 20 caps the AI at 10.
    const float limit = m.AI ? maxSpeed / m.trollAI.speedLimitMultiplier : maxSpeed;
    if (m.isOn) {
        if (s >= limit) rb.SetVelocity(ClampSpeed(v, limit));
        // Power clears the latch, so after the next power loss the vehicle may coast again until
        // it drops below kStoppedSpeed.
        isTrollBeenStopped = false;
    } else if (m.activeControl && !m.AI && isTrollBeenStopped && s >= kCreepSpeed) {
        rb.SetVelocity(ClampSpeed(v, kCreepSpeed));
    }
}

void TrollPlayerControl::UpdatePlayerControl() {
    Trolleybus& m = *main;
    if (m.AI || !m.activeControl) return;
    if (FilePrefs::GetInt("SteerType", 0) == 2) {
        m.steeringInput = FilePrefs::GetFloat("TiltSens", 1.0f) * eng::Input::acceleration().x;
    } else {
        m.steeringInput = eng::Input::GetAxis("Horizontal");
    }
    const float v = eng::Input::GetAxis("Vertical");
    m.motorInput = m.isOn ? v : v / 10.0f;
    m.emergencyBraking = eng::Input::GetKey(eng::KeyBindings::Get("EmergencyBrake"));
    // The emergency key has to raise isBraking too, since BrakeTorqueNow returns zero without it.
    m.isBraking = m.emergencyBraking || eng::Input::GetKey(eng::KeyBindings::Get("Brake")) ||
                  eng::Input::GetButton("Brake");
}

}  // namespace game
