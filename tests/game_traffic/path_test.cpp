// Waypoint chains: wrapping, a chain of one, and the order of a tram track's points.
#include <gtest/gtest.h>

#include "game/traffic/Path.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_traffic/scene_parts.h"
#include "tests/game_traffic/traffic_fixture.h"

namespace traffic {
namespace {

TEST(TrafficWaypointChain, NextIndexWrapsAfterTheLast) {
    EXPECT_EQ(game::NextWaypointIndex(0, 3), 1);
    EXPECT_EQ(game::NextWaypointIndex(2, 3), 0);
    EXPECT_EQ(game::NextWaypointIndex(0, 1), 0);
}

// An AI vehicle reaching the only waypoint of its route stays on index 0 and keeps driving at it.
TEST_F(TrafficTest, ChainOfOneKeepsTheFollowerOnIndexZero) {
    SceneDoc doc;
    doc.Add(Ground());
    doc.Add(Route("R", {{0, 0, -3}}));
    BusSpec bus{"Bus", "R"};
    bus.position = eng::Vector3{0, 1, 0};
    doc.AddBus(bus);
    Load(doc);
    game::Trolleybus& b = Bus("Bus");
    EXPECT_EQ(b.nextWaypoint, 0);
    b.trollAI.UpdateAI();
    EXPECT_EQ(b.nextWaypoint, 0);
    RunFor(1.0);
    EXPECT_EQ(b.nextWaypoint, 0);
}

// A track's points are its children's waypoints in hierarchy order, wherever they stand; the
// container's own object is not one of them.
TEST_F(TrafficTest, TrackOrderIsHierarchyOrder) {
    eng::Json children = eng::Json::array();
    const float zs[] = {50, -20, 10};
    for (int i = 0; i < 3; ++i)
        children.push_back({{"name", "P" + std::to_string(i)},
                            {"position", {0, 0, zs[i]}},
                            {"components", {{{"type", "Waypoint"}}}}});
    SceneDoc doc;
    doc.Add({{"name", "Track"},
             {"components", {{{"type", "WaypointContainer"}}, {{"type", "Waypoint"}}}},
             {"children", children}});
    Load(doc);
    auto* track = world().FindByName("Track")->GetComponent<game::WaypointContainer>();
    ASSERT_EQ(track->waypoints.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(track->waypoints[static_cast<size_t>(i)]->gameObject().name(), "P" + std::to_string(i));
        EXPECT_FLOAT_EQ(track->waypoints[static_cast<size_t>(i)]->position().z, zs[i]);
    }
}

}  // namespace
}  // namespace traffic
