#pragma once
// The physics of one world: rigid bodies, colliders, suspension wheels, joints and character
// controllers, simulated at the fixed step, and the queries game code asks of them.
//
// One physics step (World calls PhysicsStep after every component's FixedUpdate):
//   1. transforms moved by hand reach the physics world (kinematic bodies and static colliders follow
//      their transforms, dynamic bodies are teleported, colliders on children re-placed)
//   2. wheels cast their suspension rays and apply tyre forces
//   3. the simulation advances one step
//   4. dynamic bodies' poses are written back to their transforms; whatever rides on them (kinematic
//      bodies, figures, colliders of nested bodies) follows
//   5. trigger pairs are found; exits, then enters, then stays are delivered
//
// A dynamic body that has stood still for two seconds falls asleep: it is left out of the step (no
// wheel rays, no contacts with what is still, no write-back, its boxes not touched) until something
// wakes it: a moving body touching it, a force, a velocity or a teleport given to it, a joint built
// or dropped on it, its wheels given another motor, brake or steering input, a static collider
// under it moved or removed, the gravity or the layer matrix changed.
//
// The transforms of bodies and colliders are watched: each move lists the transform with its world
// (Transform::SetWatcher), so the physics re-reads exactly what moved and nothing else. Queries
// first take in every such move made since the last one — of any body or collider, a dynamic body
// teleported or a static collider still for hours alike — at the cost of one check when nothing
// moved. With autoSyncTransforms off they wait for the next step or SyncTransforms().
//
// Layers are the objects' layers (0..31). A collider's layer is its own object's layer; a body
// collides by the layers of its individual colliders.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/math/math.h"

namespace eng {

class Collider;
class Rigidbody;
namespace physics_detail {
struct Impl;
}

using LayerMask = std::uint32_t;
inline constexpr int kLayerCount = 32;
// Default ray casts skip this layer.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr LayerMask kAllLayers = 0xFFFFFFFFu;
inline constexpr LayerMask kDefaultRaycastLayers = ~(LayerMask{1} << kIgnoreRaycastLayer);
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Whether a query sees trigger colliders; UseGlobal follows PhysicsWorld::queriesHitTriggers().
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vector3 point;
    Vector3 normal;      // of the surface hit, facing the ray's origin
    float distance = 0;  // from the ray's origin, metres
    Collider* collider = nullptr;
    // The body the collider belongs to (nullptr for static colliders).
    Rigidbody* rigidbody() const;
    // The body's transform when the collider belongs to one, otherwise the collider's own.
    Transform* transform() const;
};

// The colliders about a group of short rays cast at one moment (a vehicle's sensors), gathered from
// the query tree in one search: each ray cast through the group then tests only those and gives what
// the same ray cast through the world gives. A ray reaching outside the group's box, or cast after any
// collider was placed anew, added or removed since the gathering, searches the world as usual.
class RayGroup {
public:
    // Colliders gathered (tests).
    size_t size() const { return colliders_.size(); }

private:
    friend class PhysicsWorld;
    std::vector<void*> colliders_;  // the physics' records of them
    Vector3 min_, max_;
    std::uint64_t layout_ = 0;
    bool gathered_ = false;
};

class PhysicsWorld final : public Subsystem {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    World& world() const { return world_; }

    Vector3 gravity() const;
    void SetGravity(Vector3 g);

    // Layer collision matrix (contacts, wheels, character controllers and trigger events; queries
    // use their own masks). Takes effect at once.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    // Project-wide default of QueryTriggerInteraction::UseGlobal (on: queries hit triggers).
    bool queriesHitTriggers() const;
    void SetQueriesHitTriggers(bool on);

    // Draw interpolated poses of bodies that ask for it between steps (on by default; a body asks
    // with Rigidbody::SetInterpolation).
    bool interpolationEnabled() const;
    void SetInterpolationEnabled(bool on);

    // Brings every transform change into the physics world now.
    void SyncTransforms();
    // Whether queries first take in the moves described above (on by default; figures moved by
    // CharacterController::Move always take in their own).
    bool autoSyncTransforms() const;
    void SetAutoSyncTransforms(bool on);

