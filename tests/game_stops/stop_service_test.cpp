// A stop serving an AI driver and the player on the StopStreet scene, and a vehicle leaving early.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/log.h"
#include "engine/render/mesh_renderer.h"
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
    // Drives the player's bus into the zone of Stop2 and brings it to a halt there.
    void PlayerHaltsAtStop2() {
        Stop& stop = StopNamed("Stop2");
        Trolleybus& bus = Player();
        Throttle(1);
        ASSERT_TRUE(RunUntil([&] { return stop.troll.get() != nullptr; }, 30))
            << "the bus never reached Stop2";
        EXPECT_EQ(stop.troll.get(), &bus.gameObject());
        Throttle(0);
        Key(eng::Key::Space, true);
        ASSERT_TRUE(RunUntil([&] { return bus.carRigidbody->velocity().magnitude() < 0.05f; }, 15));
        Key(eng::Key::Space, false);
        run->RunFrames(1);
        ASSERT_EQ(std::string(stop.StateName()), "serving");
    }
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

TEST_F(StopServiceTest, AVehicleArrivingWhileTheStopReloadsIsIgnored) {
    Load();
    Stop& stop = StopNamed("Stop1");
    ASSERT_TRUE(RunUntil([&] { return stop.stopIsReloading; }, 80));
    // The player's bus is carried into the zone while the stop is closed.
    Trolleybus& bus = Player();
    bus.transform().SetPositionAndRotation(eng::Vector3{-1.75f, 1.0f, -62.0f}, eng::Quaternion::identity());
    RunUntil([] { return false; }, 2);
    EXPECT_NE(stop.troll.get(), &bus.gameObject());
    EXPECT_FALSE(bus.trollAI.onStop);
}

}  // namespace
