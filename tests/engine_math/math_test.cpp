// Maths of the game world, against values worked out by hand for the left-handed convention:
// +X right, +Y up, +Z forward; a positive turn about up takes forward to right (clockwise seen from
// above); Euler angles apply Z, then X, then Y and read back in [0, 360).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "engine/math/math.h"

using namespace eng;

namespace {

constexpr float kTol = 1e-4f;

::testing::AssertionResult Near(Vector3 a, Vector3 b, float tol = kTol) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// Same rotation (q and -q are the same turn).
::testing::AssertionResult SameRotation(Quaternion a, Quaternion b, float tolDeg = 0.01f) {
    const Vector3 probes[] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    for (Vector3 p : probes)
        if (!Near(a * p, b * p, tolDeg * mathf::Deg2Rad * 2))
            return ::testing::AssertionFailure() << "rotations differ on " << p.x << "," << p.y << "," << p.z;
    return ::testing::AssertionSuccess();
}

// An angle in [0, 360) that may sit on either side of the wrap.
float AngleError(float a, float b) {
    return std::fabs(mathf::DeltaAngle(a, b));
}

}  // namespace

// ---------------------------------------------------------------- scalar helpers

TEST(Mathf, RoundToIntHalvesToEven) {
    struct Case {
        float in;
        int out;
    } cases[] = {
        {0.5f, 0},  {1.5f, 2},  {2.5f, 2},    {3.5f, 4}, {-0.5f, 0},   {-1.5f, -2},   {-2.5f, -2},
        {0.49f, 0}, {0.51f, 1}, {-0.51f, -1}, {7.0f, 7}, {99.5f, 100}, {100.5f, 100},
    };
    for (auto c : cases) {
        EXPECT_EQ(mathf::RoundToInt(c.in), c.out) << c.in;
        EXPECT_EQ(mathf::Round(c.in), static_cast<float>(c.out)) << c.in;
    }
}

