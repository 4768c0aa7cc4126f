// A stop serving an AI driver and the player on the StopStreet scene, and a vehicle leaving early.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "game/vehicle/BotBrake.h"
#include "tests/game_stops/scene_fixture.h"

namespace {

using game::Passenger;
using game::Stop;
using game::Trolleybus;

class StopServiceTest : public scenetest::SceneTest {
protected:
    // The colour of the stop's marker, by the name of its material.
    std::string Marker(Stop& s) {
        auto m = s.meshRenderer->sharedMaterial();
        return m ? m->name : std::string();
    }
    // The marker follows the flags a few frames late (it is a task of its own).
    bool MarkerBecomes(Stop& s, const std::string& name) {
        return RunUntil([&] { return Marker(s) == name; }, 0.2);
    }
    std::set<const eng::SceneObject*> DoorPositions(Trolleybus& t) {
        std::set<const eng::SceneObject*> out;
        for (eng::Transform* p : t.trollDoors.doorPoses) out.insert(&p->gameObject());
        return out;
    }
    // Drives the player's bus to Stop2 and halts it as a driver would: full pedal, then the held
    // service brake timed so that the front comes to rest at the stop's sign.
    void PlayerHaltsAtStop2() {
        Stop& stop = StopNamed("Stop2");
        Trolleybus& bus = Player();
        const eng::Vector3 sign = StopChild(stop, "Marker").transform().position();
        auto heading = [&] { return -bus.transform().forward(); };  // it drives towards its local -Z
        auto toSign = [&] {
            const eng::Vector3 front = bus.transform().position() + heading() * kRootBehindFront;
            return eng::Vector3::Dot(sign - front, heading());
        };
        auto speed = [&] { return bus.carRigidbody->velocity().magnitude(); };
        Throttle(1);
        ASSERT_TRUE(RunUntil([&] { return toSign() <= speed() * speed() / (2 * kServiceBrake) + 0.5f; }, 30))
            << "the bus never came near Stop2";
        Throttle(0);
        Key(eng::Key::Space, true);
        ASSERT_TRUE(RunUntil([&] { return speed() < 0.05f; }, 15));
        Key(eng::Key::Space, false);
        run->RunFrames(1);
        EXPECT_NEAR(toSign(), 0.0f, 3.0f) << "the front did not halt at the sign";
        EXPECT_EQ(stop.troll.get(), &bus.gameObject());
        ASSERT_EQ(std::string(stop.StateName()), "serving")
            << "halted " << eng::Vector3::Distance(bus.transform().position(), stop.transform().position())
            << " m from the stop";
    }
    eng::SceneObject& StopChild(Stop& s, const std::string& path) {
        eng::Transform* t = s.transform().Find(path);
        if (!t) throw std::runtime_error("no child " + path);
        return t->gameObject();
    }
    static constexpr float kRootBehindFront = 1.3f;  // the template's root lies 1.3 m behind the front
    static constexpr float kServiceBrake = 1.7f;     // m/s², about what the held brake gives
};

TEST_F(StopServiceTest, AnAiTrolleybusHaltsBoardsEveryoneAndLeavesThenTheStopReloads) {
    Load();
    Stop& stop = StopNamed("Stop1");
    Trolleybus& bus = Ai();
    ASSERT_EQ(stop.passenger.size(), 4u);
    ASSERT_EQ(stop.WaitingCount(), 4);
    std::vector<eng::Vector3> starts = stop.originalPositions;
    EXPECT_TRUE(MarkerBecomes(stop, "StopMarkerGreen"));

    ASSERT_TRUE(RunUntil([&] { return stop.troll.get() != nullptr; }, 40))
        << "the AI bus never reached Stop1";
    EXPECT_TRUE(bus.trollAI.onStop);
    EXPECT_EQ(std::string(stop.StateName()), "serving");
    // Halts, then the stop opens its doors.
    ASSERT_TRUE(RunUntil([&] { return bus.trollDoors.opened; }, 5));
    ASSERT_TRUE(RunUntil([&] { return bus.carRigidbody->velocity().magnitude() < 0.05f; }, 10));
    EXPECT_TRUE(MarkerBecomes(stop, "StopMarkerYellow"));
    EXPECT_LT(stop.distanceToTroll, stop.criticDistance);

    // Every passenger is sent to a door position of this vehicle; the slow one to the first.
    ASSERT_TRUE(RunUntil(
        [&] {
            for (auto& p : stop.passenger)
                if (!p->target) return false;
            return true;
        },
        5));
    const auto doors = DoorPositions(bus);
    for (auto& p : stop.passenger) EXPECT_TRUE(doors.count(p->target.get())) << p->gameObject().name();
    for (auto& p : stop.passenger) {
        if (p->moveSpeed <= 0.5f) {
            EXPECT_EQ(p->target.get(), &bus.trollDoors.doorPoses[0]->gameObject());
        }
    }

    const int statisticBefore = game::StatisticSystem::GetInt("Passengers");
    ASSERT_TRUE(RunUntil([&] { return stop.WaitingCount() == 0; }, 60)) << "not everyone boarded";
    EXPECT_EQ(bus.trollStatistic.passengersBoarded, 4);
    // Nobody is counted for the player: an AI drove.
    EXPECT_EQ(game::StatisticSystem::GetInt("Passengers"), statisticBefore);

    // Boarding done: red; the doors close a second later, the bus is let go a second after that.
    ASSERT_TRUE(RunUntil([&] { return !stop.stopOccupied; }, 1));
    const double boarded = now();
    EXPECT_TRUE(MarkerBecomes(stop, "StopMarkerRed"));
    ASSERT_TRUE(RunUntil([&] { return !bus.trollDoors.opened; }, 2));
    EXPECT_NEAR(now() - boarded, 1.0, 0.1);
    EXPECT_TRUE(bus.trollLights.LeftBlinkerOn);  // pulling out
    ASSERT_TRUE(RunUntil([&] { return !bus.trollAI.onStop; }, 2));
    const double letGo = now();
    EXPECT_NEAR(letGo - boarded, 2.0, 0.1);

    // Reloading: red for reloadTime, and no passengers on the platform; the bus drives off.
    ASSERT_TRUE(RunUntil([&] { return stop.stopIsReloading; }, 2));
    RunUntil([&] { return false; }, stop.reloadTime * 0.5);
    EXPECT_TRUE(MarkerBecomes(stop, "StopMarkerRed"));
    EXPECT_EQ(stop.WaitingCount(), 0);
    EXPECT_GT(bus.carRigidbody->velocity().magnitude(), 1.0f);
    ASSERT_TRUE(RunUntil([&] { return std::string(stop.StateName()) == "free"; }, stop.reloadTime));
    EXPECT_NEAR(now() - letGo, stop.reloadTime + 1.0, 0.1);
    EXPECT_TRUE(MarkerBecomes(stop, "StopMarkerGreen"));
    EXPECT_EQ(stop.troll.get(), nullptr);
    ASSERT_EQ(stop.WaitingCount(), 4);
    for (size_t i = 0; i < stop.passenger.size(); ++i) {
        EXPECT_LT(eng::Vector3::Distance(stop.passenger[i]->transform().position(), starts[i]), 1e-3f);
        EXPECT_EQ(stop.passenger[i]->target.get(), nullptr);
    }
    // Further on, a marker switches the pull-out blinker off.
    ASSERT_TRUE(RunUntil([&] { return !bus.trollLights.LeftBlinkerOn; }, 30));
    EXPECT_LT(bus.transform().position().z, -105.0f);
}

TEST_F(StopServiceTest, ThePlayersBusIsServedAfterQOpensTheDoorsAndLeavesAfterQClosesThem) {
    Load();
    Stop& stop = StopNamed("Stop2");
    Trolleybus& bus = Player();
    PlayerHaltsAtStop2();

    // Doors shut: the stop waits and nobody walks.
    RunUntil([] { return false; }, 4);
    EXPECT_EQ(std::string(stop.StateName()), "serving");
    for (auto& p : stop.passenger) EXPECT_EQ(p->target.get(), nullptr);

    const int before = game::StatisticSystem::GetInt("Passengers");
    Press(eng::Key::Q);
    ASSERT_TRUE(bus.trollDoors.opened);
    ASSERT_TRUE(RunUntil([&] { return stop.WaitingCount() == 0; }, 60)) << "not everyone boarded";
    EXPECT_EQ(bus.trollStatistic.passengersBoarded, 3);
    // The player drives this one: every boarder counts.
    EXPECT_EQ(game::StatisticSystem::GetInt("Passengers"), before + 3);

    // Boarding done, but the stop holds on until the driver closes the doors.
    RunUntil([] { return false; }, 4);
    EXPECT_EQ(std::string(stop.StateName()), "departing");
    EXPECT_TRUE(bus.trollAI.onStop);
    Press(eng::Key::Q);
    ASSERT_FALSE(bus.trollDoors.opened);
    ASSERT_TRUE(RunUntil([&] { return !bus.trollAI.onStop; }, 2));
    ASSERT_TRUE(RunUntil([&] { return stop.stopIsReloading; }, 2));
    // Driving away while it reloads does not cut the reload short.
    Throttle(1);
    RunUntil([] { return false; }, 8);
    EXPECT_EQ(std::string(stop.StateName()), "reloading");
    ASSERT_TRUE(RunUntil([&] { return std::string(stop.StateName()) == "free"; }, stop.reloadTime));
    EXPECT_EQ(stop.WaitingCount(), 3);
}

TEST_F(StopServiceTest, AVehicleDrivingOffMidServiceFreesTheStopAtOnceWithEveryoneBack) {
    Load();
    Stop& stop = StopNamed("Stop2");
    Trolleybus& bus = Player();
    PlayerHaltsAtStop2();
    const std::vector<eng::Vector3> starts = stop.originalPositions;
    Press(eng::Key::Q);
    // Some board, then the driver pulls away with the doors open.
    ASSERT_TRUE(RunUntil([&] { return stop.WaitingCount() < 3; }, 30));
    Throttle(1);
    bool sawReload = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            sawReload = sawReload || stop.stopIsReloading;
            return std::string(stop.StateName()) == "free";
        },
        30));
    EXPECT_FALSE(sawReload) << "a stop left early is free at once";
    EXPECT_EQ(stop.troll.get(), nullptr);
    EXPECT_FALSE(bus.trollAI.onStop);
    const float gone = eng::Vector3::Distance(bus.transform().position(), stop.transform().position());
    EXPECT_GE(gone, stop.criticDistance);
    EXPECT_LT(gone, stop.criticDistance + 3.0f);
    ASSERT_EQ(stop.WaitingCount(), 3);
    for (size_t i = 0; i < stop.passenger.size(); ++i) {
        EXPECT_LT(eng::Vector3::Distance(stop.passenger[i]->transform().position(), starts[i]), 1e-3f);
        EXPECT_EQ(stop.passenger[i]->target.get(), nullptr);
    }
    EXPECT_TRUE(MarkerBecomes(stop, "StopMarkerGreen"));
}

