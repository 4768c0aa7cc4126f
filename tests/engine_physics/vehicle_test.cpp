// A 12 t two-axle trolleybus on its wheel colliders: rest, drive, brake, steer, hold.
#include <cmath>

#include "physics_fixture.h"

namespace physics_test {
namespace {

class VehicleBase : public PhysicsFixture {
protected:
    Bus bus;
    MeshCollider* ground = nullptr;
    void Build(Quaternion groundTilt = Quaternion::identity()) {
        MeshCollider* g = Ground(400, 20);
        ground = g;
        g->transform().SetRotation(groundTilt);
        bus = MakeBus(world, groundTilt * Vector3(0, 0.1f, 0), 12000.0f, groundTilt);
        Seconds(2);
    }
    Vector3 Pos() const { return bus.root->transform().position(); }
    float Speed() const { return bus.rb->velocity().magnitude(); }
    // Heading change about +Y, radians (positive turns the body's -Z towards -X).
    float Yaw() const {
        Vector3 h = bus.root->transform().rotation() * Vector3::back();
        return std::atan2(-h.x, -h.z);
    }
    // Throttle that holds a speed, the way a driver would.
    void DriveAt(float speed, float torque = -3000) {
        bus.Motor(Speed() < speed ? torque : 0);
        Steps(1);
    }
};

class Vehicle : public VehicleBase {
protected:
    void SetUp() override { Build(); }
};

TEST_F(Vehicle, SettlesOnItsSuspensionAndStaysPut) {
    float load = 0;
    for (auto* w : bus.wheels) {
        ASSERT_TRUE(w->isGrounded());
        WheelHit h;
        ASSERT_TRUE(w->GetGroundHit(h));
        load += h.force;
        Vector3 p;
        Quaternion q;
        w->GetWorldPose(p, q);
        EXPECT_NEAR(p.y, 0.5f, 0.01f);  // the wheel centre one radius above the road
    }
    EXPECT_NEAR(load, 12000 * 9.81f, 12000 * 9.81f * 0.02f);
    // Body box bottom (0.9 m up the body) stays well clear of the road.
    EXPECT_GT(Pos().y + 0.9f, 0.8f);

    // At rest with no torque and no brake: no drift, no bounce.
    Vector3 p0 = Pos();
    Seconds(10);
    EXPECT_NEAR(Pos().y, p0.y, 0.003f);
    EXPECT_LT(Vector3(Pos().x - p0.x, 0, Pos().z - p0.z).magnitude(), 0.003f);
    EXPECT_LT(Quaternion::Angle(bus.root->transform().rotation(), Quaternion::identity()), 0.5f);
}

TEST_F(Vehicle, WheelPoseShowsSteerAndSpin) {
    bus.Steer(30);
    bus.Motor(-3000);
    Vector3 p;
    Quaternion q0, q1;
    bus.wheels[0]->GetWorldPose(p, q0);
    // The axle (local +X, which spin leaves alone) turns with the steer angle: +Z towards +X.
    Vector3 axle = q0 * Vector3::right();
    EXPECT_NEAR(axle.x, std::cos(30 * mathf::Deg2Rad), 1e-3f);
    EXPECT_NEAR(axle.z, -std::sin(30 * mathf::Deg2Rad), 1e-3f);
    Steps(10);
    bus.wheels[2]->GetWorldPose(p, q0);
    Steps(1);
    bus.wheels[2]->GetWorldPose(p, q1);
    // Rolling backwards (the bus goes along -Z): the wheel turns backwards about its axle.
    float angle;
    Vector3 axis;
    (Quaternion::Inverse(q0) * q1).ToAngleAxis(angle, axis);
    float turned = axis.x > 0 ? angle : -angle;
    if (turned > 180) turned -= 360;
    EXPECT_LT(turned, 0);
    float omega = bus.wheels[2]->rpm() * 2 * mathf::Pi / 60;  // rad/s
    EXPECT_NEAR(turned * mathf::Deg2Rad, omega * 0.02f, 2e-3f);
}

TEST_F(Vehicle, AcceleratesAlongLocalMinusZUnderNegativeTorque) {
    bus.Motor(-4200);
    Seconds(3);
    Vector3 v = bus.rb->velocity();
    EXPECT_LT(v.z, 0);
    // (2 × 4200 N·m / 0.5 m − 1 % rolling resistance) / 12 t = 1.3 m/s²
    EXPECT_NEAR(-v.z, 3.9f, 0.35f);
    EXPECT_LT(std::fabs(v.x), 0.05f);
    EXPECT_LT(Pos().z, -4.5f);
    // The wheels roll backwards with respect to their own +Z.
    EXPECT_NEAR(bus.wheels[2]->rpm(), v.z / 0.5f * 60 / (2 * mathf::Pi), 2.0f);
    EXPECT_LT(bus.wheels[0]->rpm(), 0);
}

TEST_F(Vehicle, BrakesToRestAndHolds) {
    bus.Motor(-4200);
    for (int i = 0; i < 500 && Speed() < 8; ++i) Steps(1);
    ASSERT_GE(Speed(), 8.0f);
    bus.Motor(0);
    bus.Brake(5000);
    Vector3 start = Pos();
    float v0 = Speed();
    float t = 0;
    while (Speed() > 0.01f && t < 6) {
        Steps(1);
        t += 0.02f;
    }
    // 4 × 5000 N·m / 0.5 m + rolling resistance on 12 t: 3.4 m/s².
    float decel = v0 / t;
    EXPECT_NEAR(decel, 3.43f, 0.35f);
    EXPECT_NEAR((Pos() - start).magnitude(), v0 * v0 / (2 * 3.43f), 1.2f);
    Vector3 rest = Pos();
    Seconds(5);
    EXPECT_LT((Pos() - rest).magnitude(), 0.003f);
    bus.Brake(0);
    Seconds(5);
    EXPECT_LT((Pos() - rest).magnitude(), 0.005f);
}

TEST_F(Vehicle, KeepsUprightUnderTheGamesSpeedCap) {
    bus.Steer(10);
    for (int i = 0; i < 1000; ++i) {
        bus.Motor(-8000);
        Vector3 v = bus.rb->velocity();
        if (v.magnitude() >= 10) bus.rb->SetVelocity(v.normalized() * 10);
        Steps(1);
        ASSERT_TRUE(Pos().isFinite());
    }
    EXPECT_NEAR(Speed(), 10, 0.3f);
    Vector3 up = bus.root->transform().up();
    EXPECT_GT(up.y, std::cos(6 * mathf::Deg2Rad));  // some body roll in the turn, no more
    for (auto* w : bus.wheels) EXPECT_TRUE(w->isGrounded());
}

// Positive steer turns the wheels' +Z towards +X; driving along -Z, that is towards local -X
// (the driver's right), so the heading turns the positive way about +Y.
class VehicleSteer : public VehicleBase, public ::testing::WithParamInterface<float> {
protected:
    void SetUp() override { Build(); }
};

TEST_P(VehicleSteer, TurnsTowardsTheExpectedSide) {
    float steer = GetParam();
    for (int i = 0; i < 100; ++i) DriveAt(3);
    bus.Steer(steer);
    for (int i = 0; i < 250; ++i) DriveAt(3);
    float side = steer > 0 ? -1.0f : 1.0f;
    EXPECT_GT(Yaw() * -side, 0.5f);
    EXPECT_GT(Pos().x * side, 2.0f);
    EXPECT_LT(Pos().z, -5.0f);
}

INSTANTIATE_TEST_SUITE_P(BothWays, VehicleSteer, ::testing::Values(20.0f, -20.0f), [](const auto& i) {
    return i.param > 0 ? std::string("Right") : std::string("Left");
});

TEST_F(Vehicle, TurningRadiusAtFullLockIsABusOne) {
    bus.Steer(35);
    for (int i = 0; i < 400; ++i) DriveAt(2);
    // At walking pace the tyres barely slip: radius = speed / yaw rate, near wheelbase / tan(35°) = 8.6 m
    // at the rear axle.
    Vector3 rearAxle = bus.root->transform().TransformPoint({0, 0, 2.8f});
    Vector3 v = bus.rb->GetPointVelocity(rearAxle);
    float yawRate = std::fabs(bus.rb->angularVelocity().y);
    ASSERT_GT(yawRate, 0.05f);
    float radius = Vector3(v.x, 0, v.z).magnitude() / yawRate;
    EXPECT_GT(radius, 7.5f);
    EXPECT_LT(radius, 10.5f);
}

// The surface's friction scales what the tyres hold: locked-up braking slows the bus at about
// friction × g (dry asphalt, packed snow, ice), and each wheel reports the friction it works with.
class VehicleOnSurface : public VehicleBase, public ::testing::WithParamInterface<float> {
protected:
    void SetUp() override {
        Build();
        ground->friction = GetParam();
    }
};

TEST_P(VehicleOnSurface, BrakesNoHarderThanTheSurfaceHolds) {
    const float friction = GetParam();
    bus.Motor(-4200);
    for (int i = 0; i < 600 && Speed() < 8; ++i) Steps(1);
    ASSERT_GE(Speed(), 8.0f);
    for (auto* w : bus.wheels) {
        WheelHit h;
        ASSERT_TRUE(w->GetGroundHit(h));
        EXPECT_FLOAT_EQ(h.friction, friction);
    }
    bus.Motor(0);
    // Far more than any tyre holds: 4 × 20000 N·m / 0.5 m on 12 t would be 13 m/s².
    bus.Brake(20000);
    float v0 = Speed(), t = 0;
    while (Speed() > 0.05f && t < 10) {
        Steps(1);
        t += 0.02f;
    }
    const float decel = (v0 - Speed()) / t;
    EXPECT_NEAR(decel, friction * 9.81f, friction * 9.81f * 0.12f) << "friction " << friction;
}

INSTANTIATE_TEST_SUITE_P(DrySnowIce, VehicleOnSurface, ::testing::Values(1.0f, 0.6f, 0.25f),
                         [](const auto& i) {
                             return i.param >= 1 ? "Dry" : (i.param >= 0.5f ? "Snow" : "Ice");
                         });

class VehicleOnSlope : public VehicleBase {
protected:
    // A 4 % grade along the bus.
    void SetUp() override { Build(Quaternion::Euler(-std::atan(0.04f) * mathf::Rad2Deg, 0, 0)); }
};

TEST_F(VehicleOnSlope, BrakesHoldItAndFreeWheelsRollBack) {
    // The two seconds of settling ran without brakes: it has started to roll.
    bus.Brake(5000);
    Seconds(3);
    Vector3 held = Pos();
    Seconds(5);
    EXPECT_LT((Pos() - held).magnitude(), 0.003f);
    bus.Brake(0);
    Seconds(3);
    EXPECT_GT((Pos() - held).magnitude(), 0.5f);  // 4 % pulls harder than 1 % rolling resistance holds
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

// Each wheel stands on what a ray from its mount down through its travel and radius meets first,
// triggers aside: a slab under the front axle, a patch of road a millimetre over the road under the
// rear axle, nothing of the trigger about one front wheel.
TEST_F(VehicleBase, WheelsStandOnWhatARayFromTheirMountMeetsFirst) {
    Ground(400, 20);
    Make("Patch")->AddComponent<MeshCollider>()->SetMesh(
        {{-3, 0.001f, 1}, {3, 0.001f, 1}, {-3, 0.001f, 5}, {3, 0.001f, 5}}, {0, 2, 1, 1, 2, 3});
    StaticBox({0, 0.025f, -3.2f}, {4, 0.05f, 2}, false, "Slab");
    StaticBox({1.1f, 0.5f, -3.2f}, {1, 1, 1}, true, "Zone");
    bus = MakeBus(world, {0, 0.2f, 0});
    Seconds(2);
    for (WheelCollider* w : bus.wheels) {
        SCOPED_TRACE(w->gameObject().name());
        WheelHit h;
        ASSERT_TRUE(w->GetGroundHit(h));
        const Transform& t = w->transform();
        RaycastHit first;
        ASSERT_TRUE(physics.Raycast(t.TransformPoint(w->center), t.up() * -1.0f, first,
                                    w->suspensionDistance + w->radius, kAllLayers,
                                    QueryTriggerInteraction::Ignore));
        EXPECT_EQ(h.collider, first.collider);
        EXPECT_NEAR(h.point.y, first.point.y, 1e-3f);
    }
    WheelHit front, rear;
    bus.wheels[0]->GetGroundHit(front);
    bus.wheels[2]->GetGroundHit(rear);
    EXPECT_EQ(front.collider->gameObject().name(), "Slab");
    EXPECT_EQ(rear.collider->gameObject().name(), "Patch");
}

// The tow truck couples to a bus a metre short of its hitch, as the coupling does: projection closes
// the gap without a jerk, and the towed bus follows through a turn.
TEST_F(Vehicle, TowsAnotherBusThroughTheCouplingJoint) {
    Bus towed = MakeBus(world, {0, 0.1f, 13.5f});
    Seconds(2);
    auto* j = bus.root->AddComponent<ConfigurableJoint>();
    j->connectedBody = towed.rb;
    j->anchor = {0, 1, 6.25f};
    j->autoConfigureConnectedAnchor = false;
    j->connectedAnchor = {0, 1, -6.25f};
    j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Limited;
    j->angularZMotion = ConfigurableJointMotion::Limited;
    j->projectionMode = JointProjectionMode::PositionAndRotation;
    auto gap = [&] {
        return Vector3::Distance(bus.root->transform().TransformPoint({0, 1, 6.25f}),
                                 towed.root->transform().TransformPoint({0, 1, -6.25f}));
    };
    ASSERT_GT(gap(), 0.9f);
    Steps(1);
    EXPECT_LT(Speed(), 1.5f);
    EXPECT_LT(towed.rb->velocity().magnitude(), 1.5f);
    for (int i = 0; i < 1000; ++i) {
        if (i == 300) bus.Steer(20);
        Vector3 local = towed.root->transform().InverseTransformPoint(Pos());
        towed.Steer(mathf::Clamp(-local.x * 20.0f, -35.0f, 35.0f));
        DriveAt(5, -5000);
        ASSERT_LT(gap(), 0.1f) << i;
    }
    EXPECT_NEAR(towed.rb->velocity().magnitude(), Speed(), 0.5f);
    EXPECT_GT(Quaternion::Angle(towed.root->transform().rotation(), Quaternion::identity()), 30.0f);
    EXPECT_GT(towed.root->transform().up().y, 0.99f);
    world.Destroy(j);
    bus.Motor(0);
    towed.Brake(5000);
    for (int i = 0; i < 100; ++i) DriveAt(5, -5000);
    EXPECT_GT(gap(), 1.0f);  // uncoupled: the truck drives off
}

}  // namespace
}  // namespace physics_test
