// Ray casts, overlaps and nearest points, all against the query world (one object per collider).
#include <algorithm>
#include <cmath>

#include "engine/physics/detail/impl.h"

namespace eng {

namespace physics_detail {

namespace {

// Answers spatial questions in two stages: the broadphase tree proposes colliders by bounding box,
// then exact tests decide. A ray goes through RayWalk, which sends convex shapes to the geo
// routines and the rest to Bullet, and a callback filters and keeps the hits. Volume queries build
// a geo probe, collect candidates from its box and narrow them down. Each public PhysicsWorld
// method calls SyncForQuery before it reads the query state, so Impl methods rely on that having
// happened. Groups of colliders gathered once can stand in for the tree walk on later rays.
struct RayHitRec {
    ColliderRec* rec = nullptr;
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
};

// Bullet calls addSingleResult once per convex hit and once per mesh triangle crossed.
struct RayCollector : btCollisionWorld::RayResultCallback {
    // The collector keeps references to the world and the filter, so both must outlive it. With
    // all false it keeps just the nearest hit in best; with all true it fills hits, one entry per
    // collider.
    RayCollector(const Impl& i, const QueryFilter& f, const btVector3& from, bool all)
        : impl(i), filter(f), origin(from), collectAll(all) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* r = Impl::RecOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return r && impl.Accepts(*r, filter);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& rr, bool normalInWorldSpace) override {
        ColliderRec* r = Impl::RecOf(rr.m_collisionObject);
        // Returning the current closest fraction leaves Bullet's search range as it was, so a
        // rejected hit does not hide one farther along.
        if (!r) return m_closestHitFraction;
        // A ray that starts inside a solid shape does not see that shape (Bullet skips most such
        // hits itself; this keeps it so for every shape).
        if (r->convex() && geo::Contains(geo::ProbeOf(*r), origin)) return m_closestHitFraction;
        // Bullet may hand over the normal in the object's own space; only the rotation is applied,
        // since a direction must not pick up the object's position.
        btVector3 n = normalInWorldSpace
                          ? rr.m_hitNormalLocal
                          : rr.m_collisionObject->getWorldTransform().getBasis() * rr.m_hitNormalLocal;
        // A near-zero normal is left as it is, because normalizing it would divide by almost
        // nothing.
        if (n.length2() > btScalar(1e-12)) n.normalize();
        if (collectAll) {
            // A mesh can report several triangles, and its nearest one wins. Crossed at 0.7 and
            // then at 0.2, it is stored with 0.7 and then overwritten with 0.2, normal included.
            for (RayHitRec& h : hits)
                if (h.rec == r) {
                    if (rr.m_hitFraction < h.fraction) h = {r, rr.m_hitFraction, n};
                    return m_closestHitFraction;
                }
            hits.push_back({r, rr.m_hitFraction, n});
            // m_closestHitFraction stays at its starting value of 1 in this mode; lowering it
            // would make later, farther colliders drop out.
            return m_closestHitFraction;
        }
        // Shrinking the fraction makes the rest of the walk ignore anything farther than this hit.
        m_closestHitFraction = rr.m_hitFraction;
        m_collisionObject = rr.m_collisionObject;
        best = {r, rr.m_hitFraction, n};
        return m_closestHitFraction;
    }

    const Impl& impl;
    const QueryFilter& filter;
    btVector3 origin;
    bool collectAll;
    std::vector<RayHitRec> hits;
    // A null rec here means that nothing was hit.
    RayHitRec best;
};

// Collects by bounding box alone and applies no filter, so the result is a list of candidates,
// some of which may have a null comp.
struct AabbCollector : btBroadphaseAabbCallback {
    std::vector<ColliderRec*> found;
    bool process(const btBroadphaseProxy* proxy) override {
        if (auto* r = Impl::RecOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)))
            found.push_back(r);
        return true;
    }
};