TEST(Mathf, FloatToIntNeverUndefined) {
    // Settings files can hold anything; the conversion must not be undefined behaviour.
    EXPECT_EQ(mathf::RoundToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(mathf::RoundToInt(1e20f), INT_MAX);
    EXPECT_EQ(mathf::RoundToInt(-1e20f), INT_MIN);
    EXPECT_EQ(mathf::FloorToInt(std::numeric_limits<float>::infinity()), INT_MAX);
    EXPECT_EQ(mathf::FloorToInt(-2.5f), -3);
    EXPECT_EQ(mathf::CeilToInt(-2.5f), -2);
    EXPECT_EQ(mathf::CeilToInt(2.0001f), 3);
}

TEST(Mathf, RepeatWrapsIntoHalfOpenRange) {
    struct Case {
        float t, length, out;
    } cases[] = {
        {370, 360, 10},  {-10, 360, 350},  {720, 360, 0},    {360, 360, 0}, {0, 360, 0},
        {5.5f, 2, 1.5f}, {-0.5f, 2, 1.5f}, {-1e-9f, 360, 0},  // would round to exactly 360 without care
        {3, 0, 0},
    };
    for (auto c : cases) {
        float r = mathf::Repeat(c.t, c.length);
        EXPECT_NEAR(r, c.out, 1e-4f) << c.t << " mod " << c.length;
        if (c.length > 0) {
            EXPECT_GE(r, 0.0f);
            EXPECT_LT(r, c.length);
        }
    }
}

TEST(Mathf, DeltaAngleIsShortestSignedTurn) {
    struct Case {
        float from, to, out;
    } cases[] = {
        {10, 350, -20}, {350, 10, 20},  {0, 180, 180}, {0, 190, -170},
        {720, 10, 10},  {-90, 90, 180}, {0, -30, -30}, {45, 45, 0},
    };
    for (auto c : cases)
        EXPECT_NEAR(mathf::DeltaAngle(c.from, c.to), c.out, 1e-4f) << c.from << " -> " << c.to;
}

TEST(Mathf, ClampLerpAndFriends) {
    EXPECT_EQ(mathf::Lerp(0, 10, 1.5f), 10);
    EXPECT_EQ(mathf::Lerp(0, 10, -1), 0);
    EXPECT_EQ(mathf::LerpUnclamped(0, 10, 1.5f), 15);
    EXPECT_EQ(mathf::InverseLerp(10, 20, 15), 0.5f);
    EXPECT_EQ(mathf::InverseLerp(10, 10, 15), 0.0f);
    EXPECT_NEAR(mathf::PingPong(3, 2), 1, 1e-6f);
    EXPECT_NEAR(mathf::PingPong(5, 2), 1, 1e-6f);
    EXPECT_EQ(mathf::MoveTowards(0, 10, 3), 3);
    EXPECT_EQ(mathf::MoveTowards(9, 10, 3), 10);
    EXPECT_EQ(mathf::MoveTowards(0, -10, 3), -3);
    EXPECT_EQ(mathf::Sign(0), 1);
    EXPECT_EQ(mathf::Sign(-2), -1);
    EXPECT_TRUE(mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(mathf::Approximately(1.0f, 1.001f));
}

// ---------------------------------------------------------------- vectors

TEST(Vector, NormalizedGivesZeroAtOrBelowTheThreshold) {
    // A length of 0.00001 or less has no direction.
    EXPECT_EQ(Vector3(1e-5f, 0, 0).normalized(), Vector3::zero());
    EXPECT_EQ(Vector3(0, 0, 0).normalized(), Vector3::zero());
    EXPECT_EQ(Vector3(6e-6f, 0, 6e-6f).normalized(), Vector3::zero());  // length 8.5e-6
    EXPECT_TRUE(Near(Vector3(2e-5f, 0, 0).normalized(), Vector3::right()));
    EXPECT_TRUE(Near(Vector3(3, 4, 0).normalized(), {0.6f, 0.8f, 0}));
    EXPECT_EQ(Vector2(1e-5f, 0).normalized(), Vector2::zero());
    EXPECT_NEAR(Vector2(0, -2e-5f).normalized().y, -1, 1e-6f);
    Vector3 v{0, 0, 5};
    v.Normalize();
    EXPECT_EQ(v, Vector3::forward());
}

TEST(Vector, CrossFollowsTheLeftHandedAxes) {
    // With +X right, +Y up, +Z forward: up x forward = right, forward x right = up.
    EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    EXPECT_EQ(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up());
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
}

TEST(Vector, AnglesProjectionsAndSteps) {
    EXPECT_NEAR(Vector3::Angle(Vector3::right(), Vector3::up()), 90, 1e-4f);
    EXPECT_NEAR(Vector3::Angle({1, 1, 0}, Vector3::right()), 45, 1e-3f);
    EXPECT_NEAR(Vector3::Angle(Vector3::right(), Vector3::left()), 180, 1e-3f);
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::up()), 0);
    EXPECT_TRUE(Near(Vector3::Project({3, 4, 5}, {0, 2, 0}), {0, 4, 0}));
    EXPECT_TRUE(Near(Vector3::ProjectOnPlane({3, 4, 5}, Vector3::up()), {3, 0, 5}));
    EXPECT_TRUE(Near(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 4), {4, 0, 0}));
    EXPECT_TRUE(Near(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 4), {1, 0, 0}));
    EXPECT_NEAR(Vector3::Distance({1, 2, 3}, {4, 6, 3}), 5, 1e-5f);
    EXPECT_TRUE(Near(Vector3::Lerp({0, 0, 0}, {10, 20, 30}, 2), {10, 20, 30}));
}

// ---------------------------------------------------------------- rotations

