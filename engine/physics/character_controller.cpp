// CharacterController: collide-and-slide of an upright capsule through the query world.
#include <algorithm>
#include <cmath>

#include "engine/physics/detail/impl.h"

namespace eng {

using physics_detail::Bt;
using physics_detail::ColliderRec;
using physics_detail::Eng;
using physics_detail::Impl;
using physics_detail::Kind;

int CharacterController::Move(Vector3 motion) {
    physics_detail::ColliderRec* r = Impl::RecOf(*this);
    if (!r) return CollisionFlags::None;
    return world().GetSubsystem<PhysicsWorld>().impl().MoveCharacter(*this, *r, motion);
}

namespace physics_detail {

namespace {

// What blocks a figure: solid colliders (other figures too) of layers its own layer collides with.
bool Blocks(const Impl& impl, const ColliderRec& self, const ColliderRec* other) {
    if (!other || other == &self || !other->comp || other->trigger) return false;
    return impl.LayersCollide(self.comp->gameObject().layer(), other->comp->gameObject().layer());
}

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const Impl& i, const ColliderRec& s, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), impl(i), self(s), dir((to - from).normalized()) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(impl, self, Impl::RecOf(static_cast<btCollisionObject*>(proxy->m_clientObject)));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces we move along or away from do not stop us (the ground under a sideways step).
        if (n.dot(dir) > btScalar(-1e-3)) return m_closestHitFraction;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    const Impl& impl;
    const ColliderRec& self;
    btVector3 dir;
};

struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    PenetrationCallback(const Impl& i, const ColliderRec& s) : impl(i), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(impl, self, Impl::RecOf(static_cast<btCollisionObject*>(proxy->m_clientObject)));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        btScalar d = cp.getDistance();
        if (d >= btScalar(-1e-4) || -d <= depth) return 0;
        // The normal points from the second object to the first.
        btVector3 n = cp.m_normalWorldOnB;
        push = (w0->getCollisionObject() == &self.query ? n : -n);
        depth = -d;
        return 0;
    }
    const Impl& impl;
    const ColliderRec& self;
    btVector3 push{0, 0, 0};
    btScalar depth = 0;
};

struct Sweep {
    bool hit = false;
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
    btVector3 point{0, 0, 0};
};

struct GroundRayCallback : btCollisionWorld::ClosestRayResultCallback {
    GroundRayCallback(const Impl& i, const ColliderRec& s, const btVector3& from, const btVector3& to)
        : ClosestRayResultCallback(from, to), impl(i), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(impl, self, Impl::RecOf(static_cast<btCollisionObject*>(proxy->m_clientObject)));
    }
    const Impl& impl;
    const ColliderRec& self;
};

Sweep SweepCapsule(btCollisionWorld& qworld, const Impl& impl, const ColliderRec& self, const btVector3& from,
                   const btVector3& to) {
    Sweep s;
    if ((to - from).length2() < btScalar(1e-14)) return s;
    SweepCallback cb(impl, self, from, to);
    qworld.convexSweepTest(static_cast<const btConvexShape*>(self.shape.get()), Translation(from),
                           Translation(to), cb, 0);
    if (!cb.hasHit()) return s;
    s.hit = true;
    s.fraction = cb.m_closestHitFraction;
    s.normal = cb.m_hitNormalWorld.length2() > btScalar(1e-12) ? cb.m_hitNormalWorld.normalized()
                                                               : btVector3(0, 1, 0);
    s.point = cb.m_hitPointWorld;
    return s;
}

}  // namespace

