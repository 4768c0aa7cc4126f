// AI trolleybuses driving the fixture streets: a whole loop, a red light, a slower vehicle ahead, a
// crossing, the battery stretch and the pole watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/traffic/TrafficLight.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_traffic/traffic_fixture.h"

namespace traffic {
namespace {

bool Finite(eng::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Distance in the ground plane from p to the closed polyline through the points.
float DistanceToLoop(eng::Vector3 p, const std::vector<eng::Vector3>& pts) {
    float best = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < pts.size(); ++i) {
        eng::Vector3 a = pts[i], b = pts[(i + 1) % pts.size()];
        a.y = b.y = p.y = 0;
        const eng::Vector3 ab = b - a;
        float t = eng::Vector3::Dot(p - a, ab) / std::max(1e-6f, ab.sqrMagnitude());
        t = std::clamp(t, 0.0f, 1.0f);
        best = std::min(best, eng::Vector3::Distance(p, a + ab * t));
    }
    return best;
}

// ---- a whole loop ----

TEST_F(TrafficTest, AIDriverCompletesTheLoopWaypointByWaypoint) {
    SceneDoc doc("Loop");
    const std::vector<eng::Vector3> lane = doc.Waypoints("Loop");
    const std::vector<eng::Vector3> centre = doc.Lane("Loop");
    const int n = static_cast<int>(lane.size());
    ASSERT_GT(n, 50);
    ASSERT_GT(centre.size(), lane.size());
    doc.AddBus(BusSpec{"Bus", "Loop", 0});
    Load(doc);
    game::Trolleybus& b = Bus("Bus");

    int last = b.nextWaypoint, advances = 0, skips = 0;
    float worstOffLane = 0;
    long framesAfterContact = 0, framesConnected = 0;
    bool contact = false, finite = true;
    const bool done =
        RunUntil([&] { return advances > n; },  // round the loop and on to the waypoint after the start
                 320.0,
                 [&] {
                     if (b.nextWaypoint != last) {
                         if (b.nextWaypoint != (last + 1) % n) ++skips;
                         ++advances;
                         last = b.nextWaypoint;
                     }
                     finite = finite && Finite(Position(b)) && std::isfinite(Speed(b));
                     worstOffLane = std::max(worstOffLane, DistanceToLoop(Position(b), centre));
                     contact = contact || PolesConnected(b);
                     if (contact) {
                         ++framesAfterContact;
                         framesConnected += PolesConnected(b);
                     }
                 });
    EXPECT_TRUE(done) << "only " << advances << " of " << n + 1 << " waypoints in " << now() << " s";
    EXPECT_EQ(skips, 0);
    EXPECT_TRUE(finite);
    // The body's origin stays within 1.3 m of the lane centre; the corners' waypoints lie outside the
    // lane, since the driver aims at a waypoint until 5 m from it and so cuts corners.
    EXPECT_LT(worstOffLane, 1.3f);
    ASSERT_GT(framesAfterContact, 0);
    EXPECT_GT(static_cast<double>(framesConnected) / static_cast<double>(framesAfterContact), 0.98)
        << "the poles should stay on the wires the whole way round";
    // 960 m at the AI's 5 m/s, plus at most one red phase of the signal.
    EXPECT_LT(now(), 240.0);
}

// ---- a red light ----

TEST_F(TrafficTest, AIDriverStopsAtRedAndGoesOnGreen) {
    // The signal shows X red from about 6 s to 31 s of every cycle; the bus reaches it after ~20 s.
    SceneDoc doc("Street");
    doc.AddBus(BusSpec{"Bus", "Street", 0});
    Load(doc);
    game::Trolleybus& b = Bus("Bus");
    eng::SceneObject* red = world().FindByName("Light1_redX");
    ASSERT_NE(red, nullptr);
    const float stopLine = -99.5f;  // near face of the red lamp's collider

    bool ranRed = false, stoodAtRed = false;
    float closest = std::numeric_limits<float>::infinity();
    RunUntil([&] { return now() > 30.0; }, 31.0,
             [&] {
                 if (!red->activeSelf()) return;
                 const float front = Front(b).z;
                 if (front < stopLine) ranRed = true;
                 if (Speed(b) < 0.1f && front - stopLine < 6) {
                     stoodAtRed = true;
                     closest = std::min(closest, front - stopLine);
                 }
             });
    EXPECT_FALSE(ranRed);
    EXPECT_TRUE(stoodAtRed);
    EXPECT_GT(closest, 0.5f) << "the bus should halt short of the line, not on it";
    EXPECT_TRUE(b.isBraking);

    ASSERT_TRUE(RunUntil([&] { return !red->activeSelf(); }, 5.0));
    EXPECT_TRUE(RunUntil([&] { return Front(b).z < stopLine - 2; }, 8.0)) << "the bus should go on green";
}

// ---- a slower vehicle ahead ----

TEST_F(TrafficTest, AIDriverKeepsItsDistanceBehindASlowerVehicle) {
    SceneDoc doc("Street");
    BusSpec slow{"Slow", "Street", 8};
    slow.trolleybus = {{"trollAI", {{"speedLimitMultiplier", 4}}}};  // 2.5 m/s
    doc.AddBus(slow);
    doc.AddBus(BusSpec{"Fast", "Street", 5});
    Load(doc);
    game::Trolleybus& s = Bus("Slow");
    game::Trolleybus& f = Bus("Fast");
    // Both head -z: the gap is from the fast bus's front to the slow bus's rear (10.7 m behind its origin).
    auto gap = [&] { return Front(f).z - (Position(s).z + 10.7f); };
    ASSERT_GT(gap(), 30.0f);

    float closest = std::numeric_limits<float>::infinity();
    auto watch = [&] { closest = std::min(closest, gap()); };
    RunUntil([] { return false; }, 40.0, watch);
    const eng::Vector3 f0 = Position(f), s0 = Position(s);
    RunUntil([] { return false; }, 30.0, watch);
    const float fastDistance = eng::Vector3::Distance(Position(f), f0);
    const float slowDistance = eng::Vector3::Distance(Position(s), s0);
    EXPECT_GT(closest, 1.0f) << "the fast bus came too close";
    EXPECT_LT(gap(), 8.0f) << "the fast bus should have caught up and follow closely";
    // Over the last 30 s it moves as far as the slow one does.
    EXPECT_NEAR(fastDistance, slowDistance, 3.0f);
    EXPECT_NEAR(slowDistance, 2.5f * 30, 4.0f);
}

// ---- a crossing ----

// Watches whether a bus drives on while its own main rays report an obstacle, which only priority
// allows. The check is run on the side and its sighting put back, so the driving is untouched.
struct PriorityWatch {
    game::Trolleybus* bus = nullptr;
    bool droveThroughObstacle = false;
    void Check() {
        eng::Ref<eng::SceneObject> saw = bus->trollAI.whatISee;
        const bool blocked = bus->trollAI.ObstacleAhead(*bus->carRigidbody);
        bus->trollAI.whatISee = saw;
        if (blocked && !bus->isBraking && bus->motorInput == 1.0f) droveThroughObstacle = true;
    }
};

// Nose to nose in the junction, each in the other's sensors: "Cross" (heading +x) has "Down" (heading
// -z) on its left, so it drives on; "Down" waits until it is clear.
TEST_F(TrafficTest, PriorityRaysReleaseTwoVehiclesBlockingEachOther) {
    SceneDoc doc("Cross");
    BusSpec down{"Down", "SouthNorth"};
    down.position = eng::Vector3{-1.75f, 1, 1.0f};  // front 0.3 m into the other lane
    down.yaw = 0;
    BusSpec cross{"Cross", "WestEast"};
    cross.position = eng::Vector3{-5.1f, 1, -1.75f};  // front 0.8 m short of the other's side
    cross.yaw = -90;
    doc.AddBus(down);
    doc.AddBus(cross);
    Load(doc);
    game::Trolleybus& d = Bus("Down");
    game::Trolleybus& c = Bus("Cross");
    PriorityWatch watch{&c};
    bool downWaitedForCross = false, downMovedIntoCross = false;
    const bool clear =
        RunUntil([&] { return Position(c).x - 10.7f > 2.0f; }, 15.0,
                 [&] {
                     watch.Check();
                     if (d.isBraking && d.trollAI.whatISee && d.trollAI.whatISee->name() == "Cross")
                         downWaitedForCross = true;
                     if (Front(d).z < -0.6f) downMovedIntoCross = true;
                 });
    EXPECT_TRUE(clear) << "the vehicle with the other on its left should have driven on; it is at "
                       << Position(c).x << ", " << Position(c).z << " the other at " << Position(d).z;
    EXPECT_TRUE(watch.droveThroughObstacle) << "it drove on only because nothing blocked it, not by priority";
    EXPECT_TRUE(downWaitedForCross);
    EXPECT_FALSE(downMovedIntoCross);
    EXPECT_TRUE(RunUntil([&] { return Position(d).z < -20; }, 15.0)) << "the other should go on once clear";
}

// Two vehicles reaching the crossing together: the one coming from the right goes first, nobody
// collides.
TEST_F(TrafficTest, VehiclesMeetingAtACrossingPassOneAfterTheOther) {
    SceneDoc doc("Cross");
    doc.AddBus(BusSpec{"Down", "SouthNorth", 10, 5});
    doc.AddBus(BusSpec{"Cross", "WestEast", 10, 5});
    Load(doc);
    game::Trolleybus& d = Bus("Down");
    game::Trolleybus& c = Bus("Cross");
    double crossClearAt = -1, downEnteredAt = -1;
    float worstYaw = 0;
    const bool through = RunUntil(
        [&] { return Position(d).z < -20 && Position(c).x > 20; }, 40.0,
        [&] {
            if (crossClearAt < 0 && Position(c).x - 10.7f > -0.5f) crossClearAt = now();
            if (downEnteredAt < 0 && Front(d).z < -0.5f) downEnteredAt = now();
            worstYaw = std::max(worstYaw, std::abs(eng::mathf::DeltaAngle(d.transform().eulerAngles().y, 0)));
            worstYaw =
                std::max(worstYaw, std::abs(eng::mathf::DeltaAngle(c.transform().eulerAngles().y, 270)));
        });
    EXPECT_TRUE(through);
    ASSERT_GT(crossClearAt, 0);
    ASSERT_GT(downEnteredAt, 0);
    EXPECT_LT(crossClearAt, downEnteredAt) << "the vehicle from the right should pass first";
    EXPECT_LT(worstYaw, 3.0f) << "a collision turned a body";
}

// ---- the battery stretch ----

TEST_F(TrafficTest, BatteryVehicleRunsTheWirelessStretchOnItsCharge) {
    SceneDoc doc("BatteryLoop");
    const std::vector<eng::Vector3> lane = doc.Waypoints("Loop");
    // The bottom side runs towards -x at z = -90; the markers are at x = 75 (Down) and -75 (Up).
    int bottom = -1;
    for (size_t i = 0; i < lane.size() && bottom < 0; ++i)
        if (lane[i].z < -89 && lane[i].x < 130) bottom = static_cast<int>(i);
    ASSERT_GE(bottom, 6);
    BusSpec bat{"Bat", "Loop", bottom - 6};
    bat.components = {{{"type", "Battery"}}};
    doc.AddBus(bat);
    doc.AddBus(BusSpec{"Plain", "Loop", bottom});  // no battery: the markers leave it alone
    Load(doc);
    LogLines log;
    game::Trolleybus& b = Bus("Bat");
    game::Trolleybus& plain = Bus("Plain");
    game::Battery* battery = b.GetComponent<game::Battery>();
    ASSERT_NE(battery, nullptr);
    auto poles = [](game::Trolleybus& t) { return std::make_pair(t.shtangi[0].get(), t.shtangi[1].get()); };

    ASSERT_TRUE(RunUntil([&] { return PolesConnected(b); }, 10.0));
    bool plainBlocked = false;
    auto watchPlain = [&] {
        plainBlocked = plainBlocked || !plain.shtangi[0]->canSearch || !plain.shtangi[1]->canSearch;
    };

    // Down marker: both poles lowered and kept down.
    ASSERT_TRUE(RunUntil([&] { return Front(b).x < 75; }, 30.0, watchPlain));
    const float chargeAtDown = battery->remainingCharge;
    ASSERT_TRUE(
        RunUntil([&] { return !poles(b).first->_contact && !poles(b).second->_contact; }, 0.5, watchPlain));
    EXPECT_FALSE(poles(b).first->canSearch);
    EXPECT_FALSE(poles(b).second->canSearch);
    EXPECT_EQ(log.Count(eng::LogLevel::Info,
                        "Троллейбус 'Bat' на маршруте 'Loop': Штанги опущены для автономной "
                        "езды, уровень заряда: " +
                            game::FormatChargePercent(chargeAtDown) + "%"),
              1);

    // The stretch without wires, on the battery.
    float slowest = 100;
    bool powered = true;
    ASSERT_TRUE(RunUntil([&] { return Position(b).x < -60; }, 40.0,
                         [&] {
                             watchPlain();
                             if (Position(b).x < 40) slowest = std::min(slowest, Speed(b));
                             powered = powered && b.isOn;
                             EXPECT_FALSE(poles(b).first->_contact || poles(b).second->_contact)
                                 << "poles raised at x = " << Position(b).x;
                         }));
    EXPECT_TRUE(powered);
    EXPECT_GT(slowest, 4.5f);
    const float chargeAfterStretch = battery->remainingCharge;
    // 120 m at 5 m/s, half the speed limit: 24 s x 0.5 = 12 % of a 100-unit battery.
    EXPECT_NEAR(chargeAtDown - chargeAfterStretch, 12.0f, 3.0f);

    // Up marker, then the re-raise task puts the poles back on the wires and the battery charges.
    ASSERT_TRUE(RunUntil([&] { return Front(b).x < -75; }, 10.0, watchPlain));
    const float chargeAtUp = battery->remainingCharge;
    EXPECT_TRUE(RunUntil([&] { return PolesConnected(b); }, 5.0, watchPlain))
        << "the poles should be raised again";
    EXPECT_EQ(log.Count(eng::LogLevel::Info,
                        "Троллейбус 'Bat' на маршруте 'Loop': Штанги подняты, уровень заряда: " +
                            game::FormatChargePercent(chargeAtUp) + "%"),
              1);
    EXPECT_TRUE(RunUntil([&] { return battery->remainingCharge >= 100; }, 12.0, watchPlain))
        << "charge " << battery->remainingCharge;
    EXPECT_FALSE(plainBlocked);
    for (auto& line : log.lines) EXPECT_EQ(line.message.find("'Plain'"), std::string::npos) << line.message;
}

TEST_F(TrafficTest, AnAlmostEmptyBatteryVehicleCreepsButStillBrakesForWhatIsAhead) {
    // Under 0.5 % the vehicle has no traction power and creeps on what is left; a parked bus ahead
    // must stop it, not be pushed along the street.
    SceneDoc doc("Street");
    BusSpec parked{"Parked", "Street", 9};
    parked.trolleybus = {{"AI", false}};
    doc.AddBus(parked);
    BusSpec bat{"Bat", "Street", 5};
    bat.components = {{{"type", "Battery"}}};
    doc.AddBus(bat);
    Load(doc);
    game::Trolleybus& b = Bus("Bat");
    game::Trolleybus& p = Bus("Parked");
    game::Battery* battery = b.GetComponent<game::Battery>();
    ASSERT_NE(battery, nullptr);
    battery->curTime = static_cast<float>(battery->batteryCapacity) * 0.997f;  // 0.3 % left
    battery->remainingCharge = 0.3f;
    for (auto& s : b.shtangi) {
        s->Reset();
        s->canSearch = false;  // off the wires, as on a stretch without them
    }
    const eng::Vector3 parkedAt = Position(p), batAt = Position(b);
    bool everOn = false;
    RunUntil([] { return false; }, 60.0, [&] { everOn = everOn || b.isOn; });
    EXPECT_FALSE(everOn);
    EXPECT_GT(eng::Vector3::Distance(Position(b), batAt), 5.0f) << "it should creep up to the parked bus";
    EXPECT_LT(eng::Vector3::Distance(Position(p), parkedAt), 0.5f) << "the parked bus was pushed";
    EXPECT_TRUE(b.isBraking);
}

// ---- the pole watchdog ----

class TrafficPoleWatchdog : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        SceneDoc doc("Street");
        doc.AddBus(BusSpec{"Bus", "Street", 3});
        Load(doc);
        bus = &Bus("Bus");
        ASSERT_TRUE(RunUntil([&] { return PolesConnected(*bus); }, 10.0));
    }
    game::Shtanga& Pole(int i) { return *bus->shtangi[static_cast<size_t>(i)]; }
    game::Trolleybus* bus = nullptr;
};