TEST(Quaternion, PositiveTurnAboutUpTakesForwardToRight) {
    Quaternion q = Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_TRUE(Near(q * Vector3::forward(), Vector3::right()));
    EXPECT_TRUE(Near(q * Vector3::right(), Vector3::back()));
    EXPECT_TRUE(Near(q * Vector3::up(), Vector3::up()));
    // Pitch: a positive turn about right takes up to forward and forward to down.
    Quaternion p = Quaternion::AngleAxis(90, Vector3::right());
    EXPECT_TRUE(Near(p * Vector3::up(), Vector3::forward()));
    EXPECT_TRUE(Near(p * Vector3::forward(), Vector3::down()));
    // Roll: a positive turn about forward takes right to up.
    Quaternion r = Quaternion::AngleAxis(90, Vector3::forward());
    EXPECT_TRUE(Near(r * Vector3::right(), Vector3::up()));
    // A zero axis has no turn.
    EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::zero()), Quaternion::identity());
    // Axes need not be unit length.
    EXPECT_TRUE(Near(Quaternion::AngleAxis(90, {0, 7, 0}) * Vector3::forward(), Vector3::right()));
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
    // Each case tells the orders apart: worked by hand with Rz, then Rx, then Ry.
    struct Case {
        Vector3 euler, in, out;
    } cases[] = {
        {{90, 90, 0}, Vector3::forward(), Vector3::down()},   // pitch down, yaw cannot move down
        {{0, 90, 90}, Vector3::up(), Vector3::forward()},     // roll: up -> left; yaw: left -> forward
        {{90, 0, 90}, Vector3::right(), Vector3::forward()},  // roll: right -> up; pitch: up -> forward
        {{0, -30, 0}, Vector3::forward(), {-0.5f, 0, 0.8660254f}},
    };
    for (auto& c : cases)
        EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.in, c.out))
            << c.euler.x << "," << c.euler.y << "," << c.euler.z;
}

TEST(Quaternion, EulerAnglesReadBackInZeroTo360) {
    struct Case {
        Vector3 in, out;
    } cases[] = {
        {{0, -30, 0}, {0, 330, 0}},  // the heading of a body turned 30 degrees to the left
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-10, 200, -5}, {350, 200, 355}},
        {{45, 0, 0}, {45, 0, 0}},
        {{0, 360, 0}, {0, 0, 0}},
        {{0, 720.5f, 0}, {0, 0.5f, 0}},
        {{89.5f, 30, 20}, {89.5f, 30, 20}},  // near the pole the roll must survive
        {{-89.5f, 30, 20}, {270.5f, 30, 20}},
        {{300, 100, 250}, {300, 100, 250}},
    };
    for (auto& c : cases) {
        Vector3 e = Quaternion::Euler(c.in).eulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
            EXPECT_LT(AngleError(e[i], c.out[i]), 0.01f)
                << "axis " << i << " of (" << c.in.x << "," << c.in.y << "," << c.in.z << ") read " << e[i];
        }
    }
}

TEST(Quaternion, EulerAnglesAlwaysRebuildTheSameRotation) {
    // Pitches beyond 90 and the poles come back as other angles of the same turn.
    const Vector3 inputs[] = {{120, 10, 0}, {90, 30, 0},      {-90, 30, 40},  {180, 0, 0},
                              {0, 0, 180},  {89.99f, 15, 25}, {33, 277, 191}, {0, -0.00001f, 0}};
    for (Vector3 in : inputs) {
        Quaternion q = Quaternion::Euler(in);
        Vector3 e = q.eulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
        }
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q, 0.05f)) << in.x << "," << in.y << "," << in.z;
    }
    // At the pole the turn goes into yaw.
    Vector3 pole = Quaternion::Euler(90, 30, 0).eulerAngles();
    EXPECT_NEAR(pole.x, 90, 0.01f);
    EXPECT_NEAR(pole.y, 30, 0.05f);
    EXPECT_EQ(pole.z, 0);
}