TEST_F(StopServiceTest, AVehicleWithoutDoorPositionsIsNotHeldAndTheStopStaysFree) {
    LoadChanged([](eng::Json& doc) {
        Entry(doc, "TrolleybusAI")["overrides"][""]["components"]["Trolleybus"]["trollDoors"] = {
            {"doorPoses", eng::Json::array()}};
    });
    Stop& stop = StopNamed("Stop1");
    Trolleybus& bus = Ai();
    ASSERT_TRUE(bus.trollDoors.doorPoses.empty());
    // Past the stop's zone without a halt.
    ASSERT_TRUE(RunUntil([&] { return bus.transform().position().z < -95.0f; }, 60));
    EXPECT_FALSE(bus.trollAI.onStop);
    EXPECT_FALSE(bus.trollDoors.opened);
    EXPECT_EQ(std::string(stop.StateName()), "free");
    EXPECT_EQ(stop.WaitingCount(), 4);
    bool warned = false;
    for (const std::string& m : log.Messages(eng::LogLevel::Warning))
        warned = warned || m.find("has no door positions") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(StopServiceTest, TheTrailingSectionOfAVehicleClaimsNothing) {
    LoadChanged([](eng::Json& doc) {
        Entry(doc, "TrolleybusAI")["overrides"][""]["components"]["BotBrake"] = {{"isTrailer", true}};
    });
    Stop& stop = StopNamed("Stop1");
    Trolleybus& bus = Ai();
    bool claimed = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            claimed = claimed || stop.troll;
            return bus.transform().position().z < -95.0f;
        },
        60));
    EXPECT_FALSE(claimed);
    EXPECT_FALSE(bus.trollDoors.opened);
    EXPECT_EQ(stop.WaitingCount(), 4);
}

