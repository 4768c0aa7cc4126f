#pragma once
// The drive train and the player's input: driving state of the vehicle -> wheel forces.
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"

namespace game {

class Trolleybus;

// One axle. The first child of each wheel's transform is its visible wheel mesh.
struct Axis {
    std::vector<eng::Ref<eng::WheelCollider>> wheels;
    bool steering = false;
    bool motor = false;

    // Puts the wheel's first child at the pose the physics engine reports for the wheel.
    static void UpdateWheelPose(eng::WheelCollider& wheel);

    template <class V>
    void Reflect(V& v) {
        v("wheels", wheels);
        v("steering", steering);
        v("motor", motor);
    }
};

class TrollMove {
public:
    std::vector<Axis> axes;
    float maxMotorTorque = -130;  // N·m at full throttle; negative: positive input drives towards local -Z
    float maxSpeed = 10;          // m/s while traction power is on
    float maxSteeringAngle = 35;  // degrees at full demand (+10 for the AI driver)
    float brakeTorque = 5000;     // N·m per wheel while braking: the full brake
    // N·m per wheel on the driver's held service brake; 0: the service brake is the full brake.
    // The emergency brake and the AI driver always use brakeTorque.
    float serviceBrakeTorque = 0;
    bool isTrollBeenStopped = false;

    void Init(Trolleybus* t) { main = t; }
    void MoveTroll(eng::Rigidbody& rb);
    // Brake torque per wheel for the vehicle's driving state of the moment.
    float BrakeTorqueNow() const;

    template <class V>
    void Reflect(V& v) {
        v("axes", axes);
        v("maxMotorTorque", maxMotorTorque);
        v("maxSpeed", maxSpeed);
        v("maxSteeringAngle", maxSteeringAngle);
        v("brakeTorque", brakeTorque);
        v("serviceBrakeTorque", serviceBrakeTorque);
    }

private:
    Trolleybus* main = nullptr;
};

class TrollPlayerControl {
public:
    void Init(Trolleybus* t) { main = t; }
    void UpdatePlayerControl();

    template <class V>
    void Reflect(V&) {}

private:
    Trolleybus* main = nullptr;
};

// Scales v to exactly `limit` along its own direction (zero when it has no direction).
eng::Vector3 ClampSpeed(eng::Vector3 v, float limit);

}  // namespace game
