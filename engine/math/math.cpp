/*
 * Builds, blends and takes apart rotations, and does the 4x4 matrix work. Degrees come in and
 * become half angles in radians, because a quaternion stores the sine and cosine of half its turn.
 * Two conversions link the types: eulerAngles goes from quaternion to matrix through
 * Matrix4x4::Rotate and reads the angles there, while LookRotation goes from three axes to a
 * quaternion through FromBasis. Input with no usable direction or length mostly yields the
 * identity rotation, and a matrix that cannot be inverted yields the zero matrix. Nothing is kept
 * between calls.
 */
#include "engine/math/math.h"

#include <algorithm>

namespace eng {

using namespace mathf;

// Each factor is a turn about one axis, with the sine of the half angle on that axis and the
// cosine in w. Euler(0, 90, 0) has hy at 45 degrees and gives (0, 0.7071, 0, 0.7071), which turns
// +Z to +X.
Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    float hx = xDeg * Deg2Rad * 0.5f, hy = yDeg * Deg2Rad * 0.5f, hz = zDeg * Deg2Rad * 0.5f;
    Quaternion qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quaternion qy{0, std::sin(hy), 0, std::cos(hy)};
    Quaternion qz{0, 0, std::sin(hz), std::cos(hz)};
    // eulerAngles reads its matrix entries on the assumption of this order, so the two must change
    // together.
    return qy * qx * qz;  // z first, then x, then y
}

namespace {
// Brings any finite angle into [0, 360): -90 becomes 270.
float Wrap360(float deg) {
    float r = Repeat(deg, 360.0f);
    // Round-off can land exactly on 360 (or within a hair of it): report 0 instead.
    if (r >= 360.0f - 1e-4f) r = 0.0f;
    // A tiny positive leftover also becomes 0, so an angle just above and one just below a full
    // turn read the same.
    if (std::fabs(r) < 1e-4f) r = 0.0f;
    return r;
}
}  // namespace

// Normalises first because Rotate assumes unit length. The cosine cx is a square root and so not
// negative, which keeps the X result within 90 degrees of level. Euler(120, 0, 0) therefore comes
// back as (60, 180, 180), the same rotation under other angles.
Vector3 Quaternion::eulerAngles() const {
    Matrix4x4 r = Matrix4x4::Rotate(Normalize(*this));
    // R = Ry * Rx * Rz:  m12 = -sin(x), m02 = sin(y)cos(x), m22 = cos(y)cos(x),
    // m10 = cos(x)sin(z), m11 = cos(x)cos(z)
    float m12 = r.at(1, 2);
    // cos(x) from the row rather than from asin(m12): asin loses most of its digits near +-90 degrees
    // of pitch, and the roll must survive there (a camera looking almost straight down).
    float cx = std::sqrt(r.at(1, 0) * r.at(1, 0) + r.at(1, 1) * r.at(1, 1));
    float ex, ey, ez;
    // Below this the two other angles are lost in round-off (either branch is then off by about
    // 0.03 degrees at most).
    if (cx > 5e-4f) {
        ex = std::atan2(-m12, cx);
        ey = std::atan2(r.at(0, 2), r.at(2, 2));
        ez = std::atan2(r.at(1, 0), r.at(1, 1));
    } else {
        // Looking straight up or down: roll and yaw share one axis; put it all in yaw.
        ex = m12 < 0.0f ? Pi * 0.5f : -Pi * 0.5f;
        // With the pitch at +90 the matrix holds only yaw minus roll, and at -90 only their sum.
        // Euler(90, 30, 10) thus reads as (90, 20, 0), which still rebuilds the same rotation.
        ey = std::atan2(-r.at(2, 0), r.at(0, 0));
        ez = 0.0f;
    }
    return {Wrap360(ex * Rad2Deg), Wrap360(ey * Rad2Deg), Wrap360(ez * Rad2Deg)};
}