TEST(Quaternion, LookRotation) {
    struct Case {
        Vector3 forward, euler;
    } cases[] = {
        {{1, 0, 0}, {0, 90, 0}},  // looking at +X from the origin: yaw 90
        {{-1, 0, 0}, {0, 270, 0}}, {{0, 0, -1}, {0, 180, 0}},
        {{1, 0, 1}, {0, 45, 0}},   {{0, -1, 0}, {90, 0, 0}},  // straight down is a pure pitch
        {{0, 1, 0}, {270, 0, 0}},  {{0, -1, 1}, {45, 0, 0}},
    };
    for (auto& c : cases) {
        Quaternion q = Quaternion::LookRotation(c.forward);
        EXPECT_TRUE(Near(q * Vector3::forward(), c.forward.normalized()))
            << c.forward.x << c.forward.y << c.forward.z;
        Vector3 e = q.eulerAngles();
        for (int i = 0; i < 3; ++i)
            EXPECT_LT(AngleError(e[i], c.euler[i]), 0.01f) << "axis " << i << " read " << e[i];
    }
    // Up is kept as close to the given up as the forward allows.
    Quaternion tilted = Quaternion::LookRotation(Vector3::forward(), {1, 1, 0});
    EXPECT_TRUE(Near(tilted * Vector3::up(), Vector3(1, 1, 0).normalized()));
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(Quaternion, FromToRotation) {
    EXPECT_TRUE(Near(Quaternion::FromToRotation(Vector3::forward(), Vector3::right()) * Vector3::forward(),
                     Vector3::right()));
    EXPECT_TRUE(Near(Quaternion::FromToRotation(Vector3::forward(), Vector3::back()) * Vector3::forward(),
                     Vector3::back()));
    EXPECT_TRUE(Near(Quaternion::FromToRotation(Vector3::right(), Vector3::left()) * Vector3::right(),
                     Vector3::left()));
    EXPECT_TRUE(Near(Quaternion::FromToRotation({0, 0, 2}, {0, 3, 3}) * Vector3::forward(),
                     Vector3(0, 1, 1).normalized()));
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::up(), Vector3::up()), Quaternion::identity());
}

TEST(Quaternion, InverseUndoes) {
    Quaternion q = Quaternion::Euler(30, 60, 10);
    Vector3 v{1, -2, 3};
    EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * v), v));
    EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::identity()));
    // Not unit length: the inverse of a scaled identity scales back.
    Quaternion two{0, 0, 0, 2};
    EXPECT_EQ(Quaternion::Inverse(two), Quaternion(0, 0, 0, 0.5f));
    EXPECT_EQ(Quaternion::Inverse({0, 0, 0, 0}), Quaternion::identity());
}

TEST(Quaternion, AngleBetweenRotations) {
    Quaternion a = Quaternion::AngleAxis(10, Vector3::up());
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(30, Vector3::up())), 30,
                1e-3f);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::AngleAxis(100, Vector3::up())), 90, 1e-3f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(270, Vector3::up())), 90,
                1e-3f);
    // q and -q are the same rotation.
    EXPECT_NEAR(Quaternion::Angle(a, {-a.x, -a.y, -a.z, -a.w}), 0, 1e-3f);
    // Small turns are not lost (an acos of the dot product would read them as 0).
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(0.05f, Vector3::right())),
                0.05f, 2e-3f);
    EXPECT_EQ(Quaternion::Angle(a, a), 0);
}

TEST(Quaternion, SlerpEndpointsAndMiddle) {
    Quaternion a = Quaternion::identity();
    Quaternion b = Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0), a));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 1), b));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::AngleAxis(45, Vector3::up())));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2), b));  // clamped
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2), Quaternion::AngleAxis(180, Vector3::up())));
    // The short way round even when b is given as its negative.
    Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up())));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 1), b));
    // Nearly equal rotations take the linear path and stay unit length.
    Quaternion c = Quaternion::AngleAxis(0.01f, Vector3::up());
    Quaternion m = Quaternion::Slerp(a, c, 0.5f);
    EXPECT_NEAR(std::sqrt(Quaternion::Dot(m, m)), 1, 1e-6f);
}

