// Doors, indicators, hazard lights, brake and reversing lamps, and blinker markers on StopStreet.
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/render/mesh_renderer.h"
#include "tests/game_stops/scene_fixture.h"

namespace {

using eng::Key;
using game::Trolleybus;

// Each test drives StopStreet through keys or direct field writes, lets frames pass, then checks
// both the vehicle's own flags and the scene objects that show them. The two are checked apart
// because a flag can change a frame before its lamp does.
class DoorsLightsTest : public scenetest::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Load();
    }
    // Reads the group's own active switch, not its renderers: in the dark half of a flash the
    // group still counts as lit.
    bool Lit(Trolleybus& t, const char* group) { return Child(t, group).activeSelf(); }
    // Folds angles above 180 into negative ones, so a right leaf read as 275 compares as -85.
    float LeafAngle(Trolleybus& t, const char* leaf) {
        float y = Child(t, leaf).transform().localEulerAngles().y;
        return y > 180 ? y - 360 : y;
    }
    eng::AudioSource& DoorSound(Trolleybus& t) { return *t.trollDoors.doorSound; }
    // Gives an empty name while no clip has been played, so a failed comparison is reported
    // instead of a null clip being read.
    std::string LastDoorClip(Trolleybus& t) {
        auto& c = DoorSound(t).lastOneShotClip();
        return c ? c->name() : std::string();
    }
    // The condition never holds, so RunUntil runs to its time limit; its result means nothing
    // here.
    void Wait(double seconds) {
        RunUntil([] { return false; }, seconds);
    }
};

// ---- indicators and hazard lights ----

enum class State { Off, Left, Right, Hazard };

// One row of the state table: the state reached first, the one key then pressed, and the state
// expected after it.
struct IndicatorCase {
    const char* name;
    State from;
    Key key;
    State to;
};

class IndicatorTableTest : public DoorsLightsTest, public ::testing::WithParamInterface<IndicatorCase> {
protected:
    // Relies on a freshly loaded scene with everything off: one key press reaches each state, and
    // Off needs none.
    void Reach(State s) {
        if (s == State::Left) Press(Key::Alpha1);
        if (s == State::Right) Press(Key::Alpha2);
        if (s == State::Hazard) Press(Key::Alpha3);
        Wait(0.3);  // the hazard task has finished
    }
};

// Hazard counts as both sides at once, so HazardLeft, which ends in Off, expects both indicators,
// both lamp groups and avariyka to be off.
TEST_P(IndicatorTableTest, FollowsTheStateTable) {
    const IndicatorCase& c = GetParam();
    Trolleybus& bus = Player();
    Reach(c.from);
    Key(c.key, true);
    // Just one frame passes before the checks, so changing from left to right must put one side
    // out and light the other within it.
    run->RunFrames(1);
    Key(c.key, false);
    // Hazard lights switch with a delay of a tenth of a second, so they alone are given longer.
    if (c.key == Key::Alpha3) Wait(0.3);
    const auto& l = bus.trollLights;
    const bool left = c.to == State::Left || c.to == State::Hazard;
    const bool right = c.to == State::Right || c.to == State::Hazard;
    EXPECT_EQ(l.LeftBlinkerOn, left);
    EXPECT_EQ(l.RightBlinkerOn, right);
    // Tells real hazard lights from two indicators that merely happen to be on together.
    EXPECT_EQ(l.avariyka, c.to == State::Hazard);
    EXPECT_EQ(Lit(bus, "BlinkersLeft"), left);
    EXPECT_EQ(Lit(bus, "BlinkersRight"), right);
}