// The length must be the one used to build the segment's end, since the fraction is relative to
// it: fraction 0.5 on a segment of length 6 gives distance 3.
RaycastHit MakeHit(const RayHitRec& h, const btVector3& from, const btVector3& to, float length) {
    RaycastHit out;
    out.point = Eng(from.lerp(to, h.fraction));
    out.normal = Eng(h.normal);
    out.distance = h.fraction * length;
    out.collider = h.rec->comp;
    return out;
}

// Sorts the caller's vector in place by id, so that the result does not depend on the order in
// which the tree was walked.
std::vector<Collider*> Names(std::vector<ColliderRec*>& recs) {
    std::sort(recs.begin(), recs.end(),
              [](const ColliderRec* a, const ColliderRec* b) { return a->id < b->id; });
    std::vector<Collider*> out;
    out.reserve(recs.size());
    for (ColliderRec* r : recs) out.push_back(r->comp);
    return out;
}

}  // namespace

// The layer's range is checked before the shift, as shifting by a negative or too large count is
// undefined. With mask 5 (binary 101), layer 2 leaves 1 and passes, while layer 1 leaves binary
// 10, whose low bit is 0, and fails.
bool Impl::Accepts(const ColliderRec& r, const QueryFilter& f) const {
    if (!r.comp || (r.trigger && !f.triggers)) return false;
    int layer = r.comp->gameObject().layer();
    return layer >= 0 && layer < kLayerCount && ((f.mask >> layer) & 1u);
}

namespace {

// A ray of "infinite" length ends where the world's colliders end, which keeps Bullet's hit
// fractions precise.
float RayLength(const btBroadphaseInterface& bp, const btVector3& from, float maxDistance) {
    btVector3 mn, mx;
    bp.getBroadphaseAabb(mn, mx);
    // Per axis, this takes the distance to the farther side of the bounds, so the vector's length
    // reaches the farthest corner. From the origin with bounds (-3,-4,0) to (3,4,0) it is (3,4,0),
    // length 5, and the reach becomes 6.
    btVector3 far(std::max(std::fabs(from.x() - mn.x()), std::fabs(mx.x() - from.x())),
                  std::max(std::fabs(from.y() - mn.y()), std::fabs(mx.y() - from.y())),
                  std::max(std::fabs(from.z() - mn.z()), std::fabs(mx.z() - from.z())));
    float reach = static_cast<float>(far.length()) + 1.0f;
    return std::min(maxDistance, std::min(reach, 1e6f));
}

}  // namespace

