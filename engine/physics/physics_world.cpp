// The physics world: the step, keeping Bullet in line with the transforms, colliders and bodies.
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/detail/impl.h"

namespace eng {

namespace physics_detail {

namespace {

// Contacts between the colliders of bodies follow the layer matrix per collider. Bullet asks
// compound children through these globals; each shape names its collider, which knows its world.
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* a = static_cast<const ColliderRec*>(s0->getUserPointer());
    auto* b = static_cast<const ColliderRec*>(s1->getUserPointer());
    if (!a || !b || !a->comp || !b->comp) return false;  // the placeholder child of an empty body
    return a->owner->LayersCollide(a->comp->gameObject().layer(), b->comp->gameObject().layer());
}

// A body slower than this (and turning slower) for two seconds falls asleep. Low enough that a bus
// creeping away from a stop never does; Bullet's own defaults (0.8 m/s, 1 rad/s) would.
constexpr btScalar kSleepLinearSpeed = 0.05f;
constexpr btScalar kSleepAngularSpeed = 0.05f;

// How far a moving collider's query box reaches ahead, in halves of its size.
constexpr btScalar kQueryBoxPrediction = 0.5f;

float DampingFromDrag(float drag) {
    // Bullet scales velocity by (1 - d)^dt each step; the field is a rate per second.
    if (!(drag > 0)) return 0;
    return std::min(0.999f, 1.0f - std::exp(-drag));
}

int Depth(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.parent(); p; p = p->parent()) ++d;
    return d;
}

bool SameTransform(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < btScalar(1e-10) &&
           std::fabs(std::fabs(a.getRotation().dot(b.getRotation())) - 1) < btScalar(1e-7);
}

// Equal to float noise: a micrometre, a millionth in each rotation matrix entry.
bool AlmostEqual(const btTransform& a, const btTransform& b) {
    if ((a.getOrigin() - b.getOrigin()).length2() > btScalar(1e-12)) return false;
    const btScalar eps(1e-6f);
    for (int i = 0; i < 3; ++i) {
        btVector3 d = (a.getBasis()[i] - b.getBasis()[i]).absolute();
        if (d.x() > eps || d.y() > eps || d.z() > eps) return false;
    }
    return true;
}

bool SameScale(Vector3 a, Vector3 b) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-5f * std::max(std::fabs(a[i]), std::fabs(b[i]))) return false;
    return true;
}

template <class T>
void SwapRemove(std::vector<std::unique_ptr<T>>& v, T* item) {
    size_t i = item->index;
    if (i >= v.size() || v[i].get() != item) return;
    if (i + 1 != v.size()) {
        std::swap(v[i], v.back());
        v[i]->index = i;
    }
    v.pop_back();
}

}  // namespace

bool TriggerPairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* a = Impl::RecOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    auto* b = Impl::RecOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!a || !b) return false;
    if (!a->trigger && !b->trigger) return false;
    if (!a->mover() && !b->mover()) return false;  // static against static never meets
    if (a->body && a->body == b->body) return false;
    return true;
}

Impl::Impl(World& w, PhysicsWorld& o) : world(w), owner(o) {
    for (auto& m : collides) m = 0xFFFFFFFFu;
    dyn.setGravity(Bt(gravity));
    dyn.setForceUpdateAllAabbs(false);
    dyn.getSolverInfo().m_numIterations = 15;
    qworld.setForceUpdateAllAabbs(false);
    queryBroadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
    // Boxes of moving colliders reach ahead along their motion, so that a collider moving steadily
    // changes its place in the query tree every few steps rather than every step. Answers do not
    // change: every candidate the tree gives is tested exactly.
    queryBroadphase.setVelocityPrediction(kQueryBoxPrediction);
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
}

Impl::~Impl() {
    shuttingDown = true;
    for (auto& w : watches) w->transform->SetWatcher(nullptr);
    watches.clear();
    for (auto& j : joints) {
        if (j->constraint) dyn.removeConstraint(j->constraint.get());
        j->comp->rec_ = nullptr;
    }
    joints.clear();
    for (auto& c : colliders) {
        Detach(*c);
        c->comp->rec_ = nullptr;
    }
    for (auto& b : bodies) {
        RemoveBodyFromWorld(*b);
        b->comp->rec_ = nullptr;
        for (WheelCollider* wc : b->wheels) wc->registered_ = false;
    }
    for (WheelCollider* wc : looseWheels) wc->registered_ = false;
    colliders.clear();
    bodies.clear();
}

// ---------------------------------------------------------------- the step

