// Soaks: a short one on the fixture loop that CI runs, and the hour on the city that is run by hand:
//   build/ci/tests/test_game_traffic --gtest_also_run_disabled_tests --gtest_filter='*CitySoak*'
// with TRAFFIC_SOAK_SCENE (default NSK), TRAFFIC_SOAK_VEHICLES (30) and TRAFFIC_SOAK_SECONDS (3600);
// the maps' signals stop the AI on yellow (a stop trigger in each yellow lamp group, from the map
// builder); TRAFFIC_SOAK_YELLOW_STOPS=1 adds such triggers at run time to a scene that lacks them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/game_traffic/soak.h"
#include "tests/game_traffic/traffic_fixture.h"
#include "tests/support/succeeded.h"

namespace traffic {
namespace {

std::string Env(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

void ExpectSound(const Soak& soak, double minLoops, double longestAway) {
    for (const VehicleSoak& v : soak.stats()) {
        EXPECT_FALSE(v.nonFinite) << v.name;
        EXPECT_EQ(v.skips, 0) << v.name;
        EXPECT_GE(v.loops(), minLoops) << v.name;
        EXPECT_EQ(v.fallRescues, 0) << v.name;
        EXPECT_LT(v.longestAwayFromRed, longestAway)
            << v.name << " stood " << v.longestAwayFromRed << " s from " << v.awayStartedAt << " s, held by "
            << HoldName(v.longestAwayCause);
    }
}

TEST_F(TrafficTest, TenVehiclesFiveMinutesOnTheLoop) {
    SceneDoc doc("Loop");
    const int n = static_cast<int>(doc.Waypoints("Loop").size());
    for (int i = 0; i < 10; ++i) doc.AddBus(BusSpec{"Bus" + std::to_string(i), "Loop", i * n / 10});
    Load(doc);
    Soak soak(run());
    soak.WatchAll();
    ASSERT_EQ(soak.stats().size(), 10u);
    soak.Run(300);
    soak.Print();
    // 300 s at 5 m/s on a 960 m loop is 1.56 loops; the signal and the queue behind it cost some.
    ExpectSound(soak, 1.2, 20.0);
}

// NSK's own fleet for three minutes of game time: the signals stop the AI on yellow as on red, so no
// vehicle stands more than 30 s anywhere but at a red light, behind a queue or at a stop.
TEST_F(TrafficTest, NskThreeMinutesWithoutAStandstillAwayFromARedLight) {
    run_ = std::make_unique<eng::HeadlessRun>();
    ASSERT_TRUE(trolleysim_test::Succeeded(run().LoadScene("NSK")));
    Soak soak(run());
    soak.WatchAll();
    ASSERT_GE(soak.stats().size(), 14u);
    soak.Run(180);
    EXPECT_FALSE(soak.AnyNonFinite());
    ExpectSound(soak, 0.0, 30.0);
}

TEST_F(TrafficTest, DISABLED_CitySoak) {
    const std::string scene = Env("TRAFFIC_SOAK_SCENE", "NSK");
    const int vehicles = std::atoi(Env("TRAFFIC_SOAK_VEHICLES", "30").c_str());
    const double seconds = std::atof(Env("TRAFFIC_SOAK_SECONDS", "3600").c_str());
    run_ = std::make_unique<eng::HeadlessRun>();
    ASSERT_TRUE(trolleysim_test::Succeeded(run().LoadScene(scene)));
    if (Env("TRAFFIC_SOAK_YELLOW_STOPS", "0") == "1")
        std::printf("%d stop triggers added for yellow\n", AddYellowStops(world()));
    const int added = FillWithAIVehicles(world(), "Trolleybus", vehicles);
    Soak soak(run());
    soak.WatchAll();
    std::printf("%s: %zu AI vehicles (%d added), %.0f s of game time\n", scene.c_str(), soak.stats().size(),
                added, seconds);
    const auto t0 = std::chrono::steady_clock::now();
    soak.Run(seconds);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    soak.Print();
    // Stops still serving at the end, from the state dump (they hold their vehicle until it is let go).
    const eng::Json dump = run().Dump();
    if (dump.contains("stops"))
        for (auto& st : dump["stops"])
            if (!st["vehicle"].is_null() && st["state"] != "reloading")
                std::printf("stop %s: %s, %s, %d passengers waiting\n", st["name"].dump().c_str(),
                            st["state"].dump().c_str(), st["vehicle"].dump().c_str(),
                            st["waiting"].get<int>());
    std::printf(
        "wall %.1f s, %.1fx real time; longest standstill away from a red light %.1f s, giving way %.1f s\n",
        wall, seconds / wall, soak.LongestAwayFromRed(), soak.LongestGiveWay());
    EXPECT_FALSE(soak.AnyNonFinite());
    ExpectSound(soak, 0.5 * seconds / 3600, 120.0);
}

}  // namespace
}  // namespace traffic
