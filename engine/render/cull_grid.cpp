#include "engine/render/cull_grid.h"

#include <cmath>
#include <limits>

namespace eng {

Frustum FrustumOf(const Matrix4x4& m) {
    auto row = [&](int i) { return Vector4(m.at(i, 0), m.at(i, 1), m.at(i, 2), m.at(i, 3)); };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Vector4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    Frustum f;
    for (int i = 0; i < 6; ++i) {
        Vector3 n = planes[i].xyz();
        float len = n.magnitude();
        if (len < 1e-12f) len = 1;
        f.p[i] = {n / len, planes[i].w / len};
    }
    return f;
}

CullGrid::CullGrid(float cellSize) : size_(cellSize > 1 ? cellSize : 1) {
    boxes_.emplace_back();  // kWideCell
}

int CullGrid::CellFor(Vector3 centre, float radius) {
    // Not finite (a broken transform): tested on its own, as the sphere test treats it.
    if (!(radius <= size_) || !std::isfinite(centre.x) || !std::isfinite(centre.y) ||
        !std::isfinite(centre.z))
        return kWideCell;
    const double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max() / 2);
    const double fx = std::floor(static_cast<double>(centre.x) / size_);
    const double fz = std::floor(static_cast<double>(centre.z) / size_);
    if (std::fabs(fx) > limit || std::fabs(fz) > limit) return kWideCell;
    const auto x = static_cast<std::uint32_t>(static_cast<std::int32_t>(fx));
    const auto z = static_cast<std::uint32_t>(static_cast<std::int32_t>(fz));
    const std::uint64_t key = (static_cast<std::uint64_t>(x) << 32) | z;
    auto [it, added] = index_.try_emplace(key, static_cast<int>(boxes_.size()));
    if (added) boxes_.emplace_back();
    return it->second;
}

void CullGrid::ClearBounds() {
    for (Box& b : boxes_) b.empty = true;
}

void CullGrid::Include(int cell, Vector3 centre, float radius) {
    Box& b = boxes_[static_cast<size_t>(cell)];
    const Vector3 r{radius, radius, radius};
    if (b.empty) {
        b.lo = centre - r;
        b.hi = centre + r;
        b.empty = false;
        return;
    }
    b.lo = Vector3::Min(b.lo, centre - r);
    b.hi = Vector3::Max(b.hi, centre + r);
}

void CullGrid::Classify(const Frustum& volume, std::vector<std::uint8_t>& states) const {
    states.assign(boxes_.size(), kOutside);
    // Squares near a plane are left to the test of each sphere, so that rounding in the box
    // never decides a renderer's fate: a centimetre, and more far from the origin.
    auto slackAt = [](const PlaneEq& q, Vector3 p) {
        return 0.01f + 1e-4f * (std::fabs(q.d) + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
    };
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const Box& b = boxes_[i];
        if (b.empty) continue;
        if (static_cast<int>(i) == kWideCell) {
            states[i] = kPartial;
            continue;
        }
        std::uint8_t state = kInside;
        for (const PlaneEq& q : volume.p) {
            // The box's corners furthest along the plane's normal and against it.
            const Vector3 far{q.n.x >= 0 ? b.hi.x : b.lo.x, q.n.y >= 0 ? b.hi.y : b.lo.y,
                              q.n.z >= 0 ? b.hi.z : b.lo.z};
            const Vector3 near{q.n.x >= 0 ? b.lo.x : b.hi.x, q.n.y >= 0 ? b.lo.y : b.hi.y,
                               q.n.z >= 0 ? b.lo.z : b.hi.z};
            // A plane that is not a number rejects nothing, as in the sphere test.
            if (Vector3::Dot(q.n, far) + q.d < -slackAt(q, far)) {
                state = kOutside;
                break;
            }
            if (Vector3::Dot(q.n, near) + q.d < slackAt(q, near)) state = kPartial;
        }
        states[i] = state;
    }
}

}  // namespace eng
