// Ray casts, overlaps and nearest points.
#include <algorithm>
#include <cmath>
#include <functional>

#include "physics_fixture.h"

namespace physics_test {
namespace {

class Queries : public PhysicsFixture {};

TEST_F(Queries, RaycastAllIsSortedNearestFirst) {
    // Made far to near, so that creation order and tree order are not the answer.
    BoxCollider* far = StaticBox({0, 0, 30}, {1, 1, 1}, false, "Far");
    SceneObject* mid = Make("Mid", {0, 0, 20});
    mid->AddComponent<SphereCollider>()->SetRadius(0.5f);
    BoxCollider* near = StaticBox({0, 0, 10}, {1, 1, 1}, true, "NearTrigger");
    MeshCollider* ground = Ground(50, 10);
    ground->transform().SetEulerAngles({-90, 0, 0});  // the grid stood up as a wall across the ray
    ground->transform().SetPosition({0, 0, 40});
    Steps(1);

    auto hits = physics.RaycastAll({0, 0, 0}, {0, 0, 2}, 100);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].collider, near);
    EXPECT_EQ(hits[1].collider, mid->GetComponent<SphereCollider>());
    EXPECT_EQ(hits[2].collider, far);
    EXPECT_EQ(hits[3].collider, ground);
    EXPECT_NEAR(hits[0].distance, 9.5f, 1e-3f);
    EXPECT_NEAR(hits[1].distance, 19.5f, 1e-3f);
    EXPECT_NEAR(hits[2].distance, 29.5f, 1e-3f);
    EXPECT_NEAR(hits[3].distance, 40.0f, 1e-3f);
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_LE(hits[i - 1].distance, hits[i].distance);
    EXPECT_NEAR(hits[1].normal.z, -1.0f, 1e-3f);
    EXPECT_NEAR(hits[1].point.z, 19.5f, 1e-3f);

    // Triggers are hit unless told otherwise; the length limits the hits.
    auto solid =
        physics.RaycastAll({0, 0, 0}, {0, 0, 1}, 100, kDefaultRaycastLayers, QueryTriggerInteraction::Ignore);
    ASSERT_EQ(solid.size(), 3u);
    EXPECT_EQ(solid[0].collider, mid->GetComponent<SphereCollider>());
    EXPECT_EQ(physics.RaycastAll({0, 0, 0}, {0, 0, 1}, 25).size(), 2u);
    physics.SetQueriesHitTriggers(false);
    EXPECT_EQ(physics.RaycastAll({0, 0, 0}, {0, 0, 1}, 100).size(), 3u);
}

TEST_F(Queries, RaycastFirstHitMasksAndOrigins) {
    MeshCollider* ground = Ground();
    BoxCollider* box = StaticBox({0, 1, 0}, {2, 2, 2});
    RaycastHit hit;

    ASSERT_TRUE(physics.Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, box);
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 8.0f, 1e-4f);
    EXPECT_EQ(hit.rigidbody(), nullptr);

    // Layer 2 is left out by default rays, not by an explicit mask.
    box->gameObject().SetLayer(kIgnoreRaycastLayer);
    ASSERT_TRUE(physics.Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, ground);
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
    ASSERT_TRUE(physics.Raycast({0, 10, 0}, {0, -1, 0}, hit, kInfinity, kAllLayers));
    EXPECT_EQ(hit.collider, box);
    box->gameObject().SetLayer(0);

    // A ray from inside a solid does not see it; it sees what lies beyond.
    ASSERT_TRUE(physics.Raycast({0, 1, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, ground);
    // Length and direction.
    EXPECT_FALSE(physics.Raycast({0, 10, 0}, {0, -1, 0}, 7.9f));
    EXPECT_TRUE(physics.Raycast({0, 10, 0}, {0, -5, 0}, 8.1f));  // direction need not be normalised
    EXPECT_FALSE(physics.Raycast({0, 10, 0}, {0, 0, 0}, 100));
    EXPECT_FALSE(physics.Raycast({0, 10, 0}, {0, 1, 0}));
    // Meshes are hit from either side, the normal facing the ray.
    ASSERT_TRUE(physics.Raycast({50, -5, 50}, {0, 1, 0}, hit));
    EXPECT_EQ(hit.collider, ground);
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-4f);
}

