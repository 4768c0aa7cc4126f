// Joints between bodies, and the character controller.
#include <cmath>

#include "physics_fixture.h"

namespace physics_test {
namespace {

class Joints : public PhysicsFixture {};

// A lorry pulls a trailer by a joint added at run time; removing it lets the trailer go.
TEST_F(Joints, HoldsTwoBodiesTogetherUntilDestroyed) {
    SceneObject* truck = Make("Truck", {0, 10, 0});
    truck->AddComponent<BoxCollider>()->SetSize({2, 1, 4});
    auto* a = truck->AddComponent<Rigidbody>();
    a->SetMass(8000);
    a->SetUseGravity(false);
    SceneObject* trailer = Make("Trailer", {0, 10, 6});
    trailer->AddComponent<BoxCollider>()->SetSize({2, 1, 6});
    auto* b = trailer->AddComponent<Rigidbody>();
    b->SetMass(6000);
    b->SetUseGravity(false);
    Steps(1);

    auto* j = truck->AddComponent<ConfigurableJoint>();
    j->connectedBody = b;
    j->anchor = {0, 0, 2.5f};
    j->autoConfigureConnectedAnchor = false;
    j->connectedAnchor = {0, 0, -3.5f};  // a metre of gap: the joint pulls them together
    j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Limited;
    j->angularZMotion = ConfigurableJointMotion::Limited;
    j->projectionMode = JointProjectionMode::PositionAndRotation;
    EXPECT_FALSE(j->isBuilt());
    Steps(1);
    EXPECT_TRUE(j->isBuilt());

    const Vector3 hitchA = j->anchor, hitchB = j->connectedAnchor;
    auto gap = [&] {
        return Vector3::Distance(truck->transform().TransformPoint(hitchA),
                                 trailer->transform().TransformPoint(hitchB));
    };
    for (int i = 0; i < 150; ++i) {
        a->AddForce({0, 0, -40000});  // pull away along -Z
        Steps(1);
    }
    EXPECT_LT(gap(), 0.05f);
    EXPECT_LT(b->velocity().z, -0.5f);
    EXPECT_NEAR(b->velocity().z, a->velocity().z, 0.1f);
    // Yaw about the hitch is free: turning the trailer leaves the hitch together.
    b->SetAngularVelocity({0, 0.5f, 0});
    Steps(20);
    EXPECT_LT(gap(), 0.05f);
    EXPECT_GT(Quaternion::Angle(trailer->transform().rotation(), truck->transform().rotation()), 5.0f);

    world.Destroy(j);
    Steps(1);
    for (int i = 0; i < 50; ++i) {
        a->AddForce({0, 0, -40000});
        Steps(1);
    }
    EXPECT_GT(gap(), 0.5f);
}

TEST_F(Joints, LockedJointToTheWorldHoldsAgainstGravity) {
    SceneObject* lamp = Make("Lamp", {0, 5, 0});
    lamp->AddComponent<SphereCollider>()->SetRadius(0.3f);
    lamp->AddComponent<Rigidbody>()->SetMass(20);
    auto* j = lamp->AddComponent<ConfigurableJoint>();
    j->anchor = {0, 1, 0};
    j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
    Seconds(2);
    EXPECT_NEAR(lamp->transform().position().y, 5.0f, 0.02f);
    EXPECT_NEAR(j->connectedAnchor.y, 6.0f, 1e-4f);  // set from the pose when built
    // Free rotation about the anchor: it swings, the anchor stays.
    lamp->GetComponent<Rigidbody>()->SetVelocity({2, 0, 0});
    Seconds(1);
    Vector3 anchor = lamp->transform().TransformPoint(j->anchor);
    EXPECT_NEAR(Vector3::Distance(anchor, {0, 6, 0}), 0, 0.03f);
}

class Characters : public PhysicsFixture {
protected:
    CharacterController* cc = nullptr;
    void SetUp() override {
        Ground();
        SceneObject* p = Make("Passenger", {0, 0.1f, 0});
        cc = p->AddComponent<CharacterController>();
        cc->SetRadius(0.3f);
        cc->SetHeight(1.8f);
        cc->SetCenter({0, 0.9f, 0});
        for (int i = 0; i < 10; ++i) cc->Move({0, -0.1f, 0});
        ASSERT_TRUE(cc->isGrounded());
    }
    Vector3 Pos() const { return cc->transform().position(); }
};

TEST_F(Characters, SlidesAlongAWallAndStaysGrounded) {
    StaticBox({1.5f, 1, 0}, {1, 2, 20}, false, "Wall");  // its face at x = 1
    for (int i = 0; i < 100; ++i) {
        cc->Move({0.05f, -0.02f, 0.05f});  // into the wall at 45°
        ASSERT_TRUE(cc->isGrounded()) << i;
    }
    EXPECT_LE(Pos().x, 1 - 0.3f + 1e-3f);
    EXPECT_GT(Pos().x, 1 - 0.3f - 0.03f);
    EXPECT_NEAR(Pos().z, 5.0f, 0.1f);  // the along-the-wall half of every move was kept
    EXPECT_NEAR(Pos().y, 0.0f, 0.02f);
    EXPECT_TRUE(cc->collisionFlags() & CollisionFlags::Sides);
}

TEST_F(Characters, StepsUpKerbsButNotWalls) {
    StaticBox({0, 0.1f, 3}, {4, 0.2f, 1}, false, "Kerb");    // 0.2 m: under the 0.3 m step
    StaticBox({0, 0.25f, 8}, {4, 0.5f, 1}, false, "Ledge");  // 0.5 m: a wall for a figure
    for (int i = 0; i < 60; ++i) cc->Move({0, -0.05f, 0.05f});
    EXPECT_NEAR(Pos().z, 3.0f, 0.05f);
    EXPECT_NEAR(Pos().y, 0.2f, 0.02f);
    EXPECT_TRUE(cc->isGrounded());
    for (int i = 0; i < 150; ++i) cc->Move({0, -0.05f, 0.05f});
    EXPECT_LT(Pos().z, 7.5f - 0.3f + 0.01f);
    EXPECT_NEAR(Pos().y, 0.0f, 0.02f);
}

TEST_F(Characters, TransformTeleportsAndBodiesPushOut) {
    cc->transform().SetPosition({20, 0.01f, 0});
    cc->Move({0, 0, 0});
    EXPECT_NEAR(Pos().x, 20, 1e-4f);
    EXPECT_TRUE(cc->isGrounded());
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({20, 1, -5}, {0, 0, 1}, hit, 10, kAllLayers));
    EXPECT_EQ(hit.collider, cc);
    // A figure looking ahead from inside its own capsule sees what is in front, not itself.
    BoxCollider* ahead = StaticBox({20, 1, 3}, {1, 1, 1}, false, "Ahead");
    ASSERT_TRUE(physics.Raycast(Pos() + Vector3(0, 0.5f, 0), {0, 0, 1}, hit, 5));
    EXPECT_EQ(hit.collider, ahead);
    ahead->SetEnabled(false);
    // A box dropped onto the figure: the next move puts the figure out of it.
    StaticBox({20.5f, 1, 0}, {1, 1, 1}, false, "Crate");
    cc->Move({0, 0, 0});
    EXPECT_LT(Pos().x, 20.5f - 0.5f - 0.3f + 1e-3f);
    // Bodies are not stopped by figures.
    SceneObject* puck = Make("Puck", {25, 1, -3});
    puck->AddComponent<SphereCollider>()->SetRadius(0.3f);
    auto* rb = puck->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    cc->transform().SetPosition({25, 0.05f, 0});
    rb->SetVelocity({0, 0, 3});
    Seconds(2);
    EXPECT_GT(puck->transform().position().z, 2.5f);
}

}  // namespace
}  // namespace physics_test