TEST_F(StopServiceTest, AVehicleArrivingWhileTheStopReloadsIsRefusedAndClaimedOnceItIsFree) {
    Load();
    Stop& stop = StopNamed("Stop1");
    ASSERT_TRUE(RunUntil([&] { return stop.stopIsReloading; }, 80));
    const int served = stop.service();
    // The player's bus is carried into the zone while the stop is closed.
    Trolleybus& bus = Player();
    bus.transform().SetPositionAndRotation(eng::Vector3{-1.75f, 1.0f, -75.0f}, eng::Quaternion::identity());
    RunUntil([] { return false; }, 2);
    ASSERT_TRUE(stop.stopIsReloading);
    EXPECT_EQ(stop.ClaimRefusal(*bus.GetComponent<eng::BoxCollider>()), Stop::Refusal::Reloading);
    EXPECT_NE(stop.troll.get(), &bus.gameObject());
    EXPECT_FALSE(bus.trollAI.onStop);
    EXPECT_EQ(stop.service(), served);
    // Free again, the stop claims the bus waiting in its zone.
    ASSERT_TRUE(RunUntil([&] { return stop.troll.get() == &bus.gameObject(); }, stop.reloadTime + 1));
    EXPECT_EQ(stop.service(), served + 1);
    EXPECT_EQ(std::string(stop.StateName()), "serving");
}

