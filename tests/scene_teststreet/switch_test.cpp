// The wire switch 200 m down the street: which branch the poles take (throttle in free ride, the
// route's name otherwise), when both branches open again, and who hears it.
#include "tests/scene_teststreet/teststreet_fixture.h"

#include <cmath>
#include <ostream>

namespace street {
namespace {

// 80 m before the fork: at full speed when the tips reach the switch, about 14 s later.
constexpr float kApproachZ = -120.0f;

struct BranchCase {
    const char* name;
    const char* route;  // "" for free ride
    int freeRide;
    float throttleAtSwitch;
    bool left;
};
void PrintTo(const BranchCase& c, std::ostream* os) {
    *os << c.name;
}

class SwitchBranch : public TestStreet, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(SwitchBranch, PolesFollowTheChosenBranch) {
    const BranchCase& c = GetParam();
    SetFreeRideRoute(c.route, c.freeRide);
    PlaceBus({kLaneX, 1, kApproachZ});
    SwitchProbe& probe = AddSwitchProbe();
    probe.throttleOnEnter = c.throttleAtSwitch;
    probe.throttleOnExit = 1.0f;
    Script("0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n");
    RunUntil(16.0);
    ASSERT_GT(probe.firstEnter, 0) << "the tips never reached the switch";
    ASSERT_GT(probe.firstExit, probe.firstEnter);
    RunUntil(probe.firstExit + 2.5);  // 20 m past the fork, still within the switch's hold

    eng::Json d = run().Dump();
    const eng::Json& v = d["vehicles"][0];
    const char* branch = c.left ? kLeftWire : kRightWire;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(v["shtangi"][i]["isConnected"], true) << i;
        EXPECT_TRUE(Contains(v["shtangi"][i]["wire"].get<std::string>(), branch)) << v["shtangi"][i]["wire"];
    }
    EXPECT_EQ(v["isOn"], true);
    EXPECT_EQ(d["switches"][0]["branch"], c.left ? "left" : "right");
    // The arrow shows the way: x scale -1 for left, +1 for right.
    ASSERT_NE(strelka().arrow, nullptr);
    EXPECT_FLOAT_EQ(strelka().arrow->localScale().x, c.left ? -1.0f : 1.0f);

    // The left branch moves one lane over; the poles swing with it while the bus drives straight on.
    RunUntil(probe.firstExit + 4.5);
    const float tipX = pole(0).connectPoint->position().x;
    if (c.left) {
        EXPECT_GT(tipX, kLaneX + 2.5f);
    } else {
        EXPECT_NEAR(tipX, kLaneX + 0.3f, 0.1f);
    }
    EXPECT_TRUE(PolesConnected());
}

INSTANTIATE_TEST_SUITE_P(
    TestStreet, SwitchBranch,
    ::testing::Values(BranchCase{"FreeRideThrottleGoesLeft", "", 0, 1.0f, true},
                      BranchCase{"FreeRideCoastingGoesRight", "", 0, 0.0f, false},
                      BranchCase{"FreeRideReverseCountsAsThrottle", "", 0, -1.0f, true},
                      BranchCase{"FreeRideLightThrottleGoesLeft", "", 0, 0.05f, true},
                      BranchCase{"RouteLeftWhileCoasting", "RouteLeft", 0, 0.0f, true},
                      BranchCase{"RouteRightWithThrottle", "RouteRight", 0, 1.0f, false},
                      BranchCase{"FreeRideSettingThrottleBeatsRouteRight", "RouteRight", 1, 1.0f, true},
                      BranchCase{"FreeRideSettingCoastBeatsRouteLeft", "RouteLeft", 1, 0.0f, false}),
    [](const ::testing::TestParamInfo<BranchCase>& i) { return std::string(i.param.name); });

TEST_F(TestStreet, BothBranchesOpenFiveSecondsAfterTheFirstTipLeft) {
    PlaceBus({kLaneX, 1, kApproachZ});
    SwitchProbe& probe = AddSwitchProbe();
    Script("0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n");
    RunUntil(16.0);
    ASSERT_GT(probe.firstExit, 0);
    ASSERT_EQ(strelka().branchState(), -1);
    // The hold begins in the frame the first tip left; a frame later the task counts 5 s, and one
    // frame after those the branches open.
    const double frame = run().frameStep();
    double opened = -1;
    while (run().time() < probe.firstExit + 6.0) {
        run().RunFrames(1);
        if (strelka().branchState() == 0) {
            opened = run().time();
            break;
        }
    }
    ASSERT_GT(opened, 0) << "both branches never opened again";
    EXPECT_GE(opened - probe.firstExit, 5.0);
    EXPECT_LE(opened - probe.firstExit, 5.0 + 3 * frame + 1e-6);
    EXPECT_EQ(run().Dump()["switches"][0]["branch"], "both");
    EXPECT_EQ(strelka().trolleybus.get(), nullptr);
    // Opening both branches does not knock the poles off the branch they are on.
    RunUntil(run().time() + 1.0);
    EXPECT_TRUE(PolesConnected());
    EXPECT_TRUE(Contains(WireOf(0), kLeftWire)) << WireOf(0);
}

TEST_F(TestStreet, TheDriverHearsTheSwitchOncePerPole) {
    PlaceBus({kLaneX, 1, kApproachZ});
    SwitchProbe& probe = AddSwitchProbe();
    Script("0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n");
    RunUntil(12.0);
    ASSERT_NE(strelka().source.get(), nullptr);
    EXPECT_EQ(strelka().source->oneShotCount(), 0);
    RunUntil(18.0);
    EXPECT_EQ(probe.enters, 2);
    EXPECT_EQ(strelka().source->oneShotCount(), 2);
    ASSERT_NE(strelka().source->lastOneShotClip(), nullptr);
}

TEST_F(TestStreet, AnAiBusOnARouteIsRoutedByNameAndPassesSilently) {
    // Not under control and driven by the AI on the left route: it raises its own poles (3 s off the
    // wire) and drives at half the limit.
    TakeControlAway();
    bus().AI = true;
    game::Path* route = Route("RouteLeft");
    ASSERT_NE(route, nullptr);
    bus().path = route;
    PlaceBus({kLaneX, 1, -165});
    bus().nextWaypoint = route->NearestWaypoint(bus().transform().position());
    SwitchProbe& probe = AddSwitchProbe();
    RunUntil(12.0);
    ASSERT_GT(probe.firstExit, 0) << "the AI bus never passed the switch";
    EXPECT_EQ(probe.enters, 2);
    EXPECT_EQ(strelka().branchState(), -1);
    RunUntil(probe.firstExit + 3.0);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(Contains(WireOf(i), kLeftWire)) << WireOf(i);
    EXPECT_EQ(strelka().source->oneShotCount(), 0);
}

}  // namespace
}  // namespace street
