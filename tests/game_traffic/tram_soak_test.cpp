// Trams among the trolleybuses of the city, watched for jams: a short run that CI makes, and the
// hour that is run by hand:
//   build/ci/tests/test_game_traffic --gtest_also_run_disabled_tests --gtest_filter='*CityWithTramsSoak*'
// with TRAFFIC_SOAK_SECONDS (3600), TRAFFIC_SOAK_VEHICLES (30 trolleybuses in all) and
// TRAFFIC_SOAK_SCENE (NSK: another build of the city, an older one to compare with).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/game_traffic/soak.h"
#include "tests/game_traffic/traffic_fixture.h"
#include "tests/game_traffic/tram_soak.h"
#include "tests/support/succeeded.h"

namespace traffic {
namespace {

double EnvNumber(const char* name, double fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

// Runs NSK with trams for `seconds`, sampling trolleybuses and trams every six frames.
void SoakNsk(TrafficTest& t, eng::HeadlessRun& run, int vehicles, double seconds, double trolleybusAway,
             double tramStand, const std::string& scene = "NSK") {
    ASSERT_TRUE(trolleysim_test::Succeeded(run.LoadScene(scene)));
    run.RunFrames(1);
    if (vehicles > 0) FillWithAIVehicles(run.world(), "Trolleybus", vehicles);
    Soak buses(run);
    buses.WatchAll();
    TramSoak trams(run);
    ASSERT_GE(trams.stats().size(), 4u);
    const auto t0 = std::chrono::steady_clock::now();
    const double end = run.time() + seconds;
    const double dt = run.frameStep() * 6;
    while (run.time() < end) {
        buses.Run(dt * 0.99, 6);  // six frames, then the trolleybuses' sample
        trams.Sample();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    buses.Print();
    trams.Print();
    std::printf(
        "%.0f s of game time in %.1f s; longest standstill away from a red light %.1f s, giving way %.1f s\n",
        seconds, wall, buses.LongestAwayFromRed(), buses.LongestGiveWay());
    // A tram goes round its 3 km loop in about 7 minutes; allow for signals and trolleybuses.
    const double minLoops = seconds / 600;
    for (const TramSoakStats& s : trams.stats()) {
        EXPECT_FALSE(s.nonFinite) << s.name;
        EXPECT_GE(s.loops(), minLoops) << s.name;
        EXPECT_LT(s.longestStand, tramStand) << s.name << " stood, its rays on " << s.longestSeen;
    }
    for (const VehicleSoak& v : buses.stats()) {
        EXPECT_FALSE(v.nonFinite) << v.name;
        EXPECT_EQ(v.fallRescues, 0) << v.name;
        EXPECT_LT(v.longestAwayFromRed, trolleybusAway)
            << v.name << " stood " << v.longestAwayFromRed << " s from " << v.awayStartedAt << " s, held by "
            << HoldName(v.longestAwayCause);
    }
    (void)t;
}

TEST_F(TrafficTest, CityWithTramsFiveMinutes) {
    run_ = std::make_unique<eng::HeadlessRun>();
    SoakNsk(*this, run(), 0, 300, 120, 60);
}

TEST_F(TrafficTest, DISABLED_CityWithTramsSoak) {
    run_ = std::make_unique<eng::HeadlessRun>();
    SoakNsk(*this, run(), static_cast<int>(EnvNumber("TRAFFIC_SOAK_VEHICLES", 30)),
            EnvNumber("TRAFFIC_SOAK_SECONDS", 3600), 120, 90,
            std::getenv("TRAFFIC_SOAK_SCENE") ? std::getenv("TRAFFIC_SOAK_SCENE") : "NSK");
}

}  // namespace
}  // namespace traffic
