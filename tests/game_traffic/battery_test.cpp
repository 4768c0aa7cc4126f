// The traction battery frame by frame on a bare vehicle (no wheels, no gravity, its poles set by
// hand), and the autonomous-run markers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/traffic/AXShtangiTrigger.h"
#include "game/vehicle/Battery.h"
#include "game/vehicle/BotBrake.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"
#include "tests/game_traffic/scene_parts.h"
#include "tests/game_traffic/traffic_fixture.h"

namespace traffic {
namespace {

// A vehicle floating in empty space, so that its speed stays what the test sets. Its poles are
// switched off: their contact is whatever the test writes.
eng::Json BareVehicle(bool battery, bool ai, const std::string& route = {}) {
    eng::Json comps = eng::Json::array();
    comps.push_back(
        {{"type", "Rigidbody"}, {"mass", 1000}, {"useGravity", false}, {"drag", 0}, {"angularDrag", 0}});
    comps.push_back({{"type", "BoxCollider"}, {"size", {2, 2, 10}}});
    comps.push_back({{"type", "BotBrake"}, {"troll", {{"ref", "v"}}}});
    eng::Json tb = {
        {"type", "Trolleybus"},
        {"AI", ai},
        {"thisTrollRoot", {{"ref", "v"}}},
        {"shtangi", {{{"ref", "p0"}, {"component", "Shtanga"}}, {{"ref", "p1"}, {"component", "Shtanga"}}}}};
    if (!route.empty()) tb["path"] = {{"ref", route}};
    comps.push_back(tb);
    if (battery) comps.push_back({{"type", "Battery"}});
    eng::Json poles = eng::Json::array();
    for (const char* id : {"p0", "p1"})
        poles.push_back(
            {{"id", id}, {"name", id}, {"components", {{{"type", "Shtanga"}, {"enabled", false}}}}});
    return {
        {"id", "v"}, {"name", "Vehicle"}, {"tag", "Trolleybus"}, {"components", comps}, {"children", poles}};
}

class TrafficBareVehicle : public TrafficTest {
protected:
    void LoadVehicle(bool battery, bool ai, bool withRoute = false) {
        SceneDoc doc;
        if (withRoute) doc.Add(StraightRoute("R", {0, 0, -50}, {0, 0, -1}, 5));
        doc.Add(BareVehicle(battery, ai, withRoute ? "R" : ""));
        Load(doc);
        vehicle = world().FindByName("Vehicle");
        troll = vehicle->GetComponent<game::Trolleybus>();
        batt = vehicle->GetComponent<game::Battery>();
    }
    void SetCharge(float percent) {
        batt->remainingCharge = percent;
        batt->curTime = (1.0f - percent / 100.0f) * static_cast<float>(batt->batteryCapacity);
    }
    void SetPoles(bool a, bool b) {
        troll->shtangi[0]->isConnected = a;
        troll->shtangi[1]->isConnected = b;
    }
    void SetSpeed(float s) { troll->carRigidbody->SetVelocity(eng::Vector3{0, 0, -s}); }
    eng::SceneObject* vehicle = nullptr;
    game::Trolleybus* troll = nullptr;
    game::Battery* batt = nullptr;
};

struct ChargeCase {
    const char* name;
    bool poleA, poleB;
    float speed;   // m/s; the vehicle's maxSpeed is 10
    float charge;  // at the start, percent
    double seconds;
    float expected;  // percent at the end
    float tolerance;
    bool powered;  // isOn at the end
};

class BatteryCharge : public TrafficBareVehicle, public ::testing::WithParamInterface<ChargeCase> {};

TEST_P(BatteryCharge, FollowsPolesAndSpeed) {
    const ChargeCase& c = GetParam();
    LoadVehicle(true, false);
    SetCharge(c.charge);
    SetPoles(c.poleA, c.poleB);
    SetSpeed(c.speed);
    RunFor(c.seconds);
    EXPECT_NEAR(batt->remainingCharge, c.expected, c.tolerance);
    EXPECT_EQ(troll->isOn, c.powered);
    EXPECT_EQ(batt->connected, c.poleA && c.poleB);
}

INSTANTIATE_TEST_SUITE_P(
    TrafficBattery, BatteryCharge,
    ::testing::Values(
        // On the wires: 2 % a second, moving or not.
        ChargeCase{"ChargesOnTheWires", true, true, 0, 50, 5, 60, 0.1f, true},
        ChargeCase{"ChargesWhileMoving", true, true, 5, 50, 5, 60, 0.1f, true},
        ChargeCase{"FullStaysFull", true, true, 0, 100, 3, 100, 0.001f, true},
        ChargeCase{"OnePoleOffDoesNotCharge", true, false, 0, 50, 5, 50, 0.001f, true},
        // Off the wires: speed / maxSpeed percent a second.
        ChargeCase{"OnePoleOffDrainsWhileMoving", false, true, 5, 50, 4, 48, 0.05f, true},
        ChargeCase{"DrainsAtFullSpeed", false, false, 10, 50, 4, 46, 0.05f, true},
        ChargeCase{"StandingOffTheWiresKeepsCharge", false, false, 0.05f, 50, 5, 50, 0.001f, true},
        // Below half a percent there is no power; the drain stops at 0.2 %.
        ChargeCase{"NoPowerBelowHalfAPercent", false, false, 0, 0.4f, 1, 0.4f, 0.001f, false},
        ChargeCase{"DrainStopsAtPointTwo", false, false, 10, 0.4f, 2, 0.19f, 0.02f, false}),
    [](const ::testing::TestParamInfo<ChargeCase>& i) { return std::string(i.param.name); });

// One long frame carries the counter past the capacity: the battery is then empty, not full.
TEST_F(TrafficBareVehicle, CounterPastTheCapacityLeavesTheBatteryEmpty) {
    LoadVehicle(true, false);
    SetCharge(0.25f);  // counter 99.75 of 100
    SetPoles(false, false);
    SetSpeed(10);
    run().SetFrameStep(1.0f / 3);  // the longest frame the clock allows
    run().RunFrames(1);
    run().SetFrameStep(1.0f / 60);
    RunFor(1.0);
    EXPECT_LE(batt->remainingCharge, 0.25f);
    EXPECT_FALSE(troll->isOn);
}

// With a battery the charge alone decides the power, also for an AI driver; without one the AI
// driver always has power.
struct PowerCase {
    const char* name;
    bool battery;
    float charge;
    bool powered;
    float throttle;  // what the physics step leaves
};

class AIPower : public TrafficBareVehicle, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(AIPower, BatteryDecides) {
    const PowerCase& c = GetParam();
    LoadVehicle(c.battery, true, true);
    if (batt) SetCharge(c.charge);
    SetPoles(false, false);
    RunFor(1.0);
    EXPECT_EQ(troll->isOn, c.powered);
    EXPECT_FLOAT_EQ(troll->motorInput, c.throttle);
    EXPECT_FALSE(troll->isBraking);
}

INSTANTIATE_TEST_SUITE_P(TrafficBattery, AIPower,
                         ::testing::Values(PowerCase{"EmptyBattery", true, 0.4f, false, 0.2f},
                                           PowerCase{"ChargedBattery", true, 60, true, 1},
                                           PowerCase{"NoBattery", false, 0, true, 1}),
                         [](const ::testing::TestParamInfo<PowerCase>& i) {
                             return std::string(i.param.name);
                         });

// Only the battery writes `isOn` of a battery vehicle: neither the drive of a vehicle under control
// (which would take it from the poles) nor the AI driver (which would give it power) may, in any
// physics step. A probe made after the vehicle reads it at the end of every step, before the
// battery's frame update could put it right again.
class PowerProbe : public eng::Component {
public:
    game::Trolleybus* troll = nullptr;
    int steps = 0, wrong = 0;
    bool expected = false;
    void FixedUpdate() override {
        if (!troll) return;
        ++steps;
        wrong += troll->isOn != expected;
    }
};

struct WriterCase {
    const char* name;
    bool ai;
    float charge;
};

void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

class BatteryPowerWriter : public TrafficBareVehicle, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(BatteryPowerWriter, OnlyTheBatteryWritesIsOn) {
    const WriterCase& c = GetParam();
    LoadVehicle(true, c.ai, true);
    troll->activeControl = true;  // the drive takes power from the poles for a vehicle under control
    troll->nextWaypoint = 0;      // the AI driver drives its route (it gives power on the way)
    SetCharge(c.charge);
    SetPoles(false, false);
    auto* probe = world().CreateObject("PowerProbe")->AddComponent<PowerProbe>();
    probe->troll = troll;
    probe->expected = c.charge >= 0.5f;
    run().RunFrames(1);  // the battery's first update
    ASSERT_EQ(troll->isOn, probe->expected);
    probe->steps = probe->wrong = 0;
    RunFor(1.0);
    ASSERT_GT(probe->steps, 20);
    EXPECT_EQ(probe->wrong, 0) << "isOn was not the battery's in " << probe->wrong << " of " << probe->steps
                               << " physics steps";
    // With the battery's own update held, nobody else touches the value it left (the AI driver's
    // frame update would otherwise be hidden behind the battery's, which runs after it).
    batt->SetEnabled(false);
    ASSERT_TRUE(troll->HasBattery());
    RunFor(1.0);
    EXPECT_EQ(troll->isOn, probe->expected);
    EXPECT_EQ(probe->wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(TrafficBattery, BatteryPowerWriter,
                         ::testing::Values(WriterCase{"DriverByHandChargedPolesDown", false, 60},
                                           WriterCase{"DriverByHandEmpty", false, 0.3f},
                                           WriterCase{"AiChargedPolesDown", true, 60},
                                           WriterCase{"AiEmpty", true, 0.3f}),
                         [](const ::testing::TestParamInfo<WriterCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- markers ----

struct MarkerCase {
    const char* name;
    game::AXShtangiTrigger::Type type;
    bool ai, trailer, battery, tagged;
    std::vector<std::string> routes;
    int acts;  // how many times the marker acts (once per listed name equal to the route)
};

class Marker : public TrafficBareVehicle, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(Marker, ActsOnlyOnAIBatteryVehiclesOfItsRoutes) {
    const MarkerCase& c = GetParam();
    LoadVehicle(c.battery, c.ai, true);
    if (batt) SetCharge(62.5f);
    eng::SceneObject* markerObj = world().CreateObject("Marker");
    auto* marker = markerObj->AddComponent<game::AXShtangiTrigger>();
    marker->type = c.type;
    marker->routes = c.routes;
    vehicle->GetComponent<game::BotBrake>()->isTrailer = c.trailer;
    if (!c.tagged) vehicle->SetTag("Untagged");
    const bool down = c.type == game::AXShtangiTrigger::Type::Down;
    for (auto& p : troll->shtangi) {
        p->_contact = true;
        p->canSearch = !down;  // the state the marker changes
    }
    LogLines log;
    marker->OnTriggerEnter(*vehicle->GetComponent<eng::BoxCollider>());

    const std::string line =
        down ? "Троллейбус 'Vehicle' на маршруте 'R': Штанги опущены для автономной езды, "
               "уровень заряда: 62%"
             : "Троллейбус 'Vehicle' на маршруте 'R': Штанги подняты, уровень заряда: 62%";
    EXPECT_EQ(log.Count(eng::LogLevel::Info, line), c.acts);
    EXPECT_EQ(log.lines.size(), static_cast<size_t>(c.acts));
    for (auto& p : troll->shtangi) {
        if (c.acts > 0) {
            EXPECT_EQ(p->canSearch, !down);
            EXPECT_EQ(p->_contact, !down);  // Up only allows raising; the pole task does it
        } else {
            EXPECT_EQ(p->canSearch, !down) << "untouched";
            EXPECT_TRUE(p->_contact) << "untouched";
        }
    }
}

using T = game::AXShtangiTrigger::Type;
INSTANTIATE_TEST_SUITE_P(
    TrafficBattery, Marker,
    ::testing::Values(MarkerCase{"DownLowersPoles", T::Down, true, false, true, true, {"R"}, 1},
                      MarkerCase{"UpAllowsRaising", T::Up, true, false, true, true, {"X", "R"}, 1},
                      MarkerCase{"RouteListedTwice", T::Down, true, false, true, true, {"R", "R"}, 2},
                      MarkerCase{"PlayerDriven", T::Down, false, false, true, true, {"R"}, 0},
                      MarkerCase{"TrailerSection", T::Down, true, true, true, true, {"R"}, 0},
                      MarkerCase{"NoBattery", T::Down, true, false, false, true, {"R"}, 0},
                      MarkerCase{"OtherRoute", T::Down, true, false, true, true, {"X"}, 0},
                      MarkerCase{"NotATrolleybus", T::Down, true, false, true, false, {"R"}, 0}),
    [](const ::testing::TestParamInfo<MarkerCase>& i) { return std::string(i.param.name); });

TEST(TrafficBatteryText, ChargeIsRoundedHalfToEven) {
    EXPECT_EQ(game::FormatChargePercent(62.5f), "62");
    EXPECT_EQ(game::FormatChargePercent(63.5f), "64");
    EXPECT_EQ(game::FormatChargePercent(62.4f), "62");
    EXPECT_EQ(game::FormatChargePercent(100.02f), "100");
    EXPECT_EQ(game::FormatChargePercent(0.5f), "0");
}

}  // namespace
}  // namespace traffic