// The axis may have any length, since it is normalised here; one too short to have a direction
// gives the identity. A negative angle turns the other way.
Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0.0f) return identity();
    float h = angleDeg * Deg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
    Quaternion q = Normalize(*this);
    // Rounding can leave w a hair beyond 1, where acos would return NaN. The angle reaches from 0
    // to 360, as a negative w means more than half a turn.
    float cosHalf = Clamp(q.w, -1.0f, 1.0f);
    angleDeg = 2.0f * std::acos(cosHalf) * Rad2Deg;
    float s = std::sqrt(1.0f - cosHalf * cosHalf);
    // s is the sine of the half angle and also the length of (x, y, z). Near zero there is no axis
    // to recover, so +X stands in.
    axis = s < 1e-6f ? Vector3::right() : Vector3{q.x / s, q.y / s, q.z / s};
}

namespace {
// Expects perpendicular unit columns. In each branch s is four times one component, and the tests
// pick a component of at least one half, so s stays at 2 or more and the divisions keep their
// precision. A half turn about Y has diagonal (-1, 1, -1) and trace -1; the m11 branch gives s = 4
// and y = 1.
Quaternion FromBasis(Vector3 xa, Vector3 ya, Vector3 za) {
    // Matrix with columns xa, ya, za to quaternion.
    float m00 = xa.x, m01 = ya.x, m02 = za.x;
    float m10 = xa.y, m11 = ya.y, m12 = za.y;
    float m20 = xa.z, m21 = ya.z, m22 = za.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Quaternion::Normalize(q);
}
}  // namespace

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 z = forward.normalized();
    if (z.sqrMagnitude() == 0.0f) return identity();
    // up need not be a unit vector or perpendicular to forward, because only the plane it spans
    // with z matters. A zero up gives a zero x, just as a parallel one does.
    Vector3 x = Vector3::Cross(up, z).normalized();
    // Forward parallel to up: any roll would do. Take the shortest turn from +Z, so that looking
    // straight down is a pure pitch of 90 degrees rather than a pitch with a half turn of yaw.
    if (x.sqrMagnitude() == 0.0f) return FromToRotation(Vector3::forward(), z);
    // z and x are perpendicular unit vectors, so y has unit length already. The order z, x
    // matters: swapped, y would point down and the columns would no longer form a rotation.
    Vector3 y = Vector3::Cross(z, x);
    return FromBasis(x, y, z);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
    float d = Vector3::Dot(a, b);
    // Directions less than about 0.08 degrees apart count as the same.
    if (d > 0.999999f) return identity();
    // Opposite directions have no cross product to turn about, and the general formula below would
    // shrink to zero. Any axis perpendicular to a will do: +X crossed with a, or +Y crossed with a
    // when a lies along X.
    if (d < -0.999999f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The cross product has length sin(angle) and w is 1 + cos(angle); both are the half-angle
    // values times 2cos(angle / 2), which normalising removes. From +Z to +X this is (0, 1, 0, 1),
    // a quarter turn about Y.
    return Normalize({c.x, c.y, c.z, 1.0f + d});
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // From the relative rotation with atan2: acos of the dot product has a dead zone of about 0.2
    // degrees in float, so small turns (a needle, a pole settling) would read as none.
    Quaternion d = Inverse(Normalize(a)) * Normalize(b);
    float s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // q and -q are the same rotation, and fabs picks the shorter way round: s = 0.7071 with w =
    // -0.7071 gives 90, not 270. The result lies in [0, 180].
    return 2.0f * std::atan2(s, std::fabs(d.w)) * Rad2Deg;
}