TEST(Quaternion, RotateTowardsStepsByAtMostTheGivenAngle) {
    Quaternion from = Quaternion::identity();
    Quaternion to = Quaternion::AngleAxis(90, Vector3::up());
    Quaternion step = Quaternion::RotateTowards(from, to, 30);
    EXPECT_NEAR(Quaternion::Angle(from, step), 30, 1e-2f);
    EXPECT_NEAR(Quaternion::Angle(step, to), 60, 1e-2f);
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, 200), to));
}

TEST(Quaternion, ToAngleAxisRoundTrip) {
    float angle = 0;
    Vector3 axis;
    Quaternion::AngleAxis(70, {0, 0, 2}).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 70, 1e-3f);
    EXPECT_TRUE(Near(axis, Vector3::forward()));
}

// ---------------------------------------------------------------- matrices

TEST(Matrix, TrsMapsPointsAsTranslateRotateScale) {
    Vector3 t{1, 2, 3};
    Quaternion r = Quaternion::AngleAxis(90, Vector3::up());
    Vector3 s{2, 3, 4};
    Matrix4x4 m = Matrix4x4::TRS(t, r, s);
    // (1,0,0) scaled to (2,0,0), turned to (0,0,-2), moved to (1,2,1).
    EXPECT_TRUE(Near(m.MultiplyPoint3x4({1, 0, 0}), {1, 2, 1}));
    EXPECT_TRUE(Near(m.MultiplyPoint({0, 0, 1}), {5, 2, 3}));
    EXPECT_TRUE(Near(m.MultiplyVector({0, 1, 0}), {0, 3, 0}));
    EXPECT_TRUE(Near(m.GetPosition(), t));
    Matrix4x4 composed = Matrix4x4::Translate(t) * Matrix4x4::Rotate(r) * Matrix4x4::Scale(s);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(composed.m[i], m.m[i], 1e-5f) << i;
}

TEST(Matrix, InverseAndTranspose) {
    Matrix4x4 m = Matrix4x4::TRS({5, -1, 2}, Quaternion::Euler(20, 40, 60), {2, 0.5f, 3});
    Matrix4x4 id = m * m.inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(id.at(r, c), r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
    Vector3 p{0.3f, 7, -2};
    EXPECT_TRUE(Near(m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p));
    Matrix4x4 t = m.transpose();
    EXPECT_EQ(t.at(0, 3), m.at(3, 0));
    EXPECT_EQ(t.at(1, 2), m.at(2, 1));
    // A singular matrix inverts to zero rather than to infinities.
    Matrix4x4 flat = Matrix4x4::Scale({1, 0, 1}).inverse();
    for (float v : flat.m) EXPECT_EQ(v, 0.0f);
}

TEST(Matrix, PerspectiveLooksAlongPlusZ) {
    Matrix4x4 p = Matrix4x4::Perspective(90, 1, 1, 100);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 1}).z, -1, 1e-5f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 100}).z, 1, 1e-4f);
    EXPECT_NEAR(p.MultiplyPoint({1, 0, 1}).x, 1, 1e-5f);  // edge of a 90 degree view
    EXPECT_NEAR(p.MultiplyPoint({0, -2, 2}).y, -1, 1e-5f);
    Matrix4x4 o = Matrix4x4::Ortho(0, 200, 0, 100, -1, 1);
    EXPECT_TRUE(Near(o.MultiplyPoint({200, 100, 1}), {1, 1, 1}));
    EXPECT_TRUE(Near(o.MultiplyPoint({0, 0, -1}), {-1, -1, -1}));
}

// ---------------------------------------------------------------- colours and rectangles

TEST(ColorAndRect, Basics) {
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 3), Color::white());
    Rect r{10, 20, 30, 40};
    EXPECT_TRUE(r.Contains({10, 20}));
    EXPECT_FALSE(r.Contains({40, 20}));  // the far edges belong to the neighbour
    EXPECT_FALSE(r.Contains({10, 60}));
    EXPECT_TRUE(r.Overlaps({39, 59, 5, 5}));
    EXPECT_FALSE(r.Overlaps({40, 20, 5, 5}));
    EXPECT_EQ(r.center(), Vector2(25, 40));
}
