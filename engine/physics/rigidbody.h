#pragma once
// A simulated body. Its shape is made of the colliders on its object and on child objects (down to
// the next body); without colliders it still moves but touches nothing.
//
// Units: kilograms, metres, seconds; angular velocity in radians per second. The centre of mass is
// in the body's local space; until set it is the volume centre of its box, sphere and capsule
// colliders.
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/scene/reflect.h"

namespace eng {

namespace physics_detail {
struct Impl;
struct BodyRec;
}  // namespace physics_detail

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
enum class RigidbodyInterpolation { None, Interpolate };
template <>
struct EnumNames<RigidbodyInterpolation> {
    static constexpr const char* names[] = {"None", "Interpolate"};
};

class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float kg);
    float drag() const { return drag_; }  // linear damping, 1/s
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool on);
    RigidbodyInterpolation interpolation() const { return interpolation_; }
    void SetInterpolation(RigidbodyInterpolation i) { interpolation_ = i; }

    Vector3 centerOfMass() const;
    void SetCenterOfMass(Vector3 local);
    void ResetCenterOfMass();
    Vector3 worldCenterOfMass() const;

    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 w);
    // Velocity of a world point moving with the body.
    Vector3 GetPointVelocity(Vector3 worldPoint) const;

    // The simulated pose (the transform may show an interpolated one).
    Vector3 position() const;
    Quaternion rotation() const;

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vector3 localForce, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vector3 force, Vector3 worldPosition, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vector3 localTorque, ForceMode mode = ForceMode::Force);

    // Whether the body is asleep: it stood still long enough and nothing has woken it since (see
    // PhysicsWorld). A kinematic or disabled body never sleeps.
    bool IsSleeping() const;
    // Wakes it now; it falls asleep again after standing still as long once more.
    void WakeUp();

    // Moves a kinematic body over the next step, so that it pushes what it meets; a dynamic body is
    // teleported. Setting the transform instead always teleports.
    void MovePosition(Vector3 p);
    void MoveRotation(Quaternion q);

    void OnEnable() override;
    void OnDisable() override;

    template <class V>
    void Reflect(V& v) {
        v("mass", mass_);
        v("drag", drag_);
        v("angularDrag", angularDrag_);
        v("useGravity", useGravity_);
        v("isKinematic", isKinematic_);
        v("interpolation", interpolation_);
    }

private:
    friend struct physics_detail::Impl;
    physics_detail::BodyRec* rec_ = nullptr;
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
    bool comSet_ = false;
    Vector3 com_{};
    Vector3 pendingVelocity_{};
    Vector3 pendingAngularVelocity_{};
};

}  // namespace eng