// Rays meet the true shapes: a box's edges are sharp (not rounded by a collision margin), a capsule is
// a cylinder with round caps; the point, the distance and the outward normal where the ray enters.
TEST_F(Queries, RaysEnterTheTrueShapes) {
    BoxCollider* box = StaticBox({0, 0, 0}, {2, 2, 2});
    BoxCollider* turned = StaticBox({0, 0, 10}, {2, 2, 2});
    turned->transform().SetEulerAngles({0, 30, 0});
    auto* ball = Make("Ball", {10, 0, 0})->AddComponent<SphereCollider>();
    ball->SetRadius(2);
    auto* cap = Make("Capsule", {20, 0, 0})->AddComponent<CapsuleCollider>();
    cap->SetRadius(1);
    cap->SetHeight(6);  // segment from y = -2 to 2
    Steps(1);
    const Vector3 turnedX = turned->transform().TransformDirection({1, 0, 0});
    struct Case {
        const char* what;
        Vector3 from, dir;
        float length;
        Collider* expect;  // nullptr: nothing is hit
        float distance;
        Vector3 normal;
    } cases[] = {
        {"box face", {-5, 0.3f, 0.2f}, {1, 0, 0}, 10, box, 4, {-1, 0, 0}},
        {"1 cm inside a box edge", {-5, 0.99f, 0.99f}, {1, 0, 0}, 10, box, 4, {-1, 0, 0}},
        {"1 cm outside a box edge", {-5, 1.01f, 0.99f}, {1, 0, 0}, 10, nullptr, 0, {}},
        {"box top from above", {0.5f, 7, -0.5f}, {0, -1, 0}, 10, box, 6, {0, 1, 0}},
        {"turned box along its own axis", Vector3{0, 0, 10} + turnedX * 6, turnedX * -1, 10, turned, 5,
         turnedX},
        {"sphere from above", {10, 5, 0}, {0, -1, 0}, 10, ball, 3, {0, 1, 0}},
        {"sphere off centre",
         {6, 1, 0},
         {1, 0, 0},
         10,
         ball,
         4 - std::sqrt(3.0f),
         {-std::sqrt(3.0f) / 2, 0.5f, 0}},
        {"capsule side", {25, 1, 0}, {-1, 0, 0}, 10, cap, 4, {1, 0, 0}},
        {"capsule top cap", {20, 10, 0}, {0, -1, 0}, 10, cap, 7, {0, 1, 0}},
        {"capsule shoulder",
         {25, 2.5f, 0},
         {-1, 0, 0},
         10,
         cap,
         5 - std::sqrt(0.75f),
         {std::sqrt(0.75f), 0.5f, 0}},
        {"capsule above its end", {25, 3.01f, 0}, {-1, 0, 0}, 10, nullptr, 0, {}},
        {"too short to reach", {-5, 0, 0}, {1, 0, 0}, 3.9f, nullptr, 0, {}},
        {"alongside a face", {-5, 1.001f, 0}, {1, 0, 0}, 10, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const bool got = physics.Raycast(c.from, c.dir, hit, c.length);
        ASSERT_EQ(got, c.expect != nullptr) << c.what;
        if (!got) continue;
        EXPECT_EQ(hit.collider, c.expect) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.what;
        const Vector3 at = c.from + c.dir.normalized() * c.distance;
        EXPECT_NEAR(Vector3::Distance(hit.point, at), 0, 1e-4f) << c.what;
        EXPECT_NEAR(Vector3::Distance(hit.normal, c.normal), 0, 1e-4f) << c.what;
        // Every hit along the ray finds it where the first hit does.
        const std::vector<RaycastHit> all = physics.RaycastAll(c.from, c.dir, c.length);
        ASSERT_FALSE(all.empty()) << c.what;
        EXPECT_EQ(all[0].collider, c.expect) << c.what;
        EXPECT_EQ(all[0].distance, hit.distance) << c.what;
    }
    // From inside a shape the ray leaves it unseen.
    EXPECT_FALSE(physics.Raycast({0, 0, 0}, {1, 0, 0}, 3));
    EXPECT_FALSE(physics.Raycast({20, 2.5f, 0}, {1, 0, 0}, 3));
    EXPECT_FALSE(physics.Raycast({10, 1, 0}, {0, 1, 0}, 3));
}

TEST_F(Queries, DisabledColliderIsInvisibleAtOnce) {
    BoxCollider* box = StaticBox({0, 0, 5}, {1, 1, 1});
    auto* trig = Make("Zone", {0, 0, 10})->AddComponent<SphereCollider>();
    trig->SetIsTrigger(true);
    Steps(1);
    ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}));
    ASSERT_EQ(physics.OverlapSphere({0, 0, 5}, 1).size(), 1u);

    box->SetEnabled(false);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, trig);
    EXPECT_TRUE(physics.OverlapSphere({0, 0, 5}, 1).empty());
    EXPECT_TRUE(physics.OverlapBox({0, 0, 5}, {1, 1, 1}).empty());

    trig->gameObject().SetActive(false);
    EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 0, 1}));

    box->SetEnabled(true);
    ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, box);
    EXPECT_EQ(physics.OverlapSphere({0, 0, 5}, 1).size(), 1u);
}