// A second vehicle stands in the zone while the first is served (it halted at the zone's far end):
// the stop refuses it as occupied, sends everyone to the first one's doors, and claims the second,
// as a new service, only once the first has been let go and the stop is free again.
TEST_F(StopServiceTest, ASecondVehicleAtAnOccupiedStopIsClaimedOnlyOnceTheStopIsFree) {
    Load();
    Stop& stop = StopNamed("Stop1");
    Trolleybus& first = Ai();
    ASSERT_TRUE(
        RunUntil([&] { return stop.troll.get() == &first.gameObject() && first.trollDoors.opened; }, 45))
        << "the AI bus was never served at Stop1";
    const int served = stop.service();
    // Both Stop1 and the buses run along -Z: the zone spans 20 m from the stop's origin, a bus's body
    // 1.3 m ahead of its root to 10.7 m behind it.
    const float zoneEnd = stop.transform().position().z - 20.0f;
    const float firstFront = first.transform().position().z - 1.3f;
    Trolleybus& second = Player();
    const float secondRoot = firstFront - 4.0f - 10.7f;  // its rear 4 m ahead of the first's front
    ASSERT_GT(secondRoot + 10.7f, zoneEnd + 0.5f) << "the first bus halted too far on: no room in the zone";
    second.transform().SetPositionAndRotation({-1.75f, 1.0f, secondRoot}, eng::Quaternion::identity());
    eng::Collider& secondBody = *second.GetComponent<eng::BoxCollider>();

    // While the first is served, the second is refused and nobody walks to its doors.
    RunUntil([] { return false; }, 2);
    EXPECT_EQ(stop.troll.get(), &first.gameObject());
    EXPECT_EQ(Stop::RefusalName(stop.ClaimRefusal(secondBody)), std::string("occupied"));
    EXPECT_EQ(stop.service(), served);
    EXPECT_FALSE(second.trollAI.onStop);
    const auto secondDoors = DoorPositions(second);
    ASSERT_TRUE(RunUntil([&] { return stop.WaitingCount() == 0; }, 60)) << "not everyone boarded the first";
    for (auto& p : stop.passenger) EXPECT_FALSE(secondDoors.count(p->target.get())) << p->gameObject().name();
    EXPECT_EQ(first.trollStatistic.passengersBoarded, 4);
    EXPECT_EQ(second.trollStatistic.passengersBoarded, 0);

    // The first is let go; the stop reloads and still leaves the second alone.
    ASSERT_TRUE(RunUntil([&] { return stop.stopIsReloading; }, 5));
    EXPECT_NE(stop.troll.get(), &second.gameObject());
    EXPECT_EQ(stop.service(), served);
    // Free again: the second, still in the zone, is claimed as the next service.
    ASSERT_TRUE(RunUntil([&] { return stop.troll.get() == &second.gameObject(); }, stop.reloadTime + 2))
        << "the stop never claimed the bus standing in its zone";
    EXPECT_EQ(stop.service(), served + 1);
    EXPECT_EQ(std::string(stop.StateName()), "serving");
    EXPECT_TRUE(second.trollAI.onStop);
    EXPECT_EQ(stop.WaitingCount(), 4) << "the people are back for the second bus";
}

