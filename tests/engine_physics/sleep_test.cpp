// Bodies at rest fall asleep, cost nothing while they sleep, and wake for whatever would move them.
#include <functional>
#include <memory>

#include "physics_fixture.h"

namespace physics_test {
namespace {

// A bus parked on a mesh road, in a world of its own.
struct ParkedBus {
    World world;
    PhysicsWorld& physics = world.GetSubsystem<PhysicsWorld>();
    MeshCollider* ground = nullptr;
    Bus bus;

    ParkedBus() {
        SceneObject* g = world.CreateObject("Ground");
        ground = g->AddComponent<MeshCollider>();
        ground->SetMesh({{-100, 0, -100}, {100, 0, -100}, {-100, 0, 100}, {100, 0, 100}}, {0, 2, 1, 1, 2, 3});
        bus = MakeBus(world, {0, 0.1f, 0});
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) world.Frame(0.02f);
    }
    // Standing still with nothing touching it: asleep well within this.
    bool Park() {
        for (int i = 0; i < 400 && !bus.rb->IsSleeping(); ++i) Steps(1);
        return bus.rb->IsSleeping();
    }
    Vector3 Pos() const { return bus.root->transform().position(); }
};

TEST(Sleep, AParkedBusFallsAsleepWhereItStoodAndStaysThere) {
    ParkedBus s;
    s.Steps(50);
    EXPECT_FALSE(s.bus.rb->IsSleeping());  // still settling on its springs
    ASSERT_TRUE(s.Park());
    EXPECT_EQ(s.physics.sleepingBodyCount(), 1);
    const Vector3 p0 = s.Pos();
    const Quaternion q0 = s.bus.root->transform().rotation();
    const std::uint64_t version = s.bus.root->transform().poseVersion();
    const long long syncs = s.physics.transformSyncCount();
    s.Steps(250);
    // Not written back, not re-read: its transform was not touched at all.
    EXPECT_TRUE(s.bus.rb->IsSleeping());
    EXPECT_EQ(s.bus.root->transform().poseVersion(), version);
    EXPECT_EQ(s.physics.transformSyncCount(), syncs);
    EXPECT_EQ(s.Pos(), p0);
    EXPECT_EQ(s.bus.root->transform().rotation(), q0);
    EXPECT_EQ(s.bus.rb->velocity(), Vector3{});
    // Its wheels still stand on the road and queries still find its body where it is.
    for (WheelCollider* w : s.bus.wheels) EXPECT_TRUE(w->isGrounded());
    RaycastHit hit;
    ASSERT_TRUE(s.physics.Raycast(p0 + Vector3{0, 10, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.collider, s.bus.body);
}

// Each way a sleeping bus is told to move wakes it; where that is a push, it moves.
TEST(Sleep, WakesForEverythingThatWouldMoveIt) {
    struct Case {
        const char* name;
        std::function<void(ParkedBus&)> act;
        bool moves;
    };
    const Case cases[] = {
        {"motor torque", [](ParkedBus& s) { s.bus.Motor(-3000); }, true},
        {"brake", [](ParkedBus& s) { s.bus.Brake(2000); }, false},
        {"steering", [](ParkedBus& s) { s.bus.Steer(10); }, false},
        {"force",
         [](ParkedBus& s) {
             s.bus.rb->AddForce({0, 0, -300000});
         },
         true},
        {"force at a point",
         [](ParkedBus& s) {
             s.bus.rb->AddForceAtPosition({0, 0, -300000}, s.bus.rb->worldCenterOfMass());
         },
         true},
        {"torque",
         [](ParkedBus& s) {
             s.bus.rb->AddTorque({0, 5000000, 0});
         },
         true},
        {"velocity",
         [](ParkedBus& s) {
             s.bus.rb->SetVelocity({0, 0, -2});
         },
         true},
        {"angular velocity",
         [](ParkedBus& s) {
             s.bus.rb->SetAngularVelocity({0, 0.5f, 0});
         },
         true},
        {"teleport",
         [](ParkedBus& s) {
             s.bus.root->transform().SetPosition({0, 3, 0});
         },
         true},
        {"gravity",
         [](ParkedBus& s) {
             s.physics.SetGravity({3, -9.81f, 0});
         },
         true},
        {"mass", [](ParkedBus& s) { s.bus.rb->SetMass(20000); }, true},  // sinks on its springs
        {"ground removed", [](ParkedBus& s) { s.world.Destroy(&s.ground->gameObject()); }, true},
        {"ground moved",
         [](ParkedBus& s) {
             s.ground->transform().SetPosition({0, -2, 0});
         },
         true},
        {"wake-up call", [](ParkedBus& s) { s.bus.rb->WakeUp(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<ParkedBus>();
        ASSERT_TRUE(s->Park());
        const Vector3 p0 = s->Pos();
        const Quaternion q0 = s->bus.root->transform().rotation();
        c.act(*s);
        s->Steps(1);
        EXPECT_FALSE(s->bus.rb->IsSleeping());
        s->Steps(25);
        const float moved = Vector3::Distance(s->Pos(), p0) +
                            Quaternion::Angle(s->bus.root->transform().rotation(), q0) * 0.01f;
        if (c.moves)
            EXPECT_GT(moved, 0.01f);
        else
            EXPECT_LT(moved, 0.01f);
    }
}

// Inputs given again as they were do not count as a change: a parked bus whose driver holds the
// brake every step still sleeps.
TEST(Sleep, TheSameInputsEveryStepLetItSleep) {
    ParkedBus s;
    bool asleep = false;
    for (int i = 0; i < 400 && !asleep; ++i) {
        s.bus.Brake(2000);
        s.bus.Motor(0);
        s.bus.Steer(0);
        s.bus.rb->SetVelocity(s.bus.rb->velocity());
        s.Steps(1);
        asleep = s.bus.rb->IsSleeping();
    }
    EXPECT_TRUE(asleep);
}

// Throttle given in the very steps in which the bus would fall asleep still drives it off: a change
// of input restarts the time it must stand still, it is not taken in and then slept through.
TEST(Sleep, ThrottleGivenAsItFallsAsleepStillDrivesItOff) {
    int stepsToSleep = 0;
    {
        ParkedBus s;
        while (stepsToSleep < 400 && !s.bus.rb->IsSleeping()) {
            s.Steps(1);
            ++stepsToSleep;
        }
        ASSERT_TRUE(s.bus.rb->IsSleeping());
    }
    for (int before = 0; before <= 3; ++before) {
        SCOPED_TRACE(before);
        auto s = std::make_unique<ParkedBus>();
        s->Steps(stepsToSleep - before - 1);
        ASSERT_FALSE(s->bus.rb->IsSleeping());
        const Vector3 p0 = s->Pos();
        s->bus.Motor(-3000);
        s->Steps(50);
        EXPECT_FALSE(s->bus.rb->IsSleeping());
        EXPECT_GT(Vector3::Distance(s->Pos(), p0), 0.05f);
    }
}

// A bus driving into a sleeping one wakes it and shoves it along; a bus creeping slowly never sleeps.
TEST(Sleep, AMovingBodyWakesWhatItHitsAndASlowOneStaysAwake) {
    ParkedBus s;
    ASSERT_TRUE(s.Park());
    const Vector3 p0 = s.Pos();
    Bus other = MakeBus(s.world, {0, 0.1f, 20});  // behind it, nose (-Z) towards it
    for (int i = 0; i < 400 && s.bus.rb->IsSleeping(); ++i) {
        other.Motor(-4000);
        s.Steps(1);
    }
    EXPECT_FALSE(s.bus.rb->IsSleeping());
    s.Steps(20);
    EXPECT_LT(s.Pos().z, p0.z - 0.05f);

    ParkedBus slow;
    slow.bus.rb->SetUseGravity(false);
    slow.world.Destroy(&slow.ground->gameObject());
    slow.bus.rb->SetVelocity({0, 0, -0.1f});
    slow.Steps(300);
    EXPECT_FALSE(slow.bus.rb->IsSleeping());
    EXPECT_LT(slow.Pos().z, -0.5f);
}

TEST(Sleep, KinematicBodiesNeverSleep) {
    ParkedBus s;
    s.bus.rb->SetIsKinematic(true);
    s.Steps(300);
    EXPECT_FALSE(s.bus.rb->IsSleeping());
    EXPECT_EQ(s.physics.sleepingBodyCount(), 0);
}

// Two bodies joined while one sleeps move together: the joint wakes the sleeper; dropping it wakes
// what it held.
TEST(Sleep, JointsWakeTheBodiesTheyJoin) {
    ParkedBus s;
    ASSERT_TRUE(s.Park());
    SceneObject* tug = s.world.CreateObject("Tug");
    tug->transform().SetPosition({0, 2, -10});
    tug->AddComponent<BoxCollider>()->SetSize({2, 1, 3});
    auto* rb = tug->AddComponent<Rigidbody>();
    rb->SetMass(8000);
    rb->SetUseGravity(false);
    auto* j = tug->AddComponent<ConfigurableJoint>();
    j->connectedBody = s.bus.rb;
    j->xMotion = j->yMotion = j->zMotion = ConfigurableJointMotion::Locked;
    s.Steps(1);
    ASSERT_TRUE(j->isBuilt());
    EXPECT_FALSE(s.bus.rb->IsSleeping());
    const float z0 = s.Pos().z;
    for (int i = 0; i < 50; ++i) {
        rb->AddForce({0, 0, -200000});
        s.Steps(1);
    }
    EXPECT_LT(s.Pos().z, z0 - 0.1f);

    // A bus held to the world by a joint sleeps with it; once the joint goes it must fall asleep anew.
    ParkedBus held;
    auto* anchor = held.bus.root->AddComponent<ConfigurableJoint>();
    anchor->xMotion = anchor->zMotion = ConfigurableJointMotion::Locked;
    ASSERT_TRUE(held.Park());
    held.world.Destroy(anchor);
    held.Steps(1);
    EXPECT_FALSE(held.bus.rb->IsSleeping());
}

}  // namespace
}  // namespace physics_test
