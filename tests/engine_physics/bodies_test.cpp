// Bodies under gravity, compound bodies, the layer matrix, hand-moved transforms, interpolation.
#include <cmath>

#include "physics_fixture.h"

namespace physics_test {
namespace {

class Bodies : public PhysicsFixture {};

TEST_F(Bodies, FallsUnderGravityThenRestsOnMeshGround) {
    Ground();
    SceneObject* ball = Make("Ball", {0, 5, 0});
    ball->AddComponent<SphereCollider>()->SetRadius(0.5f);
    auto* rb = ball->AddComponent<Rigidbody>();
    SceneObject* crate = Make("Crate", {3, 3, 0});
    crate->AddComponent<BoxCollider>();
    auto* crb = crate->AddComponent<Rigidbody>();
    crb->SetMass(50);

    Steps(25);  // 0.5 s of free fall: 5 - g t^2 / 2 = 3.77 (semi-implicit Euler lands a little lower)
    EXPECT_NEAR(ball->transform().position().y, 3.77f, 0.08f);
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.5f, 0.1f);

    Seconds(3);
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.03f);
    EXPECT_LT(rb->velocity().magnitude(), 0.05f);
    EXPECT_LT(crb->velocity().magnitude(), 0.05f);
    EXPECT_NEAR(ball->transform().position().x, 0, 0.01f);
}

TEST_F(Bodies, ChildCollidersFormOneBody) {
    Ground();
    SceneObject* root = Make("Cart", {0, 2, 0});
    auto* rb = root->AddComponent<Rigidbody>();
    rb->SetMass(100);
    // Two feet far apart on child objects: resting on both keeps the cart level.
    for (float x : {-2.0f, 2.0f}) {
        SceneObject* foot = Make("Foot", {x, -0.5f, 0}, root);
        foot->AddComponent<BoxCollider>()->SetSize({0.5f, 1, 0.5f});
    }
    Seconds(3);
    EXPECT_EQ(physics.bodyCount(), 1);
    EXPECT_NEAR(root->transform().position().y, 1.0f, 0.03f);
    EXPECT_LT(Quaternion::Angle(root->transform().rotation(), Quaternion::identity()), 0.5f);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({2, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody(), rb);
    EXPECT_EQ(hit.transform(), &root->transform());
    EXPECT_EQ(&hit.collider->gameObject(), &root->transform().GetChild(1)->gameObject());
    EXPECT_EQ(hit.collider->attachedRigidbody(), rb);
    // The volume centre of the two feet is the body's centre of mass until it is set.
    EXPECT_NEAR(rb->centerOfMass().x, 0, 1e-4f);
    EXPECT_NEAR(rb->centerOfMass().y, -0.5f, 1e-4f);
}

TEST_F(Bodies, ForceGivesTheExpectedAcceleration) {
    SceneObject* o = Make("Puck", {0, 10, 0});
    o->AddComponent<SphereCollider>();
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetMass(4);
    rb->SetUseGravity(false);
    rb->SetAngularDrag(0);
    for (int i = 0; i < 50; ++i) {
        rb->AddForce({8, 0, 0});  // 2 m/s^2
        Steps(1);
    }
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-3f);
    EXPECT_NEAR(rb->velocity().y, 0.0f, 1e-6f);
    rb->AddForce({0, 0, 4}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().z, 1.0f, 1e-5f);
    rb->SetVelocity({0, 0, 0});
    rb->AddTorque({0, 1, 0}, ForceMode::VelocityChange);
    EXPECT_NEAR(rb->angularVelocity().y, 1.0f, 1e-4f);
}

TEST_F(Bodies, CentreOfMassMovesWithoutMovingTheBody) {
    SceneObject* o = Make("Bar", {1, 5, 2});
    o->AddComponent<BoxCollider>()->SetSize({4, 0.2f, 0.2f});
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetCenterOfMass({1.5f, 0, 0});
    EXPECT_NEAR(rb->worldCenterOfMass().x, 2.5f, 1e-5f);
    Steps(3);
    EXPECT_NEAR(o->transform().position().x, 1.0f, 1e-5f);
    // A push at the far end from the centre of mass spins the bar about the new centre.
    rb->AddForceAtPosition({0, 0, 10}, {-1, 5, 2}, ForceMode::Impulse);
    EXPECT_GT(rb->angularVelocity().y, 0);  // the -X end swings to +Z: +Z turns towards +X
}

// Boxes on layers 8 and 9: a static shelf and a falling crate.
TEST_F(Bodies, LayerMatrixActsAtOnceBothWays) {
    Ground();
    BoxCollider* shelf = StaticBox({0, 1, 0}, {4, 0.2f, 4});
    shelf->gameObject().SetLayer(8);
    SceneObject* crate = Make("Crate", {0, 3, 0});
    crate->SetLayer(9);
    crate->AddComponent<BoxCollider>();
    crate->AddComponent<Rigidbody>();
    Seconds(2);
    EXPECT_NEAR(crate->transform().position().y, 1.6f, 0.03f);

    physics.IgnoreLayerCollision(9, 8);
    EXPECT_TRUE(physics.GetIgnoreLayerCollision(8, 9));
    Steps(10);
    EXPECT_LT(crate->transform().position().y, 1.5f);  // falling through the shelf already
    Seconds(2);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.03f);

    // Queries do not follow the matrix, only their masks.
    EXPECT_TRUE(physics.Raycast({0, 5, 0}, {0, -1, 0}, 10, 1u << 8));

    // Back on: the crate lifted through the shelf lands on it again.
    physics.IgnoreLayerCollision(8, 9, false);
    EXPECT_FALSE(physics.GetIgnoreLayerCollision(9, 8));
    crate->transform().SetPosition({0, 3, 0});
    Seconds(2);
    EXPECT_NEAR(crate->transform().position().y, 1.6f, 0.03f);
}

