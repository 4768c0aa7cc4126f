#pragma once
// A suspension wheel of the nearest Rigidbody above it: a ray from the wheel's mount down its local
// -Y, a spring-damper, and tyre forces at the contact point.
//
// Geometry: `center` (the wheel object's local space) is the wheel centre with the suspension fully
// compressed; fully extended it hangs `suspensionDistance` lower. The wheel rolls along its local +Z
// turned by `steerAngle` degrees about its local +Y (positive turns +Z towards +X).
//
// Tyre model (per wheel, solved together for all wheels of a body each step):
//   - load N: spring * (rest extension - extension) - damper * (mount velocity along up), never below 0;
//     the rest extension is (1 - targetPosition) * suspensionDistance;
//   - drive: motorTorque / radius along the rolling direction, at most the grip forwardFriction
//     extremumValue * stiffness * N;
//   - brake and rolling resistance: a friction that holds the contact point still along the rolling
//     direction up to brakeTorque / radius + rollingResistance * N (so a braked wheel stands still
//     on a slope it can hold, and a free one does not drift);
//   - the grip limits (not the cornering stiffness) are times the friction of the collider under the
//     wheel, so snow or ice let a wheel spin, lock and slide sooner;
//   - side: a slip-angle force with cornering stiffness extremumValue / extremumSlip * stiffness * N
//     (per radian), implicit so that it stays stable at low speed, limited by the sideways curve at
//     the current slip angle and by the grip left after the longitudinal force.
// Forces act at the contact point raised by forceAppPointDistance.
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace eng {

class Collider;
class Rigidbody;
namespace physics_detail {
struct Impl;
struct BodyRec;
}  // namespace physics_detail

struct JointSpring {
    float spring = 35000.0f;      // N/m
    float damper = 4500.0f;       // N·s/m
    float targetPosition = 0.5f;  // 0 fully extended .. 1 fully compressed
    template <class V>
    void Reflect(V& v) {
        v("spring", spring);
        v("damper", damper);
        v("targetPosition", targetPosition);
    }
};

// Grip against slip: rises to extremumValue at extremumSlip, falls to asymptoteValue at
// asymptoteSlip and stays there; all values times stiffness. Longitudinal slip is not modelled
// (the wheel rolls or the brake holds), so the forward curve gives the grip limit only.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;
    // The grip coefficient at a slip.
    float Evaluate(float slip) const;
    template <class V>
    void Reflect(V& v) {
        v("extremumSlip", extremumSlip);
        v("extremumValue", extremumValue);
        v("asymptoteSlip", asymptoteSlip);
        v("asymptoteValue", asymptoteValue);
        v("stiffness", stiffness);
    }
};

struct WheelHit {
    Vector3 point;
    Vector3 normal;
    Vector3 forwardDir;
    Vector3 sidewaysDir;
    float force = 0;         // suspension load, N
    float forwardSlip = 0;   // m/s of the contact point along the rolling direction
    float sidewaysSlip = 0;  // slip angle, radians
    float friction = 1;      // the surface's grip factor (Collider::friction) the tyre works with
    Collider* collider = nullptr;
};

class WheelCollider : public Component {
public:
    float radius = 0.5f;                 // m
    float mass = 20.0f;                  // kg, for the spin of a wheel in the air
    float wheelDampingRate = 0.25f;      // N·m·s, spin damping in the air
    float suspensionDistance = 0.3f;     // m
    float forceAppPointDistance = 0.0f;  // m above the contact point
    float rollingResistance = 0.01f;     // fraction of the load
    Vector3 center{};
    JointSpring suspensionSpring{};
    WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};

    // Set by the game every step.
    float steerAngle = 0;   // degrees
    float motorTorque = 0;  // N·m; positive drives along the wheel's +Z
    float brakeTorque = 0;  // N·m, never negative

    bool isGrounded() const { return grounded_; }
    float rpm() const;
    // The wheel's rigid body (nullptr when none is above it).
    Rigidbody* attachedRigidbody() const;
    // World pose of the wheel as last simulated: centre on the suspension, turned by steering and spin.
    void GetWorldPose(Vector3& position, Quaternion& rotation) const;
    bool GetGroundHit(WheelHit& hit) const;

    void OnEnable() override;
    void OnDisable() override;

    template <class V>
    void Reflect(V& v) {
        v("radius", radius);
        v("mass", mass);
        v("wheelDampingRate", wheelDampingRate);
        v("suspensionDistance", suspensionDistance);
        v("forceAppPointDistance", forceAppPointDistance);
        v("rollingResistance", rollingResistance);
        v("center", center);
        v("suspensionSpring", suspensionSpring);
        v("forwardFriction", forwardFriction);
        v("sidewaysFriction", sidewaysFriction);
    }

private:
    friend struct physics_detail::Impl;
    bool registered_ = false;
    physics_detail::BodyRec* body_ = nullptr;
    bool grounded_ = false;
    float extension_ = -1;       // mount to wheel centre, m (negative: not simulated yet)
    float spinAngle_ = 0;        // degrees
    float angularVelocity_ = 0;  // rad/s
    WheelHit hit_{};
    // The inputs of the last step the wheel took part in (a sleeping body wakes when they change).
    float steppedSteer_ = 0, steppedMotor_ = 0, steppedBrake_ = 0;
};

}  // namespace eng