// A plank 4 m long, 0.2 m thick, turned or not by 45° about Y, against two small spheres.
TEST_F(Queries, OverlapBoxHonoursRotation) {
    auto* onDiagonal = Make("OnDiagonal", {1.2f, 0, 1.2f})->AddComponent<SphereCollider>();
    onDiagonal->SetRadius(0.05f);
    auto* onAxis = Make("OnAxis", {1.6f, 0, 0})->AddComponent<SphereCollider>();
    onAxis->SetRadius(0.05f);
    struct Case {
        float yaw;
        bool diagonal, axis;
    } cases[] = {
        {0, false, true},    // along X: holds the sphere on the axis only
        {-45, true, false},  // turned: +X goes to (+X, +Z), the diagonal one is inside
        {45, false, false},  // turned the other way: neither
    };
    for (const Case& c : cases) {
        auto found = physics.OverlapBox({0, 0, 0}, {2, 0.5f, 0.1f}, Quaternion::Euler(0, c.yaw, 0));
        bool d = std::find(found.begin(), found.end(), onDiagonal) != found.end();
        bool a = std::find(found.begin(), found.end(), onAxis) != found.end();
        EXPECT_EQ(d, c.diagonal) << "yaw " << c.yaw;
        EXPECT_EQ(a, c.axis) << "yaw " << c.yaw;
    }
    // Masks.
    onAxis->gameObject().SetLayer(5);
    EXPECT_TRUE(physics.OverlapBox({0, 0, 0}, {2, 0.5f, 0.1f}, Quaternion::identity(), ~(1u << 5)).empty());
}

