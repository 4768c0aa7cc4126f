/*
 * Provides the scalar helpers and small value types that hold positions, rotations, transforms,
 * colours and rectangles. The scalar functions come first because the types build on them: Clamp01
 * bounds the blends, Repeat carries the angle wrapping, and SaturateToInt ends each rounding to
 * int. Vectors feed the quaternion and matrix types, whose longer methods are defined in math.cpp.
 * Default values are neutral: zero vectors, the identity rotation and matrix, opaque black and an
 * empty rectangle. Comparison with == is exact throughout, so computed results need a tolerance
 * instead.
 */
#pragma once
// Maths of the game world. Left-handed: +X right, +Y up, +Z forward for the identity rotation.
// Angles in degrees at the API; Euler angles apply Z, then X, then Y (roll, pitch, yaw) and are
// reported in [0, 360).
#include <cmath>
#include <cstdint>

namespace eng {

namespace mathf {
inline constexpr float Pi = 3.14159265358979323846f;
inline constexpr float Deg2Rad = Pi / 180.0f;
inline constexpr float Rad2Deg = 180.0f / Pi;
inline constexpr float Epsilon = 1e-6f;

// NaN fails both tests and comes back unchanged, so a clamp does not remove it.
inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
// t is held to 0..1, so Lerp(10, 20, 1.5) stops at 20 where LerpUnclamped goes on to 25.
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
inline float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// Works for a falling range too: InverseLerp(10, 0, 2.5) is 0.75. Equal ends would divide by zero,
// so they give 0.
inline float InverseLerp(float a, float b, float v) {
    return a != b ? Clamp01((v - a) / (b - a)) : 0.0f;
}
// Wraps t into [0, length).
inline float Repeat(float t, float length) {
    // A zero length has no laps and would divide by zero below.
    if (length == 0.0f) return 0.0f;
    // floor rounds towards minus infinity, which brings negative input up into the range:
    // Repeat(-1, 3) is -1 + 3 = 2. The clamp catches round-off on either side.
    float r = Clamp(t - std::floor(t / length) * length, 0.0f, length);
    // A tiny negative t rounds up to exactly `length` in float: that is the start of the next lap.
    return r >= length ? 0.0f : r;
}
// Runs up to length and back down over a period of twice the length. With length 3, t = 4 gives 3
// - |4 - 3| = 2 and t = 5 gives 1.
inline float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
// Shortest signed difference between two angles in degrees, in [-180, 180].
inline float DeltaAngle(float current, float target) {
    // The difference is first wrapped to 0..360, then its upper half becomes negative. From 350 to
    // 10 gives 20, and from 10 to 350 gives 340 and so -20. An exact half turn comes out as +180.
    float d = Repeat(target - current, 360.0f);
    return d > 180.0f ? d - 360.0f : d;
}
inline float MoveTowards(float current, float target, float maxDelta) {
    // Returns the target itself once it is within reach, so repeated calls end exactly on it
    // instead of swinging around it. A negative maxDelta moves away.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
// Zero counts as positive, so the result is never 0.
inline float Sign(float v) {
    return v >= 0.0f ? 1.0f : -1.0f;
}
inline bool Approximately(float a, float b) {
    // The tolerance is a millionth of the larger value, so 1000 and 1000.0005 match. Its tiny
    // floor lets 0 equal 0 under the strict comparison, but 1e-10 still differs from 0; use a
    // fixed tolerance to test for nearly zero.
    return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1.1754944e-38f * 8.0f);
}
// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4), as sliders store integers.
// rint follows the FPU rounding mode, which nothing in the game changes from round-to-nearest-even.
inline float Round(float v) {
    return std::rint(v);
}
// Float to int without undefined behaviour: NaN gives 0 and values beyond int saturate, since the
// value may come from a settings file.
inline int SaturateToInt(float v) {
    // NaN would fail both range tests below and reach the cast.
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return 2147483647;  // 2^31; the next float down fits an int
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant.
    if (v <= -2147483648.0f) return -2147483647 - 1;
    // The cast drops the fraction towards zero, which is why the callers below round first: -1.5
    // gives -2 from FloorToInt and -1 from CeilToInt.
    return static_cast<int>(v);
}
inline int RoundToInt(float v) {
    return SaturateToInt(std::rint(v));
}
inline int FloorToInt(float v) {
    return SaturateToInt(std::floor(v));
}
inline int CeilToInt(float v) {
    return SaturateToInt(std::ceil(v));
}
}  // namespace mathf

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }
    float magnitude() const { return std::sqrt(x * x + y * y); }
    float sqrMagnitude() const { return x * x + y * y; }
    Vector2 normalized() const {
        float m = magnitude();
        // Too short a vector has no reliable direction and gives zero, so callers can test the
        // result for zero instead of meeting a division by zero.
        return m > 1e-5f ? Vector2{x / m, y / m} : Vector2{};
    }
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}.magnitude(); }
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        t = mathf::Clamp01(t);
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(Vector2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    // Compares components exactly, so a single rounding step makes two vectors differ.
    constexpr bool operator==(const Vector2&) const = default;
};
// Lets the number stand on the left as well.
inline constexpr Vector2 operator*(float s, Vector2 v) {
    return v * s;
}

