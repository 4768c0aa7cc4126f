// Transforms moved by hand reach queries and trigger checks at once, and only what moved is re-read.
#include <cmath>

#include "physics_fixture.h"

namespace physics_test {
namespace {

class Sync : public PhysicsFixture {
protected:
    long long Synced() const { return physics.transformSyncCount(); }
};

// A barrier still for 20 s is then moved, by its own transform or by a pivot above it that has no
// physics of its own. The very next ray sees it where it is now.
TEST_F(Sync, StaticColliderStillForLongIsSeenByTheNextRaycast) {
    struct Case {
        const char* how;
        bool byPivot;
    } cases[] = {{"own transform", false}, {"pivot rotation", true}};
    for (const Case& c : cases) {
        SceneObject* pivot = Make("Pivot", {0, 0, 0});
        BoxCollider* arm = Make("Arm", {0, 0, 10}, pivot)->AddComponent<BoxCollider>();
        arm->SetSize({4, 4, 0.5f});
        Seconds(20);
        RaycastHit hit;
        ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit)) << c.how;
        EXPECT_NEAR(hit.distance, 9.75f, 1e-3f) << c.how;

        if (c.byPivot)
            pivot->transform().Rotate({0, 90, 0});  // the arm swings from +Z to +X
        else
            arm->transform().SetPosition({0, 0, 3});
        if (c.byPivot) {
            EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 0, 1}, 20)) << c.how;
            ASSERT_TRUE(physics.Raycast({0, 0, 0}, {1, 0, 0}, hit)) << c.how;
        } else {
            ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit)) << c.how;
        }
        EXPECT_EQ(hit.collider, arm) << c.how;
        EXPECT_NEAR(hit.distance, c.byPivot ? 9.75f : 2.75f, 1e-3f) << c.how;
        world.DestroyImmediate(pivot);
    }
}

TEST_F(Sync, DynamicBodyTeleportedIsSeenByTheNextOverlap) {
    // A bus whose box sits on a child object, coasting along +X.
    SceneObject* root = Make("Bus", {0, 10, 0});
    auto* box = Make("Body", {0, 1, 0}, root)->AddComponent<BoxCollider>();
    auto* rb = root->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({1, 0, 0});
    Steps(5);
    Vector3 before = box->transform().position();
    ASSERT_EQ(physics.OverlapSphere(before, 0.1f).size(), 1u);

    root->transform().SetPosition({50, 10, 0});
    auto found = physics.OverlapSphere({50, 11, 0}, 0.1f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], box);
    EXPECT_TRUE(physics.OverlapSphere(before, 0.1f).empty());
    EXPECT_NEAR(rb->position().x, 50, 1e-5f);
    // It goes on from there with its velocity.
    Steps(1);
    EXPECT_NEAR(root->transform().position().x, 50.02f, 1e-4f);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-5f);

    // A collider slid along its own body (a door leaf) is seen at once too.
    box->transform().SetLocalPosition({0, 1, 5});
    found = physics.OverlapSphere(root->transform().TransformPoint({0, 1, 5}), 0.1f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->attachedRigidbody(), rb);

    // Without automatic syncing, queries wait for the step.
    physics.SetAutoSyncTransforms(false);
    root->transform().SetPosition({-50, 10, 0});
    EXPECT_TRUE(physics.OverlapSphere({-50, 11, 5}, 0.1f).empty());
    Steps(1);
    EXPECT_EQ(physics.OverlapSphere(box->transform().position(), 0.1f).size(), 1u);
}

// Where the physics has a collider now, without syncing anything first.
Vector3 PlacedAt(const Collider& c) {
    Vector3 mn, mx;
    if (!c.GetBounds(mn, mx)) return Vector3(1e9f, 1e9f, 1e9f);
    return (mn + mx) * 0.5f;
}