TEST_F(Queries, OverlapsAreExactAtCornersAndMeshes) {
    BoxCollider* box = StaticBox({0, 0, 0}, {2, 2, 2});
    auto* cap = Make("Capsule", {10, 0, 0})->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.5f);
    cap->SetHeight(3);
    cap->SetDirection(0);  // lying along X: from x = 8.5 to 11.5
    MeshCollider* ground = Ground(50, 10, -5);
    Steps(1);
    // Near the box corner (1, 1, 1): inside the bounding box of the sphere but not touching.
    float r = 0.3f;
    Vector3 diag = Vector3(1, 1, 1).normalized();
    EXPECT_TRUE(physics.OverlapSphere(Vector3(1, 1, 1) + diag * (r * 0.95f), r).size() == 1);
    EXPECT_TRUE(physics.OverlapSphere(Vector3(1, 1, 1) + diag * (r * 1.05f), r).empty());
    // Capsule ends are round.
    EXPECT_EQ(physics.OverlapSphere({11.55f, 0, 0}, 0.1f).size(), 1u);
    EXPECT_TRUE(physics.OverlapSphere({11.45f, 0.45f, 0}, 0.1f).empty());
    auto boxHits = physics.OverlapBox({11.4f, 0.5f, 0}, {0.2f, 0.2f, 0.2f});
    ASSERT_EQ(boxHits.size(), 1u);
    EXPECT_EQ(boxHits[0], cap);
    EXPECT_TRUE(physics.OverlapBox({11.7f, 0.7f, 0}, {0.2f, 0.2f, 0.2f}).empty());
    // The ground mesh at y = -5.
    auto g = physics.OverlapSphere({3, -4.5f, 7}, 0.51f);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0], ground);
    EXPECT_TRUE(physics.OverlapSphere({3, -4.5f, 7}, 0.49f).empty());
    EXPECT_EQ(physics.OverlapBox({3, -5, 7}, {1, 0.01f, 1}, Quaternion::Euler(30, 10, 0)).size(), 1u);
    (void)box;
}

// The pole tip turns its capsule into a small sphere at run time.
TEST_F(Queries, ShapeChangesActAtOnce) {
    auto* cap = Make("Tip", {0, 0, 0})->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.3f);
    cap->SetHeight(2);
    EXPECT_EQ(physics.OverlapSphere({0, 0.9f, 0}, 0.05f).size(), 1u);
    cap->SetHeight(0);
    cap->SetRadius(0.2f);
    EXPECT_TRUE(physics.OverlapSphere({0, 0.9f, 0}, 0.05f).empty());
    EXPECT_EQ(physics.OverlapSphere({0, 0.2f, 0}, 0.01f).size(), 1u);
    EXPECT_TRUE(physics.OverlapSphere({0, 0.25f, 0}, 0.01f).empty());
    cap->SetIsTrigger(true);
    EXPECT_TRUE(physics.OverlapSphere({0, 0, 0}, 0.1f, kAllLayers, QueryTriggerInteraction::Ignore).empty());
    // Scale is part of the shape: a transform scaled by hand resizes it at the next step.
    cap->transform().SetLocalScale({2, 2, 2});
    Steps(1);
    EXPECT_EQ(physics.OverlapSphere({0, 0.35f, 0}, 0.01f).size(), 1u);
}

TEST_F(Queries, ClosestPointOnShapes) {
    BoxCollider* box = StaticBox({0, 0, 0}, {2, 4, 6});
    box->transform().SetEulerAngles({0, 90, 0});  // local +X now along world -Z
    auto* ball = Make("Ball", {10, 0, 0})->AddComponent<SphereCollider>();
    ball->SetRadius(2);
    auto* cap = Make("Capsule", {20, 0, 0})->AddComponent<CapsuleCollider>();
    cap->SetRadius(1);
    cap->SetHeight(6);  // segment from y = -2 to 2
    Steps(1);
    struct Case {
        Collider* c;
        Vector3 p, expect;
    } cases[] = {
        {box, {0, 0, -5}, {0, 0, -1}},                  // local x extent 1 now lies along z
        {box, {5, 5, 0}, {3, 2, 0}},                    // local z extent 3 along x
        {box, {0.2f, 0.3f, 0.1f}, {0.2f, 0.3f, 0.1f}},  // inside: the point itself
        {ball, {10, 5, 0}, {10, 2, 0}},
        {ball, {10.5f, 0, 0}, {10.5f, 0, 0}},
        {cap, {20, 10, 0}, {20, 3, 0}},
        {cap, {25, 1, 0}, {21, 1, 0}},
    };
    for (const Case& c : cases) {
        Vector3 q = physics.ClosestPoint(*c.c, c.p);
        EXPECT_NEAR(q.x, c.expect.x, 1e-4f) << c.c->name();
        EXPECT_NEAR(q.y, c.expect.y, 1e-4f) << c.c->name();
        EXPECT_NEAR(q.z, c.expect.z, 1e-4f) << c.c->name();
    }
}

