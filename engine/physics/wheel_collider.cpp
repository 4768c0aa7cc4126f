// Suspension wheels: our own ray-cast suspension and tyre model on the Bullet body.
//
// All wheels of a body are solved together, before the Bullet step, as a small sequential-impulse
// problem on the body's predicted velocity (its velocity after this step's gravity, suspension,
// drive and user forces): per wheel one rigid row along the rolling direction (brake and rolling
// resistance, bounded) and one soft row across it (the slip-angle force). Solving them on the
// predicted velocity is what keeps a braked vehicle still on a slope and a free one from drifting;
// the soft side row is implicit, so tyre stiffness at walking pace does not make it shake.
//
// Tuning a two-axle 11-12 t trolleybus (wheel radius 0.5 m, four wheels, 0.02 s step):
//   suspensionDistance 0.3, spring 300000 N/m, damper 25000 N·s/m, targetPosition 0.2: the body
//   settles near mid-travel (about 1.6 Hz, damping ratio about 0.4); much softer springs bottom out.
//   Friction curves as default (forward grip 1.0; sideways peak 1.0 at 0.2 rad, so about 5 N/rad of
//   cornering stiffness per newton of load); rollingResistance 0.01.
//   Centre of mass about 1.2 m up: at full lock and the 10 m/s cap the body rolls about 4° and
//   keeps all wheels down.
//   Motor: force per driven wheel = torque / radius. 1.3 m/s² on 12 t with 1 % rolling resistance
//   needs about 16.8 kN: 4200 N·m on each of two driven wheels, so maxMotorTorque about -4200 in
//   the vehicle template (-130 × 32), or -2100 with four driven wheels.
//   Brakes: 5000 N·m on four wheels of 0.5 m is 40 kN: 3.4 m/s² on 12 t, about 14 m from 10 m/s,
//   an emergency stop. Service braking (1.5-2 m/s²) is 2100-2900 N·m per wheel. Stopping from
//   10 m/s within 5-8 m (6-10 m/s²) would need 9000-15000 N·m, more than tyres of grip 1.0 hold.
//   Steering: both wheels of an axle take the same angle, so at full lock the front tyres scrub
//   and the bus tops out near 7 m/s. 35° with a 6 m wheelbase turns on 8.6 m at the rear axle and
//   about 13 m at the outer front corner; the real 11 m wants about 42° (or a shorter wheelbase).
#include <algorithm>
#include <cmath>

#include "engine/physics/detail/impl.h"