namespace {

// The walk of the query tree along a segment, as Bullet's own, asking the colliders' exact tests.
struct RayWalk : btBroadphaseRayCallback {
    // The two ends must differ, since their difference is normalized. The base class fields filled
    // here are what Bullet's tree walk uses to test boxes against the ray.
    RayWalk(const btVector3& f, const btVector3& t, btCollisionWorld::RayResultCallback& c)
        : from(f), to(t), fromPose(Translation(f)), toPose(Translation(t)), cb(c) {
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            // An axis the ray does not move along gets a huge inverse instead of a division by
            // zero.
            m_rayDirectionInverse[i] =
                dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        // The direction has unit length, so this is the segment's length and the walk looks no
        // farther than its end.
        m_lambda_max = dir.dot(to - from);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        if (cb.m_closestHitFraction == btScalar(0)) return false;  // nothing can come nearer
        Visit(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }

    // Whether the segment meets the box the query tree keeps for the object (its leaf holds that box).
    bool Crosses(const btCollisionObject& obj) const {
        const btBroadphaseProxy* p = obj.getBroadphaseHandle();
        // The padding allows for rounding and for flat boxes. A box let through needlessly costs
        // one exact test, while one wrongly refused would lose a hit.
        const btVector3 pad(btScalar(1e-4), btScalar(1e-4), btScalar(1e-4));
        // As input to btRayAabb this limits the test to the segment, so boxes beyond its end do
        // not count.
        btScalar param = 1;
        btVector3 n;
        btVector3 mn = p->m_aabbMin - pad, mx = p->m_aabbMax + pad;
        // A segment starting inside the box crosses it; btRayAabb reports only entries.
        if (from.x() >= mn.x() && from.y() >= mn.y() && from.z() >= mn.z() && from.x() <= mx.x() &&
            from.y() <= mx.y() && from.z() <= mx.z())
            return true;
        return btRayAabb(from, to, mn, mx, param, n);
    }

    void Visit(btCollisionObject* obj) {
        // The filter is asked here because both the tree walk and the loops over gathered
        // colliders arrive at this point without having applied it to this ray.
        if (!cb.needsCollision(obj->getBroadphaseHandle())) return;
        const ColliderRec* r = Impl::RecOf(obj);
        if (!r || !r->convex()) {
            btCollisionWorld::rayTestSingle(fromPose, toPose, obj, obj->getCollisionShape(),
                                            obj->getWorldTransform(), cb);
            return;
        }
        btScalar fraction = 1;
        btVector3 normal;
        // Equal fractions are dropped, so of two convex shapes hit at the same distance the first
        // one visited wins. That makes visiting order matter to callers that keep one hit. It also
        // drops a hit at exactly 1, the far end, while the closest fraction is still 1.
        if (!geo::RayEnter(geo::ProbeOf(*r), from, to, fraction, normal) ||
            fraction >= cb.m_closestHitFraction)
            return;
        btCollisionWorld::LocalRayResult rr(obj, nullptr, normal, fraction);
        // The normal from RayEnter is passed as a world-space one, so the callback must not rotate
        // it again.
        cb.addSingleResult(rr, true);
    }

    btVector3 from, to;
    btTransform fromPose, toPose;
    btCollisionWorld::RayResultCallback& cb;
};

}  // namespace

void Impl::RayTest(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb) {
    RayWalk walk(from, to, cb);
    queryBroadphase.rayTest(from, to, walk);
}

bool Impl::Raycast(const btVector3& from, const btVector3& dir, float maxDistance, const QueryFilter& f,
                   RaycastHit* hit) {
    // Written as a negation so that a NaN distance is refused along with zero and negative ones.
    // The direction needs a length of at least 1e-6 to be normalized.
    if (!(maxDistance > 0) || dir.length2() < btScalar(1e-12) || colliders.empty()) return false;
    float len = RayLength(queryBroadphase, from, maxDistance);
    btVector3 to = from + dir.normalized() * len;
    RayCollector cb(*this, f, from, false);
    RayTest(from, to, cb);
    if (!cb.best.rec) return false;
    // The caller's hit is written only on success.
    if (hit) *hit = MakeHit(cb.best, from, to, len);
    return true;
}

std::vector<RaycastHit> Impl::RaycastAll(const btVector3& from, const btVector3& dir, float maxDistance,
                                         const QueryFilter& f, const std::vector<void*>* among) {
    std::vector<RaycastHit> out;
    if (!(maxDistance > 0) || dir.length2() < btScalar(1e-12) || colliders.empty()) return out;
    float len = RayLength(queryBroadphase, from, maxDistance);
    btVector3 to = from + dir.normalized() * len;
    RayCollector cb(*this, f, from, true);
    if (among) {
        RayWalk walk(from, to, cb);
        for (void* p : *among) {
            // The untyped pointers must be ColliderRec pointers, as GatherRays stores them.
            auto* r = static_cast<ColliderRec*>(p);
            // inQuery is checked first because Crosses reads the object's broadphase handle.
            // Crosses does the culling that the tree would otherwise do.
            if (r->inQuery && walk.Crosses(r->query)) walk.Visit(&r->query);
        }
    } else {
        RayTest(from, to, cb);
    }
    // Bullet reports hits in the order it meets objects in its tree, not along the ray.
    std::sort(cb.hits.begin(), cb.hits.end(), [](const RayHitRec& a, const RayHitRec& b) {
        return a.fraction != b.fraction ? a.fraction < b.fraction : a.rec->id < b.rec->id;
    });
    out.reserve(cb.hits.size());
    for (const RayHitRec& h : cb.hits) out.push_back(MakeHit(h, from, to, len));
    return out;
}

std::vector<Collider*> Impl::OverlapSphere(const btVector3& c, float r, const QueryFilter& f) {
    // Refuses negative and NaN radii; zero is allowed and asks about a single point.
    if (!(r >= 0)) return {};
    geo::Probe probe = geo::SphereProbe(c, r);
    btVector3 mn, mx;
    geo::ProbeAabb(probe, mn, mx);
    AabbCollector cb;
    queryBroadphase.aabbTest(mn, mx, cb);
    std::vector<ColliderRec*> hits;
    // Accepts runs before the exact test, which spares filtered colliders the costlier work and
    // keeps null components out of Names.
    for (ColliderRec* rec : cb.found)
        if (Accepts(*rec, f) && Overlaps(*rec, probe)) hits.push_back(rec);
    return Names(hits);
}

bool Impl::Overlaps(const ColliderRec& r, const geo::Probe& probe) {
    return r.convex() ? geo::Overlap(probe, geo::ProbeOf(r)) : geo::MeshOverlaps(r, probe);
}

std::vector<Collider*> Impl::OverlapBox(const btTransform& pose, const btVector3& he, const QueryFilter& f) {
    // Negative half extents count by their size: (-1,2,3) gives the same box as (1,2,3).
    geo::Probe probe = geo::BoxProbe(pose, he.absolute());
    btVector3 mn, mx;
    geo::ProbeAabb(probe, mn, mx);
    AabbCollector cb;
    queryBroadphase.aabbTest(mn, mx, cb);
    std::vector<ColliderRec*> hits;
    for (ColliderRec* rec : cb.found)
        if (Accepts(*rec, f) && Overlaps(*rec, probe)) hits.push_back(rec);
    return Names(hits);
}

// A collider outside the query world gives back p itself, which a caller cannot tell from a point
// that is its own closest.
btVector3 Impl::ClosestPoint(const ColliderRec& r, const btVector3& p) const {
    if (!r.inQuery) return p;
    if (r.convex()) return geo::ClosestPoint(geo::ProbeOf(r), p);
    return geo::MeshClosestPoint(r, p);
}

namespace {

// Keeps the nearest hit through Bullet's own callback and changes only the filter. A wheel ignores
// triggers, characters and the body it belongs to; a null self turns that last test off. Layers
// are then decided by LayersCollide instead of a query mask.
struct WheelRayCallback : btCollisionWorld::ClosestRayResultCallback {
    WheelRayCallback(const Impl& i, const btVector3& from, const btVector3& to, const BodyRec* s, int l)
        : ClosestRayResultCallback(from, to), impl(i), self(s), layer(l) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* r = Impl::RecOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        if (!r || !r->comp || r->trigger || r->geom.kind == Kind::Character || (self && r->body == self))
            return false;
        return impl.LayersCollide(layer, r->comp->gameObject().layer());
    }
    const Impl& impl;
    const BodyRec* self;
    int layer;
};

}  // namespace