TEST_F(Bodies, HandMovedTransformsReachQueriesAtOnce) {
    BoxCollider* wall = StaticBox({0, 0, 10}, {4, 4, 0.5f});
    Steps(100);  // long still
    SceneObject* tip = Make("Tip", {0, 0, 20});
    tip->AddComponent<SphereCollider>()->SetRadius(0.2f);
    tip->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Steps(1);

    // A kinematic body moved by its transform.
    tip->transform().SetPosition({0, 0, 5});
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.8f, 1e-3f);
    auto near = physics.OverlapSphere({0, 0, 5}, 0.1f);
    ASSERT_EQ(near.size(), 1u);

    // A static collider moved twice in a row (it stays on the watched list).
    tip->transform().SetPosition({0, 0, 50});
    wall->transform().SetPosition({0, 0, 8});
    Steps(1);
    wall->transform().SetPosition({0, 0, 3});
    ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 2.75f, 1e-3f);
    EXPECT_EQ(hit.collider, wall);

    // A collider moved under a body's child object moves with that body.
    SceneObject* box = Make("Loose", {5, 0, 0});
    auto* loose = box->AddComponent<BoxCollider>();
    box->transform().SetParent(&tip->transform());
    Steps(1);
    EXPECT_EQ(loose->attachedRigidbody(), tip->GetComponent<Rigidbody>());
}

TEST_F(Bodies, DynamicBodySetByHandIsTeleportedKeepingItsVelocity) {
    SceneObject* o = Make("Puck", {0, 10, 0});
    o->AddComponent<SphereCollider>();
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({1, 0, 0});
    Steps(5);
    o->transform().SetPosition({50, 10, 0});
    physics.SyncTransforms();  // queries see it at once after an explicit sync
    EXPECT_EQ(physics.OverlapSphere({50, 10, 0}, 0.1f).size(), 1u);
    Steps(1);
    EXPECT_NEAR(o->transform().position().x, 50.02f, 1e-4f);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-5f);
}

TEST_F(Bodies, DisablingTheBodyLeavesItsCollidersStatic) {
    Ground();
    SceneObject* root = Make("Cart", {0, 3, 0});
    auto* box = Make("Box", {0, 0, 0}, root)->AddComponent<BoxCollider>();
    auto* rb = root->AddComponent<Rigidbody>();
    EXPECT_EQ(box->attachedRigidbody(), rb);
    Steps(10);
    rb->SetEnabled(false);
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    float y = root->transform().position().y;
    Seconds(1);
    EXPECT_EQ(root->transform().position().y, y);  // scenery now: it hangs where it was
    EXPECT_EQ(physics.bodyCount(), 0);
    EXPECT_EQ(physics.OverlapSphere({0, y, 0}, 0.1f).size(), 1u);
    rb->SetEnabled(true);
    EXPECT_EQ(box->attachedRigidbody(), rb);
    Seconds(2);
    EXPECT_NEAR(root->transform().position().y, 0.5f, 0.03f);
}

TEST_F(Bodies, GameCodeReachesTheCurrentWorldsPhysics) {
    StaticBox({0, 0, 5}, {1, 1, 1});
    EXPECT_EQ(&Physics::world(), &physics);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10));
    Physics::SetGravity({0, -5, 0});
    EXPECT_EQ(physics.gravity().y, -5.0f);
}

TEST_F(Bodies, KinematicBodyTogglesAndKeepsItsPose) {
    Ground();
    SceneObject* o = Make("Tip", {0, 3, 0});
    o->AddComponent<SphereCollider>();
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    Seconds(1);
    EXPECT_NEAR(o->transform().position().y, 3.0f, 1e-5f);
    rb->SetIsKinematic(false);
    Seconds(2);
    EXPECT_NEAR(o->transform().position().y, 0.5f, 0.03f);
    rb->SetIsKinematic(true);
    o->transform().SetPosition({0, 4, 0});
    Seconds(1);
    EXPECT_NEAR(o->transform().position().y, 4.0f, 1e-5f);
    EXPECT_EQ(rb->velocity().magnitude(), 0.0f);
}

TEST_F(Bodies, InterpolatedTransformLiesBetweenSteps) {
    SceneObject* o = Make("Puck", {0, 0, 0});
    o->AddComponent<SphereCollider>();
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
    rb->SetVelocity({1, 0, 0});
    world.Frame(0.02f);
    world.Frame(0.03f);  // one step and half a step left over
    float simulated = rb->position().x;
    float drawn = o->transform().position().x;
    EXPECT_NEAR(simulated, 0.04f, 1e-5f);
    EXPECT_NEAR(drawn, 0.03f, 1e-4f);  // halfway between the last two steps
    world.Frame(0.005f);               // no step this frame: the drawn pose moves on
    EXPECT_NEAR(o->transform().position().x, 0.035f, 1e-4f);
    EXPECT_NEAR(rb->position().x, 0.04f, 1e-5f);
    world.Frame(0.005f);
    EXPECT_NEAR(rb->position().x, 0.06f, 1e-5f);
    EXPECT_NEAR(o->transform().position().x, 0.04f, 1e-4f);
    // A transform set by hand while drawn in between is a teleport.
    o->transform().SetPosition({10, 0, 0});
    world.Frame(0.02f);
    EXPECT_NEAR(rb->position().x, 10.02f, 1e-4f);
}

}  // namespace
}  // namespace physics_test