namespace eng {

using physics_detail::BodyRec;
using physics_detail::Bt;
using physics_detail::ColliderRec;
using physics_detail::Eng;
using physics_detail::Impl;

float WheelFrictionCurve::Evaluate(float slip) const {
    slip = std::fabs(slip);
    float v;
    if (slip <= extremumSlip)
        v = extremumSlip > 0 ? extremumValue * slip / extremumSlip : extremumValue;
    else if (slip >= asymptoteSlip || asymptoteSlip <= extremumSlip)
        v = asymptoteValue;
    else
        v = extremumValue +
            (asymptoteValue - extremumValue) * (slip - extremumSlip) / (asymptoteSlip - extremumSlip);
    return std::max(0.0f, v * stiffness);
}

void WheelCollider::OnEnable() {
    world().GetSubsystem<PhysicsWorld>().impl().AddWheel(*this);
}

void WheelCollider::OnDisable() {
    if (auto* pw = world().FindSubsystem<PhysicsWorld>()) pw->impl().RemoveWheel(*this);
}

float WheelCollider::rpm() const {
    return angularVelocity_ * 60.0f / (2.0f * mathf::Pi);
}

Rigidbody* WheelCollider::attachedRigidbody() const {
    if (body_) return body_->comp;
    return GetComponentInParent<Rigidbody>();
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
    const Transform& t = transform();
    float ext = extension_ < 0 ? std::max(suspensionDistance, 0.0f) : extension_;
    position = t.TransformPoint(center) - t.up() * ext;
    rotation = t.rotation() * Quaternion::AngleAxis(steerAngle, Vector3::up()) *
               Quaternion::AngleAxis(spinAngle_, Vector3::right());
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

namespace physics_detail {

void Impl::AddWheel(WheelCollider& w) {
    if (w.registered_) return;
    w.registered_ = true;
    w.body_ = FindBodyFor(w.transform(), nullptr);
    if (w.body_) {
        w.body_->wheels.push_back(&w);
        Wake(*w.body_);
    } else
        looseWheels.push_back(&w);
}

void Impl::RemoveWheel(WheelCollider& w) {
    if (!w.registered_) return;
    w.registered_ = false;
    if (w.body_) {
        std::erase(w.body_->wheels, &w);
        Wake(*w.body_);  // it stood on that wheel
    } else
        std::erase(looseWheels, &w);
    w.body_ = nullptr;
    w.grounded_ = false;
}

void Impl::ResolveLooseWheels() {
    if (looseWheels.empty()) return;
    std::vector<WheelCollider*> loose = std::move(looseWheels);
    looseWheels.clear();
    for (WheelCollider* w : loose) {
        w->registered_ = false;
        AddWheel(*w);
    }
}

namespace {

// Spring of the bump stop when a wheel is pushed up past full compression, relative to the spring.
constexpr float kBumpStopFactor = 10.0f;
// Below this speed along the rolling direction the slip angle is taken at this speed.
constexpr float kSlipSpeedFloor = 0.1f;
constexpr int kIterations = 8;

struct WheelRow {
    WheelCollider* wheel;
    btVector3 r, up, f, s;
    btVector3 rxf, rxs, angF, angS;  // r × dir and inverse inertia times it
    float kf, ks;                    // inverse effective masses
    float load;                      // N
    float drive;                     // N along f
    float holdImpulse;               // bound of the rolling row, N·s
    float gripImpulse;               // friction-circle bound, N·s
    float sideImpulse;               // bound of the side row alone, N·s
    float gamma;                     // softness of the side row (1 / (c dt)), or < 0 for none
    float accF = 0, accS = 0;
    btVector3 groundVel{0, 0, 0};
    btRigidBody* ground = nullptr;
    btVector3 point;
};

// Where a wheel's ray starts and ends, and which way is up for it.
struct WheelProbe {
    btVector3 up, mount, end;
};

}  // namespace

bool Impl::WheelInputsChanged(const BodyRec& b) const {
    for (const WheelCollider* w : b.wheels)
        if (w->steerAngle != w->steppedSteer_ || w->motorTorque != w->steppedMotor_ ||
            w->brakeTorque != w->steppedBrake_)
            return true;
    return false;
}

void Impl::StepWheels(BodyRec& b, float dt) {
    static thread_local std::vector<WheelRow> rows;
    rows.clear();
    btRigidBody& body = *b.body;
    const bool simulate = b.dynamic();
    const int layer = b.comp->gameObject().layer();
    const btVector3 com = body.getCenterOfMassPosition();
    const btVector3 v0 = body.getLinearVelocity(), w0 = body.getAngularVelocity();
    const btScalar invM = simulate ? body.getInvMass() : 0;
    const btMatrix3x3& invI = body.getInvInertiaTensorWorld();

    btVector3 force = simulate ? body.getTotalForce() : btVector3(0, 0, 0);
    btVector3 torque = simulate ? body.getTotalTorque() : btVector3(0, 0, 0);
    if (simulate && !(body.getFlags() & BT_DISABLE_WORLD_GRAVITY) && invM > 0)
        force += body.getGravity() / invM;

    // A new input restarts the time the body must stand still before it sleeps: a throttle given
    // just as it was about to fall asleep would otherwise be taken in once and then slept through,
    // since a sleeping body wakes only when its inputs change again.
    if (simulate && WheelInputsChanged(b)) Wake(b);
    // Every wheel's ray first, so that the query tree is walked once for all of them.
    static thread_local std::vector<WheelProbe> probes;
    static thread_local std::vector<ColliderRec*> under;
    probes.clear();
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (WheelCollider* wc : b.wheels) {
        const Transform& t = wc->transform();
        WheelProbe p;
        p.up = Bt(t.up());
        p.mount = Bt(t.TransformPoint(wc->center));
        p.end = p.mount - p.up * (std::max(wc->suspensionDistance, 0.0f) + std::max(wc->radius, 0.01f));
        lo.setMin(p.mount);
        lo.setMin(p.end);
        hi.setMax(p.mount);
        hi.setMax(p.end);
        probes.push_back(p);
    }
    if (!probes.empty()) GatherWheelColliders(lo, hi, &b, layer, under);
    for (size_t i = 0; i < b.wheels.size(); ++i) {
        WheelCollider& w = *b.wheels[i];
        w.steppedSteer_ = w.steerAngle;
        w.steppedMotor_ = w.motorTorque;
        w.steppedBrake_ = w.brakeTorque;
        Transform& t = w.transform();
        const float radius = std::max(w.radius, 0.01f);
        const float travel = std::max(w.suspensionDistance, 0.0f);
        const btVector3 up = probes[i].up;
        const btVector3 mount = probes[i].mount;
        btVector3 point, normal;
        float fraction = 1;
        ColliderRec* hitRec = nullptr;
        bool hit = WheelRay(mount, probes[i].end, &b, layer, under, point, normal, fraction, hitRec);
        float steerRad = w.steerAngle * mathf::Deg2Rad;
        if (!hit || normal.dot(up) < btScalar(0.05)) {
            // In the air: the wheel hangs out and spins on its own inertia.
            w.grounded_ = false;
            w.extension_ = travel;
            w.hit_ = WheelHit{};
            float inertia = std::max(0.5f * std::max(w.mass, 0.1f) * radius * radius, 1e-3f);
            float spin = w.angularVelocity_;
            spin += (w.motorTorque - w.wheelDampingRate * spin) * dt / inertia;
            float brake = std::max(w.brakeTorque, 0.0f) * dt / inertia;
            spin = std::fabs(spin) <= brake ? 0.0f : spin - std::copysign(brake, spin);
            w.angularVelocity_ = spin;
            w.spinAngle_ = std::fmod(w.spinAngle_ + spin * dt * mathf::Rad2Deg, 360.0f);
            continue;
        }
        float ext = fraction * (travel + radius) - radius;
        float bump = 0;
        if (ext < 0) {
            bump = -ext;
            ext = 0;
        }
        w.grounded_ = true;
        w.extension_ = ext;

        WheelRow row{};
        row.wheel = &w;
        row.up = up;
        if (hitRec && hitRec->body && hitRec->body->dynamic() && hitRec->body->inWorld &&
            hitRec->body != &b) {
            row.ground = hitRec->body->body.get();
            row.groundVel =
                row.ground->getVelocityInLocalPoint(point - row.ground->getCenterOfMassPosition());
        }

        // Suspension load.
        const JointSpring& sp = w.suspensionSpring;
        float rest = (1.0f - std::clamp(sp.targetPosition, 0.0f, 1.0f)) * travel;
        btVector3 vMount = v0 + w0.cross(mount - com) - row.groundVel;
        float compressionSpeed = -static_cast<float>(vMount.dot(up));
        float load =
            sp.spring * (rest - ext) + sp.damper * compressionSpeed + kBumpStopFactor * sp.spring * bump;
        row.load = std::max(0.0f, load);

        // Directions on the ground: rolling (steered) and sideways.
        btVector3 fwd = quatRotate(btQuaternion(up, steerRad), Bt(t.forward()));
        btVector3 f = fwd - normal * fwd.dot(normal);
        if (f.length2() < btScalar(1e-8)) continue;
        f.normalize();
        btVector3 s = normal.cross(f).normalized();
        row.f = f;
        row.s = s;
        row.point = point + up * w.forceAppPointDistance;
        row.r = row.point - com;

        // Snow and ice hold less: the surface scales both grip limits.
        const float surface = hitRec && hitRec->comp ? std::max(hitRec->comp->friction, 0.0f) : 1.0f;
        float grip = w.forwardFriction.extremumValue * w.forwardFriction.stiffness * surface;
        float longMax = std::max(0.0f, grip) * row.load;
        row.drive = std::clamp(w.motorTorque / radius, -longMax, longMax);
        float hold = std::max(w.brakeTorque, 0.0f) / radius + std::max(w.rollingResistance, 0.0f) * row.load;
        row.holdImpulse = std::min(hold, longMax) * dt;

        btVector3 vc = v0 + w0.cross(row.r) - row.groundVel;
        float vf = static_cast<float>(vc.dot(f)), vs = static_cast<float>(vc.dot(s));
        float slip = std::atan2(std::fabs(vs), std::fabs(vf));
        const WheelFrictionCurve& side = w.sidewaysFriction;
        float sideGrip =
            (slip <= side.extremumSlip ? side.extremumValue * side.stiffness : side.Evaluate(slip)) * surface;
        row.gripImpulse = std::max(0.0f, std::max(sideGrip, grip)) * row.load * dt;
        row.sideImpulse = std::max(0.0f, sideGrip) * row.load * dt;
        float corner = side.extremumSlip > 0 ? side.stiffness * side.extremumValue / side.extremumSlip : 0;
        float c = corner * row.load / std::max(std::fabs(vf), kSlipSpeedFloor);
        row.gamma = c > 0 ? 1.0f / (c * dt) : -1.0f;

        w.hit_.point = Eng(point);
        w.hit_.normal = Eng(normal);
        w.hit_.forwardDir = Eng(f);
        w.hit_.sidewaysDir = Eng(s);
        w.hit_.force = row.load;
        w.hit_.forwardSlip = vf - w.angularVelocity_ * radius;
        w.hit_.sidewaysSlip = std::copysign(slip, vs);
        w.hit_.friction = surface;
        w.hit_.collider = hitRec ? hitRec->comp : nullptr;

        btVector3 f0 = up * row.load + f * row.drive;
        force += f0;
        torque += row.r.cross(f0);
        rows.push_back(row);
    }

    if (simulate && invM > 0 && !rows.empty()) {
        btVector3 v = v0 + force * (invM * dt);
        btVector3 av = w0 + invI * torque * dt;
        for (WheelRow& row : rows) {
            row.rxf = row.r.cross(row.f);
            row.rxs = row.r.cross(row.s);
            row.angF = invI * row.rxf;
            row.angS = invI * row.rxs;
            row.kf = static_cast<float>(invM + row.rxf.dot(row.angF));
            row.ks = static_cast<float>(invM + row.rxs.dot(row.angS));
        }
        for (int it = 0; it < kIterations; ++it) {
            for (WheelRow& row : rows) {
                if (row.load <= 0) continue;
                // Along the rolling direction: hold the contact still, up to brake and rolling resistance.
                float vrel = static_cast<float>(v.dot(row.f) + av.dot(row.rxf) - row.groundVel.dot(row.f));
                float acc = std::clamp(row.accF - vrel / row.kf, -row.holdImpulse, row.holdImpulse);
                float d = acc - row.accF;
                row.accF = acc;
                v += row.f * (d * invM);
                av += row.angF * d;
                // Across it: the slip-angle force, within the grip the longitudinal force leaves.
                if (row.gamma < 0) continue;
                float used = row.accF + row.drive * dt;
                float bound =
                    std::min(row.sideImpulse,
                             std::sqrt(std::max(0.0f, row.gripImpulse * row.gripImpulse - used * used)));
                vrel = static_cast<float>(v.dot(row.s) + av.dot(row.rxs) - row.groundVel.dot(row.s));
                acc = std::clamp(row.accS - (vrel + row.gamma * row.accS) / (row.ks + row.gamma), -bound,
                                 bound);
                d = acc - row.accS;
                row.accS = acc;
                v += row.s * (d * invM);
                av += row.angS * d;
            }
        }
        for (WheelRow& row : rows) {
            btVector3 impulse = row.f * row.accF + row.s * row.accS;
            btVector3 f0 = row.up * row.load + row.f * row.drive;
            body.applyImpulse(impulse, row.r);
            body.applyForce(f0, row.r);
            if (row.ground) {
                row.ground->activate();  // a body driven on is pushed, asleep or not
                btVector3 rg = row.point - row.ground->getCenterOfMassPosition();
                row.ground->applyImpulse(-impulse, rg);
                row.ground->applyForce(-f0, rg);
            }
            // A rolling wheel turns with the ground under it.
            float vf = static_cast<float>(v.dot(row.f) + av.dot(row.rxf) - row.groundVel.dot(row.f));
            WheelCollider& w = *row.wheel;
            w.angularVelocity_ = vf / std::max(w.radius, 0.01f);
            w.spinAngle_ = std::fmod(w.spinAngle_ + w.angularVelocity_ * dt * mathf::Rad2Deg, 360.0f);
        }
    } else {
        for (WheelRow& row : rows) {
            WheelCollider& w = *row.wheel;
            btVector3 vc = body.getVelocityInLocalPoint(row.r) - row.groundVel;
            w.angularVelocity_ = static_cast<float>(vc.dot(row.f)) / std::max(w.radius, 0.01f);
            w.spinAngle_ = std::fmod(w.spinAngle_ + w.angularVelocity_ * dt * mathf::Rad2Deg, 360.0f);
        }
    }
}

}  // namespace physics_detail

}  // namespace eng