void Impl::Step(float dt) {
    if (!(dt > 0)) return;
    HideInterpolated();
    SyncMoved();
    UpdateDirtyMasses();
    SyncJoints();
    ProjectJoints();  // a joint built with its anchors apart closes the gap by moving, not by a jerk
    ResolveLooseWheels();
    inSimulation = true;
    for (auto& b : bodies) {
        if (b->wheels.empty() || !b->inWorld) continue;
        if (b->asleep()) {
            if (!WheelInputsChanged(*b)) continue;  // parked: its wheels hold it as they did
            Wake(*b);
        }
        StepWheels(*b, dt);
    }
    for (auto& b : bodies)
        if (b->dynamic()) b->prevPose = b->TransformPose();
    dyn.stepSimulation(dt, 0, dt);
    ProjectJoints();
    WriteBack();
    inSimulation = false;
    ++steps;
    // Kinematic bodies and figures carried by the bodies that moved follow them now; the moved
    // bodies themselves and their colliders were matched by the write-back and are passed over.
    SyncMoved();
    DetectTriggers();
}

void Impl::SyncMoved() {
    if (!world.anyTransformMoved()) return;
    world.TakeMovedTransforms(moved);
    // Bodies first: where a collider sits on its body is measured from the body's new pose.
    for (Transform* t : moved)
        if (WatchRec* w = WatchOf(*t); w && w->body) SyncBody(*w->body);
    for (Transform* t : moved)
        if (WatchRec* w = WatchOf(*t))
            for (size_t i = 0; i < w->colliders.size(); ++i) SyncCollider(*w->colliders[i]);
    moved.clear();
}

void Impl::SyncForQuery() {
    if (inSimulation || !autoSync) return;
    SyncMoved();
}

void Impl::SyncBody(BodyRec& b) {
    if (b.massDirty) UpdateMass(b);
    std::uint64_t v = b.transform->poseVersion();
    if (v == b.lastVersion) return;
    if (b.showing && v == b.shownVersion) return;  // our own interpolated pose
    b.showing = false;
    b.lastVersion = v;
    ++transformSyncs;
    TeleportBody(b, Pose(b.transform->position(), b.transform->rotation()));
}

void Impl::MarkMassDirty(BodyRec& b) {
    b.massDirty = true;
    if (b.massListed) return;
    b.massListed = true;
    massDirtyBodies.push_back(&b);
}

void Impl::UpdateDirtyMasses() {
    for (BodyRec* b : massDirtyBodies) {
        b->massListed = false;
        if (b->massDirty) UpdateMass(*b);
    }
    massDirtyBodies.clear();
}

WatchRec& Impl::Watch(Transform& t) {
    if (WatchRec* w = WatchOf(t)) return *w;
    auto rec = std::make_unique<WatchRec>();
    WatchRec& w = *rec;
    w.transform = &t;
    w.index = watches.size();
    watches.push_back(std::move(rec));
    t.SetWatcher(&w);
    return w;
}

void Impl::ReleaseWatch(WatchRec& w) {
    if (w.body || !w.colliders.empty()) return;
    w.transform->SetWatcher(nullptr);
    SwapRemove(watches, &w);
}

void Impl::TeleportBody(BodyRec& b, const btTransform& transformPose) {
    btTransform w = transformPose * Translation(b.com);
    b.body->setWorldTransform(w);
    b.body->setInterpolationWorldTransform(w);
    if (b.kinematic) {
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
        b.body->setInterpolationLinearVelocity(btVector3(0, 0, 0));
        b.body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    }
    b.currPose = b.prevPose = transformPose;
    // Awake (a kinematic body always is), its box in the dynamics world is put right by the step
    // itself before it looks for contacts; a pole tip re-placed twice a step paid for it twice more.
    Wake(b);
    for (ColliderRec* c : b.colliders) {
        c->pose = transformPose * c->bodyLocal;
        PlaceQuery(*c);
    }
}

void Impl::SyncCollider(ColliderRec& c) {
    std::uint64_t v = c.transform->poseVersion();
    if (v == c.lastVersion) return;
    // Its body is drawn between steps: left as it is, to be re-read once the body is put back
    // (which lists this transform again).
    if (c.body && c.body->showing) return;
    c.lastVersion = v;
    ++transformSyncs;
    Geom before = c.geom;
    Vector3 scaleBefore = c.scale;
    ComputeFrame(c);
    bool reshaped = before.kind != c.geom.kind || !SameScale(c.scale, scaleBefore);
    if (!reshaped) {
        // The scale of a transform turned under its parent wobbles in the last bits: keep the shape
        // as built rather than rebuild it for that.
        c.geom = before;
        c.scale = scaleBefore;
    }
    // A collider moved under another body (or out from under its own) changes hands.
    if (c.body ? !c.transform->IsChildOf(*c.body->transform) : true) {
        BodyRec* want = FindBodyFor(*c.transform, nullptr);
        if (want != c.body) {
            if (reshaped) {
                Detach(c);
                BuildShape(c);
            }
            Reattach(c, want);
            return;
        }
    }
    if (reshaped) {
        Detach(c);
        BuildShape(c);
        if (c.body) c.bodyLocal = c.body->TransformPose().inverse() * c.pose;
        Attach(c);
        return;
    }
    if (c.body) {
        btTransform local = c.body->TransformPose().inverse() * c.pose;
        if (!SameTransform(local, c.bodyLocal)) {
            c.bodyLocal = local;
            if (c.inCompound) {
                btCompoundShape& cs = *c.body->compound;
                for (int i = 0; i < cs.getNumChildShapes(); ++i)
                    if (cs.getChildShape(i) == c.shape.get())
                        cs.updateChildTransform(i, Translation(-c.body->com) * local, true);
                MarkMassDirty(*c.body);
            }
        }
        // Re-read after its body was teleported, it is mostly where the teleport put it already;
        // the broadphase update is the dear part.
        if (!AlmostEqual(c.query.getWorldTransform(), c.pose))
            PlaceQuery(c);
        else if (!(c.pose == c.placedPose))
            ++c.placements;  // the exact tests see the pose, noise and all
        return;
    }
    // Where it stood and where it stands now: a search about either place must look again.
    NoteStaticChange(c);
    PlaceQuery(c);
    NoteStaticChange(c);
    if (c.sim) {
        // What rested on it or stood where it now is must take the change in.
        WakeBodiesOn(c);
        c.sim->setWorldTransform(c.pose);
        btVector3 mn, mx;
        c.sim->getCollisionShape()->getAabb(c.pose, mn, mx);
        WakeBodiesIn(mn, mx);
        dyn.updateSingleAabb(c.sim.get());
    }
}