// A contact wire: a thin tube mesh 100 m long, 6 m up, turned 30° about the vertical.
TEST_F(Queries, ClosestPointOnAMeshWireIsTheAnalyticPoint) {
    SceneObject* w = Make("Wire", {5, 6, -3});
    w->transform().SetEulerAngles({0, 30, 0});
    w->SetTag("WireR");
    auto* wire = w->AddComponent<MeshCollider>();
    const float hw = 0.005f;
    wire->SetMesh(MeshCollider::SegmentTube({-50, 0, 0}, {50, 0, 0}, hw));
    ASSERT_EQ(wire->vertices().size(), 8u);
    ASSERT_EQ(wire->triangles().size(), 36u);
    Vector3 a = w->transform().TransformPoint({-50, 0, 0}), b = w->transform().TransformPoint({50, 0, 0});
    for (Vector3 p :
         {Vector3(3.3f, 5.0f, 0.4f), Vector3(-20, 7, 9), Vector3(60, 6, 30), Vector3(5.1f, 5.9f, -3.2f)}) {
        Vector3 ab = b - a;
        float t = mathf::Clamp01(Vector3::Dot(p - a, ab) / ab.sqrMagnitude());
        Vector3 onAxis = a + ab * t;
        Vector3 q = wire->ClosestPoint(p);
        // On the tube's surface: within its half width of the axis point, and no farther than it.
        EXPECT_LT(Vector3::Distance(q, onAxis), hw * 1.5f) << p.x;
        EXPECT_NEAR(Vector3::Distance(q, p), Vector3::Distance(onAxis, p) - hw, hw * 0.5f) << p.x;
    }
    // Exactly, where the tube's sides are axis-aligned.
    w->transform().SetEulerAngles({0, 0, 0});
    Vector3 q = physics.ClosestPoint(*wire, {3.3f, 5.0f, -2.6f});
    EXPECT_NEAR(q.x, 3.3f, 1e-4f);
    EXPECT_NEAR(q.y, 6 - hw, 1e-5f);
    EXPECT_NEAR(q.z, -3 + hw, 1e-5f);
    // What the pole asks: wires within reach of its tip, then where the nearest one is.
    auto nearTip = physics.OverlapSphere({3.3f, 5.85f, -2.9f}, 0.2f);
    ASSERT_EQ(nearTip.size(), 1u);
    EXPECT_TRUE(nearTip[0]->CompareTag("WireR"));
    EXPECT_TRUE(physics.OverlapSphere({3.3f, 5.5f, -2.9f}, 0.2f).empty());
}

