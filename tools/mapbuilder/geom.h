#pragma once
// Plane geometry of the map builder. The city is flat: a point on the map is (x, z) in metres, x east,
// z north, the same axes as the game's left-handed world seen from above. Paths are polylines with
// an exact tangent at every sample, so lanes and wires can be offset sideways without kinks.
#include <cmath>
#include <vector>

namespace mapbuilder {

constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
    double x = 0, z = 0;
    Vec2() = default;
    Vec2(double x_, double z_) : x(x_), z(z_) {}
    Vec2 operator+(Vec2 o) const { return {x + o.x, z + o.z}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, z - o.z}; }
    Vec2 operator*(double k) const { return {x * k, z * k}; }
    Vec2 operator-() const { return {-x, -z}; }
    double Length() const { return std::sqrt(x * x + z * z); }
    Vec2 Normalized() const {
        double l = Length();
        return l > 0 ? Vec2{x / l, z / l} : Vec2{0, 0};
    }
    // The driver's right of a heading: facing north (+z) the right is east (+x).
    Vec2 Right() const { return {z, -x}; }
    Vec2 Left() const { return {-z, x}; }
};

inline double Dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.z * b.z;
}
// Positive when b turns left of a.
inline double Cross(Vec2 a, Vec2 b) {
    return a.x * b.z - a.z * b.x;
}
inline double Distance(Vec2 a, Vec2 b) {
    return (a - b).Length();
}
// Rotates towards the left (counter-clockwise seen from above) by `rad`.
inline Vec2 Rotate(Vec2 d, double rad) {
    double c = std::cos(rad), s = std::sin(rad);
    return {d.x * c - d.z * s, d.x * s + d.z * c};
}
// Signed turn from heading a to heading b, radians, positive to the left.
inline double TurnAngle(Vec2 a, Vec2 b) {
    return std::atan2(Cross(a, b), Dot(a, b));
}
// Yaw in degrees of an object whose local +Z points along d.
inline double YawAlong(Vec2 d) {
    return std::atan2(d.x, d.z) * 180.0 / kPi;
}
// Yaw in degrees of a vehicle body, which drives towards its local -Z, heading along d.
inline double YawOfVehicle(Vec2 d) {
    return std::atan2(-d.x, -d.z) * 180.0 / kPi;
}

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// One point of a path with its unit tangent; `radius` is the radius of the curve it lies on (0 on
// straight stretches), used to sample curves more densely.
struct Sample {
    Vec2 p;
    Vec2 t;
    double radius = 0;
};
using Path = std::vector<Sample>;

double PathLength(const Path& path);
// The path shifted sideways by d metres (positive to the right of its direction).
Path Offset(const Path& path, double d);
// The part of the path between arc lengths a and b (a < b).
Path SubPath(const Path& path, double a, double b);
// Point and tangent at arc length s (clamped).
Sample PointAt(const Path& path, double s);
// The same path driven the other way.
Path Reversed(const Path& path);
// Appends `tail` to `head`, dropping a repeated joint.
void Append(Path& head, const Path& tail);
// A straight path.
Path Line(Vec2 a, Vec2 b);
// A circular arc from p (heading t) turning by `angle` radians (positive left) on `radius`,
// sampled every `step` metres or finer.
Path Arc(Vec2 p, Vec2 t, double radius, double angle, double step);
// A smooth connection from (p0, heading d0) to (p1, heading d1): a straight piece and a tangent arc
// where the headings meet ahead, an S-curve where they are parallel. `minRadius` receives the
// tightest radius used (a large number for a straight line).
Path Connector(Vec2 p0, Vec2 d0, Vec2 p1, Vec2 d1, double step, double* minRadius);
// Distance from p to the segment ab.
double SegmentDistance(Vec2 p, Vec2 a, Vec2 b);
// Distance from p to the polyline of a path.
double PathDistance(const Path& path, Vec2 p);
// Intersection of segments ab and cd; false when they do not cross.
bool SegmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Vec2* at);
// Convex hull, counter-clockwise seen from above.
std::vector<Vec2> ConvexHull(std::vector<Vec2> pts);

}  // namespace mapbuilder
