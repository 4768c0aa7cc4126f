// The trolleybus controller on small worlds: pole contact summary, route start, waypoint tracking,
// views, the driver toggle, the T-key hold and what a pause stops.
#include "tests/game_vehicle/vehicle_fixture.h"

#include <ostream>

#include "engine/core/time.h"

namespace vt {
namespace {

// The length of `poles` also sets how many poles the bus is built with, so an empty list means a
// bus without poles.
struct ConnectedCase {
    const char* name;
    std::vector<bool> poles;
    bool expected;
};
// GoogleTest finds this overload through the namespace of its argument and prints the case name in
// failure messages. Without it the parameter would be shown as raw bytes.
void PrintTo(const ConnectedCase& c, std::ostream* os) {
    *os << c.name;
}

class ShtangiConnected : public VehicleTest, public ::testing::WithParamInterface<ConnectedCase> {};

// The flags are written straight onto the poles and the summary is read with no frame in between,
// so the result depends on these values and not on the poles' own updates.
TEST_P(ShtangiConnected, NeedsEveryPole) {
    const ConnectedCase& c = GetParam();
    BusSetup s;
    s.poles = static_cast<int>(c.poles.size());
    Bus b = MakeBus(s);
    for (size_t i = 0; i < c.poles.size(); ++i) b.poles[i]->isConnected = c.poles[i];
    EXPECT_EQ(b.t->ShtangiIsConnected(), c.expected);
}

// With no poles, nothing is off and the answer is true. The off pole is tried in first, second and
// third place, so a check that stopped at the first pole, or after two, would fail a case.
INSTANTIATE_TEST_SUITE_P(Trolleybus, ShtangiConnected,
                         ::testing::Values(ConnectedCase{"NoPolesCountsAsConnected", {}, true},
                                           ConnectedCase{"BothOn", {true, true}, true},
                                           ConnectedCase{"SecondOff", {true, false}, false},
                                           ConnectedCase{"FirstOff", {false, true}, false},
                                           ConnectedCase{"ThirdOff", {true, true, false}, false}),
                         [](const ::testing::TestParamInfo<ConnectedCase>& i) {
                             // GoogleTest builds the test name from this, so case names must be
                             // unique in the suite and hold no spaces or punctuation.
                             return std::string(i.param.name);
                         });

struct RouteStartCase {
    const char* name;
    int startWP;
    int before;    // nextWaypoint when the route starts
    int expected;  // after one second
};
void PrintTo(const RouteStartCase& c, std::ostream* os) {
    *os << c.name;
}

class RouteStart : public VehicleTest, public ::testing::WithParamInterface<RouteStartCase> {};

// The delay is bracketed: at 0.95 s the index must be unchanged, at 1.05 s it must be set. The
// last second runs on to 2.05 s, past the point where a task repeating every second would fire
// again.
TEST_P(RouteStart, SetsTheStartIndexAfterOneSecond) {
    const RouteStartCase& c = GetParam();
    Bus b = MakeBus();
    Frames(1);
    b.t->nextWaypoint = c.before;
    b.t->startWP = c.startWP;
    b.t->StartRoute();
    RunFor(0.95);
    EXPECT_EQ(b.t->nextWaypoint, c.before) << "too early";
    RunFor(0.1);
    EXPECT_EQ(b.t->nextWaypoint, c.expected);
    RunFor(1.0);
    EXPECT_EQ(b.t->nextWaypoint, c.expected) << "the task runs once";
}

// A `startWP` of 0 leaves the index alone, so 4 stays 4, while -1 is written like a positive index
// and turns 4 into -1. In the last two cases `before` differs from `expected`, so the write can be
// seen.
INSTANTIATE_TEST_SUITE_P(Trolleybus, RouteStart,
                         ::testing::Values(RouteStartCase{"ZeroMeansNoStartIndex", 0, 4, 4},
                                           RouteStartCase{"MinusOneClearsTheRoute", -1, 4, -1},
                                           RouteStartCase{"PositiveStartIndex", 3, -1, 3}),
                         [](const ::testing::TestParamInfo<RouteStartCase>& i) {
                             return std::string(i.param.name);
                         });

// A pending start must not outlive a disable, nor pick up where it stopped. The 0.5 s before the
// disable plus 0.7 s after it would pass the one-second mark if the task went on running.
TEST_F(VehicleTest, RouteStartOnEnableBeginsAgainAfterADisable) {
    Bus b = MakeBus();
    // Switched off first so that `startWP` is already in place when the enable starts the route.
    b.root->SetActive(false);
    b.t->startWP = 3;
    b.root->SetActive(true);  // the enable starts the route
    RunFor(0.5);
    b.root->SetActive(false);  // the task ends with the object ...
    RunFor(0.7);
    EXPECT_EQ(b.t->nextWaypoint, -1);
    b.root->SetActive(true);  // ... and the next enable starts it afresh
    // If the earlier 0.5 s were carried over, the index would be set by now (1.3 s). Counted
    // afresh, 0.8 s is too early and the next 0.3 s brings it to 1.1 s.
    RunFor(0.8);
    EXPECT_EQ(b.t->nextWaypoint, -1);
    RunFor(0.3);
    EXPECT_EQ(b.t->nextWaypoint, 3);
}

// `waypoint` is the first point of the route and the bus stands at the origin, so its coordinates
// are also its offset from the bus.
struct TrackCase {
    const char* name;
    eng::Vector3 waypoint;
    float yaw;  // of the bus, degrees
    bool ai;
    bool activeControl;
    bool advances;
};
void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.name;
}

class WaypointTracking : public VehicleTest, public ::testing::WithParamInterface<TrackCase> {};

// A bus 2 m wide at the origin: the player's corners are 1.5 m to each side, the AI's 1 m.
TEST_P(WaypointTracking, AdvancesWhenTheCentreOrACornerIsWithinFiveMetres) {
    const TrackCase& c = GetParam();
    BusSetup s;
    s.ai = c.ai;
    s.activeControl = c.activeControl;
    Bus b = MakeBus(s);
    b.root->transform().SetRotation(eng::Quaternion::Euler({0, c.yaw, 0}));
    // The other two points are about 141 m away, so the index can move by one step at most and the
    // result is 0 or 1.
    game::Path* path = MakePath("Route", {c.waypoint, {100, 0, 100}, {-100, 0, 100}});
    b.t->path = path;
    b.t->nextWaypoint = 0;
    Frames(1);
    EXPECT_EQ(b.t->nextWaypoint, c.advances ? 1 : 0);
}

// For the player, 6.2 m sideways is 4.7 m from a corner and counts, while 6.6 m leaves 5.1 m and
// does not. Straight ahead the centre decides: at 5 m the corners are about 5.2 m away, so that
// case shows the limit is inclusive. For the AI, 6.2 m leaves 5.2 m and 5.9 m leaves 4.9 m.
INSTANTIATE_TEST_SUITE_P(
    Trolleybus, WaypointTracking,
    ::testing::Values(TrackCase{"LeftCornerWithin", {6.2f, 0, 0}, 0, false, true, true},
                      TrackCase{"RightCornerWithin", {-6.2f, 0, 0}, 0, false, true, true},
                      TrackCase{"CornerJustOutside", {6.6f, 0, 0}, 0, false, true, false},
                      TrackCase{"CentreExactlyFiveMetres", {0, 0, 5.0f}, 0, false, true, true},
                      TrackCase{"CentreJustOutside", {0, 0, 5.05f}, 0, false, true, false},
                      TrackCase{"HeightIsIgnored", {5.5f, 30.0f, 0}, 0, false, true, true},
                      TrackCase{"CornersTurnWithTheBus", {0, 0, 6.2f}, 90, false, true, true},
                      TrackCase{"TurnedBusHasNoCornerSideways", {6.2f, 0, 0}, 90, false, true, false},
                      TrackCase{"NotUnderControlDoesNotTrack", {0, 0, 0}, 0, false, false, false},
                      // The AI driver tracks with half the width: 6.2 m is out of its reach, 5.9 m within.
                      TrackCase{"AiUsesHalfTheWidth", {6.2f, 0, 0}, 0, true, true, false},
                      TrackCase{"AiCornerWithin", {5.9f, 0, 0}, 0, true, true, true}),
    [](const ::testing::TestParamInfo<TrackCase>& i) { return std::string(i.param.name); });

// The last point lies 3 m from the centre, so index 2 advances at once and wraps to 0.
TEST_F(VehicleTest, WaypointTrackingWrapsToTheFirstWaypoint) {
    Bus b = MakeBus();
    b.t->path = MakePath("Route", {{100, 0, 0}, {0, 0, 200}, {3, 0, 0}});
    b.t->nextWaypoint = 2;
    Frames(1);
    EXPECT_EQ(b.t->nextWaypoint, 0);
    Frames(5);
    EXPECT_EQ(b.t->nextWaypoint, 0);  // far from the first: stays
}

TEST_F(VehicleTest, CWrapsFromTheLastViewToTheFirst) {
    BusSetup s;
    s.cameras = 3;
    s.camIndex = 2;
    Bus b = MakeBus(s);
    EXPECT_EQ(EnabledCamera(b), 2);  // the enable shows cameras[camIndex] only
    Tap(eng::Key::C);
    EXPECT_EQ(b.t->camIndex, 0);
    EXPECT_EQ(EnabledCamera(b), 0);
    Tap(eng::Key::C);
    EXPECT_EQ(EnabledCamera(b), 1);
}

// `camIndex` outlives the loss of control, so the bus comes back to view 1 and not to the first
// one. -1 means that no camera is enabled.
TEST_F(VehicleTest, ControlLostHidesTheViewsAndControlRegainedShowsThem) {
    BusSetup s;
    s.cameras = 2;
    s.camIndex = 1;
    Bus b = MakeBus(s);
    Frames(1);
    ASSERT_EQ(EnabledCamera(b), 1);
    b.t->activeControl = false;
    Frames(1);
    EXPECT_EQ(EnabledCamera(b), -1);
    EXPECT_FALSE(b.views->activeSelf());
    Tap(eng::Key::C);  // not this bus's key any more
    EXPECT_EQ(b.t->camIndex, 1);
    b.t->activeControl = true;
    Frames(1);
    EXPECT_TRUE(b.views->activeSelf());
    EXPECT_EQ(EnabledCamera(b), 1);
}

TEST_F(VehicleTest, MTogglesTheDriverWithTheSameLinesAsTheSwitches) {
    BusSetup s;
    s.ai = true;
    Bus b = MakeBus(s);
    // The name is part of each logged line, so it is set before the first switch.
    b.root->SetName("ZiU 9");
    LogLines log;
    Tap(eng::Key::M);
    EXPECT_FALSE(b.t->AI);
    Tap(eng::Key::M);
    EXPECT_TRUE(b.t->AI);
    b.t->SwitchToManual();
    EXPECT_FALSE(b.t->AI);
    b.t->SwitchToAuto();
    EXPECT_TRUE(b.t->AI);
    const std::string manual = "ZiU 9 переключен на ручное управление";
    const std::string automatic = "ZiU 9 переключен на автоматическое управление";
    // The whole list is compared, so a missing, extra or reordered Info line fails too.
    EXPECT_EQ(log.Messages(eng::LogLevel::Info),
              (std::vector<std::string>{manual, automatic, manual, automatic}));
}

// The hold time adds up over separate presses: 2.0 + 0.95 = 2.95 s is still short of 3 s, and
// another 0.1 s passes it.
TEST_F(VehicleTest, THeldThreeSecondsInAllResetsTheFirstTwoPoles) {
    BusSetup s;
    s.poles = 3;
    Bus b = MakeBus(s);
    Frames(1);  // the poles start (lowered)
    for (auto* p : b.poles) {
        p->trolleybus = nullptr;  // their own T handling stays out of this test
        p->_contact = true;
    }
    Hold(eng::Key::T, 2.0);
    RunFor(1.0);  // released: the sum is kept
    // Had the released second counted, the sum would be near 3.0. The tolerance allows for one
    // frame.
    EXPECT_NEAR(b.t->resetTimer, 2.0f, kFrame + 1e-3f);
    Hold(eng::Key::T, 0.95);
    EXPECT_TRUE(b.poles[0]->_contact) << "reset before 3 s";
    Hold(eng::Key::T, 0.1);
    EXPECT_FALSE(b.poles[0]->_contact);
    EXPECT_FALSE(b.poles[1]->_contact);
    EXPECT_TRUE(b.poles[2]->_contact) << "only the first two poles are reset";
    // The timer starts over after a reset, keeping at most the small excess over 3 s.
    EXPECT_LT(b.t->resetTimer, 0.1f);
}

// Unlike C, which a bus without control ignores, the T reset does not depend on `activeControl`.
TEST_F(VehicleTest, THoldCountsOnABusNotUnderControlToo) {
    BusSetup s;
    s.activeControl = false;
    Bus b = MakeBus(s);
    Frames(1);
    for (auto* p : b.poles) p->_contact = true;
    Hold(eng::Key::T, 3.1);
    EXPECT_FALSE(b.poles[0]->_contact);
    EXPECT_FALSE(b.poles[1]->_contact);
}

// Input and view changes both wait for a non-zero time scale. The check before the pause is the
// only fatal one, so a later failure still reaches the line that sets the scale back to 1.
TEST_F(VehicleTest, PausedNoKeyIsHandledAndNoFrameWorkRuns) {
    BusSetup s;
    s.cameras = 3;
    Bus b = MakeBus(s);
    LogLines log;
    Frames(1);
    ASSERT_EQ(EnabledCamera(b), 0);
    eng::Time::SetTimeScale(0);
    Tap(eng::Key::C);
    Tap(eng::Key::M);
    EXPECT_EQ(b.t->camIndex, 0);
    EXPECT_EQ(EnabledCamera(b), 0);
    EXPECT_FALSE(b.t->AI);
    // An empty log also rules out a switch that was announced without changing the driver.
    EXPECT_TRUE(log.Messages(eng::LogLevel::Info).empty());
    // Control lost while paused: the views stay as they were until the game goes on.
    b.t->activeControl = false;
    Frames(3);
    EXPECT_EQ(EnabledCamera(b), 0);
    EXPECT_TRUE(b.views->activeSelf());
    eng::Time::SetTimeScale(1);
    // One running frame is enough to apply the loss of control that was set during the pause.
    Frames(1);
    EXPECT_EQ(EnabledCamera(b), -1);
    EXPECT_FALSE(b.views->activeSelf());
    // Back under control, the keys work again.
    b.t->activeControl = true;
    // No frame is run between regaining control and the key press, so the tap itself must already
    // find the bus under control.
    Tap(eng::Key::C);
    EXPECT_EQ(b.t->camIndex, 1);
}

}  // namespace
}  // namespace vt