// The pole's one-search question must answer exactly what the two questions it stands for answer:
// whether the collider is within reach, and its nearest point (bit for bit, ties included).
TEST_F(Queries, ClosestPointWithinAnswersAsOverlapAndClosestPointDo) {
    BoxCollider* box = StaticBox({0, 5, 0}, {0.5f, 0.5f, 6});
    box->transform().SetEulerAngles({0, 30, 0});
    auto* ball = Make("Ball", {3, 5, 1})->AddComponent<SphereCollider>();
    ball->SetRadius(0.4f);
    auto* cap = Make("Capsule", {-3, 5, 0})->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.2f);
    cap->SetHeight(4);
    cap->SetDirection(2);
    SceneObject* w = Make("Wire", {0, 5.5f, 0});
    w->transform().SetEulerAngles({0, -20, 0});
    auto* wire = w->AddComponent<MeshCollider>();
    wire->SetMesh(MeshCollider::SegmentTube({-8, 0, -8}, {8, 0, 8}, 0.01f));
    MeshCollider* ground = Ground(20, 4, 4.6f);  // shared edges: many points with tied triangles
    auto* trigger = Make("Zone", {1, 5, 2})->AddComponent<BoxCollider>();
    trigger->SetSize({1, 1, 1});
    trigger->SetIsTrigger(true);
    Steps(1);
    Collider* colliders[] = {box, ball, cap, wire, ground, trigger};
    int within = 0, outside = 0;
    for (Collider* c : colliders)
        for (float x = -6; x <= 6; x += 0.75f)
            for (float z = -6; z <= 6; z += 0.75f)
                for (float y : {4.6f, 4.9f, 5.3f, 5.6f})
                    for (float r : {0.05f, 0.3f, 1.2f}) {
                        const Vector3 p{x, y, z};
                        Vector3 q{-99, -99, -99};
                        const bool got = physics.ClosestPointWithin(*c, p, r, q);
                        ASSERT_EQ(got, physics.OverlapsSphere(*c, p, r)) << c->name() << " " << x << " " << z;
                        if (!got) {
                            ++outside;
                            continue;
                        }
                        ++within;
                        const Vector3 want = physics.ClosestPoint(*c, p);
                        ASSERT_EQ(q.x, want.x) << c->name() << " " << x << " " << y << " " << z;
                        ASSERT_EQ(q.y, want.y) << c->name();
                        ASSERT_EQ(q.z, want.z) << c->name();
                    }
    // Both answers were asked many times.
    EXPECT_GT(within, 200);
    EXPECT_GT(outside, 200);
    // A trigger is left out as the global setting says; a disabled collider is never within reach.
    physics.SetQueriesHitTriggers(false);
    Vector3 q;
    EXPECT_FALSE(physics.ClosestPointWithin(*trigger, {1, 5, 2}, 0.1f, q));
    wire->SetEnabled(false);
    EXPECT_FALSE(physics.ClosestPointWithin(*wire, {0, 5.5f, 0}, 1, q));
}

// A vehicle's sensor rays go through colliders gathered once about them: every ray must give what
// the same ray through the world gives, hit for hit, and a group gone stale (something placed anew
// since) or a ray leaving the group's box must still see everything.
TEST_F(Queries, RaysThroughAGroupGiveWhatRaysThroughTheWorldGive) {
    Ground(50, 10, 0);
    for (int i = 0; i < 12; ++i) {
        BoxCollider* b = StaticBox({-6.0f + static_cast<float>(i), 0.5f + 0.1f * static_cast<float>(i % 3),
                                    4.0f + 0.7f * static_cast<float>(i % 4)},
                                   {0.6f, 1, 0.4f}, i % 4 == 0);
        b->transform().SetEulerAngles({0, 17.0f * static_cast<float>(i), 0});
    }
    auto* ball = Make("Ball", {2, 1, 8})->AddComponent<SphereCollider>();
    ball->SetRadius(0.7f);
    SceneObject* bus = Make("Bus", {-2, 1, 9});
    bus->AddComponent<BoxCollider>()->SetSize({2.5f, 2.5f, 6});
    bus->AddComponent<Rigidbody>()->SetIsKinematic(true);
    StaticBox({40, 1, 40}, {1, 1, 1});  // far outside the group
    Steps(1);

    const Vector3 lo{-8, 0, 0}, hi{8, 3, 14};
    RayGroup group = physics.GatherRays(lo, hi);
    EXPECT_GT(group.size(), 10u);
    EXPECT_LT(static_cast<int>(group.size()), physics.colliderCount());
    auto same = [&](Vector3 from, Vector3 dir, float length, LayerMask mask, QueryTriggerInteraction t) {
        const std::vector<RaycastHit> want = physics.RaycastAll(from, dir, length, mask, t);
        const std::vector<RaycastHit> got = physics.RaycastAll(group, from, dir, length, mask, t);
        EXPECT_EQ(got.size(), want.size()) << from.x << " " << from.z << " " << dir.x;
        if (got.size() != want.size()) return size_t{0};
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].collider, want[i].collider);
            EXPECT_EQ(got[i].distance, want[i].distance);
            EXPECT_EQ(got[i].point, want[i].point);
            EXPECT_EQ(got[i].normal, want[i].normal);
        }
        return want.size();
    };
    size_t hits = 0;
    for (float x = -6; x <= 6; x += 1.5f)
        for (float angle = -60; angle <= 60; angle += 30) {
            const Vector3 dir = Quaternion::Euler(0, angle, 0) * Vector3{0, -0.05f, 1};
            hits += same({x, 1, 1}, dir, 12, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
            hits += same({x, 0.3f, 2}, dir, 11, kAllLayers, QueryTriggerInteraction::Ignore);
        }
    EXPECT_GT(hits, 40u);
    // Leaving the box: the world is searched.
    same({0, 1, 1}, {0, 0, 1}, 60, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
    // Moved into a ray's path after the gathering: still seen.
    BoxCollider* late = StaticBox({0, 1, 12.5f}, {1, 1, 1}, false, "Late");
    bus->transform().SetPosition({0, 1, 11});
    const std::vector<RaycastHit> after = physics.RaycastAll(group, {0, 1, 1}, {0, 0, 1}, 12.9f);
    EXPECT_TRUE(
        std::any_of(after.begin(), after.end(), [&](const RaycastHit& h) { return h.collider == late; }));
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const RaycastHit& h) {
        return h.collider == bus->GetComponent<BoxCollider>();
    }));
    same({0, 1, 1}, {0, 0, 1}, 12.9f, kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal);
}