// A pole tip (a kinematic sphere) sits 4 m out on a pole, turned 0.025 rad a step by hand or by the
// dynamic body it rides on. The next query finds the tip where its transform is, and the trigger
// check of the very step it gets into a zone reports the entry.
TEST_F(Sync, KinematicTipMovedByItsParentsRotation) {
    enum class Turner { PoleByHand, DynamicBody };
    for (Turner turner : {Turner::PoleByHand, Turner::DynamicBody}) {
        const char* name = turner == Turner::PoleByHand ? "pole by hand" : "dynamic body";
        SceneObject* bus = Make("Bus", {0, 10, 0});
        SceneObject* pole = Make("Pole", {0, 0, 0}, bus);
        SceneObject* tip = Make("Tip", {0, 0, 4}, pole);
        auto* tipCollider = tip->AddComponent<SphereCollider>();
        tipCollider->SetRadius(0.2f);
        tip->AddComponent<Rigidbody>()->SetIsKinematic(true);
        Rigidbody* busBody = nullptr;
        if (turner == Turner::DynamicBody) {
            bus->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
            busBody = bus->AddComponent<Rigidbody>();
            busBody->SetUseGravity(false);
            busBody->SetAngularDrag(0);
        }
        // A switch zone 30.8° round: the tip gets into it halfway through its 15th step.
        Vector3 zoneAt = Vector3(0, 10, 0) + Quaternion::Euler(0, 30.81f, 0) * Vector3(0, 0, 4);
        auto* zone = Make("Switch", zoneAt)->AddComponent<SphereCollider>();
        zone->SetRadius(0.5f);
        zone->SetIsTrigger(true);
        auto* zoneLog = zone->gameObject().AddComponent<TriggerLog>();
        Steps(1);
        // The body's case with automatic syncing off: the step itself must place what rides on it.
        physics.SetAutoSyncTransforms(turner == Turner::PoleByHand);
        if (busBody) busBody->SetAngularVelocity({0, 1.25f, 0});

        int enteredAt = -1, overlapFrom = -1;
        for (int step = 0; step < 30; ++step) {
            if (turner == Turner::PoleByHand) {
                pole->transform().Rotate({0, 0.025f * mathf::Rad2Deg, 0});
                Vector3 now = tip->transform().position();
                RaycastHit hit;
                ASSERT_TRUE(physics.Raycast(now + Vector3(0, 5, 0), {0, -1, 0}, hit, 10, kAllLayers,
                                            QueryTriggerInteraction::Ignore))
                    << step;
                EXPECT_EQ(hit.collider, tipCollider);
                EXPECT_NEAR(hit.distance, 4.8f, 1e-3f) << step;  // 4.827 from the pose a step ago
            }
            Steps(1);
            Vector3 now = tip->transform().position();
            EXPECT_LT(Vector3::Distance(PlacedAt(*tipCollider), now), 1e-4f) << name << " " << step;
            if (overlapFrom < 0 && Vector3::Distance(now, zoneAt) < 0.7f) overlapFrom = step;
            if (enteredAt < 0 && zoneLog->Count('E', tipCollider) > 0) enteredAt = step;
        }
        EXPECT_EQ(overlapFrom, 14) << name;
        EXPECT_EQ(enteredAt, overlapFrom) << name;
        physics.SetAutoSyncTransforms(true);
        world.DestroyImmediate(bus);
        world.DestroyImmediate(&zone->gameObject());
    }
}

// Twenty crates fall and settle, a bus drives, a body is drawn interpolated: none of what the
// simulation writes back counts as a move. What rides on a moving body, and what is moved by hand,
// is re-read exactly once per move.
TEST_F(Sync, WriteBackIsNotAMoveByHand) {
    Ground();
    for (int i = 0; i < 20; ++i) {
        SceneObject* crate =
            Make("Crate", {static_cast<float>(i) * 2.0f - 20, 1.0f + static_cast<float>(i) * 0.1f, 10});
        crate->AddComponent<BoxCollider>();
        crate->AddComponent<Rigidbody>();
    }
    Bus bus = MakeBus(world, {0, 0.5f, -20});
    SceneObject* door = Make("Door", {1.4f, 1.5f, 0}, bus.root);
    door->AddComponent<BoxCollider>()->SetIsTrigger(true);
    SceneObject* puck = Make("Puck", {0, 30, 30});
    puck->AddComponent<SphereCollider>();
    auto* puckBody = puck->AddComponent<Rigidbody>();
    puckBody->SetUseGravity(false);
    puckBody->SetVelocity({1, 0, 0});
    puckBody->SetInterpolation(RigidbodyInterpolation::Interpolate);
    StaticBox({0, 0.5f, 40}, {2, 1, 2});
    Seconds(1);

    bus.Motor(-4000);
    long long start = Synced();
    for (int i = 0; i < 50; ++i) {
        world.Frame(i % 2 ? 0.013f : 0.027f);  // interpolated poses shown and put back
        if (i == 0) {
            EXPECT_GT(std::fabs(puck->transform().position().x - puckBody->position().x), 0.01f);
        }
        physics.Raycast({0, 5, 0}, {0, -1, 0});
    }
    EXPECT_GT(bus.rb->velocity().magnitude(), 0.5f);
    EXPECT_EQ(Synced() - start, 0);

    // A dynamic body teleported: it and its collider, once, however many queries follow.
    start = Synced();
    world.FindByName("Crate")->transform().SetPosition({-50, 5, 0});
    for (int i = 0; i < 5; ++i) physics.OverlapSphere({-50, 5, 0}, 1);
    EXPECT_EQ(Synced() - start, 2);
    // A static box moved twice before anyone asks is re-read once.
    start = Synced();
    world.FindByName("Box")->transform().Translate({0, 0, 1});
    world.FindByName("Box")->transform().Translate({0, 0, 1});
    EXPECT_EQ(physics.OverlapBox({0, 0.8f, 42}, {0.1f, 0.1f, 0.1f}).size(), 1u);
    EXPECT_TRUE(physics.OverlapBox({0, 0.8f, 40}, {0.1f, 0.1f, 0.1f}).empty());
    EXPECT_EQ(Synced() - start, 1);

    // A kinematic tip riding on the moving bus: its body and its collider follow each step.
    SceneObject* tip = Make("Tip", {0, 6, 0}, bus.root);
    tip->AddComponent<SphereCollider>()->SetRadius(0.2f);
    tip->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Steps(1);
    start = Synced();
    Steps(10);
    EXPECT_EQ(Synced() - start, 20);
    Collider* tipCollider = tip->GetComponent<Collider>();
    EXPECT_LT(Vector3::Distance(PlacedAt(*tipCollider), tip->transform().position()), 1e-4f);
}

