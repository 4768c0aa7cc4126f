// The drive train's speed limits on a free body (no wheels, no gravity): what one MoveTroll leaves of
// a given velocity, and when the vehicle counts as stopped without power.
#include "tests/game_vehicle/vehicle_fixture.h"

#include <ostream>

#include "game/vehicle/TrollMove.h"

namespace vt {
namespace {

// Checks what a single MoveTroll call does to a body's velocity and to its stopped mark. Each
// LimitCase row holds the state and velocity to start from and the result to expect. SpeedLimit
// builds a bus from the row, sets the velocity, calls MoveTroll once without running a frame, and
// compares. ClampSpeed, which does the scaling, is then tested on its own.
struct LimitCase {
    const char* name;
    // An unpowered bus already marked stopped is held to 0.33 only with activeControl set and ai
    // clear; the rows that change either one keep their full 5.
    bool isOn, ai, activeControl, stoppedBefore;
    eng::Vector3 in, out;
    bool stoppedAfter;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class SpeedLimit : public VehicleTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SpeedLimit, OneStepOfTheDriveTrain) {
    const LimitCase& c = GetParam();
    BusSetup s;
    // The fixture's default body is kinematic and stays put; a speed limit needs one that moves by
    // its velocity.
    s.kinematic = false;
    s.ai = c.ai;
    s.activeControl = c.activeControl;
    Bus b = MakeBus(s);
    b.rb->SetUseGravity(false);
    b.t->isOn = c.isOn;
    b.t->trollMove.isTrollBeenStopped = c.stoppedBefore;
    b.rb->SetVelocity(c.in);
    b.t->trollMove.MoveTroll(*b.rb);
    const eng::Vector3 v = b.rb->velocity();
    // Scaling keeps the direction: (7.2, 0, -9.6) has length 12, so the limit of 10 multiplies it
    // by 10/12 and leaves (6, 0, -8).
    EXPECT_NEAR(v.x, c.out.x, 1e-5f);
    EXPECT_NEAR(v.y, c.out.y, 1e-5f);
    EXPECT_NEAR(v.z, c.out.z, 1e-5f);
    EXPECT_EQ(b.t->trollMove.isTrollBeenStopped, c.stoppedAfter);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    TrollMove, SpeedLimit,
    ::testing::Values(
        // name, power, AI, under control, stopped before, velocity in, velocity out, stopped after
        LimitCase{"PoweredBelowLimitKept", true, false, true, false, {0, 0, -9.99f}, {0, 0, -9.99f}, false},
        LimitCase{"PoweredAtExactlyTheLimit", true, false, true, false, {0, 0, -10}, {0, 0, -10}, false},
        LimitCase{"PoweredAboveScaled", true, false, true, false, {7.2f, 0, -9.6f}, {6, 0, -8}, false},
        LimitCase{"VerticalToo", true, false, true, false, {0, 9, -9}, {0, 7.071068f, -7.071068f}, false},
        LimitCase{"PowerClearsTheStoppedMark", true, false, true, true, {0, 0, -0.2f}, {0, 0, -0.2f}, false},
        LimitCase{"AiLimitIsHalved", true, true, false, false, {0, 0, -6}, {0, 0, -5}, false},
        LimitCase{"UnpoweredAtSpeedCoasts", false, false, true, false, {0, 0, -5}, {0, 0, -5}, false},
        LimitCase{"UnpoweredSlowIsStopped", false, false, true, false, {0, 0, -0.05f}, {0, 0, -0.05f}, true},
        LimitCase{"StoppedCreepIsCapped", false, false, true, true, {0, 0, -5}, {0, 0, -0.33f}, true},
        LimitCase{"StoppedAtExactlyTheCap", false, false, true, true, {0.33f, 0, 0}, {0.33f, 0, 0}, true},
        LimitCase{"StoppedBelowTheCapIsLeft", false, false, true, true, {0, 0, -0.2f}, {0, 0, -0.2f}, true},
        LimitCase{"StoppedNotUnderControlRolls", false, false, false, true, {0, 0, -5}, {0, 0, -5}, true},
        LimitCase{"StoppedAiRollsFreely", false, true, true, true, {0, 0, -5}, {0, 0, -5}, true}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST(ClampSpeed, ScalesToTheLimitAndTreatsATinyVelocityAsNone) {
    const eng::Vector3 v = game::ClampSpeed({0, 3, 4}, 10);
    EXPECT_FLOAT_EQ(v.x, 0);
    EXPECT_FLOAT_EQ(v.y, 6);
    EXPECT_FLOAT_EQ(v.z, 8);
    // A caller that wants only a cap must compare the speed first, as the StoppedBelowTheCapIsLeft
    // row expects of MoveTroll.
    const eng::Vector3 up = game::ClampSpeed({0, 0, 0.2f}, 0.33f);  // also scales up
    EXPECT_FLOAT_EQ(up.z, 0.33f);
    // So short a vector gives exactly zero, not 10 along z.
    const eng::Vector3 none = game::ClampSpeed({0, 0, 1e-6f}, 10);
    EXPECT_EQ(none.magnitude(), 0.0f);
}

}  // namespace
}  // namespace vt