void Impl::GatherWheelColliders(const btVector3& min, const btVector3& max, const BodyRec* self, int layer,
                                std::vector<ColliderRec*>& out) {
    out.clear();
    AabbCollector cb;
    queryBroadphase.aabbTest(min, max, cb);
    const btVector3 none(0, 0, 0);
    // Built for its filter alone; needsCollision does not read the segment, so zero ends will do.
    WheelRayCallback filter(*this, none, none, self, layer);
    // The order of found is kept on purpose: WheelRay settles ties by visiting order, so sorting
    // here could change which collider it reports.
    for (ColliderRec* r : cb.found)
        if (filter.needsCollision(r->query.getBroadphaseHandle())) out.push_back(r);
}

// The box given to GatherWheelColliders must contain this segment, with the same self and layer,
// or a hit can be missed. The output arguments are written only when the result is true.
bool Impl::WheelRay(const btVector3& from, const btVector3& to, const BodyRec* self, int layer,
                    const std::vector<ColliderRec*>& among, btVector3& point, btVector3& normal,
                    float& fraction, ColliderRec*& hitRec) {
    WheelRayCallback cb(*this, from, to, self, layer);
    // The gathering walks the query tree in the order its ray walk does, so among colliders the
    // segment crosses the nearest hit is the same, ties and all.
    RayWalk walk(from, to, cb);
    for (ColliderRec* r : among)
        if (r->inQuery && walk.Crosses(r->query)) walk.Visit(&r->query);
    if (!cb.hasHit()) return false;
    point = cb.m_hitPointWorld;
    normal = cb.m_hitNormalWorld;
    if (normal.length2() > btScalar(1e-12)) normal.normalize();
    fraction = cb.m_closestHitFraction;
    hitRec = RecOf(cb.m_collisionObject);
    return true;
}

}  // namespace physics_detail