// The claim test, one condition at a time: each refuses on its own, whatever the others say.
struct ClaimCase {
    const char* name;
    std::function<void(Stop&, Trolleybus&)> setUp;
    const char* collider;  // "bus": the player's bus; "untagged", "bare": an object made for the case
    Stop::Refusal expected;
};
void PrintTo(const ClaimCase& c, std::ostream* os) {
    *os << c.name;
}

class ClaimConditions : public StopServiceTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(ClaimConditions, EachRefusesOnItsOwn) {
    const ClaimCase& c = GetParam();
    Load();
    Stop& stop = StopNamed("Stop1");
    Trolleybus& bus = Player();
    c.setUp(stop, bus);
    eng::Collider* other = bus.GetComponent<eng::BoxCollider>();
    const std::string kind = c.collider;
    if (kind != "bus") {
        eng::SceneObject* o = world().CreateObject("Probe");
        other = o->AddComponent<eng::BoxCollider>();
        if (kind == "bare") o->SetTag("Trolleybus");
    }
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Stop::RefusalName(stop.ClaimRefusal(*other)), std::string(Stop::RefusalName(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    StopService, ClaimConditions,
    ::testing::Values(
        ClaimCase{"AFreeStopClaimsAVehicle", [](Stop&, Trolleybus&) {}, "bus", Stop::Refusal::None},
        ClaimCase{"NotTaggedAsAVehicle", [](Stop&, Trolleybus&) {}, "untagged", Stop::Refusal::NotAVehicle},
        ClaimCase{"WithoutBotBrake", [](Stop&, Trolleybus&) {}, "bare", Stop::Refusal::NoBotBrake},
        ClaimCase{"TrailingSection",
                  [](Stop&, Trolleybus& bus) { bus.GetComponent<game::BotBrake>()->isTrailer = true; }, "bus",
                  Stop::Refusal::Trailer},
        ClaimCase{"Occupied", [](Stop& s, Trolleybus&) { s.stopOccupied = true; }, "bus",
                  Stop::Refusal::Occupied},
        ClaimCase{"BoardedButNotLetGo", [](Stop& s, Trolleybus&) { s.stopAreWorking = true; }, "bus",
                  Stop::Refusal::Departing},
        ClaimCase{"Reloading", [](Stop& s, Trolleybus&) { s.stopIsReloading = true; }, "bus",
                  Stop::Refusal::Reloading}),
    [](const ::testing::TestParamInfo<ClaimCase>& i) { return std::string(i.param.name); });

// The draw that sends passengers to doors starts from the stop's seed at every service. Whatever the
// seed, everyone ends up aboard or gives way to someone met head-on, and the service runs to its end.
class DrawSeeds : public StopServiceTest, public ::testing::WithParamInterface<int> {};

TEST_P(DrawSeeds, EveryPassengerBoardsOrGivesWayAndTheServiceEnds) {
    const int seed = GetParam();
    LoadChanged([seed](eng::Json& doc) {
        for (auto& c : Entry(doc, "Stop1")["components"])
            if (c["type"] == "Stop") c["drawSeed"] = seed;
    });
    Stop& stop = StopNamed("Stop1");
    ASSERT_EQ(stop.drawSeed, seed);
    Trolleybus& bus = Ai();
    ASSERT_TRUE(RunUntil([&] { return stop.troll.get() != nullptr; }, 40));
    ASSERT_TRUE(RunUntil([&] { return stop.WaitingCount() == 0; }, 60)) << "seed " << seed;
    int gaveWay = 0;
    for (const std::string& m : log.Messages(eng::LogLevel::Info))
        gaveWay += m.find("столкновения с другим пассажиром") != std::string::npos;
    EXPECT_EQ(bus.trollStatistic.passengersBoarded + gaveWay, 4) << "seed " << seed;
    EXPECT_GE(bus.trollStatistic.passengersBoarded, 1) << "seed " << seed;
    ASSERT_TRUE(RunUntil([&] { return !bus.trollAI.onStop; }, 5)) << "seed " << seed;
    EXPECT_FALSE(bus.trollDoors.opened);
}

INSTANTIATE_TEST_SUITE_P(StopService, DrawSeeds, ::testing::Values(1, 2, 3, 4, 5));

// The served vehicle is destroyed (removed by the spawner, say) while its passengers walk to it: the
// stop frees itself, everyone back on the platform, and a later vehicle is served.
TEST_F(StopServiceTest, AVehicleDestroyedDuringServiceFreesTheStop) {
    Load();
    Stop& stop = StopNamed("Stop1");
    Trolleybus& bus = Ai();
    const std::vector<eng::Vector3> starts = stop.originalPositions;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (auto& p : stop.passenger)
                if (p->target) return true;
            return false;
        },
        50));
    world().Destroy(&bus.gameObject());
    ASSERT_TRUE(RunUntil([&] { return std::string(stop.StateName()) == "free"; }, 1));
    EXPECT_EQ(stop.troll.get(), nullptr);
    RunUntil([] { return false; }, 1);
    ASSERT_EQ(stop.WaitingCount(), 4);
    for (size_t i = 0; i < stop.passenger.size(); ++i) {
        EXPECT_LT(eng::Vector3::Distance(stop.passenger[i]->transform().position(), starts[i]), 1e-3f);
        EXPECT_EQ(stop.passenger[i]->target.get(), nullptr);
    }
    EXPECT_TRUE(MarkerBecomes(stop, "StopMarkerGreen"));
    // The player's bus, put in the zone, is served next.
    Trolleybus& next = Player();
    next.transform().SetPositionAndRotation(eng::Vector3{-1.75f, 1.0f, -75.0f}, eng::Quaternion::identity());
    ASSERT_TRUE(RunUntil([&] { return stop.troll.get() == &next.gameObject(); }, 2));
}

