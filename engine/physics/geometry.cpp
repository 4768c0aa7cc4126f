// Exact overlap and nearest-point tests on collider shapes.
//
// Bullet's own contact generation works with collision margins that round box corners, which
// would make ClosestPoint and overlaps several centimetres off; these tests use the true shapes.
// Convex pairs without a closed form (box-box, box-capsule) go through GJK on the margin-free cores;
// shapes against mesh triangles have closed forms.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/detail/impl.h"

namespace eng::physics_detail::geo {

namespace {

const btVector3 kAxes[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};

// Runs f(shape, transform) with the margin-free core of a probe (a box, a segment or a point).
template <class F>
bool WithCore(const Probe& p, F&& f) {
    if (p.box) {
        btBoxShape s(p.halfExtents);
        s.setMargin(0);
        return f(static_cast<const btConvexShape*>(&s), p.pose);
    }
    btVector3 d = p.b - p.a;
    btScalar len = d.length();
    if (len < btScalar(1e-6)) {
        btSphereShape s(0);
        return f(static_cast<const btConvexShape*>(&s), Translation(p.a));
    }
    btCapsuleShape s(0, len);  // a segment along Y
    btQuaternion q = shortestArcQuat(kAxes[1], d / len);
    return f(static_cast<const btConvexShape*>(&s), btTransform(q, (p.a + p.b) * 0.5f));
}

// Signed distance of two convex cores: the gap, or -1 when they interpenetrate.
btScalar CoreDistance(const btConvexShape* s0, const btTransform& t0, const btConvexShape* s1,
                      const btTransform& t1) {
    btGjkEpaSolver2::sResults res;
    btVector3 guess = t0.getOrigin() - t1.getOrigin();
    if (guess.length2() < btScalar(1e-12)) guess.setValue(1, 0, 0);
    if (btGjkEpaSolver2::Distance(s0, t0, s1, t1, guess, res)) return res.distance;
    return -1;
}

bool IsPoint(const Probe& p) {
    return !p.box && (p.b - p.a).length2() < btScalar(1e-12);
}

btVector3 ClosestPointOnBox(const btVector3& p, const btTransform& pose, const btVector3& he) {
    btVector3 local = pose.invXform(p);
    btVector3 c(btClamped(local.x(), -he.x(), he.x()), btClamped(local.y(), -he.y(), he.y()),
                btClamped(local.z(), -he.z(), he.z()));
    return pose * c;
}

// Squared distance between segments p1q1 and p2q2 (Ericson, Real-Time Collision Detection 5.1.9).
btScalar SegmentSegmentDist2(const btVector3& p1, const btVector3& q1, const btVector3& p2,
                             const btVector3& q2) {
    const btScalar eps = btScalar(1e-12);
    btVector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    btScalar a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    btScalar s, t;
    if (a <= eps && e <= eps) return r.length2();
    if (a <= eps) {
        s = 0;
        t = btClamped(f / e, btScalar(0), btScalar(1));
    } else {
        btScalar c = d1.dot(r);
        if (e <= eps) {
            t = 0;
            s = btClamped(-c / a, btScalar(0), btScalar(1));
        } else {
            btScalar b = d1.dot(d2);
            btScalar denom = a * e - b * b;
            s = denom != 0 ? btClamped((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = btClamped(-c / a, btScalar(0), btScalar(1));
            } else if (t > 1) {
                t = 1;
                s = btClamped((b - c) / a, btScalar(0), btScalar(1));
            }
        }
    }
    btVector3 c1 = p1 + d1 * s, c2 = p2 + d2 * t;
    return (c1 - c2).length2();
}

}  // namespace

btVector3 ClosestPointOnSegment(const btVector3& p, const btVector3& a, const btVector3& b) {
    btVector3 ab = b - a;
    btScalar l2 = ab.length2();
    if (l2 < btScalar(1e-12)) return a;
    btScalar t = btClamped((p - a).dot(ab) / l2, btScalar(0), btScalar(1));
    return a + ab * t;
}

// Ericson 5.1.5: the nearest point of triangle abc to p, by Voronoi regions.
btVector3 ClosestPointOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b,
                                 const btVector3& c) {
    btVector3 ab = b - a, ac = c - a, ap = p - a;
    btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    btVector3 bp = p - b;
    btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    btVector3 cp = p - c;
    btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    btScalar denom = va + vb + vc;
    if (std::fabs(denom) < btScalar(1e-20)) return a;  // degenerate triangle
    btScalar v = vb / denom, w = vc / denom;
    return a + ab * v + ac * w;
}

Probe BoxProbe(const btTransform& pose, const btVector3& he) {
    Probe p;
    p.box = true;
    p.pose = pose;
    p.halfExtents = he;
    return p;
}

Probe SphereProbe(const btVector3& c, float r) {
    Probe p;
    p.a = p.b = c;
    p.radius = r;
    p.pose = Translation(c);
    return p;
}

Probe ProbeOf(const ColliderRec& r) {
    const Geom& g = r.geom;
    switch (g.kind) {
        case Kind::Box:
            return BoxProbe(r.pose, g.halfExtents);
        case Kind::Sphere:
            return SphereProbe(r.pose.getOrigin(), g.radius);
        case Kind::Capsule:
        case Kind::Character: {
            Probe p;
            btVector3 axis = r.pose.getBasis().getColumn(g.axis) * g.halfSegment;
            p.a = r.pose.getOrigin() - axis;
            p.b = r.pose.getOrigin() + axis;
            p.radius = g.radius;
            p.pose = r.pose;
            return p;
        }
        case Kind::Mesh:
            break;
    }
    return SphereProbe(r.pose.getOrigin(), 0);
}

void ProbeAabb(const Probe& p, btVector3& mn, btVector3& mx) {
    if (p.box) {
        const btMatrix3x3& m = p.pose.getBasis();
        btVector3 ext(m[0].absolute().dot(p.halfExtents), m[1].absolute().dot(p.halfExtents),
                      m[2].absolute().dot(p.halfExtents));
        mn = p.pose.getOrigin() - ext;
        mx = p.pose.getOrigin() + ext;
        return;
    }
    btVector3 r(p.radius, p.radius, p.radius);
    mn = p.a;
    mn.setMin(p.b);
    mx = p.a;
    mx.setMax(p.b);
    mn -= r;
    mx += r;
}

bool Contains(const Probe& p, const btVector3& point) {
    if (p.box) {
        btVector3 l = p.pose.invXform(point);
        return std::fabs(l.x()) <= p.halfExtents.x() && std::fabs(l.y()) <= p.halfExtents.y() &&
               std::fabs(l.z()) <= p.halfExtents.z();
    }
    return (point - ClosestPointOnSegment(point, p.a, p.b)).length2() <= btScalar(p.radius) * p.radius;
}

btVector3 ClosestPoint(const Probe& p, const btVector3& point) {
    if (p.box) return ClosestPointOnBox(point, p.pose, p.halfExtents);
    btVector3 q = ClosestPointOnSegment(point, p.a, p.b);
    btVector3 d = point - q;
    btScalar len = d.length();
    if (len <= p.radius) return point;
    return q + d * (p.radius / len);
}

bool Overlap(const Probe& p, const Probe& q) {
    if (!p.box && !q.box) {
        btScalar r = p.radius + q.radius;
        return SegmentSegmentDist2(p.a, p.b, q.a, q.b) <= r * r;
    }
    if (p.box != q.box) {
        const Probe& box = p.box ? p : q;
        const Probe& round = p.box ? q : p;
        if (IsPoint(round)) {
            btScalar r = round.radius;
            return (ClosestPointOnBox(round.a, box.pose, box.halfExtents) - round.a).length2() <= r * r;
        }
    }
    btScalar inflate = p.radius + q.radius;
    return WithCore(p, [&](const btConvexShape* s0, const btTransform& t0) {
        return WithCore(q, [&](const btConvexShape* s1, const btTransform& t1) {
            btScalar d = CoreDistance(s0, t0, s1, t1);
            return d < 0 || d <= inflate;
        });
    });
}

namespace {

// Separating axes of a box and a triangle (Akenine-Möller): the box's faces, the triangle's plane
// and the nine crossings of their edges. Two convex polyhedra that no such axis parts overlap, so
// the test is exact; touching counts as overlapping. Trigger boxes on vehicles meet the road's
// triangles every step, where a general distance search per triangle was the dear part.
bool BoxTouchesTriangle(const Probe& box, const btVector3* tri) {
    const btVector3& h = box.halfExtents;
    const btVector3 v[3] = {box.pose.invXform(tri[0]), box.pose.invXform(tri[1]), box.pose.invXform(tri[2])};
    for (int i = 0; i < 3; ++i) {
        const btScalar lo = std::min({v[0][i], v[1][i], v[2][i]});
        const btScalar hi = std::max({v[0][i], v[1][i], v[2][i]});
        if (lo > h[i] || hi < -h[i]) return false;
    }
    const btVector3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    // Parted along `axis` when the triangle's span there lies wholly beyond the box's.
    auto parts = [&](const btVector3& axis) {
        const btScalar p0 = axis.dot(v[0]), p1 = axis.dot(v[1]), p2 = axis.dot(v[2]);
        const btScalar r = h.dot(axis.absolute());
        return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
    };
    if (parts(e[0].cross(e[1]))) return false;
    for (const btVector3& edge : e)
        for (const btVector3& unit : kAxes)
            if (parts(unit.cross(edge))) return false;
    return true;
}

// Squared distance from a segment to a triangle: zero where the segment passes through it, else
// the least of its ends against the triangle and of the segment against the triangle's edges
// (the nearest pair of two convex sets lies on one of those features).
btScalar SegmentTriangleDist2(const btVector3& a, const btVector3& b, const btVector3* tri) {
    const btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
    if (n.length2() > btScalar(1e-24)) {
        const btScalar da = n.dot(a - tri[0]), db = n.dot(b - tri[0]);
        if ((da <= 0 && db >= 0) || (da >= 0 && db <= 0)) {
            const btVector3 x = da == db ? a : a + (b - a) * (da / (da - db));
            bool inside = true;
            for (int i = 0; i < 3 && inside; ++i)
                inside = (tri[(i + 1) % 3] - tri[i]).cross(x - tri[i]).dot(n) >= 0;
            if (inside) return 0;
        }
    }
    btScalar best = (ClosestPointOnTriangle(a, tri[0], tri[1], tri[2]) - a).length2();
    best = std::min(best, (ClosestPointOnTriangle(b, tri[0], tri[1], tri[2]) - b).length2());
    for (int i = 0; i < 3; ++i) best = std::min(best, SegmentSegmentDist2(a, b, tri[i], tri[(i + 1) % 3]));
    return best;
}

}  // namespace

bool OverlapTriangle(const Probe& p, const btVector3* tri) {
    if (p.box) return BoxTouchesTriangle(p, tri);
    if (IsPoint(p)) {
        btVector3 c = ClosestPointOnTriangle(p.a, tri[0], tri[1], tri[2]);
        return (c - p.a).length2() <= btScalar(p.radius) * p.radius;
    }
    return SegmentTriangleDist2(p.a, p.b, tri) <= btScalar(p.radius) * p.radius;
}

namespace {

// Slabs of the box in its own frame; the face crossed last on the way in is the one entered.
bool RayEnterBox(const Probe& p, const btVector3& from, const btVector3& to, btScalar& fraction,
                 btVector3& normal) {
    const btVector3 o = p.pose.invXform(from);
    const btVector3 d = p.pose.getBasis().transpose() * (to - from);
    btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        const btScalar h = p.halfExtents[i];
        if (std::fabs(d[i]) < btScalar(1e-12)) {
            if (std::fabs(o[i]) > h) return false;  // alongside the slab, outside it
            continue;
        }
        btScalar t0 = (-h - o[i]) / d[i], t1 = (h - o[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            axis = i;
        }
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    if (axis < 0 || enter < 0 || enter > 1) return false;  // inside from the start, or beyond the end
    btVector3 n(0, 0, 0);
    n[axis] = d[axis] > 0 ? -1 : 1;
    fraction = enter;
    normal = p.pose.getBasis() * n;
    return true;
}

// First t in [0, 1] at which from + t * d meets the sphere about c.
bool RayEnterSphere(const btVector3& from, const btVector3& d, const btVector3& c, btScalar r, btScalar& t) {
    const btVector3 m = from - c;
    const btScalar a = d.length2(), b = m.dot(d), k = m.length2() - r * r;
    const btScalar disc = b * b - a * k;
    if (a < btScalar(1e-24) || disc < 0) return false;
    const btScalar hit = (-b - std::sqrt(disc)) / a;
    if (hit < 0 || hit > 1) return false;
    t = hit;
    return true;
}

// A sphere is a capsule whose segment has no length: the side of the cylinder about the segment,
// then the caps.
bool RayEnterRound(const Probe& p, const btVector3& from, const btVector3& to, btScalar& fraction,
                   btVector3& normal) {
    const btVector3 d = to - from;
    btScalar best = BT_LARGE_FLOAT, t = 0;
    const btVector3 ab = p.b - p.a;
    const btScalar len2 = ab.length2();
    if (len2 > btScalar(1e-12)) {
        const btVector3 u = ab / std::sqrt(len2);
        const btVector3 m = from - p.a;
        const btVector3 dp = d - u * d.dot(u), mp = m - u * m.dot(u);
        const btScalar a = dp.length2(), b = mp.dot(dp), k = mp.length2() - btScalar(p.radius) * p.radius;
        const btScalar disc = b * b - a * k;
        if (a > btScalar(1e-24) && disc >= 0) {
            const btScalar hit = (-b - std::sqrt(disc)) / a;
            const btScalar s = (m + d * hit).dot(u);
            if (hit >= 0 && hit <= 1 && s >= 0 && s * s <= len2) best = hit;
        }
        if (RayEnterSphere(from, d, p.b, p.radius, t)) best = std::min(best, t);
    }
    if (RayEnterSphere(from, d, p.a, p.radius, t)) best = std::min(best, t);
    if (best > 1) return false;
    const btVector3 at = from + d * best;
    btVector3 n = at - ClosestPointOnSegment(at, p.a, p.b);
    if (n.length2() < btScalar(1e-24)) n = -d;
    fraction = best;
    normal = n.normalized();
    return true;
}

}  // namespace

bool RayEnter(const Probe& p, const btVector3& from, const btVector3& to, btScalar& fraction,
              btVector3& normal) {
    // Starting inside (the surface counts as inside, as in Contains) it enters nothing.
    if (Contains(p, from)) return false;
    return p.box ? RayEnterBox(p, from, to, fraction, normal) : RayEnterRound(p, from, to, fraction, normal);
}

namespace {

// Mesh triangles come in the mesh's own frame; probes are moved into it first.
Probe ToLocal(const Probe& p, const btTransform& inv) {
    Probe l = p;
    l.pose = inv * p.pose;
    l.a = inv * p.a;
    l.b = inv * p.b;
    return l;
}

struct OverlapCallback : btTriangleCallback {
    const Probe* probe = nullptr;
    bool hit = false;
    void processTriangle(btVector3* tri, int, int) override {
        if (!hit && OverlapTriangle(*probe, tri)) hit = true;
    }
};

struct NearestCallback : btTriangleCallback {
    btVector3 p{0, 0, 0};
    btVector3 best{0, 0, 0};
    btScalar best2 = BT_LARGE_FLOAT;
    bool any = false;
    void processTriangle(btVector3* tri, int, int) override {
        btVector3 c = ClosestPointOnTriangle(p, tri[0], tri[1], tri[2]);
        btScalar d2 = (c - p).length2();
        if (d2 < best2) {
            best2 = d2;
            best = c;
            any = true;
        }
    }
};

const btBvhTriangleMeshShape* MeshShape(const ColliderRec& r) {
    return static_cast<const btBvhTriangleMeshShape*>(r.shape.get());
}

}  // namespace

bool MeshOverlaps(const ColliderRec& mesh, const Probe& p) {
    if (!mesh.shape) return false;
    btTransform inv = mesh.pose.inverse();
    Probe local = ToLocal(p, inv);
    btVector3 mn, mx;
    ProbeAabb(local, mn, mx);
    OverlapCallback cb;
    cb.probe = &local;
    MeshShape(mesh)->processAllTriangles(&cb, mn, mx);
    return cb.hit;
}

btVector3 MeshClosestPoint(const ColliderRec& mesh, const btVector3& p) {
    if (!mesh.shape) return p;
    const btBvhTriangleMeshShape* shape = MeshShape(mesh);
    btTransform inv = mesh.pose.inverse();
    btVector3 lp = inv * p;
    btVector3 amin, amax;
    shape->getAabb(btTransform::getIdentity(), amin, amax);
    // Search a box around the point that grows until it holds a triangle nearer than its own half
    // size: every triangle nearer than that must cross the box, so the best one found is the answer.
    btVector3 clamped(btClamped(lp.x(), amin.x(), amax.x()), btClamped(lp.y(), amin.y(), amax.y()),
                      btClamped(lp.z(), amin.z(), amax.z()));
    btScalar reach = std::max<btScalar>((clamped - lp).length(), btScalar(0.25));
    btScalar whole = (amax - amin).length() + (clamped - lp).length() + 1;
    NearestCallback cb;
    cb.p = lp;
    for (int guard = 0; guard < 64; ++guard) {
        btVector3 h(reach, reach, reach);
        cb.any = false;
        cb.best2 = BT_LARGE_FLOAT;
        shape->processAllTriangles(&cb, lp - h, lp + h);
        if (cb.any && cb.best2 <= reach * reach) break;
        if (reach >= whole) break;
        reach = cb.any ? std::sqrt(cb.best2) * btScalar(1.001) + btScalar(1e-4) : reach * 4;
    }
    if (!cb.any) return p;
    return mesh.pose * cb.best;
}

// The nearest triangle within the radius is nearer than every triangle outside the sphere's box, so
// the box alone holds it; among triangles equally near, both searches keep the first the mesh's tree
// gives, which is the same triangle.
bool MeshClosestPointWithin(const ColliderRec& mesh, const btVector3& p, btScalar radius,
                            btVector3& closest) {
    if (!mesh.shape) return false;
    const btTransform inv = mesh.pose.inverse();
    NearestCallback cb;
    cb.p = inv * p;
    const btVector3 h(radius, radius, radius);
    MeshShape(mesh)->processAllTriangles(&cb, cb.p - h, cb.p + h);
    if (!cb.any || !(cb.best2 <= radius * radius)) return false;
    closest = mesh.pose * cb.best;
    return true;
}

bool Overlap(const ColliderRec& a, const ColliderRec& b) {
    if (!a.convex() && !b.convex()) return false;
    if (!a.convex()) return MeshOverlaps(a, ProbeOf(b));
    if (!b.convex()) return MeshOverlaps(b, ProbeOf(a));
    return Overlap(ProbeOf(a), ProbeOf(b));
}

}  // namespace eng::physics_detail::geo