// ---------------------------------------------------------------- public queries

using physics_detail::Bt;
using physics_detail::Eng;
using physics_detail::Impl;

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                           LayerMask mask, QueryTriggerInteraction t) {
    impl_->SyncForQuery();
    // Clears what an earlier call left, so a miss returns a default hit.
    hit = RaycastHit{};
    return impl_->Raycast(Bt(origin), Bt(direction), maxDistance, impl_->Filter(mask, t), &hit);
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, LayerMask mask,
                           QueryTriggerInteraction t) {
    impl_->SyncForQuery();
    return impl_->Raycast(Bt(origin), Bt(direction), maxDistance, impl_->Filter(mask, t), nullptr);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                 LayerMask mask, QueryTriggerInteraction t) {
    impl_->SyncForQuery();
    return impl_->RaycastAll(Bt(origin), Bt(direction), maxDistance, impl_->Filter(mask, t));
}

RayGroup PhysicsWorld::GatherRays(Vector3 min, Vector3 max) {
    impl_->SyncForQuery();
    RayGroup g;
    // The corners may come in any order: (5,0,0) and (1,2,3) become (1,0,0) and (5,2,3).
    g.min_ = Vector3::Min(min, max);
    g.max_ = Vector3::Max(min, max);
    // Read after the sync, so the stamp describes the same layout that the box test below
    // searches.
    g.layout_ = impl_->queryLayout;
    g.gathered_ = true;
    physics_detail::AabbCollector cb;
    impl_->queryBroadphase.aabbTest(Bt(g.min_), Bt(g.max_), cb);
    // No mask or trigger setting is applied yet, so one group can serve rays with different
    // filters.
    g.colliders_.assign(cb.found.begin(), cb.found.end());
    return g;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const RayGroup& group, Vector3 origin, Vector3 direction,
                                                 float maxDistance, LayerMask mask,
                                                 QueryTriggerInteraction t) {
    impl_->SyncForQuery();
    const physics_detail::QueryFilter f = impl_->Filter(mask, t);
    // The whole segment inside the group's box, and nothing placed since the gathering: the group
    // holds every collider the tree would give.
    const Vector3 end = origin + direction.normalized() * maxDistance;
    // A minimum is unchanged by Max with min_ only if no component lies below it. With min_.x at 0
    // and a segment from x = -1 to 4, Max turns -1 into 0, the comparison fails and the ray takes
    // the tree walk instead. An infinite distance has no usable end point and goes the same way.
    // Impl may shorten the segment, which keeps it inside.
    const bool inside = std::isfinite(maxDistance) && group.gathered_ &&
                        group.layout_ == impl_->queryLayout &&
                        Vector3::Min(origin, end) == Vector3::Max(Vector3::Min(origin, end), group.min_) &&
                        Vector3::Max(origin, end) == Vector3::Min(Vector3::Max(origin, end), group.max_);
    return impl_->RaycastAll(Bt(origin), Bt(direction), maxDistance, f, inside ? &group.colliders_ : nullptr);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 center, float radius, LayerMask mask,
                                                   QueryTriggerInteraction t) {
    impl_->SyncForQuery();
    return impl_->OverlapSphere(Bt(center), radius, impl_->Filter(mask, t));
}

