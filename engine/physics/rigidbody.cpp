// The Rigidbody component: settings and velocities reach the Bullet body at once.
#include <algorithm>

#include "engine/physics/detail/impl.h"

namespace eng {

using physics_detail::BodyRec;
using physics_detail::Bt;
using physics_detail::Eng;
using physics_detail::Impl;

namespace {

// Gives null when the world has no physics subsystem; it looks one up without creating it, so
// callers test the result before using it.
Impl* ImplOf(const Component& c) {
    auto* pw = c.world().FindSubsystem<PhysicsWorld>();
    return pw ? &pw->impl() : nullptr;
}

// Gate for the force and torque methods: without a record, or with a body that is kinematic or out
// of the world, the call is dropped. Nothing is kept for later, unlike a velocity set before the
// record exists.
bool Movable(const BodyRec* b) {
    return b && b->dynamic() && b->inWorld;
}

// Inertia times a vector, in world space.
btVector3 InertiaTimes(const btRigidBody& body, const btVector3& v) {
    // Bullet keeps the local inertia as a diagonal, so it can be multiplied component by component
    // only in the body's own axes. The vector is turned into them and back; the transpose undoes
    // the turn because the basis is a pure rotation. Unrotated, inertia (2, 4, 6) times (1, 0, 0)
    // gives (2, 0, 0).
    const btMatrix3x3& r = body.getWorldTransform().getBasis();
    btVector3 local = r.transpose() * v;
    return r * (body.getLocalInertia() * local);
}

}  // namespace

Rigidbody::~Rigidbody() = default;

void Rigidbody::OnEnable() {
    world().GetSubsystem<PhysicsWorld>().impl().AddBody(*this);
}

void Rigidbody::OnDisable() {
    if (Impl* impl = ImplOf(*this)) impl->RemoveBody(*this);
}

void Rigidbody::SetMass(float kg) {
    mass_ = std::max(kg, 0.0f);
    if (rec_)
        if (Impl* impl = ImplOf(*this)) impl->UpdateMass(*rec_);
}

void Rigidbody::SetDrag(float d) {
    drag_ = std::max(d, 0.0f);
    if (rec_)
        if (Impl* impl = ImplOf(*this)) impl->ApplyBodySettings(*rec_);
}

void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = std::max(d, 0.0f);
    if (rec_)
        if (Impl* impl = ImplOf(*this)) impl->ApplyBodySettings(*rec_);
}

void Rigidbody::SetUseGravity(bool on) {
    useGravity_ = on;
    if (rec_)
        if (Impl* impl = ImplOf(*this)) {
            impl->ApplyBodySettings(*rec_);
            // A sleeping body is not integrated, so without this it would hang where it is after
            // gravity is switched on.
            Impl::Wake(*rec_);
        }
}

void Rigidbody::SetIsKinematic(bool on) {
    isKinematic_ = on;
    if (rec_)
        if (Impl* impl = ImplOf(*this)) {
            impl->SyncBody(*rec_);
            impl->SetKinematic(*rec_, on);
        }
}

Vector3 Rigidbody::centerOfMass() const {
    // With a record this is the centre in use, which may come from the colliders and not from
    // com_.
    return rec_ ? Eng(rec_->com) : com_;
}

void Rigidbody::SetCenterOfMass(Vector3 local) {
    com_ = local;
    // A flag of its own, because a zero vector is a valid centre and cannot stand for "not set".
    comSet_ = true;
    if (rec_)
        if (Impl* impl = ImplOf(*this)) {
            impl->SyncBody(*rec_);
            impl->SetCom(*rec_, Bt(local));
        }
}

void Rigidbody::ResetCenterOfMass() {
    comSet_ = false;
    if (rec_)
        if (Impl* impl = ImplOf(*this)) impl->UpdateMass(*rec_);
}

Vector3 Rigidbody::worldCenterOfMass() const {
    // Bullet puts a body's origin at its centre of mass, so no offset is added here.
    if (rec_) return Eng(rec_->body->getCenterOfMassPosition());
    return transform().TransformPoint(com_);
}

Vector3 Rigidbody::velocity() const {
    if (rec_) return Eng(rec_->body->getLinearVelocity());
    return pendingVelocity_;
}

// Before the record exists the value waits in pendingVelocity_. A kinematic body ignores it, and
// setting the velocity the body already has does not wake it, so repeating the same value leaves a
// resting body asleep.
void Rigidbody::SetVelocity(Vector3 v) {
    if (!v.isFinite()) return;
    if (!rec_)
        pendingVelocity_ = v;
    else if (rec_->dynamic() && Bt(v) != rec_->body->getLinearVelocity()) {
        rec_->body->setLinearVelocity(Bt(v));
        Impl::Wake(*rec_);
    }
}

Vector3 Rigidbody::angularVelocity() const {
    if (rec_) return Eng(rec_->body->getAngularVelocity());
    return pendingAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (!w.isFinite()) return;
    if (!rec_)
        pendingAngularVelocity_ = w;
    else if (rec_->dynamic() && Bt(w) != rec_->body->getAngularVelocity()) {
        rec_->body->setAngularVelocity(Bt(w));
        Impl::Wake(*rec_);
    }
}

Vector3 Rigidbody::GetPointVelocity(Vector3 p) const {
    if (!rec_) return pendingVelocity_;
    // Bullet takes the offset from the centre of mass in world axes and returns v + w × offset: v
    // (1, 0, 0), w (0, 2, 0) and offset (0, 0, 3) give (7, 0, 0).
    return Eng(rec_->body->getVelocityInLocalPoint(Bt(p) - rec_->body->getCenterOfMassPosition()));
}