void Impl::WakeBodiesIn(const btVector3& min, const btVector3& max) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (o && !o->isStaticOrKinematicObject() && !o->isActive()) o->activate();
            return true;
        }
    } waker;
    simBroadphase.aabbTest(min, max, waker);
}

void Impl::WakeBodiesOn(const ColliderRec& r) {
    if (!r.sim) return;
    btVector3 mn, mx;
    r.sim->getCollisionShape()->getAabb(r.sim->getWorldTransform(), mn, mx);
    WakeBodiesIn(mn, mx);
    // Wheels stand on it by their rays, well clear of the box of their body.
    for (auto& b : bodies) {
        if (!b->asleep()) continue;
        for (WheelCollider* w : b->wheels)
            if (w->hit_.collider == r.comp) {
                Wake(*b);
                break;
            }
    }
}

int Impl::sleepingBodyCount() const {
    int n = 0;
    for (const auto& b : bodies) n += b->asleep() ? 1 : 0;
    return n;
}

void Impl::WriteBack() {
    std::vector<std::pair<int, BodyRec*>> order;
    order.reserve(bodies.size());
    bool nested = false;
    for (auto& b : bodies) {
        // A sleeping body did not move: its transform and colliders are where the step left them.
        if (!b->dynamic() || !b->inWorld || b->asleep()) continue;
        int d = Depth(*b->transform);
        nested |= d > 0;
        order.emplace_back(d, b.get());
    }
    // Parents first, so a child body's world pose is not moved again by its parent's.
    if (nested)
        std::stable_sort(order.begin(), order.end(), [](auto& x, auto& y) { return x.first < y.first; });
    for (auto& [d, b] : order) {
        btTransform tp = b->TransformPose();
        b->currPose = tp;
        b->transform->SetPositionAndRotation(Eng(tp.getOrigin()), Eng(tp.getRotation()));
    }
    for (auto& [d, b] : order) {
        b->lastVersion = b->transform->poseVersion();
        for (ColliderRec* c : b->colliders) {
            c->pose = b->currPose * c->bodyLocal;
            PlaceQuery(*c);
            c->lastVersion = c->transform->poseVersion();
        }
    }
}

// ---------------------------------------------------------------- interpolation

void Impl::BeginFrame() {
    const TimeState& t = world.time();
    if (!(t.timeScale > 0) || !(t.fixedDeltaTime > 0)) return;
    float dt = std::min(t.unscaledDeltaTime, t.maximumDeltaTime) * t.timeScale;
    double acc = t.accumulator + dt;
    if (acc + 1e-7 < t.fixedDeltaTime) ShowInterpolated(static_cast<float>(acc / t.fixedDeltaTime));
}

void Impl::ShowInterpolated(float alpha) {
    if (!interpolationEnabled) return;
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    for (auto& b : bodies) {
        if (!b->dynamic() || !b->inWorld || b->asleep() ||
            b->comp->interpolation() != RigidbodyInterpolation::Interpolate)
            continue;
        std::uint64_t v = b->transform->poseVersion();
        if (v != b->lastVersion && !(b->showing && v == b->shownVersion)) continue;  // moved by hand
        // The colliders stay at the simulated pose. Those in step with their transforms are noted,
        // so that putting the body back is not taken for a move of theirs.
        for (ColliderRec* c : b->colliders) {
            std::uint64_t cv = c->transform->poseVersion();
            c->shownVersion = cv == (b->showing ? c->shownVersion : c->lastVersion) ? 1 : 0;
        }
        btVector3 p = b->prevPose.getOrigin().lerp(b->currPose.getOrigin(), alpha);
        btQuaternion q = slerp(b->prevPose.getRotation(), b->currPose.getRotation(), alpha);
        b->transform->SetPositionAndRotation(Eng(p), Eng(q));
        b->shownVersion = b->transform->poseVersion();
        b->showing = true;
        for (ColliderRec* c : b->colliders)
            if (c->shownVersion) c->shownVersion = c->transform->poseVersion();
    }
}

