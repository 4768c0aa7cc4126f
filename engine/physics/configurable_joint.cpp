// ConfigurableJoint over btGeneric6DofSpring2Constraint, rebuilt whenever its fields change.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/detail/impl.h"

namespace eng {

using physics_detail::BodyRec;
using physics_detail::Bt;
using physics_detail::Eng;
using physics_detail::Impl;
using physics_detail::JointConfig;
using physics_detail::JointRec;

// Keeps Bullet constraints in step with joint components. Enabling a joint only registers a
// record; SyncJoints later takes a snapshot of its fields and bodies, compares it with the one
// last built, and rebuilds the constraint when they differ. ProjectJoints then works on the built
// constraints, shifting a body whose anchor has strayed too far. Removing a joint, or dropping the
// joints of a body, takes the constraint out of the dynamics world before it is freed and wakes
// the bodies it held.
ConfigurableJoint::~ConfigurableJoint() = default;

void ConfigurableJoint::OnEnable() {
    world().GetSubsystem<PhysicsWorld>().impl().AddJoint(*this);
}

void ConfigurableJoint::OnDisable() {
    if (auto* pw = world().FindSubsystem<PhysicsWorld>()) pw->impl().RemoveJoint(*this);
}

// A registered joint can stay without a constraint, for example while its own object has no body
// record.
bool ConfigurableJoint::isBuilt() const {
    return rec_ && rec_->constraint;
}

namespace physics_detail {

namespace {

// The snapshot that decides whether a joint is rebuilt: a field left out here could change without
// effect. Body ids (0 for none) and kinematic flags are included because they also decide what can
// be built. Motions 0-2 are linear and 3-5 angular, the order the limits use.
JointConfig ConfigOf(const ConfigurableJoint& j, const BodyRec* a, const BodyRec* b) {
    JointConfig c;
    c.bodyA = a ? a->id : 0;
    c.bodyB = b ? b->id : 0;
    c.kinematicA = a && a->kinematic;
    c.kinematicB = b && b->kinematic;
    c.anchor = j.anchor;
    c.axis = j.axis;
    c.secondaryAxis = j.secondaryAxis;
    c.connectedAnchor = j.connectedAnchor;
    c.autoConfigure = j.autoConfigureConnectedAnchor;
    c.motion[0] = j.xMotion;
    c.motion[1] = j.yMotion;
    c.motion[2] = j.zMotion;
    c.motion[3] = j.angularXMotion;
    c.motion[4] = j.angularYMotion;
    c.motion[5] = j.angularZMotion;
    c.linearLimit = j.linearLimit.limit;
    c.lowX = j.lowAngularXLimit.limit;
    c.highX = j.highAngularXLimit.limit;
    c.limitY = j.angularYLimit.limit;
    c.limitZ = j.angularZLimit.limit;
    c.projection = j.projectionMode;
    c.projectionDistance = j.projectionDistance;
    c.projectionAngle = j.projectionAngle;
    c.enableCollision = j.enableCollision;
    return c;
}

// Builds a right-handed orthonormal frame with x, y, z as matrix columns. The part of `secondary`
// along x is removed: axis (0,0,1) with secondary (0,1,1) gives y = (0,1,0) and z = (-1,0,0). A
// near-zero axis falls back to (1,0,0), and a secondary parallel to the axis is replaced by some
// perpendicular.
btMatrix3x3 JointBasis(Vector3 axis, Vector3 secondary) {
    btVector3 x = Bt(axis);
    if (x.length2() < btScalar(1e-10)) x.setValue(1, 0, 0);
    x.normalize();
    btVector3 y = Bt(secondary);
    y -= x * x.dot(y);
    if (y.length2() < btScalar(1e-10)) {
        btVector3 p, q;
        btPlaneSpace1(x, p, q);
        y = p;
    }
    y.normalize();
    btVector3 z = x.cross(y);
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

// How tightly an axis is held: the rotation order puts the tightest one in the middle, where the
// Euler decomposition of the constraint has its ±90° singularity.
int Tightness(ConfigurableJointMotion m) {
    return m == ConfigurableJointMotion::Locked ? 2 : m == ConfigurableJointMotion::Limited ? 1 : 0;
}

// On a tie y wins over z, and z over x. With x locked and y and z limited, the tightness is 2, 1,
// 1 and x goes in the middle.
RotateOrder OrderFor(const JointConfig& c) {
    int tx = Tightness(c.motion[3]), ty = Tightness(c.motion[4]), tz = Tightness(c.motion[5]);
    if (ty >= tx && ty >= tz) return RO_XYZ;  // middle axis y
    if (tz >= tx) return RO_XZY;              // middle axis z
    return RO_YXZ;                            // middle axis x
}

// Fills the limits in Bullet's form, angles in radians. `mirrored` is for a constraint whose
// frames are in swapped order, which reverses the sign of the angles. Only angular x can be
// lopsided, so only it needs turning round.
void Limits(const JointConfig& c, bool mirrored, btVector3& linLo, btVector3& linHi, btVector3& angLo,
            btVector3& angHi) {
    for (int i = 0; i < 3; ++i) {
        float lo = 1, hi = -1;  // free: lower above upper
        if (c.motion[i] == ConfigurableJointMotion::Locked)
            lo = hi = 0;
        else if (c.motion[i] == ConfigurableJointMotion::Limited)
            hi = std::fabs(c.linearLimit), lo = -hi;
        linLo[i] = lo;
        linHi[i] = hi;
    }
    const float d2r = mathf::Deg2Rad;
    for (int i = 0; i < 3; ++i) {
        float lo = 1, hi = -1;
        ConfigurableJointMotion m = c.motion[3 + i];
        if (m == ConfigurableJointMotion::Locked)
            lo = hi = 0;
        else if (m == ConfigurableJointMotion::Limited) {
            if (i == 0) {
                lo = std::min(c.lowX, c.highX) * d2r;
                hi = std::max(c.lowX, c.highX) * d2r;
                // A range of -10 to 30 degrees becomes -30 to 10.
                if (mirrored) std::swap(lo, hi), lo = -lo, hi = -hi;
            } else {
                // The decomposition keeps the middle axis within ±90°.
                float l = std::min(std::fabs(i == 1 ? c.limitY : c.limitZ), 177.0f) * d2r;
                lo = -l;
                hi = l;
            }
        }
        angLo[i] = lo;
        angHi[i] = hi;
    }
}

}  // namespace

void Impl::AddJoint(ConfigurableJoint& j) {
    // A second call for a registered joint changes nothing.
    if (j.rec_) return;
    auto rec = std::make_unique<JointRec>();
    rec->comp = &j;
    rec->index = joints.size();
    j.rec_ = rec.get();
    joints.push_back(std::move(rec));
}

void Impl::RemoveJoint(ConfigurableJoint& j) {
    JointRec* r = j.rec_;
    if (!r) return;
    // Bullet holds a plain pointer to the constraint, so it must be removed before pop_back frees
    // the record that owns it.
    if (r->constraint) dyn.removeConstraint(r->constraint.get());
    // What the joint held goes its own way now.
    if (r->a) Wake(*r->a);
    if (r->b) Wake(*r->b);
    j.rec_ = nullptr;
    size_t i = r->index;
    // The last record fills the hole and takes over its index: removing 1 of 0-3 moves record 3 to
    // place 1. Records are held by pointer, so the rec_ of other joints stays valid.
    if (i + 1 != joints.size()) {
        std::swap(joints[i], joints.back());
        joints[i]->index = i;
    }
    joints.pop_back();
}

// Detaches joints from a body but keeps their records. Clearing the pointers avoids later use of a
// body that may be gone, and valid = false makes SyncJoints look at the joint afresh. Only the
// body at the other end is woken.
void Impl::DropJointsOf(BodyRec& b) {
    for (auto& j : joints) {
        if (j->a != &b && j->b != &b) continue;
        if (j->constraint) dyn.removeConstraint(j->constraint.get());
        if (j->a && j->a != &b) Wake(*j->a);
        if (j->b && j->b != &b) Wake(*j->b);
        j->constraint.reset();
        j->a = j->b = nullptr;
        j->valid = false;
    }
}

void Impl::SyncJoints() {
    for (auto& jr : joints) {
        JointRec& r = *jr;
        ConfigurableJoint& j = *r.comp;
        Rigidbody* own = j.GetComponent<Rigidbody>();
        BodyRec* a = own ? RecOf(*own) : nullptr;
        Rigidbody* other = j.connectedBody.get();
        BodyRec* b = other ? RecOf(*other) : nullptr;
        JointConfig cfg = ConfigOf(j, a, b);
        if (r.valid && cfg == r.built && r.a == a && r.b == b) continue;
        if (r.constraint) dyn.removeConstraint(r.constraint.get());
        r.constraint.reset();
        // Bodies joined, parted or joined anew move together from this step on, asleep or not.
        for (BodyRec* woken : {r.a, r.b, a, b})
            if (woken) Wake(*woken);
        r.a = a;
        r.b = b;
        r.valid = true;
        // Stored before the checks below, so a joint that can't be built is not tried again until
        // its fields or bodies change.
        r.built = cfg;
        // Nothing is built without our own body, with a connected body that has no record, between
        // a body and itself, or when neither side is dynamic.
        if (!a || (other && !b) || a == b || (a->kinematic && (!b || b->kinematic))) {
            if (!a && !r.warned) {
                Log::Warning("ConfigurableJoint on '" + j.gameObject().name() +
                             "' needs an enabled Rigidbody on its object");
                r.warned = true;
            }
            continue;
        }
        btTransform poseA = a->TransformPose();
        btVector3 anchorW = Bt(a->transform->TransformPoint(j.anchor));
        btMatrix3x3 basisWorld = poseA.getBasis() * JointBasis(j.axis, j.secondaryAxis);
        // Bullet measures frames from the centre of mass, not the object's origin. With com
        // (0,0.5,0) and the anchor at the origin, the frame sits at (0,-0.5,0).
        btTransform frameA = Translation(-a->com) *
                             btTransform(poseA.getBasis().transpose() * basisWorld, poseA.invXform(anchorW));
        btVector3 linLo, linHi, angLo, angHi;
        RotateOrder order = OrderFor(cfg);
        if (b) {
            btTransform poseB = b->TransformPose();
            btVector3 anchorB = anchorW;
            if (j.autoConfigureConnectedAnchor)
                j.connectedAnchor = b->transform->InverseTransformPoint(Eng(anchorW));
            else
                anchorB = Bt(b->transform->TransformPoint(j.connectedAnchor));
            // Both frames share basisWorld, so the joint's angles are zero in the pose at build
            // time.
            btTransform frameB = Translation(-b->com) * btTransform(poseB.getBasis().transpose() * basisWorld,
                                                                    poseB.invXform(anchorB));
            r.constraint =
                std::make_unique<btGeneric6DofSpring2Constraint>(*a->body, *b->body, frameA, frameB, order);
            Limits(cfg, false, linLo, linHi, angLo, angHi);
        } else {
            // Against the world, Bullet's own body is the second one: the world frame comes first.
            btVector3 anchorB = anchorW;
            if (j.autoConfigureConnectedAnchor)
                j.connectedAnchor = Eng(anchorW);
            else
                anchorB = Bt(j.connectedAnchor);
            r.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*a->body, frameA, order);
            // Sets the world frame explicitly, since a given connectedAnchor may lie apart from
            // our anchor.
            r.constraint->setFrames(btTransform(basisWorld, anchorB), frameA);
            Limits(cfg, true, linLo, linHi, angLo, angHi);
        }
        // Auto-configuring has just written connectedAnchor, after the snapshot was taken. Without
        // this copy the next comparison would differ and rebuild the joint needlessly.
        r.built.connectedAnchor = j.connectedAnchor;
        btGeneric6DofSpring2Constraint& c = *r.constraint;
        c.setLinearLowerLimit(linLo);
        c.setLinearUpperLimit(linHi);
        c.setAngularLowerLimit(angLo);
        c.setAngularUpperLimit(angHi);
        // Drift is corrected at a third of the error per step: stiffer turns a joint built with its
        // anchors apart into a violent jerk (1 m of gap would be 40 m/s at full correction).
        for (int axis = 0; axis < 6; ++axis) {
            c.setParam(BT_CONSTRAINT_STOP_ERP, 0.3f, axis);
            c.setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, axis);
        }
        // Bullet's flag disables collisions between the joined bodies, hence the negation.
        dyn.addConstraint(&c, !j.enableCollision);
    }
}

void Impl::ProjectJoints() {
    for (auto& jr : joints) {
        JointRec& r = *jr;
        if (!r.constraint || r.built.projection != JointProjectionMode::PositionAndRotation) continue;
        btGeneric6DofSpring2Constraint& c = *r.constraint;
        // The second body of the constraint is pulled back: the connected body, or ours against the world.
        btRigidBody& pulled = c.getRigidBodyB();
        if (pulled.isStaticOrKinematicObject()) continue;
        // Refreshes the cached frames from the bodies' current transforms before they are read.
        c.calculateTransforms();
        const btTransform& fa = c.getCalculatedTransformA();
        const btTransform& fb = c.getCalculatedTransformB();
        // The offset is taken in the first frame's axes, so each axis can be held against its own
        // motion and limit. With a limit of 1, an offset of -1.5 leaves an excess of -0.5.
        btVector3 delta = fa.invXform(fb.getOrigin());
        btVector3 excess(0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            ConfigurableJointMotion m = r.built.motion[i];
            if (m == ConfigurableJointMotion::Free) continue;
            float lim = m == ConfigurableJointMotion::Locked ? 0.0f : std::fabs(r.built.linearLimit);
            float d = static_cast<float>(delta[i]);
            excess[i] = d > lim ? d - lim : d < -lim ? d + lim : 0;
        }
        float len = static_cast<float>(excess.length());
        float keep = std::max(r.built.projectionDistance, 0.0f);
        // The tiny-length test also prevents a division by zero below when no slack is allowed.
        if (len <= keep || len < 1e-6f) continue;
        // Only the part beyond the slack is removed: an excess of 0.5 with 0.1 to keep shifts the
        // body by 0.4. The basis turns it back into world axes.
        btVector3 shift = fa.getBasis() * excess * ((len - keep) / len);
        btTransform t = pulled.getWorldTransform();
        t.setOrigin(t.getOrigin() - shift);
        pulled.setWorldTransform(t);
        // Bullet feeds motion states from the interpolation transform, so it has to move along
        // with the body.
        pulled.setInterpolationWorldTransform(t);
        pulled.activate();
        // The broadphase box must follow the shift, or pair finding would use the old place.
        dyn.updateSingleAabb(&pulled);
    }
}

}  // namespace physics_detail

}  // namespace eng