std::vector<Collider*> PhysicsWorld::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                                LayerMask mask, QueryTriggerInteraction t) {
    impl_->SyncForQuery();
    return impl_->OverlapBox(physics_detail::Pose(center, orientation.normalized()), Bt(halfExtents),
                             impl_->Filter(mask, t));
}

// Compares boxes only, so colliders outside the sphere can be returned: with radius 1 at the
// origin, one near (0.9,0.9,0.9) is about 1.56 away yet within the box. Layers and trigger
// settings are not applied.
std::vector<Collider*> PhysicsWorld::CollidersNear(Vector3 center, float radius) {
    impl_->SyncForQuery();
    if (!(radius >= 0)) return {};
    btVector3 mn, mx;
    physics_detail::geo::ProbeAabb(physics_detail::geo::SphereProbe(Bt(center), radius), mn, mx);
    physics_detail::AabbCollector cb;
    impl_->queryBroadphase.aabbTest(mn, mx, cb);
    std::erase_if(cb.found, [](const physics_detail::ColliderRec* r) { return !r->comp; });
    return physics_detail::Names(cb.found);
}

bool PhysicsWorld::OverlapsSphere(const Collider& collider, Vector3 center, float radius) {
    impl_->SyncForQuery();
    physics_detail::ColliderRec* r = Impl::RecOf(collider);
    // The owner check turns away colliders that belong to another world.
    if (!r || r->owner != impl_.get() || !r->inQuery || !(radius >= 0)) return false;
    if (!impl_->Accepts(*r, impl_->Filter(kAllLayers, QueryTriggerInteraction::UseGlobal))) return false;
    return Impl::Overlaps(*r, physics_detail::geo::SphereProbe(Bt(center), radius));
}

bool PhysicsWorld::ClosestPointWithin(const Collider& collider, Vector3 center, float radius,
                                      Vector3& closest) {
    impl_->SyncForQuery();
    physics_detail::ColliderRec* r = Impl::RecOf(collider);
    if (!r || r->owner != impl_.get() || !r->inQuery || !(radius >= 0)) return false;
    if (!impl_->Accepts(*r, impl_->Filter(kAllLayers, QueryTriggerInteraction::UseGlobal))) return false;
    // For a mesh, one search settles both the range and the point. A convex shape is tested for
    // overlap first, then asked for its point. In both cases closest is left alone when the result
    // is false.
    if (!r->convex()) {
        btVector3 q;
        if (!physics_detail::geo::MeshClosestPointWithin(*r, Bt(center), radius, q)) return false;
        closest = Eng(q);
        return true;
    }
    if (!Impl::Overlaps(*r, physics_detail::geo::SphereProbe(Bt(center), radius))) return false;
    closest = Eng(impl_->ClosestPoint(*r, Bt(center)));
    return true;
}

std::uint64_t PhysicsWorld::staticVersion() {
    impl_->SyncForQuery();
    return impl_->staticVersion;
}

bool PhysicsWorld::StaticChangedNear(std::uint64_t version, Vector3 center, float radius) {
    impl_->SyncForQuery();
    // With an unusable radius the answer is "changed", so a caller holding cached results
    // refreshes them instead of keeping them.
    if (!(radius >= 0)) return true;
    btVector3 mn, mx;
    physics_detail::geo::ProbeAabb(physics_detail::geo::SphereProbe(Bt(center), radius), mn, mx);
    return impl_->StaticChangedNear(version, mn, mx);
}

// Unlike ClosestPointWithin, this applies no layer or trigger filter and no range. A collider
// without a record in this world yields the given point.
Vector3 PhysicsWorld::ClosestPoint(const Collider& collider, Vector3 point) {
    impl_->SyncForQuery();
    physics_detail::ColliderRec* r = Impl::RecOf(collider);
    if (!r || r->owner != impl_.get()) return point;
    return Eng(impl_->ClosestPoint(*r, Bt(point)));
}

}  // namespace eng