void Impl::HideInterpolated() {
    for (auto& b : bodies) {
        if (!b->showing) continue;
        b->showing = false;
        if (b->transform->poseVersion() != b->shownVersion) continue;  // moved by hand since: a teleport
        for (ColliderRec* c : b->colliders)
            if (c->shownVersion != c->transform->poseVersion()) c->shownVersion = 0;  // moved by hand
        b->transform->SetPositionAndRotation(Eng(b->currPose.getOrigin()), Eng(b->currPose.getRotation()));
        b->lastVersion = b->transform->poseVersion();
        for (ColliderRec* c : b->colliders)
            if (c->shownVersion) c->lastVersion = c->transform->poseVersion();
    }
}

// ---------------------------------------------------------------- layers

void Impl::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        Log::Error("IgnoreLayerCollision: layers must be 0 to 31, got " + std::to_string(a) + " and " +
                   std::to_string(b));
        return;
    }
    std::uint32_t bitB = 1u << b, bitA = 1u << a;
    bool was = (collides[a] & bitB) != 0;
    if (collide) {
        collides[a] |= bitB;
        collides[b] |= bitA;
    } else {
        collides[a] &= ~bitB;
        collides[b] &= ~bitA;
    }
    // Contacts already found would keep pushing until the pair parts; drop them all (only warm
    // starting is lost) so the change acts on the very next step.
    if (was && !collide)
        for (int i = 0; i < simDispatcher.getNumManifolds(); ++i)
            simDispatcher.getManifoldByIndexInternal(i)->clearManifold();
    // Bodies resting on what they no longer meet, or apart from what they now meet, look again.
    if (was != collide)
        for (auto& body : bodies) Wake(*body);
}

// ---------------------------------------------------------------- colliders

void Impl::ComputeFrame(ColliderRec& r) {
    ColliderShape s = r.comp->shape();
    Transform& t = *r.transform;
    Vector3 sc = t.lossyScale();
    sc = {std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)};
    Quaternion rot = t.rotation();
    Geom g;
    switch (s.kind) {
        case ColliderShape::Kind::Box:
            g.kind = Kind::Box;
            g.halfExtents = Bt(Vector3::Scale(s.size, sc) * 0.5f).absolute();
            r.pose = Pose(t.TransformPoint(s.center), rot);
            break;
        case ColliderShape::Kind::Sphere:
            g.kind = Kind::Sphere;
            g.radius = std::fabs(s.radius) * std::max({sc.x, sc.y, sc.z});
            r.pose = Pose(t.TransformPoint(s.center), rot);
            break;
        case ColliderShape::Kind::Capsule: {
            g.kind = Kind::Capsule;
            g.axis = std::clamp(s.direction, 0, 2);
            float side = g.axis == 0   ? std::max(sc.y, sc.z)
                         : g.axis == 1 ? std::max(sc.x, sc.z)
                                       : std::max(sc.x, sc.y);
            g.radius = std::fabs(s.radius) * side;
            float h = std::fabs(s.height) * sc[g.axis];
            g.halfSegment = std::max(0.0f, h * 0.5f - g.radius);
            r.pose = Pose(t.TransformPoint(s.center), rot);
            break;
        }
        case ColliderShape::Kind::Mesh:
            g.kind = Kind::Mesh;
            r.pose = Pose(t.position(), rot);
            break;
        case ColliderShape::Kind::Character: {
            g.kind = Kind::Character;
            g.axis = 1;
            g.radius = std::fabs(s.radius) * std::max(sc.x, sc.z);
            float h = std::fabs(s.height) * sc.y;
            g.halfSegment = std::max(0.0f, h * 0.5f - g.radius);
            // Always upright, whatever the figure's rotation.
            r.pose = Pose(t.TransformPoint(s.center), Quaternion::identity());
            break;
        }
    }
    r.geom = g;
    r.scale = sc;
}