// Pressing the key of the state already on ends it. From hazard, either indicator key puts
// everything out and doesn't leave its own side lit.
INSTANTIATE_TEST_SUITE_P(
    Transitions, IndicatorTableTest,
    ::testing::Values(IndicatorCase{"OffLeft", State::Off, Key::Alpha1, State::Left},
                      IndicatorCase{"OffRight", State::Off, Key::Alpha2, State::Right},
                      IndicatorCase{"LeftLeft", State::Left, Key::Alpha1, State::Off},
                      IndicatorCase{"LeftRightSameFrame", State::Left, Key::Alpha2, State::Right},
                      IndicatorCase{"RightLeft", State::Right, Key::Alpha1, State::Left},
                      IndicatorCase{"OffHazard", State::Off, Key::Alpha3, State::Hazard},
                      IndicatorCase{"LeftHazard", State::Left, Key::Alpha3, State::Hazard},
                      IndicatorCase{"RightHazard", State::Right, Key::Alpha3, State::Hazard},
                      IndicatorCase{"HazardHazard", State::Hazard, Key::Alpha3, State::Off},
                      IndicatorCase{"HazardLeft", State::Hazard, Key::Alpha1, State::Off},
                      IndicatorCase{"HazardRight", State::Hazard, Key::Alpha2, State::Off}),
    [](const auto& i) { return std::string(i.param.name); });

// Starts from a lit left indicator, so that the dark gap before the hazard lights can be seen at
// all.
TEST_F(DoorsLightsTest, HazardLightsComeOnAfterADarkTenthOfASecond) {
    Trolleybus& bus = Player();
    Press(Key::Alpha1);
    ASSERT_TRUE(Lit(bus, "BlinkersLeft"));
    // Taken before the key goes down, so the measured delay includes the frame that handles the
    // press.
    const double pressed = now();
    Key(Key::Alpha3, true);
    run->RunFrames(1);
    Key(Key::Alpha3, false);
    EXPECT_FALSE(bus.trollLights.LeftBlinkerOn);
    EXPECT_FALSE(bus.trollLights.avariyka);
    // The flags fell in the frame of the press; the lamp groups are given one more to follow.
    run->RunFrames(1);
    EXPECT_FALSE(Lit(bus, "BlinkersLeft")) << "all lamps dark first";
    EXPECT_FALSE(Lit(bus, "BlinkersRight"));
    ASSERT_TRUE(RunUntil([&] { return bus.trollLights.avariyka; }, 0.5));
    EXPECT_GE(now() - pressed, 0.1);
    // The upper bound leaves a tenth of a second for rounding up to whole frames.
    EXPECT_LT(now() - pressed, 0.2);
    EXPECT_TRUE(Lit(bus, "BlinkersLeft"));
    EXPECT_TRUE(Lit(bus, "BlinkersRight"));
}

TEST_F(DoorsLightsTest, IndicatorKeysWorkOnlyOnTheVehicleUnderControl) {
    Trolleybus& ai = Ai();
    Trolleybus& bus = Player();
    Press(Key::Alpha1);
    EXPECT_TRUE(bus.trollLights.LeftBlinkerOn);
    EXPECT_FALSE(ai.trollLights.LeftBlinkerOn);
    EXPECT_FALSE(Lit(ai, "BlinkersLeft"));
    // Under control and handed to the AI driver: the keys still work.
    Press(Key::M);
    ASSERT_TRUE(bus.AI);
    Press(Key::Alpha2);
    EXPECT_TRUE(bus.trollLights.RightBlinkerOn);
}

// Watches the renderers inside the group, since the group itself stays active through the dark
// halves.
TEST_F(DoorsLightsTest, ASwitchedOnIndicatorFlashesHalfASecondDarkHalfASecondLit) {
    Trolleybus& bus = Player();
    auto* lamp = Child(bus, "BlinkersLeft/FrontLeftIndicator").GetComponent<eng::MeshRenderer>();
    auto* rear = Child(bus, "BlinkersLeft/RearLeftIndicator").GetComponent<eng::MeshRenderer>();
    ASSERT_NE(lamp, nullptr);
    Key(Key::Alpha1, true);
    run->RunFrames(1);
    Key(Key::Alpha1, false);
    const double on = now();
    // Waits for a moment counted from switching on, so the samples don't drift. With dark from 0
    // to 0.5 s and lit from 0.5 to 1 s, repeating, the samples at 0.25, 0.75, 1.3 and 1.8 s fall
    // well inside their halves. Each one also checks that front and rear flash in step.
    auto litAt = [&](double t) {
        RunUntil([&] { return now() >= on + t; }, 5);
        EXPECT_EQ(lamp->enabled(), rear->enabled());
        return lamp->enabled();
    };
    EXPECT_FALSE(litAt(0.25));
    EXPECT_TRUE(litAt(0.75));
    EXPECT_FALSE(litAt(1.3));
    EXPECT_TRUE(litAt(1.8));
    // Switched off at about 1.8 s, in a lit half: the renderer must go dark too, not only its
    // group.
    Press(Key::Alpha1);
    EXPECT_FALSE(Lit(bus, "BlinkersLeft"));
    EXPECT_FALSE(lamp->enabled());
}

