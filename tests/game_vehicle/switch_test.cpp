// A wire switch on a small world: a trigger box, one wire per branch, and pole tips moved in and out
// by hand. One frame is one physics step here.
#include "tests/game_vehicle/vehicle_fixture.h"

#include <ostream>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "game/vehicle/Strelka.h"

namespace vt {
namespace {

// Drives a Strelka through its trigger box and checks which branch wire stays enabled, how long
// that choice holds and when a sound plays. SetUp builds the switch with a left and a right wire;
// MakeTip ties a pole tip to a bus, and Enter and Leave move it in and out, running the steps that
// let the switch react. The table covers the choice by route, setting and pedal, and the two tests
// after it cover the hold and the sound.
constexpr float kStep = 0.02f;

class SwitchTest : public VehicleTest {
protected:
    void SetUp() override {
        VehicleTest::SetUp();
        eng::AudioSystem::SetDefaultDevice(eng::AudioDevice::Null);
        world().time().fixedDeltaTime = kStep;
        eng::SceneObject* o = world().CreateObject("Switch");
        // Kept inactive until the wires, routes, arrow and clip are set, so the switch does not
        // come alive half configured.
        o->SetActive(false);
        auto* box = o->AddComponent<eng::BoxCollider>();
        box->SetIsTrigger(true);
        box->SetSize({3, 1.2f, 2});
        o->AddComponent<eng::AudioSource>();
        eng::SceneObject* arrow = world().CreateObject("Arrow", &o->transform());
        strelka = o->AddComponent<game::Strelka>();
        strelka->toLeft.emplace_back(MakeWire("Left", -1));
        strelka->toRight.emplace_back(MakeWire("Right", 1));
        // "Both" stands in the two lists on purpose, to show which one wins; the table expects
        // right.
        strelka->routesToLeft = {"L", "Both"};
        strelka->routesToRight = {"R", "Both"};
        strelka->arrow = &arrow->transform();
        strelka->clip = "sounds/switch.wav";
        o->SetActive(true);
        Step();
    }
    eng::MeshCollider* MakeWire(const std::string& name, float side) {
        eng::SceneObject* o = world().CreateObject(name);
        o->SetTag("WirePlus");
        auto* mc = o->AddComponent<eng::MeshCollider>();
        mc->SetMesh(eng::MeshCollider::SegmentTube({0, 0, -1}, {side * 3, 0, -40}, 0.02f));
        return mc;
    }
    // A pole tip of the bus, parked far from the switch.
    eng::SceneObject* MakeTip(const Bus& b) {
        eng::SceneObject* tip = world().CreateObject("Tip");
        tip->SetTag("TrollShtangi");
        tip->transform().SetPosition({0, 0, 50});
        auto* rb = tip->AddComponent<eng::Rigidbody>();
        // Kinematic and without gravity, so the tip moves only when a test sets its position.
        rb->SetIsKinematic(true);
        rb->SetUseGravity(false);
        tip->AddComponent<eng::SphereCollider>()->SetRadius(0.2f);
        tip->AddComponent<game::TrollShtangi>()->troll = b.root;
        return tip;
    }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) world().Frame(kStep);
    }
    void Enter(eng::SceneObject* tip) {
        tip->transform().SetPosition({0, 0, 0});
        Step(3);  // inside after the next step; decided a frame later
    }
    void Leave(eng::SceneObject* tip) {
        tip->transform().SetPosition({0, 0, 50});
        Step();
    }
    // A running total since SetUp, so a second entry is expected to bring it to 2.
    long long Sounds() { return strelka->source->oneShotCount(); }

    game::Strelka* strelka = nullptr;
};

struct RouteCase {
    const char* name;
    bool ai;
    const char* route;  // "" for none
    int freeRide;
    float throttle;
    int branch;  // -1 left, 1 right, 0 both open
};
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class SwitchRules : public SwitchTest, public ::testing::WithParamInterface<RouteCase> {};