bool Impl::BuildShape(ColliderRec& r) {
    r.shape.reset();
    r.meshArray.reset();
    const Geom& g = r.geom;
    switch (g.kind) {
        case Kind::Box: {
            btVector3 he = g.halfExtents;
            he.setMax(btVector3(1e-3f, 1e-3f, 1e-3f));
            auto box = std::make_unique<btBoxShape>(he);
            // The margin lives inside the box; keep it smaller than thin boxes.
            btScalar m = std::min<btScalar>(0.04f, he[he.minAxis()] * 0.5f);
            box->setMargin(m);
            r.shape = std::move(box);
            break;
        }
        case Kind::Sphere:
            r.shape = std::make_unique<btSphereShape>(std::max(g.radius, 1e-4f));
            break;
        case Kind::Capsule:
        case Kind::Character: {
            btScalar rad = std::max(g.radius, 1e-4f), h = 2 * g.halfSegment;
            if (g.axis == 0)
                r.shape = std::make_unique<btCapsuleShapeX>(rad, h);
            else if (g.axis == 2)
                r.shape = std::make_unique<btCapsuleShapeZ>(rad, h);
            else
                r.shape = std::make_unique<btCapsuleShape>(rad, h);
            break;
        }
        case Kind::Mesh: {
            ColliderShape s = r.comp->shape();
            const auto& verts = *s.vertices;
            const auto& tris = *s.triangles;
            r.meshVertices.clear();
            r.meshTriangles.clear();
            r.meshVertices.reserve(verts.size() * 3);
            for (const Vector3& v : verts) {
                Vector3 w = Vector3::Scale(v, r.scale);
                r.meshVertices.insert(r.meshVertices.end(), {w.x, w.y, w.z});
            }
            int bad = 0;
            int n = static_cast<int>(verts.size());
            for (size_t i = 0; i + 2 < tris.size(); i += 3) {
                int a = tris[i], b = tris[i + 1], c = tris[i + 2];
                if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
                    ++bad;
                    continue;
                }
                r.meshTriangles.insert(r.meshTriangles.end(), {a, b, c});
            }
            if (bad > 0 || tris.size() % 3 != 0)
                Log::Warning("MeshCollider on '" + r.comp->gameObject().name() + "': " + std::to_string(bad) +
                             " triangles with indices out of range and " + std::to_string(tris.size() % 3) +
                             " trailing indices left out");
            if (r.meshTriangles.empty()) return false;  // nothing to collide with
            r.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(r.meshTriangles.size() / 3), r.meshTriangles.data(),
                3 * static_cast<int>(sizeof(int)), n, r.meshVertices.data(),
                3 * static_cast<int>(sizeof(btScalar)));
            r.shape = std::make_unique<btBvhTriangleMeshShape>(r.meshArray.get(), true);
            break;
        }
    }
    r.shape->setUserPointer(&r);
    return true;
}

void Impl::PlaceQuery(ColliderRec& r) {
    r.query.setWorldTransform(r.pose);
    if (!r.inQuery) return;
    // Put back exactly where it was (a figure that stood still, a body that did not move): its box
    // and its pairs stand as they are.
    if (r.pose == r.placedPose) return;
    r.placedPose = r.pose;
    ++r.placements;
    ++queryLayout;
    qworld.updateSingleAabb(&r.query);
}

