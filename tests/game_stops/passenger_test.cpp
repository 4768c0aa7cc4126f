// Passengers on their own (a bare ground with figures and obstacles) and at stops of StopStreet.
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "tests/game_stops/scene_fixture.h"

namespace {

using game::Passenger;
using game::Stop;
using game::Trolleybus;

// Checks passengers in two kinds of scene. Flat-ground tests build a small scene from JSON with
// the helpers below and steer a figure by setting its target by hand. The others load StopStreet,
// whole or with its JSON changed, and let a stop or an open doorway act on its passengers. Either
// way a scene must be loaded before a lookup by name, since lookups search the running world.
// Tests then advance frames or game time and read the passenger's public state, its animator, the
// vehicles' counters and the log.
class PassengerTest : public scenetest::SceneTest {
protected:
    // A flat ground and `objects`, loaded as a scene of its own.
    void LoadFlat(eng::Json objects) {
        // The box is 1 m thick and centred at y = -0.5, so its top lies at y = 0, where the
        // figures' feet are put. It reaches 50 m from the origin along x and z.
        eng::Json ground = {
            {"name", "Ground"},
            {"components", {{{"type", "BoxCollider"}, {"center", {0, -0.5, 0}}, {"size", {100, 1, 100}}}}}};
        objects.insert(objects.begin(), ground);
        const std::filesystem::path file = tmp.path() / "Flat.json";
        // The stream is a temporary: it is closed at the end of this statement, so the file is
        // complete before Load reads it.
        std::ofstream(file) << eng::Json{{"scene", "Flat"}, {"objects", objects}}.dump();
        Load(file);
    }
    // A standing figure with its origin at the feet: 1.8 m high, centred 0.9 m up. Yaw 0 looks
    // along +Z, 90 along +X. Idle starts as true, and each transition tests one flag only, so a
    // change of pose needs the flag of the new state set.
    static eng::Json Figure(const std::string& name, eng::Vector3 p, float yaw, float speed = 1) {
        return {
            {"name", name},
            {"tag", "Player"},
            {"position", {p.x, p.y, p.z}},
            {"rotation", {{"euler", {0, yaw, 0}}}},
            {"components",
             {{{"type", "CharacterController"}, {"center", {0, 0.9, 0}}, {"radius", 0.3}, {"height", 1.8}},
              {{"type", "Animator"},
               {"controller",
                {{"parameters", {{{"name", "Idle"}, {"defaultValue", 1}}, {{"name", "Walk"}}}},
                 {"states", {{{"name", "Idle"}}, {{"name", "Walk"}}}},
                 {"transitions",
                  {{{"from", "Idle"}, {"to", "Walk"}, {"conditions", {{{"parameter", "Walk"}}}}},
                   {{"from", "Walk"}, {"to", "Idle"}, {"conditions", {{{"parameter", "Idle"}}}}}}}}}},
              {{"type", "Passenger"}, {"moveSpeed", speed}}}}};
    }
    // The origin is the box's centre, so a 2 m high box stands on the ground at y = 1. It carries
    // no Passenger component, whatever its tag.
    static eng::Json Box(const std::string& name, const std::string& tag, eng::Vector3 p) {
        return {{"name", name},
                {"tag", tag},
                {"position", {p.x, p.y, p.z}},
                {"components", {{{"type", "BoxCollider"}, {"size", {1, 2, 0.2}}}}}};
    }
    // Has no collider, so it can serve as a target without blocking the way or being seen.
    static eng::Json Mark(const std::string& name, eng::Vector3 p) {
        return {{"name", name}, {"position", {p.x, p.y, p.z}}};
    }
    Passenger& P(const std::string& name) {
        eng::SceneObject* o = world().FindByName(name, true);
        if (!o || !o->GetComponent<Passenger>()) throw std::runtime_error("no passenger " + name);
        return *o->GetComponent<Passenger>();
    }
    // Switched-off objects are found too; the head-on test relies on this when it asks both
    // figures whether they are active.
    eng::SceneObject& Obj(const std::string& name) { return *world().FindByName(name, true); }
};

TEST_F(PassengerTest, WalksToItsTargetTurningTowardsItAndAnimatesTheWalk) {
    LoadFlat({Figure("A", {0, 0, 0}, 0), Mark("Goal", {4, 0, 0})});
    Passenger& a = P("A");
    EXPECT_TRUE(a.anim->GetBool("Idle"));
    a.target = &Obj("Goal");
    // A condition that never holds turns RunUntil into a plain wait, here 2 s of game time.
    RunUntil([] { return false; }, 2);
    EXPECT_TRUE(a.anim->GetBool("Walk"));
    EXPECT_FALSE(a.anim->GetBool("Idle"));
    const eng::Vector3 p = a.transform().position();
    EXPECT_NEAR(p.x, 2.0f, 0.25f);  // 1 m/s
    EXPECT_NEAR(p.z, 0.0f, 0.1f);
    EXPECT_GT(a.transform().forward().x, 0.95f) << "faces the way it walks";
    a.target = nullptr;
    run->RunFrames(1);
    EXPECT_TRUE(a.anim->GetBool("Idle"));
    EXPECT_FALSE(a.anim->GetBool("Walk"));
}

// The figure tells its animator only what changed, yet an animator that went back to its defaults
// (switched off and on again) is told anew.
TEST_F(PassengerTest, AnAnimatorResetWhileWalkingShowsTheWalkAgain) {
    LoadFlat({Figure("A", {0, 0, 0}, 0), Mark("Goal", {40, 0, 0})});
    Passenger& a = P("A");
    a.target = &Obj("Goal");
    RunUntil([] { return false; }, 1);
    ASSERT_TRUE(a.anim->GetBool("Walk"));
    a.anim->SetEnabled(false);
    a.anim->SetEnabled(true);
    // Makes sure the reset happened; otherwise the check for Walk below would pass with nothing to
    // restore.
    ASSERT_FALSE(a.anim->GetBool("Walk")) << "back to the controller's defaults";
    run->RunFrames(1);
    EXPECT_TRUE(a.anim->GetBool("Walk"));
    EXPECT_FALSE(a.anim->GetBool("Idle"));
}

TEST_F(PassengerTest, HaltsBehindAnotherPassengerAndStandsStillWhileThePauseLasts) {
    // B stands looking away; A walks up behind it.
    LoadFlat({Figure("A", {0, 0, 0}, 90), Figure("B", {1.5f, 0, 0}, 90), Mark("Goal", {6, 0, 0})});
    Passenger& a = P("A");
    a.target = &Obj("Goal");
    // B stands 1.5 m ahead, which A at 1 m/s would cover in 1.5 s, so 3 s is ample. The goal lies
    // beyond B, so A cannot have stopped by arriving.
    ASSERT_TRUE(RunUntil([&] { return a.isStopped; }, 3));
    EXPECT_EQ(a.whoISee.get(), &P("B").gameObject());
    const eng::Vector3 held = a.transform().position();
    run->RunFrames(30);
    EXPECT_LT(eng::Vector3::Distance(a.transform().position(), held), 1e-3f);
    EXPECT_TRUE(a.anim->GetBool("Idle"));
    EXPECT_FALSE(a.anim->GetBool("Walk"));
    EXPECT_TRUE(P("B").gameObject().activeSelf());  // not a mutual sighting

    // Paused: no walking, looking or animating even with the way clear.
    P("B").gameObject().SetActive(false);
    eng::Time::SetTimeScale(0);
    // Counted in frames, because RunUntil measures its limit in game time, which is stopped here.
    run->RunFrames(30);
    // The way is already clear, so this flag can only still be set because A has not looked again.
    EXPECT_TRUE(a.isStopped);
    EXPECT_LT(eng::Vector3::Distance(a.transform().position(), held), 1e-3f);
    eng::Time::SetTimeScale(1);
    RunUntil([] { return false; }, 1);
    EXPECT_FALSE(a.isStopped);
    EXPECT_GT(eng::Vector3::Distance(a.transform().position(), held), 0.5f);
}

TEST_F(PassengerTest, OfTwoFacingPassengersTheOneThatSeesTheOtherSeeingItLeaves) {
    LoadFlat({Figure("A", {0, 0, 0}, 90), Figure("B", {0.75f, 0, 0}, -90), Mark("GoalA", {5, 0, 0}),
              Mark("GoalB", {-5, 0, 0})});
    P("A").target = &Obj("GoalA");
    P("B").target = &Obj("GoalB");
    run->RunFrames(3);
    const bool aOn = Obj("A").activeSelf(), bOn = Obj("B").activeSelf();
    // Which of the two leaves is left open; the lines below work out the names from the result.
    ASSERT_NE(aOn, bOn) << "exactly one of them is switched off";
    const std::string gone = aOn ? "B" : "A";
    EXPECT_EQ(log.Messages(eng::LogLevel::Info).back(),
              gone + ": Пассажир был отключен из-за столкновения с другим пассажиром");
    Passenger& stays = P(aOn ? "A" : "B");
    const eng::Vector3 p = stays.transform().position();
    RunUntil([] { return false; }, 1);
    EXPECT_FALSE(stays.isStopped);
    EXPECT_GT(eng::Vector3::Distance(stays.transform().position(), p), 0.5f) << "the other walks on";
}

TEST_F(PassengerTest, ObstaclesThatAreNotPassengersDoNotHoldItUp) {
    // Something untagged, and something tagged "Player" that is not a passenger figure.
    LoadFlat({Figure("A", {0, 0, 0}, 0), Figure("C", {5, 0, 0}, 0), Box("Wall", "Untagged", {0, 1, 0.5f}),
              Box("Dummy", "Player", {5, 1, 0.5f})});
    run->RunFrames(5);
    eng::RaycastHit hit;
    // Proves the obstacle is really in front: the box is 0.2 m deep around z = 0.5, so its near
    // face is at 0.4, within the 0.5 m ray. Without this the checks below could pass on an empty
    // view.
    ASSERT_TRUE(eng::Physics::Raycast(eng::Vector3{5, 0.5f, 0}, eng::Vector3::forward(), hit, 0.5f));
    ASSERT_EQ(hit.collider->gameObject().name(), "Dummy");
    EXPECT_FALSE(P("A").isStopped);
    EXPECT_EQ(P("A").whoISee.get(), nullptr);
    EXPECT_FALSE(P("C").isStopped);
    EXPECT_TRUE(Obj("C").activeSelf());
    EXPECT_EQ(log.CountContaining(eng::LogLevel::Exception), 0);
}

TEST_F(PassengerTest, AnyOpenDoorwayBoardsAndCountsForItsOwnVehicle) {
    Load();
    Trolleybus& ai = Ai();
    Trolleybus& bus = Player();
    ai.trollAI.onStop = true;  // held, so that its doors stay open
    Passenger& one = P("Stop1_P1");
    Passenger& two = P("Stop2_P1");
    // Sent nowhere, but carried into a doorway while the doors are shut: nobody gets in.
    const eng::Vector3 aiDoor = Child(ai, "DoorPos2").transform().position();
    const eng::Vector3 busDoor = Child(bus, "DoorPos2").transform().position();
    // The pairing is crossed on purpose: Stop1's passenger goes to the player's bus, Stop2's to
    // the AI's. The doorway alone must decide who is boarded, not the passenger's stop or a
    // target.
    one.transform().SetPosition(busDoor);
    two.transform().SetPosition(aiDoor);
    run->RunFrames(5);
    EXPECT_TRUE(one.gameObject().activeSelf());
    EXPECT_TRUE(two.gameObject().activeSelf());
    EXPECT_EQ(bus.trollStatistic.passengersBoarded, 0);
    // The doors open: each boards the vehicle whose doorway it stands in.
    bus.trollDoors.OpenCloseDoors();
    ai.trollDoors.OpenCloseDoors();
    ASSERT_TRUE(bus.trollDoors.opened && ai.trollDoors.opened);
    run->RunFrames(5);
    EXPECT_FALSE(one.gameObject().activeSelf());
    EXPECT_FALSE(two.gameObject().activeSelf());
    EXPECT_EQ(bus.trollStatistic.passengersBoarded, 1);
    EXPECT_EQ(ai.trollStatistic.passengersBoarded, 1);
    // An absolute count works because every test starts with a fresh data folder and reloaded
    // stores.
    EXPECT_EQ(game::StatisticSystem::GetInt("Passengers"), 1) << "only the player's boarder counts";
}

TEST_F(PassengerTest, InFirstDoorModeEveryPassengerGoesToTheFirstDoor) {
    // Written after the fixture has reloaded the stores and before the scene loads, so the setting
    // holds from the first frame.
    game::FilePrefs::SetInt("PassengersSelectFirstDoors", 1);
    Load();
    Stop& stop = StopNamed("Stop1");
    // The wait includes the AI bus's drive to Stop1, hence the 50 s.
    ASSERT_TRUE(RunUntil([&] { return stop.passenger.back()->target.get() != nullptr; }, 50));
    for (auto& p : stop.passenger) EXPECT_EQ(p->target.get(), &Child(Ai(), "DoorPos1"));
}

TEST_F(PassengerTest, FasterPassengersSpreadOverTheDoorsOtherwise) {
    game::FilePrefs::SetInt("PassengersSelectFirstDoors", 2);  // only exactly 1 means first doors
    Load();
    Stop& stop = StopNamed("Stop1");
    ASSERT_TRUE(RunUntil([&] { return stop.passenger.back()->target.get() != nullptr; }, 50));
    std::set<const eng::SceneObject*> used;
    for (auto& p : stop.passenger) used.insert(p->target.get());
    // Asks only for two different doors, not for a certain split, as the choice comes from a draw.
    EXPECT_GT(used.size(), 1u);
}

TEST_F(PassengerTest, AStopWithNobodyWaitingLetsTheVehicleGoAtOnce) {
    LoadChanged([](eng::Json& doc) {
        auto& kids = Entry(doc, "Stop1")["children"];
        // The loop header does not advance the iterator: erase already returns the next element,
        // and stepping again would skip one. A child without a tag reads as "" and stays.
        for (auto it = kids.begin(); it != kids.end();)
            it = it->value("tag", "") == "Player" ? kids.erase(it) : it + 1;
    });
    Stop& stop = StopNamed("Stop1");
    ASSERT_TRUE(stop.passenger.empty());
    ASSERT_TRUE(RunUntil([&] { return Ai().trollDoors.opened; }, 50));
    const double opened = now();
    ASSERT_TRUE(RunUntil([&] { return !Ai().trollAI.onStop; }, 10));
    // 1 s before the passengers are sent, a frame, then 1 s each to close and to let go.
    EXPECT_NEAR(now() - opened, 3.0, 0.15);
    // Letting the vehicle go does not yet end the service: the stop is still departing at this
    // moment and reloads afterwards.
    EXPECT_EQ(std::string(stop.StateName()), "departing");
}

}  // namespace