Vector3 Rigidbody::position() const {
    return rec_ ? Eng(rec_->TransformPose().getOrigin()) : transform().position();
}

Quaternion Rigidbody::rotation() const {
    return rec_ ? Eng(rec_->TransformPose().getRotation()) : transform().rotation();
}

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
    if (!Movable(rec_) || !f.isFinite()) return;
    // A zero force does not wake the body, so calling this every step with no input lets it sleep.
    if (f != Vector3{}) Impl::Wake(*rec_);
    btRigidBody& b = *rec_->body;
    switch (mode) {
        case ForceMode::Force:
            b.applyCentralForce(Bt(f));
            break;
        case ForceMode::Acceleration:
            // Dividing by the inverse mass multiplies by the mass, which Bullet later divides out:
            // 2 m/s² on 1000 kg becomes 2000 N.
            b.applyCentralForce(Bt(f) / b.getInvMass());
            break;
        case ForceMode::Impulse:
            b.applyCentralImpulse(Bt(f));
            break;
        case ForceMode::VelocityChange:
            // An impulse acts on the velocity at once, not over the step: a change of 3 m/s on
            // 1000 kg is passed as 3000 N·s.
            b.applyCentralImpulse(Bt(f) / b.getInvMass());
            break;
    }
}

void Rigidbody::AddRelativeForce(Vector3 f, ForceMode mode) {
    AddForce(rotation() * f, mode);
}

void Rigidbody::AddForceAtPosition(Vector3 f, Vector3 p, ForceMode mode) {
    if (!Movable(rec_) || !f.isFinite() || !p.isFinite()) return;
    if (f != Vector3{}) Impl::Wake(*rec_);
    btRigidBody& b = *rec_->body;
    // The lever arm runs from the centre of mass, not from the object's origin; a force through
    // that centre causes no spin.
    btVector3 rel = Bt(p) - b.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force:
            b.applyForce(Bt(f), rel);
            break;
        case ForceMode::Acceleration:
            b.applyForce(Bt(f) / b.getInvMass(), rel);
            break;
        case ForceMode::Impulse:
            b.applyImpulse(Bt(f), rel);
            break;
        case ForceMode::VelocityChange:
            b.applyImpulse(Bt(f) / b.getInvMass(), rel);
            break;
    }
}

void Rigidbody::AddTorque(Vector3 t, ForceMode mode) {
    if (!Movable(rec_) || !t.isFinite()) return;
    if (t != Vector3{}) Impl::Wake(*rec_);
    btRigidBody& b = *rec_->body;
    switch (mode) {
        case ForceMode::Force:
            b.applyTorque(Bt(t));
            break;
        case ForceMode::Acceleration:
            // Bullet multiplies a torque by the inverse inertia, so multiplying by the inertia
            // first leaves the wanted angular acceleration whatever the body's shape.
            b.applyTorque(InertiaTimes(b, Bt(t)));
            break;
        case ForceMode::Impulse:
            b.applyTorqueImpulse(Bt(t));
            break;
        case ForceMode::VelocityChange:
            b.applyTorqueImpulse(InertiaTimes(b, Bt(t)));
            break;
    }
}

void Rigidbody::AddRelativeTorque(Vector3 t, ForceMode mode) {
    AddTorque(rotation() * t, mode);
}

bool Rigidbody::IsSleeping() const {
    return rec_ && rec_->asleep();
}

void Rigidbody::WakeUp() {
    if (rec_) Impl::Wake(*rec_);
}

void Rigidbody::MovePosition(Vector3 p) {
    if (!p.isFinite()) return;
    if (!rec_ || !rec_->kinematic) {
        transform().SetPosition(p);
        return;
    }
    Impl* impl = ImplOf(*this);
    if (!impl) return;
    impl->SyncBody(*rec_);
    btTransform pose(rec_->TransformPose().getRotation(), Bt(p));
    // Only the world transform moves: Bullet turns the difference from the last step into the
    // kinematic velocity that pushes dynamic bodies.
    rec_->body->setWorldTransform(pose * physics_detail::Translation(rec_->com));
    impl->dyn.updateSingleAabb(rec_->body.get());
    for (auto* c : rec_->colliders) {
        // Colliders follow by their fixed offset from the body, and their query entries are placed
        // anew now, without waiting for the step.
        c->pose = pose * c->bodyLocal;
        impl->PlaceQuery(*c);
    }
    transform().SetPosition(p);
    // Must follow SetPosition, which changes the version: recording it marks this write as already
    // known, so it is not taken for an outside move that teleports the body.
    rec_->lastVersion = transform().poseVersion();
}

void Rigidbody::MoveRotation(Quaternion q) {
    if (!q.isFinite()) return;
    if (!rec_ || !rec_->kinematic) {
        transform().SetRotation(q);
        return;
    }
    Impl* impl = ImplOf(*this);
    if (!impl) return;
    impl->SyncBody(*rec_);
    btTransform pose(Bt(q.normalized()), rec_->TransformPose().getOrigin());
    // The object's origin stays put, so an off-centre centre of mass swings round it: with com (0,
    // 1, 0), a quarter turn about z carries it to (-1, 0, 0) from the origin.
    rec_->body->setWorldTransform(pose * physics_detail::Translation(rec_->com));
    impl->dyn.updateSingleAabb(rec_->body.get());
    for (auto* c : rec_->colliders) {
        c->pose = pose * c->bodyLocal;
        impl->PlaceQuery(*c);
    }
    transform().SetRotation(q);
    // Read after SetRotation for the same reason as in MovePosition.
    rec_->lastVersion = transform().poseVersion();
}

}  // namespace eng