void Impl::NoteStaticChange(const btVector3& min, const btVector3& max) {
    ++staticVersion;
    // A log that only grows would cost memory for ever: the older half is forgotten, and a search
    // older than what is kept looks again.
    constexpr std::size_t kKept = 4096;
    if (staticChanges.size() >= kKept) {
        const std::size_t drop = kKept / 2;
        staticChangesFrom = staticChanges[drop - 1].version;
        staticChanges.erase(staticChanges.begin(), staticChanges.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    staticChanges.push_back({staticVersion, min, max});
}

void Impl::NoteStaticChange(const ColliderRec& r) {
    const btBroadphaseProxy* proxy = r.query.getBroadphaseHandle();
    if (r.inQuery && proxy)
        NoteStaticChange(proxy->m_aabbMin, proxy->m_aabbMax);
    else
        ++staticVersion;  // out of the query world it is nowhere a search could meet it
}

void Impl::NoteStaticChangeEverywhere() {
    ++staticVersion;
    staticChanges.clear();
    staticChangesFrom = staticVersion;
}

bool Impl::StaticChangedNear(std::uint64_t since, const btVector3& min, const btVector3& max) const {
    if (since == staticVersion) return false;
    if (since < staticChangesFrom || since > staticVersion) return true;
    auto first = std::upper_bound(staticChanges.begin(), staticChanges.end(), since,
                                  [](std::uint64_t v, const StaticChange& c) { return v < c.version; });
    for (auto it = first; it != staticChanges.end(); ++it)
        if (TestAabbAgainstAabb2(it->min, it->max, min, max)) return true;
    return false;
}

void Impl::Attach(ColliderRec& r) {
    if (!r.shape) return;
    r.trigger = r.comp->isTrigger() && r.geom.kind != Kind::Character;
    r.query.setCollisionShape(r.shape.get());
    r.query.setWorldTransform(r.pose);
    r.query.setUserPointer(&r);
    r.query.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                              (r.mover() ? 0 : btCollisionObject::CF_STATIC_OBJECT));
    qworld.addCollisionObject(&r.query, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    r.inQuery = true;
    ++queryLayout;
    r.placedPose = r.pose;
    ++r.placements;
    if (!r.body) NoteStaticChange(r);
    if (r.body) r.body->colliders.push_back(&r);
    if (r.trigger || r.geom.kind == Kind::Character) return;
    if (r.body) {
        BodyRec& b = *r.body;
        b.compound->addChildShape(Translation(-b.com) * r.bodyLocal, r.shape.get());
        r.inCompound = true;
        MarkMassDirty(b);
        if (b.inWorld && b.body->getBroadphaseHandle()) {
            simBroadphase.getOverlappingPairCache()->cleanProxyFromPairs(b.body->getBroadphaseHandle(),
                                                                         &simDispatcher);
            dyn.updateSingleAabb(b.body.get());
        }
        return;
    }
    r.sim = std::make_unique<btCollisionObject>();
    r.sim->setCollisionShape(r.shape.get());
    r.sim->setWorldTransform(r.pose);
    r.sim->setUserPointer(&r);
    r.sim->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    r.sim->setActivationState(ISLAND_SLEEPING);  // static: its box is updated by hand when it moves
    dyn.addCollisionObject(r.sim.get(), btBroadphaseProxy::StaticFilter,
                           btBroadphaseProxy::AllFilter ^
                               (btBroadphaseProxy::StaticFilter | btBroadphaseProxy::KinematicFilter));
}

void Impl::Detach(ColliderRec& r) {
    if (r.inQuery) {
        if (!r.body) NoteStaticChange(r);
        qworld.removeCollisionObject(&r.query);
        r.inQuery = false;
        ++queryLayout;
    }
    if (r.sim) {
        if (!shuttingDown) WakeBodiesOn(r);  // nothing rests on what is gone
        dyn.removeCollisionObject(r.sim.get());
        r.sim.reset();
    }
    if (r.body) {
        BodyRec& b = *r.body;
        if (r.inCompound) {
            b.compound->removeChildShape(r.shape.get());
            MarkMassDirty(b);
            if (b.inWorld && b.body->getBroadphaseHandle())
                simBroadphase.getOverlappingPairCache()->cleanProxyFromPairs(b.body->getBroadphaseHandle(),
                                                                             &simDispatcher);
        }
        std::erase(b.colliders, &r);
    }
    r.inCompound = false;
}

BodyRec* Impl::FindBodyFor(const Transform& t, const BodyRec* exclude) const {
    for (const Transform* p = &t; p; p = p->parent())
        for (auto& comp : p->gameObject().components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->rec_ && rb->rec_ != exclude)
                return rb->rec_;
    return nullptr;
}

void Impl::Reattach(ColliderRec& r, BodyRec* body) {
    Detach(r);
    r.body = body;
    if (body) {
        SyncBody(*body);
        r.bodyLocal = body->TransformPose().inverse() * r.pose;
    }
    Attach(r);
    r.lastVersion = r.transform->poseVersion();
}

void Impl::AddCollider(Collider& c) {
    if (c.rec_) return;
    auto rec = std::make_unique<ColliderRec>();
    ColliderRec& r = *rec;
    r.id = nextId++;
    r.owner = this;
    r.comp = &c;
    r.transform = &c.transform();
    ComputeFrame(r);
    BuildShape(r);
    r.body = FindBodyFor(*r.transform, nullptr);
    if (r.body) {
        SyncBody(*r.body);
        r.bodyLocal = r.body->TransformPose().inverse() * r.pose;
    }
    r.lastVersion = r.transform->poseVersion();
    Attach(r);
    Watch(*r.transform).colliders.push_back(&r);
    c.rec_ = &r;
    r.index = colliders.size();
    colliders.push_back(std::move(rec));
}

void Impl::RemoveCollider(Collider& c) {
    ColliderRec* r = c.rec_;
    if (!r) return;
    DropPairsOf(*r);
    Detach(*r);
    if (WatchRec* w = WatchOf(*r->transform)) {
        std::erase(w->colliders, r);
        ReleaseWatch(*w);
    }
    c.rec_ = nullptr;
    SwapRemove(colliders, r);
}

void Impl::ColliderChanged(Collider& c) {
    ColliderRec* r = c.rec_;
    if (!r) return;
    bool wasTrigger = r->trigger;
    Detach(*r);
    ComputeFrame(*r);
    BuildShape(*r);
    if (r->body) r->bodyLocal = r->body->TransformPose().inverse() * r->pose;
    Attach(*r);
    if (wasTrigger != r->trigger || !r->shape) DropPairsOf(*r);
}

// ---------------------------------------------------------------- bodies

void Impl::AddBody(Rigidbody& rb) {
    if (rb.rec_) return;
    auto rec = std::make_unique<BodyRec>();
    BodyRec& b = *rec;
    b.id = nextId++;
    b.comp = &rb;
    b.transform = &rb.transform();
    b.kinematic = rb.isKinematic_;
    b.compound = std::make_unique<btCompoundShape>();
    b.placeholder = std::make_unique<btSphereShape>(0.01f);
    b.compound->addChildShape(btTransform::getIdentity(), b.placeholder.get());
    if (rb.comSet_) b.com = Bt(rb.com_);
    btTransform tp = Pose(b.transform->position(), b.transform->rotation());
    btRigidBody::btRigidBodyConstructionInfo info(std::max(rb.mass_, 1e-7f), nullptr, b.compound.get(),
                                                  btVector3(1, 1, 1));
    info.m_startWorldTransform = tp * Translation(b.com);
    info.m_friction = 0.6f;
    info.m_restitution = 0;
    b.body = std::make_unique<btRigidBody>(info);
    b.prevPose = b.currPose = tp;
    b.lastVersion = b.transform->poseVersion();
    rb.rec_ = &b;
    b.index = bodies.size();
    bodies.push_back(std::move(rec));
    Watch(*b.transform).body = &b;
    ApplyBodySettings(b);
    AddBodyToWorld(b);

    // Colliders and wheels below now belong to this body (up to any nearer body).
    for (Collider* c : rb.gameObject().GetComponentsInChildren<Collider>(true))
        if (c->rec_ && c->rec_->body != &b && FindBodyFor(c->transform(), nullptr) == &b)
            Reattach(*c->rec_, &b);
    for (WheelCollider* w : rb.gameObject().GetComponentsInChildren<WheelCollider>(true))
        if (w->registered_) {
            RemoveWheel(*w);
            AddWheel(*w);
        }
    UpdateMass(b);
    if (b.dynamic()) {
        b.body->setLinearVelocity(Bt(rb.pendingVelocity_));
        b.body->setAngularVelocity(Bt(rb.pendingAngularVelocity_));
    }
}

void Impl::RemoveBody(Rigidbody& rb) {
    BodyRec* b = rb.rec_;
    if (!b) return;
    DropJointsOf(*b);
    if (b->dynamic()) {
        rb.pendingVelocity_ = Eng(b->body->getLinearVelocity());
        rb.pendingAngularVelocity_ = Eng(b->body->getAngularVelocity());
    }
    std::vector<WheelCollider*> wheels = b->wheels;
    b->wheels.clear();
    std::vector<ColliderRec*> cols = b->colliders;
    for (ColliderRec* c : cols) Reattach(*c, FindBodyFor(*c->transform, b));
    RemoveBodyFromWorld(*b);
    if (b->massListed) std::erase(massDirtyBodies, b);
    if (WatchRec* w = WatchOf(*b->transform)) {
        w->body = nullptr;
        ReleaseWatch(*w);
    }
    rb.rec_ = nullptr;
    SwapRemove(bodies, b);
    for (WheelCollider* w : wheels) {
        w->registered_ = false;
        AddWheel(*w);
    }
}

void Impl::AddBodyToWorld(BodyRec& b) {
    if (b.inWorld) return;
    btRigidBody& body = *b.body;
    int group, mask;
    if (b.kinematic) {
        body.setMassProps(0, btVector3(0, 0, 0));
        // A zero mass makes Bullet call the body static; a kinematic body must not be, or it is
        // left out of the step that turns its moves into velocities.
        body.setCollisionFlags((body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                               ~btCollisionObject::CF_STATIC_OBJECT);
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        group = btBroadphaseProxy::KinematicFilter;
        mask = btBroadphaseProxy::AllFilter ^
               (btBroadphaseProxy::StaticFilter | btBroadphaseProxy::KinematicFilter);
    } else {
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        UpdateMass(b);  // a mass again, before Bullet sorts the body into its lists
        group = btBroadphaseProxy::DefaultFilter;
        mask = btBroadphaseProxy::AllFilter;
    }
    if (b.kinematic) {
        // Moved by hand at any time: never asleep, so that it always pushes what it meets.
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0);
        body.setSleepingThresholds(kSleepLinearSpeed, kSleepAngularSpeed);
    }
    dyn.addRigidBody(&body, group, mask);
    b.inWorld = true;
    ApplyBodySettings(b);
}

void Impl::RemoveBodyFromWorld(BodyRec& b) {
    if (!b.inWorld) return;
    dyn.removeRigidBody(b.body.get());
    b.inWorld = false;
}

void Impl::ApplyBodySettings(BodyRec& b) {
    Rigidbody& rb = *b.comp;
    b.body->setDamping(DampingFromDrag(rb.drag_), DampingFromDrag(rb.angularDrag_));
    int flags = b.body->getFlags();
    if (rb.useGravity_) {
        b.body->setFlags(flags & ~BT_DISABLE_WORLD_GRAVITY);
        b.body->setGravity(Bt(gravity));
    } else {
        b.body->setFlags(flags | BT_DISABLE_WORLD_GRAVITY);
        b.body->setGravity(btVector3(0, 0, 0));
    }
}

void Impl::SetCom(BodyRec& b, const btVector3& com) {
    if ((com - b.com).length2() < btScalar(1e-14)) return;
    btTransform tp = b.TransformPose();
    b.com = com;
    btCompoundShape& cs = *b.compound;
    for (ColliderRec* c : b.colliders) {
        if (!c->inCompound) continue;
        for (int i = 0; i < cs.getNumChildShapes(); ++i)
            if (cs.getChildShape(i) == c->shape.get())
                cs.updateChildTransform(i, Translation(-com) * c->bodyLocal, false);
    }
    cs.recalculateLocalAabb();
    btTransform w = tp * Translation(com);
    b.body->setWorldTransform(w);
    b.body->setInterpolationWorldTransform(w);
    Wake(b);
    if (b.inWorld) dyn.updateSingleAabb(b.body.get());
}

void Impl::UpdateMass(BodyRec& b) {
    b.massDirty = false;
    Rigidbody& rb = *b.comp;
    if (!rb.comSet_) {
        // The volume centre of the solid convex colliders, like the default of most engines.
        btVector3 sum(0, 0, 0);
        btScalar vol = 0;
        for (ColliderRec* c : b.colliders) {
            if (!c->inCompound) continue;
            const Geom& g = c->geom;
            btScalar v = 0;
            if (g.kind == Kind::Box)
                v = 8 * g.halfExtents.x() * g.halfExtents.y() * g.halfExtents.z();
            else if (g.kind == Kind::Sphere)
                v = btScalar(4.18879) * g.radius * g.radius * g.radius;
            else if (g.kind == Kind::Capsule)
                v = SIMD_PI * g.radius * g.radius * (2 * g.halfSegment + btScalar(4.0 / 3.0) * g.radius);
            v = std::max<btScalar>(v, 1e-9f);
            sum += c->bodyLocal.getOrigin() * v;
            vol += v;
        }
        SetCom(b, vol > 0 ? sum / vol : btVector3(0, 0, 0));
    }
    if (b.kinematic) return;
    btScalar m = std::max(rb.mass_, 1e-7f);
    btVector3 inertia;
    b.compound->calculateLocalInertia(m, inertia);
    inertia.setMax(btVector3(m, m, m) * btScalar(1e-4));
    const btVector3 oldInertia = b.body->getLocalInertia();
    if (b.body->getInvMass() != 1 / m || (oldInertia - inertia).length2() > btScalar(1e-12) * m * m) Wake(b);
    b.body->setMassProps(m, inertia);
    b.body->updateInertiaTensor();
}

void Impl::SetKinematic(BodyRec& b, bool on) {
    if (b.kinematic == on) return;
    RemoveBodyFromWorld(b);
    b.kinematic = on;
    AddBodyToWorld(b);
}

}  // namespace physics_detail

// ---------------------------------------------------------------- PhysicsWorld

using physics_detail::Impl;

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>(world, *this)) {}
PhysicsWorld::~PhysicsWorld() = default;