Quaternion Quaternion::Inverse(Quaternion q) {
    float n = Dot(q, q);
    // Dividing by the squared length gives a true inverse for a quaternion that is not of unit
    // length, but zero has none.
    if (n == 0.0f) return identity();
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(Quaternion q) {
    float n = std::sqrt(Dot(q, q));
    // A NaN component, or components so large that the sum overflows, also end as the identity.
    if (n < 1e-12f || !std::isfinite(n)) return identity();
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Expects unit quaternions. A t outside 0 to 1 carries the turn on past a or b.
Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    // Negating b keeps its rotation but makes the blend take the shorter arc.
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Here sin(th) is nearly zero and dividing by it would lose precision. A straight blend is
    // indistinguishable at such turns, below about 3.6 degrees.
    if (d > 0.9995f) {
        return Normalize(
            {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
    }
    float th = std::acos(d);
    float s = std::sin(th);
    // The weights are 1 and 0 at t = 0, and 0 and 1 at t = 1. For a 90 degree turn th is 45
    // degrees, and halfway both are 0.5412.
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return SlerpUnclamped(a, b, Clamp01(t));
}

// Blends along a straight line and normalises, which needs no trigonometry. The path is that of
// Slerp, but the turn runs faster in the middle than near the ends.
Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Clamp01(t);
    if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    return Normalize(
        {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // With 90 degrees to go and a limit of 30, t is one third. The cap at 1 stops it from
    // overshooting, while a negative limit turns away from the target.
    return SlerpUnclamped(from, to, std::fmin(1.0f, maxDegrees / angle));
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

// The formula holds for unit quaternions only and does not normalise, so callers must. Column i is
// where the rotation sends axis i.
Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4x4 r;
    r.at(0, 0) = 1 - 2 * (y * y + z * z);
    r.at(0, 1) = 2 * (x * y - z * w);
    r.at(0, 2) = 2 * (x * z + y * w);
    r.at(1, 0) = 2 * (x * y + z * w);
    r.at(1, 1) = 1 - 2 * (x * x + z * z);
    r.at(1, 2) = 2 * (y * z - x * w);
    r.at(2, 0) = 2 * (x * z - y * w);
    r.at(2, 1) = 2 * (y * z + x * w);
    r.at(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

// Equals Translate * Rotate * Scale without the two products, because scaling first just
// multiplies each rotation column by its factor. With t = (10, 0, 0), 90 degrees about Y and s =
// (1, 1, 2), the point (0, 0, 1) goes to (12, 0, 0).
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    Matrix4x4 r = Rotate(q);
    for (int i = 0; i < 3; ++i) {
        r.m[0 + i] *= s.x;
        r.m[4 + i] *= s.y;
        r.m[8 + i] *= s.z;
    }
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float n, float f) {
    float t = 1.0f / std::tan(fovYDeg * Deg2Rad * 0.5f);
    Matrix4x4 r = zero();
    r.at(0, 0) = t / aspect;
    r.at(1, 1) = t;
    // View space looks along +Z (left-handed): depth grows with z.
    r.at(2, 2) = (f + n) / (f - n);
    // With n = 1 and f = 3 the depth row is 2z - 3: z = 1 gives -1 over w = 1, and z = 3 gives 3
    // over w = 3, so near maps to -1 and far to 1. n and f must differ.
    r.at(2, 3) = -2.0f * f * n / (f - n);
    // Copies view depth into w, so the later divide shrinks what is far away.
    r.at(3, 2) = 1.0f;
    return r;
}

// Maps each range linearly onto -1..1 and leaves w at 1. With l = 0 and rt = 200, x = 50 goes to
// -0.5. The two bounds of a pair must differ.
Matrix4x4 Matrix4x4::Ortho(float l, float rt, float b, float t, float n, float f) {
    Matrix4x4 r;
    r.at(0, 0) = 2.0f / (rt - l);
    r.at(1, 1) = 2.0f / (t - b);
    r.at(2, 2) = 2.0f / (f - n);
    r.at(0, 3) = -(rt + l) / (rt - l);
    r.at(1, 3) = -(t + b) / (t - b);
    r.at(2, 3) = -(f + n) / (f - n);
    return r;
}

// The product applies o first, then this matrix. The result is built apart from both operands, so
// m = m * m works.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r = zero();
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
            r.at(rr, c) = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
            at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = (*this) * Vector4(p, 1.0f);
    // A w of zero has no finite point, so the undivided coordinates are returned.
    float w = r.w != 0.0f ? r.w : 1.0f;
    return {r.x / w, r.y / w, r.z / w};
}

// Skips the bottom row, so it matches MultiplyPoint only where that row is 0, 0, 0, 1; a
// projection needs the other method.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

// Scale still applies, so a unit direction may come back with another length. Surface normals do
// not stay perpendicular under uneven scale.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.at(i, j) = at(j, i);
    return r;
}

// Uses the matrix of cofactors, already transposed, divided by the determinant. It works for
// projections as well as affine matrices.
Matrix4x4 Matrix4x4::inverse() const {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first column, reusing cofactors worked out above.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 r;
    // The limit is absolute, so a very small scale counts as singular too: 1e-7 on all three axes
    // gives 1e-21. Callers get a zero matrix, which sends every point to the origin, and no other
    // signal.
    if (std::fabs(det) < 1e-20f) return zero();
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}

}  // namespace eng