// ---- brake and reversing lamps ----

TEST_F(DoorsLightsTest, BrakeLampsFollowTheBrakeOfTheVehicleUnderControlOnly) {
    Trolleybus& bus = Player();
    Trolleybus& ai = Ai();
    EXPECT_FALSE(Lit(bus, "BrakeLights"));
    Key(Key::Space, true);
    run->RunFrames(3);
    EXPECT_TRUE(bus.isBraking);
    EXPECT_TRUE(Lit(bus, "BrakeLights"));
    Key(Key::Space, false);
    run->RunFrames(3);
    EXPECT_FALSE(Lit(bus, "BrakeLights"));
    // The AI bus brakes at its stop, but nobody watches its lamps: they keep their last state.
    ASSERT_TRUE(RunUntil([&] { return ai.trollAI.onStop && ai.isBraking; }, 40));
    // The same three frames that were enough for the player's lamps, so lamps still dark here are
    // not merely late.
    run->RunFrames(3);
    EXPECT_FALSE(Lit(ai, "BrakeLights"));
}

TEST_F(DoorsLightsTest, TheReversingLampShowsOnlyWhileReversing) {
    Trolleybus& bus = Player();
    // Positive speed along the transform's forward axis is reversing here: the vehicles drive
    // ahead against that axis.
    Throttle(-1);
    ASSERT_TRUE(RunUntil(
        [&] { return eng::Vector3::Dot(bus.carRigidbody->velocity(), bus.transform().forward()) > 0.5f; },
        10))
        << "the bus does not reverse";
    run->RunFrames(2);
    EXPECT_TRUE(Lit(bus, "ReverseLights"));
    Throttle(0);
    Key(Key::Space, true);
    // The lamp is checked at a standstill as well, so it can't simply keep its last state until
    // the bus drives ahead.
    ASSERT_TRUE(RunUntil([&] { return bus.carRigidbody->velocity().magnitude() < 0.05f; }, 10));
    run->RunFrames(2);
    EXPECT_FALSE(Lit(bus, "ReverseLights"));
    Key(Key::Space, false);
    Throttle(1);
    ASSERT_TRUE(RunUntil([&] { return bus.carRigidbody->velocity().magnitude() > 2.0f; }, 10));
    EXPECT_FALSE(Lit(bus, "ReverseLights"));
}

// ---- doors ----

TEST_F(DoorsLightsTest, QOpensAndClosesEveryLeafWithItsSound) {
    Trolleybus& bus = Player();
    // Sounds are counted from here, so each press of Q must add just one.
    const long long shots = DoorSound(bus).oneShotCount();
    Press(Key::Q);
    ASSERT_TRUE(bus.trollDoors.opened);
    EXPECT_EQ(DoorSound(bus).oneShotCount(), shots + 1);
    EXPECT_EQ(LastDoorClip(bus), "sounds/door_open.wav");
    Wait(1.5);
    // The two leaves of a door swing in opposite directions, hence equal angles of opposite sign.
    for (const char* leaf : {"Door1Left", "Door2Left", "Door3Left"})
        EXPECT_NEAR(LeafAngle(bus, leaf), 85, 0.5);
    for (const char* leaf : {"Door1Right", "Door2Right", "Door3Right"})
        EXPECT_NEAR(LeafAngle(bus, leaf), -85, 0.5);
    // Open and Close are separate animator switches; each must be cleared when the other is set,
    // or the leaf would have two orders at once.
    auto* anim = Child(bus, "Door2Left").GetComponent<eng::Animator>();
    EXPECT_TRUE(anim->GetBool("Open"));
    EXPECT_FALSE(anim->GetBool("Close"));

    Press(Key::Q);
    EXPECT_FALSE(bus.trollDoors.opened);
    EXPECT_EQ(DoorSound(bus).oneShotCount(), shots + 2);
    EXPECT_EQ(LastDoorClip(bus), "sounds/door_close.wav");
    EXPECT_TRUE(anim->GetBool("Close"));
    Wait(1.5);
    for (const char* leaf : {"Door1Left", "Door1Right", "Door3Right"})
        EXPECT_NEAR(LeafAngle(bus, leaf), 0, 0.5);
}

