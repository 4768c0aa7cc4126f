// What the headless state dump tells about traffic: signals with their lamps, brake zones, battery
// markers, and the AI fields of each vehicle.
#include <gtest/gtest.h>

#include "engine/core/json.h"
#include "tests/game_traffic/traffic_fixture.h"

namespace traffic {
namespace {

// Returns the first element whose name matches, or null if none does, so callers assert on the
// result before dereferencing it. The pointer refers into the array passed in, so the dump must be
// kept in a local that outlives it.
const eng::Json* Named(const eng::Json& array, const std::string& name) {
    for (auto& e : array)
        if (e["name"] == name) return &e;
    return nullptr;
}

TEST_F(TrafficTest, DumpShowsSignalsZonesAndDriverState) {
    SceneDoc doc("Street");
    doc.AddBus(BusSpec{"Bus", "Street", 0});
    Load(doc);
    RunFor(2.0);  // X green lasts 1 s here: the signal now shows X yellow
    const eng::Json d = run().Dump();

    ASSERT_EQ(d["trafficLights"].size(), 1u);
    const eng::Json& light = d["trafficLights"][0];
    EXPECT_EQ(light["phase"], "XYellow");
    EXPECT_EQ(light["lamps"]["yellow"], true);
    // Z's red stays lit through X's yellow; in Z's yellow redX would burn instead, so the red
    // lamps tell the two phases apart.
    EXPECT_EQ(light["lamps"]["redZ"], true);
    EXPECT_EQ(light["lamps"]["greenX"], false);
    EXPECT_EQ(light["lamps"]["redX"], false);
    EXPECT_EQ(light["XTime"], 1);

    ASSERT_EQ(d["brakeZones"].size(), 13u);
    EXPECT_EQ(d["brakeZones"][0]["speedLimit"], 3);
    // Only the type is checked: the zone pulses its collider on and off several times a second, so
    // the value depends on the moment of the dump.
    EXPECT_TRUE(d["brakeZones"][0]["colliderEnabled"].is_boolean());

    const eng::Json* bus = Named(d["vehicles"], "Bus");
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ((*bus)["path"], "Street");
    // The bus was put on waypoint 0 facing waypoint 1, and after 2 s it is still heading there.
    EXPECT_EQ((*bus)["nextWaypoint"], 1);
    EXPECT_EQ((*bus)["onStop"], false);
    EXPECT_TRUE((*bus)["whatISee"].is_null());
    EXPECT_TRUE((*bus)["shtangiTimeout"].is_number());
    EXPECT_EQ((*bus)["startWP"], 0);
    // The charge appears only with a Battery component, which this bus lacks.
    EXPECT_FALSE(bus->contains("remainingCharge"));
}

TEST_F(TrafficTest, DumpShowsBatteryMarkersAndCharge) {
    SceneDoc doc("BatteryLoop");
    BusSpec bat{"Bat", "Loop", 0};
    bat.components = {{{"type", "Battery"}}};
    doc.AddBus(bat);
    Load(doc);
    RunFor(0.5);
    const eng::Json d = run().Dump();
    const eng::Json* down = Named(d["batteryMarkers"], "Down");
    const eng::Json* up = Named(d["batteryMarkers"], "Up");
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ((*down)["markerType"], "Down");
    EXPECT_EQ((*up)["markerType"], "Up");
    // Compares the whole array, so an extra route would fail too.
    EXPECT_EQ((*down)["routes"], eng::Json::array({"Loop"}));
    const eng::Json* bus = Named(d["vehicles"], "Bat");
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE((*bus)["remainingCharge"].is_number());
    EXPECT_EQ((*bus)["batteryConnected"], false);  // the poles start lowered
}

}  // namespace
}  // namespace traffic