// A search about one place holds while no still collider changed about it: changes elsewhere in the
// world (a tram's hull, a walking figure) leave it good, any change that could reach it does not.
TEST_F(Queries, StaticChangesCountOnlyWhereTheyHappen) {
    const Vector3 centre{0, 5, 0};
    const float radius = 3;
    BoxCollider* far = StaticBox({50, 0, 0}, {1, 1, 1}, false, "Far");
    BoxCollider* near = StaticBox({1, 5, 0}, {0.1f, 0.1f, 4}, false, "Near");
    BoxCollider* leaving = StaticBox({-1, 5, 0}, {0.1f, 0.1f, 4}, false, "Leaving");
    SceneObject* carried = Make("Carried", {60, 0, 0});
    carried->AddComponent<BoxCollider>();
    carried->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Steps(1);
    struct Case {
        const char* what;
        bool changed;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"nothing", false, [] {}},
        {"a still box moved far away", false,
         [&] {
             far->transform().SetPosition({70, 0, 0});
         }},
        {"a still box added far away", false,
         [&] {
             StaticBox({-80, 0, 0}, {1, 1, 1});
         }},
        {"a body's box moved into the place", false,
         [&] {
             carried->transform().SetPosition({0, 5, 1});
         }},
        {"a still box turned in the place", true,
         [&] { near->transform().SetRotation(Quaternion::Euler(0, 10, 0)); }},
        {"a still box moved out of the place", true,
         [&] {
             leaving->transform().SetPosition({0, 50, 0});
         }},
        {"a still box moved into the place", true,
         [&] {
             far->transform().SetPosition({0, 7.5f, 0});
         }},
        {"a still box added in the place", true,
         [&] {
             StaticBox({2, 4, 2}, {0.2f, 0.2f, 0.2f});
         }},
        {"a still box disabled in the place", true, [&] { near->SetEnabled(false); }},
        {"the trigger setting", true, [&] { physics.SetQueriesHitTriggers(!physics.queriesHitTriggers()); }},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = physics.staticVersion();
        c.change();
        EXPECT_EQ(physics.StaticChangedNear(before, centre, radius), c.changed) << c.what;
        // Seen from later on, it is behind: nothing has changed since.
        EXPECT_FALSE(physics.StaticChangedNear(physics.staticVersion(), centre, radius)) << c.what;
    }
    // A reading older than what is kept of the changes answers yes, however far they were.
    const std::uint64_t old = physics.staticVersion();
    for (int i = 0; i < 5000; ++i) {
        far->transform().SetPosition({100, 0, static_cast<float>(i % 2)});
        physics.staticVersion();  // takes the move in
    }
    EXPECT_TRUE(physics.StaticChangedNear(old, centre, radius));
}

}  // namespace
}  // namespace physics_test