Vector3 PhysicsWorld::gravity() const {
    return impl_->gravity;
}

void PhysicsWorld::SetGravity(Vector3 g) {
    impl_->gravity = g;
    impl_->dyn.setGravity(physics_detail::Bt(g));
    for (auto& b : impl_->bodies) {
        impl_->ApplyBodySettings(*b);
        Impl::Wake(*b);
    }
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    impl_->SetLayerCollision(a, b, !ignore);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return !impl_->LayersCollide(a, b);
}

bool PhysicsWorld::queriesHitTriggers() const {
    return impl_->queriesHitTriggers;
}
void PhysicsWorld::SetQueriesHitTriggers(bool on) {
    if (impl_->queriesHitTriggers != on) impl_->NoteStaticChangeEverywhere();
    impl_->queriesHitTriggers = on;
}
bool PhysicsWorld::interpolationEnabled() const {
    return impl_->interpolationEnabled;
}

void PhysicsWorld::SetInterpolationEnabled(bool on) {
    impl_->interpolationEnabled = on;
    if (!on) impl_->HideInterpolated();
}

bool PhysicsWorld::autoSyncTransforms() const {
    return impl_->autoSync;
}
void PhysicsWorld::SetAutoSyncTransforms(bool on) {
    impl_->autoSync = on;
}