int Impl::MoveCharacter(CharacterController& cc, ColliderRec& r, Vector3 motion) {
    SyncForQuery();
    SyncCollider(r);  // a teleport of this figure, even with automatic syncing off
    if (!r.shape || !r.inQuery) return CollisionFlags::None;
    if (!motion.isFinite() || motion.magnitude() < cc.minMoveDistance) motion = Vector3::zero();
    const btVector3 up(0, 1, 0);
    const btScalar gap = std::clamp(cc.contactOffset, 0.001f, 0.1f);
    const btScalar walkable = std::cos(std::clamp(cc.slopeLimit, 0.0f, 90.0f) * mathf::Deg2Rad);
    const btVector3 start = r.pose.getOrigin();
    btVector3 pos = start;
    int flags = CollisionFlags::None;

    // Out of whatever moved into us (a bus that drove up, a door that closed).
    for (int i = 0; i < 4; ++i) {
        r.query.setWorldTransform(Translation(pos));
        PenetrationCallback cb(*this, r);
        qworld.contactTest(&r.query, cb);
        if (cb.depth <= 0) break;
        pos += cb.push * (cb.depth + gap * btScalar(0.5));
    }

    btVector3 m = Bt(motion);
    btScalar vertical = m.dot(up);
    btVector3 side = m - up * vertical;
    const btScalar footOffset = r.geom.halfSegment + r.geom.radius;  // centre to lowest point
    const btScalar startFoot = pos.y() - footOffset;

    struct Result {
        btVector3 pos;
        int flags;
        bool grounded;
        btScalar landing;  // height of the surface landed on; -inf when none
    };
    auto attempt = [&](btVector3 p, btScalar stepUp) {
        Result res{p, flags, false, -BT_LARGE_FLOAT};
        // Up: the step, then any upward part of the move.
        btScalar rise = stepUp + std::max<btScalar>(vertical, 0);
        btScalar risen = 0;
        if (rise > 0) {
            Sweep s = SweepCapsule(qworld, *this, r, p, p + up * rise);
            risen = s.hit ? std::max<btScalar>(0, s.fraction * rise - gap) : rise;
            if (s.hit) res.flags |= CollisionFlags::Above;
            p += up * risen;
        }
        btScalar stepDone = std::min(risen, stepUp);

        // Sideways: slide along what blocks us.
        btVector3 remaining = side;
        for (int i = 0; i < 4 && remaining.length2() > btScalar(1e-12); ++i) {
            btScalar len = remaining.length();
            btVector3 dir = remaining / len;
            Sweep s = SweepCapsule(qworld, *this, r, p, p + remaining);
            if (!s.hit) {
                p += remaining;
                break;
            }
            btScalar travel = std::max<btScalar>(0, s.fraction * len - gap);
            p += dir * travel;
            res.flags |= s.normal.y() > 0.7f    ? CollisionFlags::Below
                         : s.normal.y() < -0.7f ? CollisionFlags::Above
                                                : CollisionFlags::Sides;
            btVector3 rest = dir * (len - travel);
            btVector3 n = s.normal;
            if (n.y() < walkable) {
                // Too steep to walk up: slide as if it were a wall.
                n.setY(0);
                if (n.length2() < btScalar(1e-8)) break;
                n.normalize();
            }
            remaining = rest - n * rest.dot(n);
        }

        // Down: undo the step and take any downward part, landing on what is below.
        btScalar fall = stepDone + std::max<btScalar>(-vertical, 0);
        btScalar probe = fall + 2 * gap;
        Sweep s = SweepCapsule(qworld, *this, r, p, p - up * probe);
        if (s.hit) {
            p -= up * std::max<btScalar>(0, s.fraction * probe - gap);
            res.landing = s.point.y();
            bool standing = s.normal.y() >= walkable;
            if (!standing && s.normal.y() > 0) {
                // The round bottom resting on an edge (a kerb) meets it at a slant; what counts is
                // the surface just beyond the edge, which a short ray finds.
                btVector3 out = s.point - p;
                out.setY(0);
                if (out.length2() > btScalar(1e-10)) out.normalize();
                btVector3 from = s.point + out * btScalar(0.01) + up * btScalar(0.05);
                GroundRayCallback ray(*this, r, from, from - up * btScalar(0.1));
                RayTest(from, from - up * btScalar(0.1), ray);
                standing = ray.hasHit() && ray.m_hitNormalWorld.normalized().y() >= walkable;
            }
            if (standing) {
                res.grounded = true;
                res.flags |= CollisionFlags::Below;
            }
        } else {
            p -= up * fall;
        }
        res.pos = p;
        return res;
    };

    btScalar stepUp = (cc.grounded_ && side.length2() > btScalar(1e-12)) ? std::max(cc.stepOffset, 0.0f) : 0;
    Result res = attempt(pos, stepUp);
    // A step that ended on something higher than the step allows did not happen: walk without it.
    if (stepUp > 0 && res.landing > startFoot + stepUp + std::max<btScalar>(vertical, 0) + gap)
        res = attempt(pos, 0);
    pos = res.pos;
    flags = res.flags;
    bool grounded = res.grounded;

    r.pose.setOrigin(pos);
    PlaceQuery(r);
    Vector3 delta = Eng(pos - start);
    cc.transform().SetPosition(cc.transform().position() + delta);
    r.lastVersion = cc.transform().poseVersion();
    float dt = world.time().deltaTime;
    cc.velocity_ = dt > 0 ? delta / dt : Vector3::zero();
    cc.grounded_ = grounded;
    cc.flags_ = flags;
    return flags;
}

}  // namespace physics_detail

}  // namespace eng
