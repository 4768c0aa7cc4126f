// The AI driver's decisions, one step at a time: steering demand and waypoint advance, the ray
// checks, priority, stops, the no-route case and the stuck push.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_traffic/scene_parts.h"
#include "tests/game_traffic/traffic_fixture.h"

namespace traffic {
namespace {

// ---- steering demand and waypoint advance ----

struct SteerCase {
    const char* name;
    float yaw;       // of the bus, degrees
    float left;      // waypoint offset to the driver's left (negative: right), metres
    float ahead;     // waypoint offset ahead, metres
    float height;    // waypoint height above the road
    float width;     // vehicleWidth
    float steering;  // expected demand
    bool advances;   // the waypoint counts as reached
};

class SteeringDemand : public TrafficTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(SteeringDemand, FollowsTheRule) {
    const SteerCase& c = GetParam();
    const eng::Vector3 origin{0, 1, 0};
    const eng::Quaternion rot = eng::Quaternion::Euler(0, c.yaw, 0);
    // Local +X is the driver's left and the bus drives towards local -Z.
    eng::Vector3 target = origin + rot * eng::Vector3{c.left, 0, -c.ahead};
    target.y = c.height;
    const eng::Vector3 behind = origin + rot * eng::Vector3{0, 0, 300};
    SceneDoc doc;
    doc.Add(Ground());
    doc.Add(Route("R", {behind, target}));
    BusSpec bus{"Bus", "R"};
    bus.position = origin;
    bus.yaw = c.yaw;
    bus.trolleybus = {{"vehicleWidth", c.width}};
    doc.AddBus(bus);
    Load(doc);