void PhysicsWorld::SyncTransforms() {
    impl_->HideInterpolated();
    impl_->SyncMoved();
    impl_->UpdateDirtyMasses();
}

int PhysicsWorld::bodyCount() const {
    return static_cast<int>(impl_->bodies.size());
}
int PhysicsWorld::sleepingBodyCount() const {
    return impl_->sleepingBodyCount();
}
int PhysicsWorld::colliderCount() const {
    return static_cast<int>(impl_->colliders.size());
}
long long PhysicsWorld::stepCount() const {
    return impl_->steps;
}
long long PhysicsWorld::transformSyncCount() const {
    return impl_->transformSyncs;
}

void PhysicsWorld::BeginFrame() {
    impl_->BeginFrame();
}

void PhysicsWorld::PhysicsStep(float dt) {
    impl_->Step(dt);
    // The last step of a frame leaves the interpolated pose up for the frame's drawing.
    const TimeState& t = world_.time();
    double rest = t.accumulator - t.fixedDeltaTime;
    if (t.fixedDeltaTime > 0 && rest + 1e-7 < t.fixedDeltaTime)
        impl_->ShowInterpolated(static_cast<float>(std::max(0.0, rest) / t.fixedDeltaTime));
}

void PhysicsWorld::WorldShutdown() {
    impl_->shuttingDown = true;
}

Rigidbody* RaycastHit::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

Transform* RaycastHit::transform() const {
    if (Rigidbody* rb = rigidbody()) return &rb->transform();
    return collider ? &collider->transform() : nullptr;
}

}  // namespace eng
