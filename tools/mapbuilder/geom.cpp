/*
 * Builds and measures sampled polylines, each sample holding a point, a unit tangent and a signed
 * radius. Connector picks the shape that joins two headings: Line, Arc or the Bezier helper, with
 * the pieces chained by Append. PointAt, SubPath and PathLength share one measure, the sum of the
 * chords between samples, so a sampled arc counts slightly shorter than the true curve. The last
 * functions are separate distance, crossing and hull tests on plain points.
 */
#include "tools/mapbuilder/geom.h"

#include <algorithm>
#include <limits>

namespace mapbuilder {

double PathLength(const Path& path) {
    double len = 0;
    for (size_t i = 1; i < path.size(); ++i) len += Distance(path[i - 1].p, path[i].p);
    return len;
}

Path Offset(const Path& path, double d) {
    Path out;
    out.reserve(path.size());
    for (const Sample& s : path) {
        // Signed radius (positive on a left-hand curve) grows by d when shifted to the right.
        double r = s.radius == 0 ? 0 : s.radius + d;
        // The tangent carries over unchanged because a parallel curve keeps its heading. A
        // right-hand bend of radius -20 shifted by 3 becomes -17, which is tighter.
        out.push_back({s.p + s.t.Right() * d, s.t, r});
    }
    return out;
}

namespace {
Sample Lerp(const Sample& a, const Sample& b, double k) {
    Vec2 t = (a.t * (1 - k) + b.t * k).Normalized();
    // Opposite tangents cancel halfway and have no direction, so the earlier one stands in.
    if (t.Length() == 0) t = a.t;
    return {a.p * (1 - k) + b.p * k, t, k < 0.5 ? a.radius : b.radius};
}
}  // namespace

Sample PointAt(const Path& path, double s) {
    if (path.empty()) return {};
    if (s <= 0) return path.front();
    double acc = 0;
    for (size_t i = 1; i < path.size(); ++i) {
        double seg = Distance(path[i - 1].p, path[i].p);
        // Requiring seg > 0 skips repeated points, which would divide by zero. With two 10 m
        // pieces and s = 14, the second matches with k = 0.4.
        if (acc + seg >= s && seg > 0) return Lerp(path[i - 1], path[i], (s - acc) / seg);
        acc += seg;
    }
    return path.back();
}

Path SubPath(const Path& path, double a, double b) {
    Path out;
    if (path.empty() || b <= a) return out;
    out.push_back(PointAt(path, a));
    double acc = 0;
    for (size_t i = 1; i < path.size(); ++i) {
        acc += Distance(path[i - 1].p, path[i].p);
        // The small margin keeps a sample lying on a cut from being added beside the cut point
        // itself.
        if (acc > a + 1e-9 && acc < b - 1e-9) out.push_back(path[i]);
    }
    out.push_back(PointAt(path, b));
    return out;
}

Path Reversed(const Path& p) {
    Path out(p.rbegin(), p.rend());
    for (Sample& s : out) {
        s.t = -s.t;
        // A left-hand bend is a right-hand one when driven the other way, so the sign flips with
        // the tangent.
        s.radius = -s.radius;
    }
    return out;
}

void Append(Path& head, const Path& tail) {
    size_t i = 0;
    if (!head.empty() && !tail.empty() && Distance(head.back().p, tail.front().p) < 1e-6) i = 1;
    for (; i < tail.size(); ++i) head.push_back(tail[i]);
}

Path Line(Vec2 a, Vec2 b) {
    Vec2 t = (b - a).Normalized();
    return {{a, t, 0}, {b, t, 0}};
}

Path Arc(Vec2 p, Vec2 t, double radius, double angle, double step) {
    Path out;
    Vec2 c = p + (angle > 0 ? t.Left() : t.Right()) * radius;
    // Rounding up keeps pieces within `step`: radius 10 through a quarter turn is 15.7 m, so step
    // 2 gives 8 pieces and 9 samples.
    int n = std::max(1, static_cast<int>(std::ceil(radius * std::fabs(angle) / step)));
    double signedR = angle > 0 ? radius : -radius;
    for (int i = 0; i <= n; ++i) {
        double phi = angle * i / n;
        out.push_back({c + Rotate(p - c, phi), Rotate(t, phi), signedR});
    }
    return out;
}

namespace {
// Cubic Bezier from p0 leaving along d0 to p1 arriving along d1.
Path Bezier(Vec2 p0, Vec2 d0, Vec2 p1, Vec2 d1, double step, double* minRadius) {
    double h = Distance(p0, p1) / 3.0;
    Vec2 c1 = p0 + d0 * h, c2 = p1 - d1 * h;
    int n = std::max(2, static_cast<int>(std::ceil(Distance(p0, p1) / step)));
    Path out;
    for (int i = 0; i <= n; ++i) {
        double u = static_cast<double>(i) / n, v = 1 - u;
        Vec2 pos = p0 * (v * v * v) + c1 * (3 * v * v * u) + c2 * (3 * v * u * u) + p1 * (u * u * u);
        Vec2 d = (c1 - p0) * (3 * v * v) + (c2 - c1) * (6 * v * u) + (p1 - c2) * (3 * u * u);
        Vec2 dd = (c2 - c1 * 2 + p0) * (6 * v) + (p1 - c2 * 2 + c1) * (6 * u);
        double speed = d.Length();
        // Signed curvature from the first and second derivatives, positive to the left; below 1e-6
        // the sample counts as straight.
        double k = speed > 0 ? Cross(d, dd) / (speed * speed * speed) : 0;
        double r = std::fabs(k) > 1e-6 ? 1.0 / k : 0;
        if (r != 0 && minRadius) *minRadius = std::min(*minRadius, std::fabs(r));
        out.push_back({pos, speed > 0 ? d * (1 / speed) : d0, r});
    }
    // The exact headings replace the computed ones so that adjoining pieces meet without a kink.
    out.front().t = d0;
    out.back().t = d1;
    return out;
}
}  // namespace

Path Connector(Vec2 p0, Vec2 d0, Vec2 p1, Vec2 d1, double step, double* minRadius) {
    if (minRadius) *minRadius = std::numeric_limits<double>::infinity();
    double theta = TurnAngle(d0, d1);
    Vec2 gap = p1 - p0;
    // Nearly parallel headings make `det` below almost zero, so they are handled before the
    // division.
    if (std::fabs(theta) < 2.0 * kPi / 180.0) {
        if (std::fabs(Cross(d0, gap)) < 0.01 && std::fabs(theta) < 1e-4 && Dot(d0, gap) > 0)
            return Line(p0, p1);
        return Bezier(p0, d0, p1, d1, step, minRadius);
    }
    double det = Cross(d0, d1);
    double a = Cross(gap, d1) / det;  // from p0 to where the two headings meet
    double b = Cross(d0, gap) / det;  // from there to p1
    if (a > 0 && b > 0 && std::fabs(theta) < 170.0 * kPi / 180.0) {
        double m = std::min(a, b);
        // The arc uses up the shorter leg and a straight fills the rest of the longer. From (0,0)
        // north to (10,30) east, a = 30 and b = 10, giving 20 m straight and then a quarter turn
        // of radius 10.
        double r = m / std::tan(std::fabs(theta) / 2);
        if (minRadius) *minRadius = r;
        Vec2 meet = p0 + d0 * a;
        Vec2 t1 = meet - d0 * m;
        Path out;
        if (a - m > 1e-6) out = Line(p0, t1);
        Append(out, Arc(t1, d0, r, theta, step));
        Vec2 t2 = meet + d1 * m;
        if (b - m > 1e-6) Append(out, Line(t2, p1));
        // Removes the rounding left by the arc, so the path ends exactly at p1.
        out.back().p = p1;
        return out;
    }
    return Bezier(p0, d0, p1, d1, step, minRadius);
}

double SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab = b - a;
    double l2 = Dot(ab, ab);
    // Clamping makes points beyond an end measure to that end; a zero-length segment measures to
    // a.
    double k = l2 > 0 ? std::clamp(Dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    return Distance(p, a + ab * k);
}

double PathDistance(const Path& path, Vec2 p) {
    // An empty path stays at infinity, so it never counts as near.
    double best = std::numeric_limits<double>::infinity();
    if (path.size() == 1) return Distance(p, path[0].p);
    for (size_t i = 1; i < path.size(); ++i)
        best = std::min(best, SegmentDistance(p, path[i - 1].p, path[i].p));
    return best;
}

bool SegmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Vec2* at) {
    Vec2 r = b - a, s = d - c;
    double den = Cross(r, s);
    // Parallel segments report no crossing, even when they overlap; `at` is written only on
    // success.
    if (std::fabs(den) < 1e-12) return false;
    double t = Cross(c - a, s) / den, u = Cross(c - a, r) / den;
    if (t < 0 || t > 1 || u < 0 || u > 1) return false;
    if (at) *at = a + r * t;
    return true;
}

std::vector<Vec2> ConvexHull(std::vector<Vec2> pts) {
    std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return a.x != b.x ? a.x < b.x : a.z < b.z; });
    if (pts.size() < 3) return pts;
    std::vector<Vec2> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && Cross(h[k - 1] - h[k - 2], pts[i] - h[k - 2]) <= 0) --k;
        h[k++] = pts[i];
    }
    // The second pass returns along the other side; `t` keeps it from removing points of the
    // finished first chain.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(h[k - 1] - h[k - 2], pts[i - 1] - h[k - 2]) <= 0) --k;
        h[k++] = pts[i - 1];
    }
    // The last point repeats the first and is dropped.
    h.resize(k - 1);
    return h;
}

}  // namespace mapbuilder