// Serves as point, direction, scale and Euler angles alike; the function it is passed to decides
// which.
struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }

    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    // Needs no square root, so it suits comparing lengths and testing for zero. Limits compared
    // with it must be squared as well.
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    // A vector of length 0.00001 or less has no direction and normalises to zero.
    Vector3 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? Vector3{x / m, y / m, z / m} : Vector3{};
    }
    // Changes this vector in place, while normalized leaves it alone and returns a copy.
    void Normalize() { *this = normalized(); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The order of the operands sets the sign: up crossed with forward is right, and swapped it is
    // left. Parallel vectors give zero, which LookRotation uses to detect a forward along up.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b) {
        return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}.magnitude();
    }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, mathf::Clamp01(t)); }
    static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
        Vector3 d{target.x - current.x, target.y - current.y, target.z - current.z};
        float m = d.magnitude();
        // The test for zero matters when maxDelta is negative: the first test then fails even with
        // no distance left, and the division below would be by zero.
        if (m <= maxDelta || m == 0.0f) return target;
        return {current.x + d.x / m * maxDelta, current.y + d.y / m * maxDelta,
                current.z + d.z / m * maxDelta};
    }
    // Unsigned angle in degrees.
    static float Angle(Vector3 a, Vector3 b) {
        float d = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
        // A zero vector makes no angle, and 0 is reported for it.
        if (d < 1e-15f) return 0.0f;
        // Rounding can push the cosine slightly past 1 for parallel vectors, where acos would give
        // NaN.
        return std::acos(mathf::Clamp(Dot(a, b) / d, -1.0f, 1.0f)) * mathf::Rad2Deg;
    }
    // The part of v that lies along n. Dividing by the squared length means n need not be a unit
    // vector: v = (3, 4, 0) and n = (0, 2, 0) give a dot product of 8 over 4, and so (0, 4, 0).
    static Vector3 Project(Vector3 v, Vector3 n) {
        float s = n.sqrMagnitude();
        // This is a squared length, so an n shorter than 0.001 counts as no direction.
        if (s < mathf::Epsilon) return {};
        return n * (Dot(v, n) / s);
    }
    // Removes the part along the normal n; the example above leaves (3, 0, 0). With n too short, v
    // comes back unchanged.
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 n) { return v - Project(v, n); }
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    // Works per component, so the result may be neither input; with Max it gives the corners of a
    // box around points. Where one component is NaN, fmin takes the other.
    static Vector3 Min(Vector3 a, Vector3 b) {
        return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b) {
        return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
    }

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(Vector3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr bool operator==(const Vector3&) const = default;
    // Index 0 is x, 1 is y and any other value is z, so callers must keep to 0..2.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};
inline constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}

