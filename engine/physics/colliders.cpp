// The collider components: registration with the physics world and their shape descriptions.
#include <cmath>

#include "engine/physics/detail/impl.h"

namespace eng {

using physics_detail::Bt;
using physics_detail::Eng;

// Ties collider components to the physics world. Enabling a collider registers it and disabling
// removes it; in between, setters report through ShapeChanged, which does nothing while the
// collider has no record. The shape() overrides pack each component's fields into one common
// description, tagged by kind.
Collider::~Collider() = default;

void Collider::OnEnable() {
    world().GetSubsystem<PhysicsWorld>().impl().AddCollider(*this);
}

void Collider::OnDisable() {
    // FindSubsystem can give null, and then there is no world left to unregister from.
    if (auto* pw = world().FindSubsystem<PhysicsWorld>()) pw->impl().RemoveCollider(*this);
}

void Collider::SetIsTrigger(bool on) {
    if (on == isTrigger_) return;
    isTrigger_ = on;
    ShapeChanged();
}

void Collider::ShapeChanged() {
    if (!rec_) return;
    if (auto* pw = world().FindSubsystem<PhysicsWorld>()) pw->impl().ColliderChanged(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    // A record already knows its body, and a null body there means static scenery. Without a
    // record the hierarchy is searched instead.
    if (rec_) return rec_->body ? rec_->body->comp : nullptr;
    return GetComponentInParent<Rigidbody>();
}

Vector3 Collider::ClosestPoint(Vector3 position) const {
    if (!rec_) return position;
    return world().GetSubsystem<PhysicsWorld>().ClosestPoint(*this, position);
}

bool Collider::GetBounds(Vector3& min, Vector3& max) const {
    // On false, min and max are left as the caller had them.
    if (!rec_ || !rec_->inQuery) return false;
    btVector3 mn, mx;
    rec_->shape->getAabb(rec_->pose, mn, mx);
    min = Eng(mn);
    max = Eng(mx);
    return true;
}

ColliderShape BoxCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.center = center_;
    s.size = size_;
    return s;
}

ColliderShape SphereCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.center = center_;
    s.radius = radius_;
    return s;
}

ColliderShape CapsuleCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.center = center_;
    s.radius = radius_;
    s.height = height_;
    s.direction = direction_;
    return s;
}

ColliderShape MeshCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Mesh;
    // These point into the collider's own vectors, so they hold only while it lives and its mesh
    // is not replaced.
    s.vertices = &vertices_;
    s.triangles = &triangles_;
    return s;
}

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    ShapeChanged();
}

MeshCollider::Mesh MeshCollider::SegmentTube(Vector3 a, Vector3 b, float halfWidth) {
    Vector3 d = b - a;
    Vector3 dir = d.normalized();
    if (dir.sqrMagnitude() == 0) dir = Vector3::right();
    // The helper must not be nearly parallel to dir, or the cross product below would shrink
    // towards zero.
    Vector3 helper = std::fabs(dir.y) < 0.9f ? Vector3::up() : Vector3::right();
    Vector3 u = Vector3::Cross(dir, helper).normalized() * halfWidth;
    Vector3 v = Vector3::Cross(dir, u).normalized() * halfWidth;
    Mesh m;
    for (Vector3 end : {a, b})
        for (Vector3 corner : {u + v, u - v, -u - v, -u + v}) m.vertices.push_back(end + corner);
    // Four sides, then the two end caps.
    for (int i = 0; i < 4; ++i) {
        // Vertices 0-3 ring a and 4-7 ring b. The last side wraps round: i = 3 gives n = 0 and
        // triangles 3,0,4 and 3,4,7.
        int n = (i + 1) % 4;
        m.triangles.insert(m.triangles.end(), {i, n, 4 + n, i, 4 + n, 4 + i});
    }
    m.triangles.insert(m.triangles.end(), {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7});
    return m;
}

ColliderShape CharacterController::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Character;
    s.center = center_;
    s.radius = radius_;
    s.height = height_;
    return s;
}

}  // namespace eng