    // ---- queries ----
    // First hit along the ray. The direction need not be normalised; a zero direction hits nothing.
    // A collider that contains the origin is not hit.
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                 LayerMask layerMask = kDefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                 LayerMask layerMask = kDefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every collider along the ray, one hit each, nearest first.
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                                       LayerMask layerMask = kDefaultRaycastLayers,
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Gathers the colliders for rays lying inside the box from min to max (see RayGroup).
    RayGroup GatherRays(Vector3 min, Vector3 max);
    // RaycastAll of a ray of a group.
    std::vector<RaycastHit> RaycastAll(const RayGroup& group, Vector3 origin, Vector3 direction,
                                       float maxDistance, LayerMask layerMask = kDefaultRaycastLayers,
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Colliders touching or inside the sphere / the box, in the order they were enabled.
    std::vector<Collider*> OverlapSphere(
        Vector3 center, float radius, LayerMask layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents,
                                      Quaternion orientation = Quaternion::identity(),
                                      LayerMask layerMask = kAllLayers,
                                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The point of the collider nearest to `point`: the point itself when it is inside a box, sphere
    // or capsule; the nearest surface point of a mesh. A collider not in the world gives `point`.
    Vector3 ClosestPoint(const Collider& collider, Vector3 point);
    // Every collider whose bounding box meets the box about the sphere, in the order they were
    // enabled: all OverlapSphere(center, radius) could give and more, found without exact tests.
    std::vector<Collider*> CollidersNear(Vector3 center, float radius);
    // Whether one collider is among those OverlapSphere(center, radius) would give (any layer, the
    // global trigger setting): the same exact test, without the search.
    bool OverlapsSphere(const Collider& collider, Vector3 center, float radius);
    // OverlapsSphere and, when it holds, ClosestPoint(collider, center) into `closest`: the same
    // answers, but a mesh's triangles are searched once, about the sphere, for both.
    bool ClosestPointWithin(const Collider& collider, Vector3 center, float radius, Vector3& closest);
    // Grows whenever a collider not on a body is added, removed, moved or reshaped, or the global
    // trigger setting changes: what a query found among still colliders holds while it stays.
    // Takes in transform moves first, as a query does.
    std::uint64_t staticVersion();
    // Whether a still collider changed since `version` (a staticVersion reading) where it could meet
    // the box about the sphere: while it did not, what CollidersNear(center, radius) found then
    // holds every still collider an exact test inside that sphere can meet now. Answers yes when
    // the change is too old to tell. Takes in transform moves first, as a query does.
    bool StaticChangedNear(std::uint64_t version, Vector3 center, float radius);

    // ---- counters (tests, tools) ----
    int bodyCount() const;
    // Dynamic bodies asleep now (see Rigidbody::IsSleeping).
    int sleepingBodyCount() const;
    int colliderCount() const;
    long long stepCount() const;
    // Bodies and colliders re-read so far because their transforms had moved since the physics last
    // placed them (by hand, or riding on a moved body); the physics' own writes do not count.
    long long transformSyncCount() const;

    // ---- Subsystem ----
    void BeginFrame() override;
    void PhysicsStep(float dt) override;
    void WorldShutdown() override;

    // The implementation, for the physics components (opaque elsewhere).
    physics_detail::Impl& impl() { return *impl_; }

private:
    World& world_;
    std::unique_ptr<physics_detail::Impl> impl_;
};

// The physics of the current world, for game code.
class Physics {
public:
    static PhysicsWorld& world() { return World::Current().GetSubsystem<PhysicsWorld>(); }

    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                        LayerMask layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
        return world().Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
    }
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                        LayerMask layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
        return world().Raycast(origin, direction, maxDistance, layerMask, triggers);
    }
    static std::vector<RaycastHit> RaycastAll(
        Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
        LayerMask layerMask = kDefaultRaycastLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
        return world().RaycastAll(origin, direction, maxDistance, layerMask, triggers);
    }
    static std::vector<Collider*> OverlapSphere(
        Vector3 center, float radius, LayerMask layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
        return world().OverlapSphere(center, radius, layerMask, triggers);
    }
    static std::vector<Collider*> OverlapBox(
        Vector3 center, Vector3 halfExtents, Quaternion orientation = Quaternion::identity(),
        LayerMask layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
        return world().OverlapBox(center, halfExtents, orientation, layerMask, triggers);
    }
    static Vector3 ClosestPoint(const Collider& collider, Vector3 point) {
        return world().ClosestPoint(collider, point);
    }
    static bool OverlapsSphere(const Collider& collider, Vector3 center, float radius) {
        return world().OverlapsSphere(collider, center, radius);
    }
    static bool ClosestPointWithin(const Collider& collider, Vector3 center, float radius, Vector3& closest) {
        return world().ClosestPointWithin(collider, center, radius, closest);
    }
    static void IgnoreLayerCollision(int a, int b, bool ignore = true) {
        world().IgnoreLayerCollision(a, b, ignore);
    }
    static bool GetIgnoreLayerCollision(int a, int b) { return world().GetIgnoreLayerCollision(a, b); }
    static Vector3 gravity() { return world().gravity(); }
    static void SetGravity(Vector3 g) { world().SetGravity(g); }
    static void SyncTransforms() { world().SyncTransforms(); }
};

// Registers every physics component with the scene component registry.
void RegisterPhysicsComponents();

}  // namespace eng