// A ball hung under a scaled kinematic cart joins the cart and takes its scale, at the next query.
TEST_F(Sync, ColliderReparentedUnderAScaledBodyTakesItsScale) {
    auto* ball = Make("Ball", {20, 0, 0})->AddComponent<SphereCollider>();  // radius 0.5
    SceneObject* cart = Make("Cart", {20, 0, 10});
    cart->transform().SetLocalScale({2, 2, 2});
    auto* rb = cart->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    Steps(1);
    ball->transform().SetParent(&cart->transform(), false);  // keeps its local scale of 1
    ball->transform().SetLocalPosition({0, 0, 0});           // at the cart's origin, radius 1 now
    EXPECT_EQ(physics.OverlapSphere({20.9f, 0, 10}, 0.01f).size(), 1u);
    EXPECT_TRUE(physics.OverlapSphere({20, 0, 0}, 0.6f).empty());
    EXPECT_EQ(ball->attachedRigidbody(), rb);
    // And back out as scenery, its own size again.
    ball->transform().SetParent(nullptr, false);
    ball->transform().SetPosition({20, 0, 0});
    EXPECT_EQ(physics.OverlapSphere({20.45f, 0, 0}, 0.01f).size(), 1u);
    EXPECT_TRUE(physics.OverlapSphere({20.6f, 0, 0}, 0.01f).empty());
    EXPECT_EQ(ball->attachedRigidbody(), nullptr);
}

// A lamp on a child of a body drawn between steps is moved by hand. The drawn pose is no place for
// it, so queries leave it until the body is back at its simulated pose; the next step puts it where
// its transform says, on the body, and re-reads it just that once.
TEST_F(Sync, ColliderMovedWhileItsBodyIsDrawnBetweenSteps) {
    SceneObject* cart = Make("Cart", {0, 5, 0});
    auto* rb = cart->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
    rb->SetVelocity({1, 0, 0});
    SceneObject* lamp = Make("Lamp", {0, 1, 0}, cart);
    auto* ball = lamp->AddComponent<SphereCollider>();
    ball->SetRadius(0.1f);
    world.Frame(0.02f);
    world.Frame(0.03f);  // drawn half a step behind
    ASSERT_GT(rb->position().x - cart->transform().position().x, 0.005f);
    long long start = Synced();

    lamp->transform().SetLocalPosition({0, 2, 0});
    physics.Raycast({0, 0, 0}, {0, 1, 0});
    EXPECT_NEAR(PlacedAt(*ball).y, 6.0f, 1e-4f);  // still where the simulation had it
    world.Frame(0.01f);                           // the step: drawn pose put back, lamp re-read
    EXPECT_LT(Vector3::Distance(PlacedAt(*ball), rb->position() + Vector3(0, 2, 0)), 1e-4f);
    EXPECT_EQ(Synced() - start, 1);
    EXPECT_EQ(ball->attachedRigidbody(), rb);
    world.Frame(0.015f);
    world.Frame(0.025f);
    EXPECT_EQ(Synced() - start, 1);
}

}  // namespace
}  // namespace physics_test