    game::Trolleybus& b = Bus("Bus");
    b.nextWaypoint = 1;  // the last waypoint: reaching it wraps to the first
    b.trollAI.UpdateAI();
    EXPECT_NEAR(b.steeringInput, c.steering, 0.001f);
    EXPECT_EQ(b.nextWaypoint, c.advances ? 0 : 1);
    EXPECT_TRUE(b.isOn);
    EXPECT_EQ(b.motorInput, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(TrafficAI, SteeringDemand,
                         ::testing::Values(
                             // g = 10.05 from the left side point; demand 2 / 10.05 * -1.15
                             SteerCase{"LeftTenAhead", 0, 2, 10, 0, 2, -0.2289f, false},
                             // g = 1.118 from the left side point, passed on unclamped
                             SteerCase{"LeftHalfAhead", 0, 2, 0.5f, 0, 2, -2.0572f, true},
                             SteerCase{"RightTenAhead", 0, -2, 10, 0, 2, 0.2289f, false},
                             SteerCase{"TurnedBody", 90, 2, 10, 0, 2, -0.2289f, false},
                             SteerCase{"WaypointHighUp", 0, 2, 10, 4, 2, -0.2289f, false},
                             // 5.5 m to the left, level with the origin: 4.5 m from the left side point
                             SteerCase{"SidePointReaches", 0, 5.5f, 0, 0, 2, -1.4056f, true},
                             SteerCase{"ExactlyAtThreshold", 0, 0, 5, 0, 2, 0, true},
                             SteerCase{"JustBeyondThreshold", 0, 0, 5.05f, 0, 2, 0, false}),
                         [](const ::testing::TestParamInfo<SteerCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- first waypoint ----

TEST_F(TrafficTest, FirstWaypointIsTheNearestLowestIndexOnATie) {
    SceneDoc doc;
    doc.Add(Ground());
    // Waypoints 1 and 2 are equally near; 0 and 3 are far.
    doc.Add(Route("R", {{0, 0, -80}, {10, 0, 0}, {-10, 0, 0}, {0, 0, 80}}));
    BusSpec bus{"Bus", "R"};
    bus.position = eng::Vector3{0, 1, 0};
    doc.AddBus(bus);
    doc.Add(Route("Empty", {}));
    BusSpec other{"Other", "Empty"};
    other.position = eng::Vector3{50, 1, 50};
    doc.AddBus(other);
    Load(doc);
    EXPECT_EQ(Bus("Bus").nextWaypoint, 1);
    EXPECT_EQ(Bus("Other").nextWaypoint, -1);
}

// ---- without a route ----

struct NoRouteCase {
    const char* name;
    bool withPath;  // an empty Path instead of none
    int waypoint;   // nextWaypoint set by the scene
};

class NoRoute : public TrafficTest, public ::testing::WithParamInterface<NoRouteCase> {};

TEST_P(NoRoute, StandsBraked) {
    const NoRouteCase& c = GetParam();
    SceneDoc doc;
    doc.Add(Ground());
    doc.Add(Route("Empty", {}));
    BusSpec bus{"Bus", c.withPath ? "Empty" : ""};
    bus.position = eng::Vector3{0, 1, 0};
    bus.trolleybus = {{"nextWaypoint", c.waypoint}};
    doc.AddBus(bus);
    Load(doc);
    game::Trolleybus& b = Bus("Bus");
    RunFor(3.0);
    EXPECT_EQ(b.motorInput, 0.0f);
    EXPECT_EQ(b.steeringInput, 0.0f);
    EXPECT_TRUE(b.isBraking);
    EXPECT_LT(Speed(b), 0.05f);
    EXPECT_LT(eng::Vector3::Distance(Position(b), {0, 1, 0}), 0.1f);
}

INSTANTIATE_TEST_SUITE_P(TrafficAI, NoRoute,
                         ::testing::Values(NoRouteCase{"NoPath", false, -1},
                                           NoRouteCase{"NoPathButAnIndex", false, 3},
                                           NoRouteCase{"EmptyPath", true, -1}),
                         [](const ::testing::TestParamInfo<NoRouteCase>& i) {
                             return std::string(i.param.name);
                         });

// A waypoint index the route does not have (a stale save, an edited route) restarts the route
// instead of reading past its end.
TEST_F(TrafficTest, IndexBeyondTheRouteStartsItAgain) {
    SceneDoc doc;
    doc.Add(Ground());
    doc.Add(StraightRoute("R", {0, 0, -20}, {0, 0, -1}, 5));
    BusSpec bus{"Bus", "R"};
    bus.position = eng::Vector3{0, 1, 0};
    doc.AddBus(bus);
    Load(doc);
    game::Trolleybus& b = Bus("Bus");
    b.nextWaypoint = 7;
    RunFor(0.5);
    EXPECT_GE(b.nextWaypoint, 0);
    EXPECT_LT(b.nextWaypoint, 5);
}

// ---- stops ----

TEST_F(TrafficTest, AStopHoldsTheVehicleUntilItLetsGo) {
    SceneDoc doc;
    doc.Add(Ground());
    doc.Add(StraightRoute("R", {0, 0, -20}, {0, 0, -1}, 8));
    BusSpec bus{"Bus", "R"};
    bus.position = eng::Vector3{0, 1, 0};
    doc.AddBus(bus);
    Load(doc);
    game::Trolleybus& b = Bus("Bus");
    b.trollAI.onStop = true;
    RunFor(3.0);
    EXPECT_TRUE(b.isBraking);
    EXPECT_EQ(b.motorInput, 0.0f) << "the frame work must not switch the throttle on at a stop";
    EXPECT_LT(Speed(b), 0.05f);
    b.trollAI.onStop = false;
    RunFor(3.0);
    EXPECT_FALSE(b.isBraking);
    EXPECT_GT(Speed(b), 1.0f);
}

// ---- obstacle check ----

struct ObstacleCase {
    const char* name;
    std::vector<eng::Json> objects;  // placed around a bus at the origin heading -z
    float speed;                     // of the bus, m/s
    bool obstacle;
    const char* sees;  // expected whatISee, or nullptr
};

// A parked trolleybus whose rear face is 3.3 m ahead of the origin of a bus at the origin.
eng::Json ParkedBusAhead() {
    SceneDoc d;
    BusSpec b{"Parked", ""};
    b.position = eng::Vector3{0, 1, -14};
    b.trolleybus = {{"AI", false}};
    d.AddBus(b);
    return d.objects()[0];
}

eng::Json BrakeZoneAhead() {
    // Its component is disabled so that its collider stays on and does not pulse.
    return Box("Zone", "RedLight", {0, 1, -3}, {3.6f, 2.4f, 0.5f}, true,
               {{{"type", "BrakeZone"}, {"enabled", false}, {"speedLimit", 3}}});
}

class ObstacleCheck : public TrafficTest, public ::testing::WithParamInterface<ObstacleCase> {};

TEST_P(ObstacleCheck, Decides) {
    const ObstacleCase& c = GetParam();
    SceneDoc doc;
    doc.Add(Ground());
    doc.Add(StraightRoute("R", {0, 0, -20}, {0, 0, -1}, 8));
    BusSpec bus{"Bus", "R"};
    bus.position = eng::Vector3{0, 1, 0};
    doc.AddBus(bus);
    for (auto& o : c.objects) doc.Add(o);
    Load(doc);
    eng::Physics::SyncTransforms();
    game::Trolleybus& b = Bus("Bus");
    Body(b).SetVelocity(eng::Vector3{0, 0, -c.speed});

    EXPECT_EQ(b.trollAI.ObstacleAhead(Body(b)), c.obstacle);
    eng::SceneObject* seen = b.trollAI.whatISee.get();
    if (c.sees) {
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->name(), c.sees);
    } else {
        EXPECT_EQ(seen, nullptr) << seen->name();
    }
    // The physics step acts on it: brake with the throttle left as it was, or full throttle.
    b.isOn = true;  // as the frame work leaves it
    b.motorInput = 0.5f;
    b.isBraking = false;
    b.trollAI.Brain(Body(b));
    EXPECT_EQ(b.isBraking, c.obstacle);
    EXPECT_EQ(b.motorInput, c.obstacle ? 0.5f : 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    TrafficAI, ObstacleCheck,
    ::testing::Values(
        ObstacleCase{"ClearRoad", {}, 5, false, nullptr},
        ObstacleCase{"TrolleybusAhead", {ParkedBusAhead()}, 5, true, "Parked"},
        ObstacleCase{"SeparatorHidesTrolleybus",
                     {ParkedBusAhead(), Box("Sep", "Separator", {0, 1, -2.5f}, {6, 2, 0.2f})},
                     5,
                     false,
                     nullptr},
        ObstacleCase{"SeparatorBeyondTrolleybus",
                     {ParkedBusAhead(), Box("Sep", "Separator", {0, 1, -4.5f}, {6, 2, 0.2f})},
                     5,
                     true,
                     "Parked"},
        ObstacleCase{"TrolleybusTagWithoutBotBrake",
                     {Box("Crate", "Trolleybus", {0, 1, -3}, {2, 2, 1})},
                     5,
                     true,
                     nullptr},
        ObstacleCase{
            "RedLight", {Box("Red", "RedLight", {0, 1, -3}, {3.6f, 2.4f, 0.5f}, true)}, 5, true, nullptr},
        ObstacleCase{"UntaggedWall", {Box("Wall", "Untagged", {0, 1, -3}, {4, 2, 0.5f})}, 5, false, nullptr},
        ObstacleCase{"BrakeZoneBelowLimit", {BrakeZoneAhead()}, 2.9f, false, nullptr},
        ObstacleCase{"BrakeZoneAtLimit", {BrakeZoneAhead()}, 3.0f, true, nullptr},
        ObstacleCase{"BrakeZoneAboveLimit", {BrakeZoneAhead()}, 5.0f, true, nullptr},
        // The fan reaches 33.69 degrees to the driver's right (the side ray) ...
        ObstacleCase{"RightOfTheFan",
                     {Box("Post", "RedLight", {-2.0f, 1, -2.7f}, {0.4f, 2, 0.4f}, true)},
                     5,
                     true,
                     nullptr},
        // ... but only 18.43 degrees to the left.
        ObstacleCase{"LeftOfTheFan",
                     {Box("Post", "RedLight", {2.0f, 1, -2.7f}, {0.4f, 2, 0.4f}, true)},
                     5,
                     false,
                     nullptr},
        ObstacleCase{"BeyondSensorLength",
                     {Box("Red", "RedLight", {0, 1, -5.3f}, {3.6f, 2.4f, 0.5f}, true)},
                     5,
                     false,
                     nullptr}),
    [](const ::testing::TestParamInfo<ObstacleCase>& i) { return std::string(i.param.name); });

// ---- priority ----

struct PriorityCase {
    const char* name;
    const char* otherSees;  // what the other bus's driver saw last: "Bus", "Ground" or nullptr
    bool separator;         // a separator between the two
    bool granted;
    const char* sees;
};

class Priority : public TrafficTest, public ::testing::WithParamInterface<PriorityCase> {};

// "Bus" at the origin heading -z; "Cross" just ahead on its left, heading -x across its path.
TEST_P(Priority, GrantedOnlyForAMutualSighting) {
    const PriorityCase& c = GetParam();
    SceneDoc doc;
    doc.Add(Ground());
    doc.Add(StraightRoute("R", {0, 0, -20}, {0, 0, -1}, 8));
    doc.Add(StraightRoute("W", {-20, 0, -3.5f}, {-1, 0, 0}, 8));
    BusSpec bus{"Bus", "R"};
    bus.position = eng::Vector3{0, 1, 0};
    doc.AddBus(bus);
    BusSpec cross{"Cross", "W"};
    cross.position = eng::Vector3{2.8f, 1, -3.5f};
    cross.yaw = 90;
    doc.AddBus(cross);
    if (c.separator) doc.Add(Box("Sep", "Separator", {1.1f, 1, -3}, {0.2f, 2, 6}));
    // A red light in front: priority drives on without looking at it.
    doc.Add(Box("Red", "RedLight", {0, 1, -3}, {1.0f, 2.4f, 0.5f}, true));
    Load(doc);
    eng::Physics::SyncTransforms();
    game::Trolleybus& b = Bus("Bus");
    game::Trolleybus& other = Bus("Cross");
    other.trollAI.whatISee = c.otherSees ? world().FindByName(c.otherSees) : nullptr;

    EXPECT_EQ(b.trollAI.PriorityGranted(), c.granted);
    eng::SceneObject* seen = b.trollAI.whatISee.get();
    if (c.sees) {
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->name(), c.sees);
    } else {
        EXPECT_EQ(seen, nullptr);
    }
    b.isOn = true;
    b.motorInput = 0;
    b.isBraking = false;
    b.trollAI.Brain(Body(b));
    EXPECT_EQ(b.isBraking, !c.granted) << "without priority the red light ahead brakes the bus";
    if (c.granted) {
        EXPECT_EQ(b.motorInput, 1.0f);
        ASSERT_NE(b.trollAI.whatISee.get(), nullptr);
        EXPECT_EQ(b.trollAI.whatISee->name(), "Cross");
    }
}

INSTANTIATE_TEST_SUITE_P(
    TrafficAI, Priority,
    ::testing::Values(PriorityCase{"OtherWaitsForUs", "Bus", false, true, "Cross"},
                      PriorityCase{"OtherSeesNothing", nullptr, false, false, "Cross"},
                      PriorityCase{"OtherSeesSomethingElse", "Ground", false, false, "Cross"},
                      PriorityCase{"SeparatorBetween", "Bus", true, false, nullptr}),
    [](const ::testing::TestParamInfo<PriorityCase>& i) { return std::string(i.param.name); });

// ---- stuck push ----

// A bus held by a wall just ahead of its bumper at full throttle: with boost it is pushed at 1 m/s
// about once a second; without, never.
class StuckPush : public TrafficTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StuckPush, PushesAboutOnceASecond) {
    const bool boost = GetParam();
    SceneDoc doc;
    doc.Add(Ground());
    doc.Add(StraightRoute("R", {0, 0, -20}, {0, 0, -1}, 8));
    doc.Add(Box("Wall", "Untagged", {0, 1.5f, -1.9f}, {6, 3, 1}));
    BusSpec bus{"Bus", "R"};
    bus.position = eng::Vector3{0, 1, 0};
    bus.trolleybus = {{"trollAI", {{"boost", boost}}}};
    doc.AddBus(bus);
    Load(doc);
    game::Trolleybus& b = Bus("Bus");
    int pushes = 0;
    float last = Speed(b);
    for (int i = 0; i < 5 * 60; ++i) {
        run().RunFrames(1);
        const float s = Speed(b);
        if (s >= 0.95f && last < 0.9f) ++pushes;
        last = s;
    }
    if (boost) {
        EXPECT_GE(pushes, 3);
        EXPECT_LE(pushes, 5);
    } else {
        EXPECT_EQ(pushes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(TrafficAI, StuckPush, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "Boost" : "NoBoost";
                         });

}  // namespace
}  // namespace traffic