// Unlike the indicator keys, Q stops working as soon as the AI driver has the vehicle, even though
// it is still under control.
TEST_F(DoorsLightsTest, QDoesNothingForAnAiDriverOrAVehicleNotUnderControl) {
    Trolleybus& bus = Player();
    Trolleybus& ai = Ai();
    Press(Key::M);
    ASSERT_TRUE(bus.AI);
    Press(Key::Q);
    EXPECT_FALSE(bus.trollDoors.opened);
    EXPECT_FALSE(ai.trollDoors.opened);
}

TEST_F(DoorsLightsTest, DoorsOfAVehicleNotUnderControlMoveSilently) {
    Trolleybus& ai = Ai();
    ai.trollAI.onStop = true;  // held, so the watchdog leaves the doors alone
    const long long shots = DoorSound(ai).oneShotCount();
    // Called directly, since Q doesn't reach this vehicle. The leaf angle below proves that the
    // doors moved, so the unchanged sound count means silence and not a call that did nothing.
    ai.trollDoors.OpenCloseDoors();
    EXPECT_TRUE(ai.trollDoors.opened);
    Wait(1.5);
    EXPECT_NEAR(LeafAngle(ai, "Door1Left"), 85, 0.5);
    EXPECT_EQ(DoorSound(ai).oneShotCount(), shots);
}

TEST_F(DoorsLightsTest, TheWatchdogClosesTheDoorsOfAnAiDriverAwayFromAStop) {
    Trolleybus& bus = Player();
    Press(Key::Q);
    ASSERT_TRUE(bus.trollDoors.opened);
    // Taken after the opening sound, so the one extra sound below can only be the closing.
    const long long shots = DoorSound(bus).oneShotCount();
    Key(Key::M, true);
    // A single frame hands the bus over with its doors still open, which shows that the watchdog
    // closes them and not the M key itself.
    run->RunFrames(1);
    Key(Key::M, false);
    ASSERT_TRUE(bus.AI);
    EXPECT_TRUE(bus.trollDoors.opened);
    run->RunFrames(3);
    EXPECT_FALSE(bus.trollDoors.opened);
    EXPECT_EQ(DoorSound(bus).oneShotCount(), shots + 1) << "under control: the closing is heard";
    EXPECT_EQ(LastDoorClip(bus), "sounds/door_close.wav");
}

// The watchdog closes open doors only of an AI driver that no stop holds: each half of its guard
// keeps the doors open on its own.
struct WatchdogCase {
    const char* name;
    bool ai;
    bool onStop;
    bool closes;
};

class DoorWatchdog : public DoorsLightsTest, public ::testing::WithParamInterface<WatchdogCase> {};

// Opens the doors by hand, sets both halves of the guard, and waits to see whether the watchdog
// acts.
TEST_P(DoorWatchdog, ClosesOnlyTheDoorsOfAnAiDriverNoStopHolds) {
    const WatchdogCase& c = GetParam();
    Trolleybus& bus = Player();
    Press(Key::Q);
    ASSERT_TRUE(bus.trollDoors.opened);
    // Both flags are written with no frame between them, so the watchdog never sees a mixture of
    // the old and new state.
    bus.trollAI.onStop = c.onStop;
    bus.AI = c.ai;
    if (c.ai) {
        // Held where it stands: no route of its own to drive off along.
        bus.path = nullptr;
    }
    // Longer than the 1.5 s in which the watchdog must act further down, so doors still open here
    // were kept open by the guard.
    Wait(2.5);
    EXPECT_EQ(bus.trollDoors.opened, !c.closes);
    // Shows that the watchdog was running all along: with the guard gone, the same doors close.
    if (!c.closes) {
        // Let go of the guard's other half, and the watchdog acts within its period.
        bus.AI = true;
        bus.trollAI.onStop = false;
        Wait(1.5);
        EXPECT_FALSE(bus.trollDoors.opened);
    }
}

