#pragma once
// Bodies that run behind a trolleybus on a joint: the rear section of an articulated bus (Pricep),
// which steers its wheels towards the front section's coupling point and repeats its brake, and the
// rear vehicle of a two-vehicle train (CME), a full second bus with its own axles and motor hum
// driven from the leading one.
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"
#include "game/vehicle/TrollMove.h"

namespace game {

class Shtanga;
class Trolleybus;

// The sideways coordinate (body x) of `point` in `body`'s frame, the point taken at the body's
// own height.
float SidewaysOffset(const eng::Transform& body, eng::Vector3 point);

// Lowers a vehicle's poles onto their hooks and ties them there: they no longer look for wires nor
// rise, whoever drives. The second car of a train takes its current through the leading car's
// poles and the cable between the cars.
void StowPoles(Trolleybus& vehicle);
// The pole is tied down on its hook (StowPoles).
bool IsStowed(const Shtanga& pole);

class Pricep : public eng::Component {
public:
    eng::Ref<Trolleybus> trolleybus;  // the front section's vehicle
    std::vector<eng::Ref<eng::WheelCollider>> Wheels;
    eng::Transform* trollAnchor = nullptr;  // coupling point on the front section
    float maxSteeringAngle = 20;            // degrees per metre of the coupling point's offset
    float brakeTorque = 5000;               // N·m per wheel while the front section brakes
    float motorInputMultiplier = 10;        // divisor of the front section's motor torque
    bool useSteer = true;
    bool useBrakes = true;
    bool motorSection = false;
    bool freezeOnStop = false;
    eng::Vector3 com;
    bool haveCOM = false;
    // The bellows over the turntable: turned half way between the two sections.
    eng::Transform* bellows = nullptr;
    eng::Rigidbody* rb = nullptr;

    // The steer angle the wheels take now (degrees), and the front section's motor torque share.
    float SteerAngle() const;
    float MotorTorque() const;

    void Awake() override;
    void Start() override;
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("trolleybus", trolleybus);
        v("Wheels", Wheels);
        v("trollAnchor", trollAnchor);
        v("maxSteeringAngle", maxSteeringAngle);
        v("brakeTorque", brakeTorque);
        v("motorInputMultiplier", motorInputMultiplier);
        v("useSteer", useSteer);
        v("useBrakes", useBrakes);
        v("motorSection", motorSection);
        v("freezeOnStop", freezeOnStop);
        v("com", com);
        v("haveCOM", haveCOM);
        v("bellows", bellows);
    }

private:
    eng::Rigidbody* anchorBody_ = nullptr;
};

class CME : public eng::Component {
public:
    eng::Ref<Trolleybus> trolleybus;  // the leading vehicle
    std::vector<Axis> axes;
    eng::Transform* trollAnchor = nullptr;  // coupling point on the leading vehicle
    eng::Vector3 com;
    float brakeTorque = 1;            // N·m per wheel while braking
    float steeringMultiplier = 0.5f;  // share of the leading vehicle's steering angle
    float motorInput = 0;             // N·m on the driven wheels
    float steeringInput = 0;          // m: the coupling point's sideways offset
    bool isBraking = false;
    float minPitch = 0.7f, maxPitch = 2;
    float speedMultiplier = 25;  // m/s at which the hum reaches maxPitch
    eng::Ref<eng::AudioSource> audioSource;
    eng::Rigidbody* carRigidbody = nullptr;

    void Start() override;
    void FixedUpdate() override;

    // This car's own controller (the car's lamps follow the leading car's).
    Trolleybus* car() const { return car_.get(); }

    template <class V>
    void Reflect(V& v) {
        v("trolleybus", trolleybus);
        v("axes", axes);
        v("trollAnchor", trollAnchor);
        v("com", com);
        v("brakeTorque", brakeTorque);
        v("steeringMultiplier", steeringMultiplier);
        v("minPitch", minPitch);
        v("maxPitch", maxPitch);
        v("speedMultiplier", speedMultiplier);
        v("audioSource", audioSource);
    }

private:
    // Seen from behind, the train's rear car shows what the leading car signals.
    void RepeatLamps(const Trolleybus& lead);
    eng::Ref<Trolleybus> car_;
};

}  // namespace game