TEST_F(TrafficPoleWatchdog, OnePoleOffTheWireForThreeSecondsResetsBoth) {
    Pole(0).wireTag = "NoSuchWire";  // the left pole loses its wire and cannot find another
    const double lost = now();
    ASSERT_TRUE(RunUntil([&] { return !Pole(0).isConnected; }, 0.1));
    EXPECT_TRUE(Pole(1).isConnected);
    ASSERT_TRUE(RunUntil([&] { return !Pole(0)._contact && !Pole(1)._contact; }, 4.0));
    EXPECT_NEAR(now() - lost, 3.0, 0.1);
    // The pole that was still on the wire was reset, not just lowered.
    EXPECT_FALSE(Pole(1).isConnected);
    EXPECT_EQ(Pole(1).wire.get(), nullptr);
    EXPECT_LT(Pole(1).NoContactTimer, 0.05f);
    EXPECT_EQ(bus->trollAI.shtangiTimeout, 0.0f);
}

TEST_F(TrafficPoleWatchdog, BothPolesOffResetsNothing) {
    Pole(0).wireTag = "NoSuchWire";
    Pole(1).wireTag = "NoSuchWire";
    RunFor(4.0);
    EXPECT_EQ(bus->trollAI.shtangiTimeout, 0.0f);
    // A reset would have started the no-contact timers again.
    EXPECT_GT(Pole(0).NoContactTimer, 3.9f);
    EXPECT_GT(Pole(1).NoContactTimer, 3.9f);
}

// ---- the slow stretch of brake zones ----

TEST_F(TrafficTest, BrakeZonesHoldTheVehicleNearTheirSpeedLimit) {
    SceneDoc doc("Street");
    doc.AddBus(BusSpec{"Bus", "Street", 12});  // z = -250, past the signal
    Load(doc);
    game::Trolleybus& b = Bus("Bus");
    ASSERT_TRUE(RunUntil([&] { return Front(b).z < -290; }, 20.0));
    EXPECT_GT(Speed(b), 4.8f);
    float fastest = 0, slowest = 100;
    ASSERT_TRUE(RunUntil([&] { return Front(b).z < -330; }, 20.0,
                         [&] {
                             if (Front(b).z < -306) {
                                 fastest = std::max(fastest, Speed(b));
                                 slowest = std::min(slowest, Speed(b));
                             }
                         }));
    EXPECT_LT(fastest, 3.6f) << "the zones should slow the bus to about their 3 m/s";
    EXPECT_GT(slowest, 2.0f) << "below the limit the zones are passed over";
    EXPECT_TRUE(RunUntil([&] { return Speed(b) > 4.8f; }, 8.0)) << "full speed again after the stretch";
}

}  // namespace
}  // namespace traffic