// All four combinations of the two flags; only an AI driver away from a stop loses its open doors.
INSTANTIATE_TEST_SUITE_P(DoorsLights, DoorWatchdog,
                         ::testing::Values(WatchdogCase{"AiAwayFromAStop", true, false, true},
                                           WatchdogCase{"AiHeldByAStop", true, true, false},
                                           WatchdogCase{"DriverByHand", false, false, false},
                                           WatchdogCase{"DriverByHandOnAStop", false, true, false}),
                         [](const ::testing::TestParamInfo<WatchdogCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(DoorsLightsTest, AVehicleWithoutDoorLeavesNeverOpens) {
    Trolleybus& bus = Player();
    // With no leaves left, Q must neither set the flag nor play the opening sound.
    bus.trollDoors._Doors.clear();
    Press(Key::Q);
    EXPECT_FALSE(bus.trollDoors.opened);
    EXPECT_EQ(DoorSound(bus).oneShotCount(), 0);
}

// ---- blinker markers ----

TEST_F(DoorsLightsTest, MarkersSwitchTheIndicatorsOfAnAiDriverOnItsRoute) {
    Trolleybus& ai = Ai();
    // Pulled out of Stop1 with the left indicator; the first marker switches it off.
    ASSERT_TRUE(RunUntil([&] { return ai.trollLights.LeftBlinkerOn; }, 60));
    ASSERT_TRUE(RunUntil([&] { return !ai.trollLights.LeftBlinkerOn; }, 30));
    // The place ties the change to the marker: an indicator that ended by a timer would go out
    // elsewhere. The bus drives towards smaller z.
    EXPECT_NEAR(ai.transform().position().z, -110, 6);
    // Already on before the right-turn marker: it stays on through it.
    ai.trollLights.RightBlinkersOnOff();
    ASSERT_TRUE(RunUntil([&] { return ai.transform().position().z < -205; }, 30));
    EXPECT_TRUE(ai.trollLights.RightBlinkerOn);
    EXPECT_TRUE(Lit(ai, "BlinkersRight"));
    ASSERT_TRUE(RunUntil([&] { return !ai.trollLights.RightBlinkerOn; }, 20));
    EXPECT_NEAR(ai.transform().position().z, -240, 6);
}

// Brackets the marker: the indicator is still off when z passes -195 and on by the time it passes
// -205.
TEST_F(DoorsLightsTest, ARightTurnMarkerSwitchesTheRightIndicatorOnForItsRouteOnly) {
    Trolleybus& ai = Ai();
    ASSERT_TRUE(RunUntil([&] { return ai.transform().position().z < -195; }, 90));
    ASSERT_FALSE(ai.trollLights.RightBlinkerOn);
    ASSERT_TRUE(RunUntil([&] { return ai.transform().position().z < -205; }, 10));
    EXPECT_TRUE(ai.trollLights.RightBlinkerOn);
}

TEST_F(DoorsLightsTest, MarkersIgnoreAPlayerDrivenVehicleAndOtherRoutes) {
    // The player's bus carried into the right-turn marker: not an AI driver.
    Trolleybus& bus = Player();
    // Puts the bus down inside the marker; the second that follows gives the marker time to notice
    // it.
    bus.transform().SetPositionAndRotation(eng::Vector3{-1.75f, 1.0f, -195.0f}, eng::Quaternion::identity());
    Wait(1);
    EXPECT_FALSE(bus.trollLights.RightBlinkerOn);
    // Handed to the AI but without a route: no route name matches.
    bus.AI = true;
    // The bus already stands in the marker, so it is taken out and brought back for a fresh entry
    // as an AI vehicle. The half second between lets it be seen outside.
    bus.transform().SetPositionAndRotation(eng::Vector3{-1.75f, 1.0f, -185.0f}, eng::Quaternion::identity());
    Wait(0.5);
    bus.transform().SetPositionAndRotation(eng::Vector3{-1.75f, 1.0f, -195.0f}, eng::Quaternion::identity());
    Wait(1);
    EXPECT_FALSE(bus.trollLights.RightBlinkerOn);
}

}  // namespace