// The driver halts at the stop and drives off without ever opening the doors: nobody walks, the stop
// lets the bus go once it is far and is free at once, and nothing is counted.
TEST_F(StopServiceTest, APlayerWhoNeverOpensTheDoorsAndDrivesOffFreesTheStop) {
    Load();
    Stop& stop = StopNamed("Stop2");
    Trolleybus& bus = Player();
    PlayerHaltsAtStop2();
    const int before = game::StatisticSystem::GetInt("Passengers");
    RunUntil([] { return false; }, 3);
    Throttle(1);
    ASSERT_TRUE(RunUntil([&] { return std::string(stop.StateName()) == "free"; }, 30));
    EXPECT_FALSE(bus.trollDoors.opened);
    EXPECT_FALSE(bus.trollAI.onStop);
    EXPECT_EQ(stop.WaitingCount(), 3);
    for (auto& p : stop.passenger) EXPECT_EQ(p->target.get(), nullptr);
    EXPECT_EQ(bus.trollStatistic.passengersBoarded, 0);
    EXPECT_EQ(game::StatisticSystem::GetInt("Passengers"), before);
    EXPECT_GE(eng::Vector3::Distance(bus.transform().position(), stop.transform().position()),
              stop.criticDistance);
}

// A passenger walking to a door whose doors close waits where it stands, and nobody gets in through
// the shut doors while the bus drives off.
TEST_F(StopServiceTest, NobodyBoardsThroughShutDoors) {
    Load();
    Stop& stop = StopNamed("Stop2");
    Trolleybus& bus = Player();
    PlayerHaltsAtStop2();
    Press(eng::Key::Q);
    ASSERT_TRUE(RunUntil(
        [&] {
            for (auto& p : stop.passenger)
                if (p->target) return true;
            return false;
        },
        5));
    Press(eng::Key::Q);
    ASSERT_FALSE(bus.trollDoors.opened);
    const int boarded = bus.trollStatistic.passengersBoarded;
    ASSERT_LT(boarded, 3) << "everyone was aboard before the doors closed";
    Throttle(0.4f);
    ASSERT_TRUE(RunUntil([&] { return std::string(stop.StateName()) == "free"; }, 30));
    EXPECT_EQ(bus.trollStatistic.passengersBoarded, boarded);
    EXPECT_EQ(stop.WaitingCount(), 3);
}

