#pragma once
// A six-axis joint between the Rigidbody on this object and `connectedBody` (or the world when none).
//
// The joint frame sits at `anchor` (this object's local space) with its x along `axis` and y along
// `secondaryAxis`. Each of the six axes is locked, limited or free; limits are symmetric (angular x
// has its own low and high) and default to 0, which holds the axis like a lock. Angles in degrees.
// The rest pose is the pose of the two bodies when the joint is built.
//
// Fields may be changed at any time; the joint is rebuilt at the next physics step (a joint added at
// run time is built from the fields set after AddComponent). Destroying or disabling the joint
// frees the bodies.
//
// Projection (PositionAndRotation) moves the connected body back, before and after each step, when
// its anchor strays more than projectionDistance from where the joint allows (rotation errors are
// left to the solver). Without it, a gap between the anchors is closed by the solver at a third of
// the gap per step.
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/math/math.h"
#include "engine/scene/reflect.h"

namespace eng {

class Rigidbody;
namespace physics_detail {
struct Impl;
struct JointRec;
}  // namespace physics_detail

enum class ConfigurableJointMotion { Locked, Limited, Free };
enum class JointProjectionMode { None, PositionAndRotation };
template <>
struct EnumNames<ConfigurableJointMotion> {
    static constexpr const char* names[] = {"Locked", "Limited", "Free"};
};
template <>
struct EnumNames<JointProjectionMode> {
    static constexpr const char* names[] = {"None", "PositionAndRotation"};
};

struct SoftJointLimit {
    float limit = 0;  // metres for linear limits, degrees for angular ones
    template <class V>
    void Reflect(V& v) {
        v("limit", limit);
    }
    bool operator==(const SoftJointLimit&) const = default;
};

class ConfigurableJoint : public Component {
public:
    ~ConfigurableJoint() override;

    Ref<Rigidbody> connectedBody;
    Vector3 anchor{};
    Vector3 axis{1, 0, 0};
    Vector3 secondaryAxis{0, 1, 0};
    bool autoConfigureConnectedAnchor = true;
    Vector3 connectedAnchor{};  // connected body's local space (world space without one)
    ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion yMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion zMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;
    SoftJointLimit linearLimit{};
    SoftJointLimit lowAngularXLimit{};
    SoftJointLimit highAngularXLimit{};
    SoftJointLimit angularYLimit{};
    SoftJointLimit angularZLimit{};
    JointProjectionMode projectionMode = JointProjectionMode::None;
    float projectionDistance = 0.1f;
    float projectionAngle = 180.0f;
    bool enableCollision = false;

    // True once the joint acts on its bodies (after the physics step that built it).
    bool isBuilt() const;

    void OnEnable() override;
    void OnDisable() override;

    template <class V>
    void Reflect(V& v) {
        v("connectedBody", connectedBody);
        v("anchor", anchor);
        v("axis", axis);
        v("secondaryAxis", secondaryAxis);
        v("autoConfigureConnectedAnchor", autoConfigureConnectedAnchor);
        v("connectedAnchor", connectedAnchor);
        v("xMotion", xMotion);
        v("yMotion", yMotion);
        v("zMotion", zMotion);
        v("angularXMotion", angularXMotion);
        v("angularYMotion", angularYMotion);
        v("angularZMotion", angularZMotion);
        v("linearLimit", linearLimit);
        v("lowAngularXLimit", lowAngularXLimit);
        v("highAngularXLimit", highAngularXLimit);
        v("angularYLimit", angularYLimit);
        v("angularZLimit", angularZLimit);
        v("projectionMode", projectionMode);
        v("projectionDistance", projectionDistance);
        v("projectionAngle", projectionAngle);
        v("enableCollision", enableCollision);
    }

private:
    friend struct physics_detail::Impl;
    physics_detail::JointRec* rec_ = nullptr;
};

}  // namespace eng
