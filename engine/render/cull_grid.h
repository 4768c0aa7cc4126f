#pragma once
// View volumes and the coarse ground grid the renderer culls with. A city has thousands of renderers
// of which a view sees a few hundred: squares of the ground are tested against the view first, and
// only the renderers of squares the view cuts are tested one by one.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/math/math.h"

namespace eng {

struct PlaneEq {
    Vector3 n;  // unit, pointing into the volume
    float d;
};

// A convex volume bounded by six planes (a camera's clip volume, the sun's shadow box).
struct Frustum {
    PlaneEq p[6];
    bool SphereInside(Vector3 c, float r) const {
        for (const PlaneEq& q : p)
            if (Vector3::Dot(q.n, c) + q.d < -r) return false;
        return true;
    }
};

// The six planes of a view-projection's clip volume (pointing inwards).
Frustum FrustumOf(const Matrix4x4& viewProj);

// Squares of `cellSize` metres on the ground (X, Z), each with the box around the spheres placed in
// it this frame. Spheres wider than a square go to a square of their own that is always tested
// renderer by renderer.
class CullGrid {
public:
    // What a view makes of a square.
    enum State : std::uint8_t { kOutside, kPartial, kInside };

    explicit CullGrid(float cellSize = 64);

    // The square a sphere belongs to (made on first use). Ask again when the sphere moves.
    int CellFor(Vector3 centre, float radius);
    // Empties every square's box; then Include() each sphere of the frame in its square.
    void ClearBounds();
    void Include(int cell, Vector3 centre, float radius);

    // Every square against the volume, into `states` (one per square). A square is kOutside only
    // when every sphere in it fails Frustum::SphereInside, and kInside only when every one passes,
    // each with a margin for rounding; the others are kPartial.
    void Classify(const Frustum& volume, std::vector<std::uint8_t>& states) const;
    int cellCount() const { return static_cast<int>(boxes_.size()); }

private:
    struct Box {
        Vector3 lo, hi;
        bool empty = true;
    };
    static constexpr int kWideCell = 0;
    float size_;
    std::unordered_map<std::uint64_t, int> index_;  // (x, z) of a square -> its index
    std::vector<Box> boxes_;
};

}  // namespace eng