// As the rows have it, an AI bus goes by its route alone. A player's bus does too, unless it has
// no route or FreeRide is 1; then the pedal decides: any throttle, forward or reverse, gives left,
// and none gives right.
TEST_P(SwitchRules, ChooseTheBranch) {
    const RouteCase& c = GetParam();
    game::FilePrefs::SetInt("FreeRide", c.freeRide);
    BusSetup s;
    s.ai = c.ai;
    s.poles = 0;
    Bus b = MakeBus(s);
    // MakePath names the object after the route, and that name is what the switch's route lists
    // hold.
    if (*c.route) b.t->path = MakePath(c.route, {{0, 0, -10}, {0, 0, -30}});
    eng::SceneObject* tip = MakeTip(b);
    Step();
    // Set before the tip goes in, because the branch is decided within the steps that Enter runs.
    world().input().SetAxis("Vertical", c.throttle);
    Enter(tip);
    EXPECT_EQ(strelka->trolleybus.get(), b.t);
    EXPECT_EQ(strelka->branchState(), c.branch);
    // The wire not chosen is the one switched off: -1 leaves only the left enabled, 1 only the
    // right, and 0 both.
    EXPECT_EQ(strelka->toLeft[0]->enabled(), c.branch <= 0);
    EXPECT_EQ(strelka->toRight[0]->enabled(), c.branch >= 0);
    if (c.branch != 0) {
        EXPECT_FLOAT_EQ(strelka->arrow->localScale().x, static_cast<float>(c.branch));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strelka, SwitchRules,
    ::testing::Values(RouteCase{"AiOnALeftRoute", true, "L", 0, 0, -1},
                      RouteCase{"AiOnARightRouteWhateverTheSettingAndPedal", true, "R", 1, 1, 1},
                      RouteCase{"RouteInBothListsEndsRight", true, "Both", 0, 0, 1},
                      RouteCase{"RouteInNeitherListLeavesBothOpen", true, "Elsewhere", 0, 1, 0},
                      RouteCase{"AiWithoutARouteLeavesBothOpen", true, "", 0, 1, 0},
                      RouteCase{"PlayerInFreeRideReversing", false, "", 0, -0.5f, -1},
                      RouteCase{"PlayerInFreeRideCoasting", false, "", 0, 0, 1},
                      RouteCase{"PlayerOnARouteIgnoresThePedal", false, "R", 0, 1, 1},
                      RouteCase{"FreeRideSettingAppliesThePedalOnARoute", false, "R", 1, 1, -1}),
    [](const ::testing::TestParamInfo<RouteCase>& i) { return std::string(i.param.name); });

TEST_F(SwitchTest, ATipEnteringDuringTheHoldDoesNotDecideAgain) {
    BusSetup s;
    s.poles = 0;
    Bus first = MakeBus(s);
    Bus second = MakeBus(s);
    eng::SceneObject* a = MakeTip(first);
    eng::SceneObject* b = MakeTip(second);
    Step();
    world().input().SetAxis("Vertical", 1);
    Enter(a);
    ASSERT_EQ(strelka->branchState(), -1);
    // This second inside tells a hold counted from leaving from one counted from entry, which
    // would run out before the last check for -1.
    Step(50);  // a slow pass: 1 s inside the volume
    Leave(a);
    EXPECT_EQ(strelka->trolleybus.get(), nullptr);
    // A second bus coasting in 2 s into the hold: it is heard, but the branch stays.
    Step(100);
    // With no pedal a fresh decision would give right, so a state still at -1 proves that none was
    // made.
    world().input().SetAxis("Vertical", 0);
    Enter(b);
    EXPECT_EQ(strelka->trolleybus.get(), second.t);
    EXPECT_EQ(strelka->branchState(), -1);
    EXPECT_EQ(Sounds(), 2);
    Leave(b);
    // The hold still counts from the first tip: both open 5 s after it left.
    Step(140);
    // From the first tip's leaving, 1 + 100 + 3 + 1 + 140 steps make 245, or 4.9 s, just short of
    // the 5 s hold. Ten more make 5.1 s. Counted from the second tip's leaving, only about 3 s
    // would have passed and the branch would still be held.
    EXPECT_EQ(strelka->branchState(), -1);
    Step(10);
    EXPECT_EQ(strelka->branchState(), 0);
}

TEST_F(SwitchTest, OnlyABusUnderControlIsHeard) {
    BusSetup heard, silent;
    heard.poles = silent.poles = 0;
    silent.activeControl = false;
    silent.ai = true;
    Bus quiet = MakeBus(silent);
    Bus driven = MakeBus(heard);
    eng::SceneObject* q = MakeTip(quiet);
    eng::SceneObject* d = MakeTip(driven);
    Step();
    Enter(q);
    // Taken out before the driven bus comes in, so the two tips are never inside together and the
    // count belongs to one bus at a time.
    Leave(q);
    EXPECT_EQ(Sounds(), 0);
    Enter(d);
    EXPECT_EQ(Sounds(), 1);
    Leave(d);
    // This entry falls within the hold begun by the last exit, so the sound does not depend on a
    // new decision.
    Enter(d);  // every entry of a tip of that bus
    EXPECT_EQ(Sounds(), 2);
    ASSERT_NE(strelka->source->lastOneShotClip(), nullptr);
}

}  // namespace
}  // namespace vt
