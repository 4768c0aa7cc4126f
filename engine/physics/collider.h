#pragma once
// Colliders: the shapes of bodies, of static scenery and of trigger volumes.
//
// A collider belongs to the nearest Rigidbody on its own object or above it; the colliders of one
// body (on the body's object and on its children) form one compound body. A collider with no body
// above it is static scenery. Sizes are in the collider's local space and scale with its transform.
//
// Shape fields are set through setters so that a change reaches the physics world at once; scene
// files set them before the collider is enabled.
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"

namespace eng {

class Rigidbody;
namespace physics_detail {
struct Impl;
struct ColliderRec;
}  // namespace physics_detail

// What a collider's shape is, for the physics world.
struct ColliderShape {
    enum class Kind { Box, Sphere, Capsule, Mesh, Character };
    Kind kind = Kind::Box;
    Vector3 center;
    Vector3 size{1, 1, 1};                           // box, full size
    float radius = 0.5f;                             // sphere, capsule
    float height = 2.0f;                             // capsule, caps included
    int direction = 1;                               // capsule axis: 0 x, 1 y, 2 z
    const std::vector<Vector3>* vertices = nullptr;  // mesh
    const std::vector<int>* triangles = nullptr;     // mesh, three indices per triangle
};

class Collider : public Component {
public:
    ~Collider() override;

    // The grip of the surface: a wheel resting on this collider has its tyre's grip (along and
    // across) times this; 1 is dry asphalt, about 0.6 packed snow, 0.2 ice. Read every step.
    float friction = 1.0f;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on);

    // The body this collider belongs to, or nullptr for static scenery.
    Rigidbody* attachedRigidbody() const;

    // The point of this collider nearest to `position` (see PhysicsWorld::ClosestPoint).
    Vector3 ClosestPoint(Vector3 position) const;
    // World-space box around the collider; false when it is not in the physics world.
    bool GetBounds(Vector3& min, Vector3& max) const;

    virtual ColliderShape shape() const = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    // Subclasses call this after a shape field changed.
    void ShapeChanged();

    bool isTrigger_ = false;

private:
    friend struct physics_detail::Impl;
    physics_detail::ColliderRec* rec_ = nullptr;
};

class BoxCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c) {
        center_ = c;
        ShapeChanged();
    }
    Vector3 size() const { return size_; }
    void SetSize(Vector3 s) {
        size_ = s;
        ShapeChanged();
    }

    ColliderShape shape() const override;

    template <class V>
    void Reflect(V& v) {
        v("isTrigger", isTrigger_);
        v("center", center_);
        v("size", size_);
        v("friction", friction);
    }

private:
    Vector3 center_{};
    Vector3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c) {
        center_ = c;
        ShapeChanged();
    }
    float radius() const { return radius_; }
    void SetRadius(float r) {
        radius_ = r;
        ShapeChanged();
    }

    ColliderShape shape() const override;

    template <class V>
    void Reflect(V& v) {
        v("isTrigger", isTrigger_);
        v("center", center_);
        v("radius", radius_);
        v("friction", friction);
    }

private:
    Vector3 center_{};
    float radius_ = 0.5f;
};

// A capsule along one local axis; `height` includes both caps, so a height of at most twice the
// radius is a sphere.
class CapsuleCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c) {
        center_ = c;
        ShapeChanged();
    }
    float radius() const { return radius_; }
    void SetRadius(float r) {
        radius_ = r;
        ShapeChanged();
    }
    float height() const { return height_; }
    void SetHeight(float h) {
        height_ = h;
        ShapeChanged();
    }
    int direction() const { return direction_; }  // 0 x, 1 y, 2 z
    void SetDirection(int axis) {
        direction_ = axis;
        ShapeChanged();
    }

    ColliderShape shape() const override;

    template <class V>
    void Reflect(V& v) {
        v("isTrigger", isTrigger_);
        v("center", center_);
        v("radius", radius_);
        v("height", height_);
        v("direction", direction_);
        v("friction", friction);
    }

private:
    Vector3 center_{};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// A triangle mesh (not convex): roads, kerbs, contact wires. Static or on a kinematic body only:
// a dynamic body ignores its mesh colliders in the simulation (queries and triggers still see them).
class MeshCollider : public Collider {
public:
    struct Mesh {
        std::vector<Vector3> vertices;
        std::vector<int> triangles;
    };

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& triangles() const { return triangles_; }
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);
    void SetMesh(Mesh m) { SetMesh(std::move(m.vertices), std::move(m.triangles)); }

    // A thin square tube from a to b (local space), halfWidth to each side of the segment: eight
    // vertices, twelve triangles. Used for contact wires, whose nearest point is what matters.
    static Mesh SegmentTube(Vector3 a, Vector3 b, float halfWidth);

    ColliderShape shape() const override;

    template <class V>
    void Reflect(V& v) {
        v("isTrigger", isTrigger_);
        v("vertices", vertices_);
        v("triangles", triangles_);
        v("friction", friction);
    }

private:
    std::vector<Vector3> vertices_;
    std::vector<int> triangles_;
};

}  // namespace eng
