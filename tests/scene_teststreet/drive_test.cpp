// Driving the street's bus: the 10 m/s limit with power, coasting and creeping without it, the
// steering modes of the settings, and the wheel values the drive train sets.
#include "tests/scene_teststreet/teststreet_fixture.h"

#include <cmath>
#include <ostream>

namespace street {
namespace {

constexpr float kStep = 0.02f;
constexpr float kPull = 1.3f;  // m/s² of the street bus at full pedal

TEST_F(TestStreet, FullThrottleHoldsTenMetresPerSecond) {
    SpeedProbe& probe = AddSpeedProbe();
    Script("0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n");
    RunUntil(9.0);
    const float early = speed();
    EXPECT_LT(early, kMaxSpeed);  // still accelerating: the limit is what stops it, not the motor
    probe.Restart();
    RunUntil(16.0);
    ASSERT_TRUE(bus().isOn);
    // What the drive train leaves each step never exceeds the limit, and the limit is reached.
    EXPECT_LE(probe.highest, kMaxSpeed + 1e-4f);
    EXPECT_GE(probe.highest, kMaxSpeed - 1e-3f);
    // Measured after a step, the simulation has added one step of the motor's pull.
    const float after = static_cast<float>(run().Dump()["vehicles"][0]["speed"]);
    EXPECT_GE(after, kMaxSpeed - 1e-3f);
    EXPECT_LE(after, kMaxSpeed + 1.2f * kPull * kStep);
    // The limit acts along the velocity: the bus still drives straight down its lane.
    EXPECT_NEAR(bus().transform().position().x, kLaneX, 0.05f);
    EXPECT_LT(body().velocity().z, -9.9f);
}

TEST_F(TestStreet, LoweredPolesCoastThenCreepOnceStopped) {
    SpeedProbe& probe = AddSpeedProbe();
    Script(
        "0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n"
        // At speed: throttle off and poles down.
        "11.0 axis Vertical 0\n11.0 key T down\n11.1 key T up\n"
        // Brake to a stop and stand (long enough for the body to fall asleep), then the full pedal.
        "14.5 key B down\n21.0 key B up\n21.0 axis Vertical 1\n");
    RunUntil(11.5);
    EXPECT_FALSE(bus().isOn);
    EXPECT_FALSE(PolesRaised());
    const float s0 = speed();
    EXPECT_GT(s0, 9.5f);

    RunUntil(14.4);
    const float s1 = speed();
    EXPECT_LT(s1, s0);         // it slows down ...
    EXPECT_GT(s1, s0 - 1.0f);  // ... but only by rolling resistance: it coasts
    EXPECT_FALSE(bus().trollMove.isTrollBeenStopped);
    EXPECT_FLOAT_EQ(bus().motorInput, 0.0f);

    RunUntil(19.0);
    EXPECT_LT(speed(), 0.1f);
    EXPECT_TRUE(bus().trollMove.isTrollBeenStopped);

    probe.Restart();
    RunUntil(34.0);
    EXPECT_FLOAT_EQ(bus().motorInput, 0.1f);  // a tenth of the pedal without power
    EXPECT_LE(probe.highest, 0.33f + 1e-4f);
    // ... which is enough to move it: it creeps, held at the creeping speed.
    EXPECT_GT(speed(), 0.3f);

    // A shove, hard or just past the limit, is cut down to the creeping speed in the next step.
    for (float shove : {5.0f, 0.4f}) {
        probe.Restart();
        body().SetVelocity({0, 0, -shove});
        run().RunFrames(3);
        EXPECT_GT(probe.steps, 0);
        EXPECT_NEAR(probe.highest, 0.33f, 1e-4f) << shove;
        EXPECT_LE(speed(), 0.33f + 0.05f) << shove;
    }
    EXPECT_TRUE(bus().trollMove.isTrollBeenStopped);
}

TEST_F(TestStreet, PowerBackOnLiftsTheCreepLimit) {
    Script(
        "0.5 key T down\n0.6 key T up\n"
        "1.0 key T down\n1.1 key T up\n"  // down again at once: stopped without power
        "2.0 axis Vertical 1\n"
        "6.0 key T down\n6.1 key T up\n");
    RunUntil(5.9);
    EXPECT_TRUE(bus().trollMove.isTrollBeenStopped);
    EXPECT_LE(speed(), 0.34f);
    RunUntil(10.0);
    EXPECT_TRUE(bus().isOn);
    EXPECT_FALSE(bus().trollMove.isTrollBeenStopped);
    EXPECT_GT(speed(), 3.0f);
}

struct SteerCase {
    const char* name;
    int steerType;
    float tiltSens;  // < 0: the key is absent
    float horizontal;
    float accelX;
    float expected;
};
void PrintTo(const SteerCase& c, std::ostream* os) {
    *os << c.name;
}

class SteeringModes : public TestStreet, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(SteeringModes, ReadTheAxisOrTheTilt) {
    const SteerCase& c = GetParam();
    game::FilePrefs::SetInt("SteerType", c.steerType);
    if (c.tiltSens >= 0) game::FilePrefs::SetFloat("TiltSens", c.tiltSens);
    char text[160];
    std::snprintf(text, sizeof text, "0.1 axis Horizontal %g\n0.1 accel %g -0.6 0\n", c.horizontal, c.accelX);
    Script(text);
    RunUntil(0.5);
    EXPECT_FLOAT_EQ(bus().steeringInput, c.expected);
    // The next step puts it on the steering axle, unclamped, at 35° per unit for a manual driver.
    for (auto& axis : bus().trollMove.axes)
        for (auto& w : axis.wheels)
            EXPECT_NEAR(w->steerAngle, axis.steering ? c.expected * 35.0f : 0.0f, 1e-3f)
                << w->gameObject().name();
}

INSTANTIATE_TEST_SUITE_P(TestStreet, SteeringModes,
                         ::testing::Values(SteerCase{"ArrowsReadHorizontal", 0, -1, 0.5f, 0.8f, 0.5f},
                                           SteerCase{"WheelReadsHorizontal", 1, 2, -0.7f, 0.8f, -0.7f},
                                           SteerCase{"TiltTimesSensitivityUnclamped", 2, 2, 0.5f, 0.8f, 1.6f},
                                           SteerCase{"TiltTurnsTheOtherWay", 2, 2, 0.5f, -0.8f, -1.6f},
                                           SteerCase{"TiltSensitivityDefaultsToOne", 2, -1, 0.5f, 0.8f, 0.8f},
                                           SteerCase{"UnknownTypeReadsHorizontal", 7, 2, 0.25f, 0.8f, 0.25f}),
                         [](const ::testing::TestParamInfo<SteerCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(TestStreet, PlayerInputChangesNothingOnABusItDoesNotDrive) {
    Script("0.1 axis Horizontal 1\n0.1 axis Vertical 1\n0.1 key Space down\n");
    // Manual but not under control: the bus is left alone.
    TakeControlAway();
    RunUntil(0.5);
    EXPECT_FLOAT_EQ(bus().steeringInput, 0.0f);
    EXPECT_FLOAT_EQ(bus().motorInput, 0.0f);
    EXPECT_FALSE(bus().isBraking);
    // Under control again, the same input is read in the next step.
    bus().activeControl = true;
    RunUntil(0.6);
    EXPECT_FLOAT_EQ(bus().steeringInput, 1.0f);
    EXPECT_FLOAT_EQ(bus().motorInput, 0.1f);
    EXPECT_TRUE(bus().isBraking);
}

struct BrakeCase {
    const char* name;
    const char* key;
    double min, max;  // m/s² of a city trolleybus
};
void PrintTo(const BrakeCase& c, std::ostream* os) {
    *os << c.name;
}

class Braking : public TestStreet, public ::testing::WithParamInterface<BrakeCase> {};

// The driver's brakes measured as a passenger feels them: from speed, the speed lost over the second
// after the brake has bitten.
TEST_P(Braking, DeceleratesLikeACityTrolleybus) {
    const BrakeCase& c = GetParam();
    Script(std::string("0.5 key T down\n0.6 key T up\n1.0 axis Vertical 1\n7.0 axis Vertical 0\n7.0 key ") +
           c.key + " down\n");
    RunUntil(7.3);
    ASSERT_TRUE(bus().isBraking);
    const float v0 = speed();
    ASSERT_GT(v0, 5.0f) << "the bus did not get up to speed";
    RunUntil(8.3);
    const double decel = v0 - speed();
    RecordProperty("decel", std::to_string(decel));
    EXPECT_GE(decel, c.min);
    EXPECT_LE(decel, c.max);
    // It brakes in a straight line and comes to rest.
    RunUntil(13.0);
    EXPECT_LT(speed(), 0.05f);
    EXPECT_NEAR(bus().transform().position().x, kLaneX, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(TestStreet, Braking,
                         ::testing::Values(BrakeCase{"HeldServiceBrake", "Space", 1.5, 2.0},
                                           BrakeCase{"EmergencyBrake", "B", 3.0, 4.0}),
                         [](const ::testing::TestParamInfo<BrakeCase>& i) {
                             return std::string(i.param.name);
                         });

struct WheelCase {
    const char* name;
    bool ai;
    bool dual;
    bool braking;
    bool emergency;
    float steering;
    float motor;
    float frontSteer, brake, rearTorque;
};
void PrintTo(const WheelCase& c, std::ostream* os) {
    *os << c.name;
}

class WheelValues : public TestStreet, public ::testing::WithParamInterface<WheelCase> {};

// The drive train's output for one set of driving state, with the street bus's own tuning.
TEST_P(WheelValues, FollowTheDrivingState) {
    const WheelCase& c = GetParam();
    RunUntil(0.2);  // started and settled on its wheels
    bus().AI = c.ai;
    bus().trollAI.dual = c.dual;
    bus().isBraking = c.braking;
    bus().emergencyBraking = c.emergency;
    bus().steeringInput = c.steering;
    bus().motorInput = c.motor;
    bus().trollMove.MoveTroll(body());
    ASSERT_EQ(Wheels().size(), 4u);
    for (auto& axis : bus().trollMove.axes) {
        for (auto& w : axis.wheels) {
            const std::string n = w->gameObject().name();
            EXPECT_FLOAT_EQ(w->steerAngle, axis.steering ? c.frontSteer : 0.0f) << n;
            EXPECT_FLOAT_EQ(w->motorTorque, axis.motor ? c.rearTorque : 0.0f) << n;
            EXPECT_FLOAT_EQ(w->brakeTorque, c.brake) << n;  // every wheel brakes
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    TestStreet, WheelValues,
    // The street bus: 5000 N·m a wheel is its full brake, 2400 its service brake.
    ::testing::Values(
        WheelCase{"ManualFullLeft", false, false, false, false, -1, 1, -35, 0, -3600},
        WheelCase{"AiFullRight", true, false, false, false, 1, 1, 45, 0, -3600},
        WheelCase{"ManualBrakesWithTheServiceBrake", false, false, true, false, 0, 0, 0, 2400, 0},
        WheelCase{"ManualEmergencyIsTheFullBrake", false, false, true, true, 0, 0, 0, 5000, 0},
        WheelCase{"EmergencyWithoutBrakingIsNoBrake", false, false, false, true, 0, 0, 0, 0, 0},
        WheelCase{"AiBrakesWithTheFullBrake", true, false, true, false, 0, 0, 0, 5000, 0},
        WheelCase{"DualFlagDoublesTheAisBrake", true, true, true, false, 0, 0, 0, 10000, 0},
        WheelCase{"DualWithoutBrakingIsNoBrake", true, true, false, false, 0.5f, -0.5f, 22.5f, 0, 1800},
        // Every template sets `dual`: a driver by hand never gets the doubled brake.
        WheelCase{"ManualDualDoesNotDouble", false, true, true, false, 0.5f, 0, 17.5f, 2400, 0},
        WheelCase{"ManualDualEmergencyDoesNotDouble", false, true, true, true, 0, 0, 0, 5000, 0}),
    [](const ::testing::TestParamInfo<WheelCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace street
