#pragma once
// Inside of the physics world. Only engine/physics/*.cpp include this (it brings in Bullet).
//
// Two Bullet worlds share the shapes:
//   - the dynamics world simulates bodies (one compound of solid colliders each) against static
//     solid colliders;
//   - the query world holds every enabled collider as its own object (trigger or solid, static or
//     on a body, character capsules too). Ray casts, overlaps, sweeps and trigger detection run
//     there, so every answer names one collider. Its broadphase keeps only pairs that can raise
//     trigger events; exact overlap tests decide them.
//
// Every transform that carries a body or a collider is watched (Transform::SetWatcher): its world
// lists it when it moves, and the sync re-reads only the listed ones (SyncMoved), before each step,
// after the write-back (for what rides on moved bodies) and before a query when the list is not
// empty. Each record keeps the transform version it last matched, so the physics' own writes to
// transforms (write-back, interpolated poses, character moves) are recognised and cost nothing.
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ref.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/configurable_joint.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"

namespace eng::physics_detail {

inline btVector3 Bt(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 Eng(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion Bt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion Eng(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
inline btTransform Pose(Vector3 p, Quaternion q) {
    return btTransform(Bt(q), Bt(p));
}
inline btTransform Translation(const btVector3& t) {
    return btTransform(btQuaternion::getIdentity(), t);
}

enum class Kind : std::uint8_t { Box, Sphere, Capsule, Mesh, Character };

// A collider's geometry in its own frame, in world units (scale applied).
struct Geom {
    Kind kind = Kind::Box;
    btVector3 halfExtents{0, 0, 0};
    float radius = 0;
    float halfSegment = 0;  // capsule: half the distance between the cap centres
    int axis = 1;           // capsule axis in the collider frame
};

struct BodyRec;
struct ColliderRec;
struct Impl;
namespace geo {
struct Probe;
}

// What the physics keeps on a transform it watches: the body and the colliders on that object.
struct WatchRec {
    Transform* transform = nullptr;
    BodyRec* body = nullptr;
    std::vector<ColliderRec*> colliders;
    size_t index = 0;  // in Impl::watches
};

struct ColliderRec {
    std::uint64_t id = 0;
    const Impl* owner = nullptr;
    Collider* comp = nullptr;
    Transform* transform = nullptr;
    size_t index = 0;  // in Impl::colliders

    Geom geom;
    Vector3 scale{1, 1, 1};
    std::unique_ptr<btCollisionShape> shape;  // shared by both worlds; nullptr for an empty mesh
    std::vector<btScalar> meshVertices;
    std::vector<int> meshTriangles;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;

    btCollisionObject query;  // in the query world
    bool inQuery = false;
    // Where the query object's box was last put, and how often it was put anywhere or reshaped: a
    // pair of colliders neither of which was placed anew since their last exact test still gives
    // the same answer.
    btTransform placedPose = btTransform::getIdentity();
    std::uint64_t placements = 0;
    std::unique_ptr<btCollisionObject> sim;  // a static solid collider in the dynamics world
    BodyRec* body = nullptr;
    bool inCompound = false;
    bool trigger = false;

    btTransform bodyLocal = btTransform::getIdentity();  // collider frame in its body's transform frame
    btTransform pose = btTransform::getIdentity();       // collider frame in the world
    std::uint64_t lastVersion = 0;                       // transform version that pose matches
    // While its body shows an interpolated pose: the transform version then, if it was in step.
    std::uint64_t shownVersion = 0;

    bool mover() const { return body != nullptr || geom.kind == Kind::Character; }
    bool convex() const { return geom.kind != Kind::Mesh; }
};

struct BodyRec {
    std::uint64_t id = 0;
    Rigidbody* comp = nullptr;
    Transform* transform = nullptr;
    size_t index = 0;  // in Impl::bodies

    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;  // keeps the compound from ever being empty
    std::unique_ptr<btRigidBody> body;
    bool inWorld = false;
    bool kinematic = false;
    std::vector<ColliderRec*> colliders;
    std::vector<WheelCollider*> wheels;
    btVector3 com{0, 0, 0};  // centre of mass in the transform frame
    bool massDirty = true;
    bool massListed = false;        // on Impl::massDirtyBodies
    std::uint64_t lastVersion = 0;  // transform version the Bullet pose matches

    // Interpolation: simulated poses (transform frame) before and after the last step.
    btTransform prevPose = btTransform::getIdentity();
    btTransform currPose = btTransform::getIdentity();
    std::uint64_t shownVersion = 0;  // transform version after an interpolated pose was shown
    bool showing = false;

    // The pose of the body's transform as simulated.
    btTransform TransformPose() const { return body->getWorldTransform() * Translation(-com); }
    bool dynamic() const { return !kinematic; }
    // A dynamic body at rest long enough is left out of the step until something wakes it.
    bool asleep() const { return dynamic() && inWorld && !body->isActive(); }
};

// What a joint was built from; a change rebuilds it.
struct JointConfig {
    std::uint64_t bodyA = 0, bodyB = 0;
    bool kinematicA = false, kinematicB = false;
    Vector3 anchor, axis, secondaryAxis, connectedAnchor;
    bool autoConfigure = true;
    ConfigurableJointMotion motion[6]{};
    float linearLimit = 0, lowX = 0, highX = 0, limitY = 0, limitZ = 0;
    JointProjectionMode projection = JointProjectionMode::None;
    float projectionDistance = 0, projectionAngle = 0;
    bool enableCollision = false;
    bool operator==(const JointConfig&) const = default;
};

struct JointRec {
    ConfigurableJoint* comp = nullptr;
    size_t index = 0;
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    BodyRec* a = nullptr;
    BodyRec* b = nullptr;
    JointConfig built;
    bool valid = false;  // `built` describes the current constraint (or a logged failure)
    bool warned = false;
};

struct PairState {
    std::uint64_t idA = 0, idB = 0;  // idA < idB
    ColliderRec* a = nullptr;
    ColliderRec* b = nullptr;
};

// The last exact test of a candidate trigger pair, and the placements of both it was made at.
struct PairTest {
    std::uint64_t idA = 0, idB = 0;  // idA < idB
    std::uint64_t placementsA = 0, placementsB = 0;
    bool overlap = false;
};

struct TriggerEvent {
    enum Type { Enter, Stay, Exit } type;
    Ref<Collider> a, b;
};

// Broadphase filter of the query world: only pairs that may raise trigger events.
struct TriggerPairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct QueryFilter {
    LayerMask mask = kAllLayers;
    bool triggers = true;
};

struct Impl {
    Impl(World& w, PhysicsWorld& owner);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    World& world;
    PhysicsWorld& owner;

    btDefaultCollisionConfiguration simConfig;
    btCollisionDispatcher simDispatcher{&simConfig};
    btDbvtBroadphase simBroadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn{&simDispatcher, &simBroadphase, &solver, &simConfig};

    btDefaultCollisionConfiguration queryConfig;
    btCollisionDispatcher queryDispatcher{&queryConfig};
    btDbvtBroadphase queryBroadphase;
    btCollisionWorld qworld{&queryDispatcher, &queryBroadphase, &queryConfig};
    TriggerPairFilter pairFilter;

    std::vector<std::unique_ptr<ColliderRec>> colliders;
    std::vector<std::unique_ptr<BodyRec>> bodies;
    std::vector<std::unique_ptr<JointRec>> joints;
    std::vector<WheelCollider*> looseWheels;  // enabled wheels with no body yet
    std::vector<std::unique_ptr<WatchRec>> watches;
    std::vector<Transform*> moved;          // scratch of SyncMoved
    std::vector<BodyRec*> massDirtyBodies;  // mass or centre of mass to recompute before the step
    long long transformSyncs = 0;           // records re-read from moved transforms (a counter)
    std::uint64_t nextId = 1;

    std::uint32_t collides[kLayerCount];  // bit b of collides[a]: layers a and b collide
    bool queriesHitTriggers = true;
    bool interpolationEnabled = true;
    bool autoSync = true;
    bool shuttingDown = false;
    bool inSimulation = false;
    long long steps = 0;
    std::uint64_t staticVersion = 1;  // see PhysicsWorld::staticVersion
    // Where each still collider's change since staticChangesFrom touched (its box before and after):
    // a search about one place stays good while no change since it met that place. A change that
    // touches every place (the trigger setting) empties the log and moves staticChangesFrom on.
    struct StaticChange {
        std::uint64_t version;
        btVector3 min, max;
    };
    std::vector<StaticChange> staticChanges;  // oldest first
    std::uint64_t staticChangesFrom = 1;      // every change after this version is in the log
    void NoteStaticChange(const btVector3& min, const btVector3& max);
    void NoteStaticChange(const ColliderRec& r);  // at the collider's box in the query world
    void NoteStaticChangeEverywhere();
    bool StaticChangedNear(std::uint64_t since, const btVector3& min, const btVector3& max) const;
    // Grows whenever a query object's box is put anywhere anew, or one is added or removed: a set of
    // colliders gathered from the query tree holds while it stays (RayGroup).
    std::uint64_t queryLayout = 1;
    Vector3 gravity{0, -9.81f, 0};

    std::vector<PairState> pairs;            // sorted by (idA, idB)
    std::vector<PairTest> pairTests;         // of the last step's candidate pairs, sorted likewise
    std::vector<TriggerEvent> pendingExits;  // from colliders that left the world

    // ---- the step (physics_world.cpp) ----
    void Step(float dt);
    void SyncMoved();     // re-reads the bodies and colliders on transforms listed as moved
    void SyncForQuery();  // the same when automatic syncing is on and anything moved
    void SyncBody(BodyRec& b);
    void SyncCollider(ColliderRec& c);
    void UpdateDirtyMasses();
    void MarkMassDirty(BodyRec& b);
    WatchRec& Watch(Transform& t);
    void ReleaseWatch(WatchRec& w);  // when nothing is left on it
    static WatchRec* WatchOf(const Transform& t) { return static_cast<WatchRec*>(t.watcher()); }
    void WriteBack();
    void BeginFrame();
    void ShowInterpolated(float alpha);
    void HideInterpolated();
    bool LayersCollide(int a, int b) const {
        return a >= 0 && a < kLayerCount && b >= 0 && b < kLayerCount && ((collides[a] >> b) & 1u);
    }
    void SetLayerCollision(int a, int b, bool collide);

    // ---- colliders ----
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void ColliderChanged(Collider& c);  // shape or trigger flag
    void ComputeFrame(ColliderRec& r);  // pose, geometry and scale from the component and transform
    bool BuildShape(ColliderRec& r);
    void Attach(ColliderRec& r);  // into the worlds, as static or as part of r.body
    void Detach(ColliderRec& r);
    void PlaceQuery(ColliderRec& r);  // query object to r.pose
    BodyRec* FindBodyFor(const Transform& t, const BodyRec* exclude) const;
    void Reattach(ColliderRec& r, BodyRec* body);

    // ---- bodies ----
    void AddBody(Rigidbody& rb);
    void RemoveBody(Rigidbody& rb);
    void AddBodyToWorld(BodyRec& b);
    void RemoveBodyFromWorld(BodyRec& b);
    void UpdateMass(BodyRec& b);
    void ApplyBodySettings(BodyRec& b);  // damping, gravity flags
    void SetKinematic(BodyRec& b, bool on);
    void TeleportBody(BodyRec& b, const btTransform& transformPose);
    void SetCom(BodyRec& b, const btVector3& com);
    // Wakes a sleeping body (a force, a velocity, a teleport, a joint, a changed wheel input).
    static void Wake(BodyRec& b) {
        if (b.dynamic()) b.body->activate();
    }
    // Wakes every body whose box meets this one (a static collider moved or went away under it).
    void WakeBodiesIn(const btVector3& min, const btVector3& max);
    // Wakes the bodies resting on a static collider: touching its box or standing on it by a wheel.
    void WakeBodiesOn(const ColliderRec& r);
    int sleepingBodyCount() const;

    // ---- wheels (wheel_collider.cpp) ----
    void AddWheel(WheelCollider& w);
    void RemoveWheel(WheelCollider& w);
    void ResolveLooseWheels();
    void StepWheels(BodyRec& b, float dt);
    // A sleeping body whose wheels were given another motor, brake or steering than they last had
    // wakes; one whose wheels keep theirs stays asleep.
    bool WheelInputsChanged(const BodyRec& b) const;

    // ---- joints (configurable_joint.cpp) ----
    void AddJoint(ConfigurableJoint& j);
    void RemoveJoint(ConfigurableJoint& j);
    void SyncJoints();
    void DropJointsOf(BodyRec& b);
    void ProjectJoints();

    // ---- queries (queries.cpp) ----
    bool Accepts(const ColliderRec& r, const QueryFilter& f) const;
    QueryFilter Filter(LayerMask mask, QueryTriggerInteraction t) const {
        return {mask, t == QueryTriggerInteraction::UseGlobal ? queriesHitTriggers
                                                              : t == QueryTriggerInteraction::Collide};
    }
    bool Raycast(const btVector3& from, const btVector3& dir, float maxDistance, const QueryFilter& f,
                 RaycastHit* hit);
    // Among `among` only, when given: colliders gathered about the ray beforehand.
    std::vector<RaycastHit> RaycastAll(const btVector3& from, const btVector3& dir, float maxDistance,
                                       const QueryFilter& f, const std::vector<void*>* among = nullptr);
    std::vector<Collider*> OverlapSphere(const btVector3& c, float r, const QueryFilter& f);
    std::vector<Collider*> OverlapBox(const btTransform& pose, const btVector3& he, const QueryFilter& f);
    btVector3 ClosestPoint(const ColliderRec& r, const btVector3& p) const;
    // The exact test of OverlapSphere and OverlapBox for one collider.
    static bool Overlaps(const ColliderRec& r, const geo::Probe& probe);
    // Bullet's ray test of the query world, with the colliders' own exact ray tests for boxes,
    // spheres and capsules (meshes go through their triangle trees as before): every collider the
    // callback accepts is reported where the segment enters it, as Bullet's rayTest reports.
    void RayTest(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb);
    // The colliders a wheel of `self` (layer `layer`) can stand on whose boxes in the query tree
    // meet the box from min to max, in the order of the tree's own walk.
    void GatherWheelColliders(const btVector3& min, const btVector3& max, const BodyRec* self, int layer,
                              std::vector<ColliderRec*>& out);
    // Nearest of those along a segment inside that box: the answer of a ray through the whole tree.
    bool WheelRay(const btVector3& from, const btVector3& to, const BodyRec* self, int layer,
                  const std::vector<ColliderRec*>& among, btVector3& point, btVector3& normal,
                  float& fraction, ColliderRec*& hitRec);

    // ---- triggers (triggers.cpp) ----
    void DetectTriggers();
    void DropPairsOf(ColliderRec& r);
    void Deliver(std::vector<TriggerEvent>& events);

    // ---- character controllers (character_controller.cpp) ----
    int MoveCharacter(CharacterController& cc, ColliderRec& r, Vector3 motion);

    static ColliderRec* RecOf(const btCollisionObject* o) {
        return o ? static_cast<ColliderRec*>(o->getUserPointer()) : nullptr;
    }
    static ColliderRec* RecOf(const Collider& c) { return c.rec_; }
    static BodyRec* RecOf(const Rigidbody& rb) { return rb.rec_; }
};

// Exact geometry (geometry.cpp).
namespace geo {
// A convex shape for exact tests: an oriented box, or a segment swept by a radius (sphere, capsule).
struct Probe {
    bool box = false;
    btTransform pose = btTransform::getIdentity();
    btVector3 halfExtents{0, 0, 0};
    btVector3 a{0, 0, 0}, b{0, 0, 0};
    float radius = 0;
};
Probe ProbeOf(const ColliderRec& r);
Probe BoxProbe(const btTransform& pose, const btVector3& he);
Probe SphereProbe(const btVector3& c, float r);
void ProbeAabb(const Probe& p, btVector3& min, btVector3& max);
bool Contains(const Probe& p, const btVector3& point);
btVector3 ClosestPoint(const Probe& p, const btVector3& point);  // the point itself when inside
bool Overlap(const Probe& p, const Probe& q);
bool OverlapTriangle(const Probe& p, const btVector3* tri);
btVector3 ClosestPointOnSegment(const btVector3& p, const btVector3& a, const btVector3& b);
btVector3 ClosestPointOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b,
                                 const btVector3& c);
// Meshes: `mesh` must be a mesh collider with a shape.
bool MeshOverlaps(const ColliderRec& mesh, const Probe& p);
btVector3 MeshClosestPoint(const ColliderRec& mesh, const btVector3& p);
// Whether a triangle lies within `radius` of p (MeshOverlaps of a sphere) and, if so, the point
// MeshClosestPoint gives, found among the triangles about the sphere alone.
bool MeshClosestPointWithin(const ColliderRec& mesh, const btVector3& p, btScalar radius, btVector3& closest);
// Where the segment from `from` to `to` enters a box, sphere or capsule: the fraction along it and
// the outward normal there. A segment that starts inside or touches nothing enters nothing.
bool RayEnter(const Probe& p, const btVector3& from, const btVector3& to, btScalar& fraction,
              btVector3& normal);
// Any two colliders (trigger detection); two meshes never overlap.
bool Overlap(const ColliderRec& a, const ColliderRec& b);
}  // namespace geo

}  // namespace eng::physics_detail