// In a matrix product, w = 1 takes in the translation column, as for a point, and w = 0 leaves it
// out, as for a direction.
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(Vector3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    static constexpr float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    float magnitude() const { return std::sqrt(Dot(*this, *this)); }
    constexpr Vector3 xyz() const { return {x, y, z}; }
    constexpr Vector4 operator+(Vector4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr bool operator==(const Vector4&) const = default;
};

// Rotations are unit quaternions. The product and the vector rotation below assume that length and
// do not restore it, so long chains of products should be normalised now and then. q and -q
// describe the same rotation.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

    // Rotation by Z degrees about z, then X about x, then Y about y (world axes).
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    // Euler angles of this rotation, each in [0, 360).
    Vector3 eulerAngles() const;
    static Quaternion AngleAxis(float angleDeg, Vector3 axis);
    void ToAngleAxis(float& angleDeg, Vector3& axis) const;
    // Rotation whose +Z looks along forward and whose +Y is as close to up as possible.
    // A zero forward gives the identity.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    // Turns by the shortest way and ignores the lengths of both vectors; a zero vector gives the
    // identity.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    static constexpr float Dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Angle in degrees between two rotations.
    static float Angle(Quaternion a, Quaternion b);
    static Quaternion Inverse(Quaternion q);
    static Quaternion Normalize(Quaternion q);
    Quaternion normalized() const { return Normalize(*this); }
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
    bool isFinite() const {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
    }

    // a * b turns by b first and then by a, so a parent's rotation goes on the left of its
    // child's. The order matters, since rotations about different axes do not commute.
    constexpr Quaternion operator*(Quaternion r) const {
        return {w * r.x + x * r.w + y * r.z - z * r.y, w * r.y + y * r.w + z * r.x - x * r.z,
                w * r.z + z * r.w + x * r.y - y * r.x, w * r.w - x * r.x - y * r.y - z * r.z};
    }
    constexpr Vector3 operator*(Vector3 v) const {
        // v' = v + 2w(q×v) + 2q×(q×v)
        Vector3 q{x, y, z};
        // For 90 degrees about Y and v = (0, 0, 1), t is (1.4142, 0, 0). Then t * w adds (1, 0, 0)
        // and the last cross product adds (0, 0, -1), which leaves (1, 0, 0).
        Vector3 t = Vector3::Cross(q, v) * 2.0f;
        return v + t * w + Vector3::Cross(q, t);
    }
    // Tells q from -q although they rotate alike; Angle is the way to ask whether two rotations
    // agree.
    constexpr bool operator==(const Quaternion&) const = default;
};

// A new matrix is the identity, so builders such as Translate write just the entries that differ.
struct Matrix4x4 {
    // Column-major: m[col * 4 + row], as OpenGL expects.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static Matrix4x4 identity() { return {}; }
    // Needed because the default is not zero; Perspective starts from it so that its last entry is
    // 0 and not 1.
    static Matrix4x4 zero() {
        Matrix4x4 r;
        for (float& v : r.m) v = 0;
        return r;
    }
    // Takes the row first, although columns lie together in memory: at(0, 3), the x of the
    // translation, is m[12].
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 s);
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    // Left-handed view looking along +Z of the camera; clip space of OpenGL (-1..1 depth).
    static Matrix4x4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector4 operator*(Vector4 v) const;
    Vector3 MultiplyPoint(Vector3 p) const;     // with the perspective divide
    Vector3 MultiplyPoint3x4(Vector3 p) const;  // affine
    Vector3 MultiplyVector(Vector3 v) const;    // no translation
    // Reads the translation column, which is where the matrix sends the origin when the bottom row
    // is 0, 0, 0, 1.
    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
};

// Components are not held to 0..1, so scaling may take them above 1. Alpha defaults to opaque.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    // A warm yellow, with green at 0.92 and a trace of blue, and so not equal to red plus green.
    static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static Color Lerp(Color a, Color b, float t) {
        t = mathf::Clamp01(t);
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    // Scales alpha too: white * 0.5 is half transparent as well as grey.
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    // Tints component by component; white leaves the other colour unchanged and clear wipes it
    // out.
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr bool operator==(const Color&) const = default;
};

// Held as the corner of least x and y plus a size. A rectangle of zero or negative width or height
// contains no point.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr Vector2 size() const { return {width, height}; }
    // The low edges belong to the rectangle and the high ones do not, so two rectangles that share
    // an edge do not both claim a point on it. Rect(0, 0, 10, 10) contains (0, 0) but not (10, 5).
    constexpr bool Contains(Vector2 p) const {
        return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax();
    }
    // Strict comparisons mean that touching is not overlapping: (0, 0, 10, 10) and (10, 0, 5, 5)
    // share an edge and give false.
    constexpr bool Overlaps(const Rect& o) const {
        return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
    }
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace eng
