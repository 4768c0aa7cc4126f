#pragma once
// A walking figure: an upright capsule moved by collide-and-slide, not by forces. It is a collider
// (queries hit it, triggers see it) but bodies do not collide with it, so a vehicle is never
// stopped by a passenger; the figure is pushed out of what it overlaps on its next Move.
//
// Move(d): push out of overlaps, step up by stepOffset when moving sideways on the ground, slide
// along what blocks the sideways part, then come down by the step and any downward part of d.
// The figure is grounded when it ends standing on a surface no steeper than slopeLimit. The capsule
// keeps a gap of contactOffset from what it touches. Setting the transform teleports it.
#include "engine/physics/collider.h"

namespace eng {

// Bits of what a Move touched.
struct CollisionFlags {
    static constexpr int None = 0;
    static constexpr int Sides = 1;
    static constexpr int Above = 2;
    static constexpr int Below = 4;
};

class CharacterController : public Collider {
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
    float height() const { return height_; }  // caps included
    void SetHeight(float h) {
        height_ = h;
        ShapeChanged();
    }
    float stepOffset = 0.3f;      // m
    float slopeLimit = 45.0f;     // degrees
    float skinWidth = 0.08f;      // kept for scene files; the gap used is contactOffset
    float contactOffset = 0.01f;  // m
    float minMoveDistance = 0.0f;

    // Moves by `motion` (world metres) and returns what was touched (CollisionFlags bits).
    int Move(Vector3 motion);
    bool isGrounded() const { return grounded_; }
    int collisionFlags() const { return flags_; }
    // Velocity of the last move (its displacement over the frame time).
    Vector3 velocity() const { return velocity_; }

    ColliderShape shape() const override;

    template <class V>
    void Reflect(V& v) {
        v("center", center_);
        v("radius", radius_);
        v("height", height_);
        v("stepOffset", stepOffset);
        v("slopeLimit", slopeLimit);
        v("skinWidth", skinWidth);
        v("contactOffset", contactOffset);
        v("minMoveDistance", minMoveDistance);
    }

private:
    friend struct physics_detail::Impl;
    Vector3 center_{};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    bool grounded_ = false;
    int flags_ = 0;
    Vector3 velocity_{};
};

}  // namespace eng