// The service task of a first vehicle sleeps (its first second of service) when that vehicle is
// carried away, the stop resets and a second vehicle claims it: the first task must end when it
// wakes, without touching the second's service (it would send the people to the first's doors).
TEST_F(StopServiceTest, AStaleServiceTaskLeavesTheNextVehiclesServiceAlone) {
    Load();
    Stop& stop = StopNamed("Stop2");
    Trolleybus& first = Player();
    const eng::Quaternion facing = stop.transform().rotation();  // the way vehicles arrive here
    first.transform().SetPositionAndRotation(stop.transform().TransformPoint({0, 1.0f, -6.0f}), facing);
    ASSERT_TRUE(RunUntil([&] { return stop.troll.get() == &first.gameObject(); }, 0.2));
    const double claimed = now();
    const int firstService = stop.service();
    // Carried far away: the distance watch resets the stop; the first task still sleeps.
    first.transform().SetPositionAndRotation(eng::Vector3{1.75f, 1.0f, -300.0f}, eng::Quaternion::identity());
    ASSERT_TRUE(RunUntil([&] { return std::string(stop.StateName()) == "free"; }, 0.5));
    // The AI bus is put into the zone and claims the stop.
    Trolleybus& second = Ai();
    second.path = nullptr;  // held where it stands
    second.transform().SetPositionAndRotation(stop.transform().TransformPoint({0, 1.0f, -6.0f}), facing);
    ASSERT_TRUE(RunUntil([&] { return stop.troll.get() == &second.gameObject(); }, 0.2));
    ASSERT_LT(now() - claimed, 0.95) << "the first service task has already woken: the case is not made";
    EXPECT_EQ(stop.service(), firstService + 1);
    // The second's own service goes on: its doors open, the people walk to its doors and board.
    ASSERT_TRUE(RunUntil([&] { return stop.WaitingCount() == 0; }, 40))
        << stop.WaitingCount() << " still wait";
    for (auto& p : stop.passenger) {
        eng::SceneObject* door = p->target.get();
        if (door) {
            EXPECT_EQ(door->GetComponentInParent<Trolleybus>(), &second) << p->gameObject().name();
        }
    }
    EXPECT_EQ(first.trollStatistic.passengersBoarded, 0);
    EXPECT_GE(second.trollStatistic.passengersBoarded, 1);
    ASSERT_TRUE(RunUntil([&] { return stop.stopIsReloading; }, 5));
    EXPECT_EQ(stop.service(), firstService + 1);
}

}  // namespace
