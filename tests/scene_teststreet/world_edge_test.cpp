// The edges of the world: the street's ground reaches well past both of its ends, and a bus that
// still falls below the world is put back on the nearest road, at rest, with a line in the log.
#include "tests/scene_teststreet/teststreet_fixture.h"

#include <string>

namespace street {
namespace {

bool Rescued(const LogLines& log) {
    for (const std::string& m : log.AtLeast(eng::LogLevel::Warning))
        if (m.find("fell out of the world") != std::string::npos &&
            m.find("put back on the road") != std::string::npos)
            return true;
    return false;
}

TEST_F(TestStreet, ReversingFiftyMetresBehindTheStartKeepsTheBusOnTheGround) {
    LogLines log;
    const float startZ = bus().transform().position().z;
    Script("0.5 key T down\n0.6 key T up\n1.0 axis Vertical -1\n");
    float lowest = 1e9f;
    while (bus().transform().position().z < startZ + 55.0f && run().time() < 60.0) {
        run().RunFrames(1);
        lowest = std::min(lowest, bus().transform().position().y);
    }
    ASSERT_GE(bus().transform().position().z, startZ + 55.0f) << "the bus never got 55 m back";
    // Standing still back there, on its wheels.
    Script(std::to_string(run().time()) + " axis Vertical 0\n" + std::to_string(run().time()) +
           " key Space down\n");
    RunUntil(run().time() + 8.0);
    EXPECT_GT(lowest, 0.5f);
    EXPECT_NEAR(bus().transform().position().y, 1.0f, 0.3f);
    EXPECT_LT(speed(), 0.1f);
    EXPECT_EQ(bus().fallRescue.rescues(), 0);
    EXPECT_FALSE(Rescued(log));
}

TEST_F(TestStreet, ABusDroppedBelowTheGroundIsPutBackOnTheNearestRoad) {
    LogLines log;
    RunUntil(0.5);
    // Below the ground, a little off its lane, turned across the street.
    bus().transform().SetPositionAndRotation({kLaneX + 1.0f, -20.0f, -103.0f},
                                             eng::Quaternion::AngleAxis(70, eng::Vector3::up()));
    body().SetVelocity({0, -5, 0});
    const double dropped = run().time();
    // (With its poles down and at rest it creeps, even downwards: it falls slowly.)
    while (bus().fallRescue.rescues() == 0 && run().time() < dropped + 40.0) run().RunFrames(1);
    ASSERT_EQ(bus().fallRescue.rescues(), 1) << "the bus fell for ever";
    EXPECT_TRUE(Rescued(log));
    // It was let fall to the world's floor, not caught at once.
    EXPECT_GT(run().time() - dropped, 1.0);
    // On the nearest waypoint of a route (they stand on the lane's centre every few metres), facing
    // along the street, at rest.
    const eng::Vector3 p = bus().transform().position();
    EXPECT_NEAR(p.x, kLaneX, 0.05f);
    EXPECT_NEAR(p.z, -103.0f, 10.0f);
    EXPECT_NEAR(p.y, game::FallRescue::kRootHeight, 0.05f);
    EXPECT_GT(bus().transform().forward().z, 0.99f) << "the bus drives towards its local -Z: down the street";
    EXPECT_LT(speed(), 0.5f);
    // And it stays there, standing on its wheels.
    RunUntil(run().time() + 4.0);
    EXPECT_EQ(bus().fallRescue.rescues(), 1);
    EXPECT_NEAR(bus().transform().position().y, 1.0f, 0.3f);
    EXPECT_LT(speed(), 0.3f);
}

}  // namespace
}  // namespace street
