/*
 * Drives an Animator with controllers built in code and checks its state, the animated pose and
 * the logged warnings after a counted number of frames. Many tests take DoorController, change
 * their own copy and pass it to MakeDoor, which hangs a leaf below a door in the fixture's world.
 * Parameters set on the animator show in its state once Frames steps the world at 32 frames to the
 * second, so expected angles and progress follow from the frame count. Warnings are counted
 * through a log capture that is opened before the calls that should cause them.
 */
#include <gtest/gtest.h>

#include "engine/anim/anim.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "tests/support/log_lines.h"

using namespace eng;

namespace {

constexpr float kDt = 1.0f / 32;  // exact in binary, so frame times add up to whole seconds

using LogCapture = trolleysim_test::LogLines;

// The vectors are Euler angles in degrees. An empty target means the animator's own object, which
// the looping test relies on.
AnimTrack Rotation(const std::string& target, Vector3 from, Vector3 to) {
    AnimTrack t;
    t.target = target;
    t.property = "localRotation";
    t.from = from;
    t.to = to;
    return t;
}

// The transition gets a single condition with threshold 0. Comparing modes such as "greater" need
// the threshold filled in afterwards, as the parameter test does.
AnimTransition When(const std::string& from, const std::string& to, const std::string& param, float seconds,
                    const std::string& mode = "if") {
    AnimTransition t;
    t.from = from;
    t.to = to;
    t.duration = seconds;
    t.conditions.push_back(AnimCondition{param, mode, 0});
    return t;
}

// A door leaf on a hinge below the animator's object: "Open" swings it 90 degrees in 1 s, "Close"
// back; the states hold their poses and the transitions do the moving.
AnimatorController DoorController() {
    // "Open" and "Close" are two separate parameters as well as state names. Tests rely on the
    // order here: states[0] and transitions[0] belong to closed and opening, states[1] to open.
    AnimatorController c;
    c.name = "DoorLeaf";
    c.states = {AnimState{"Close", 0, false, 1, {Rotation("Leaf", {0, 0, 0}, {0, 0, 0})}},
                AnimState{"Open", 0, false, 1, {Rotation("Leaf", {0, 90, 0}, {0, 90, 0})}}};
    c.transitions = {When("Close", "Open", "Open", 1), When("Open", "Close", "Close", 1)};
    return c;
}

class AnimatorTest : public ::testing::Test {
protected:
    // The leaf is created before the controller is set, so the track target "Leaf" is there to be
    // found. Each call overwrites door and leaf: after a second call they point at the newest
    // door, while the earlier one stays in the world and keeps running.
    Animator* MakeDoor(AnimatorController c = DoorController()) {
        door = world.CreateObject("Door");
        leaf = world.CreateObject("Leaf", &door->transform());
        auto* a = door->AddComponent<Animator>();
        a->SetController(std::move(c));
        return a;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(kDt);
    }
    // This is the size of the turn without its direction, so a leaf swung the wrong way by 90
    // degrees reads the same. Where the direction matters, compare with the full rotation instead.
    float LeafAngle() const {
        return Quaternion::Angle(Quaternion::identity(), leaf->transform().localRotation());
    }

    World world;
    SceneObject* door = nullptr;
    SceneObject* leaf = nullptr;
};

}  // namespace

TEST_F(AnimatorTest, DoorOpensInTheTransitionTimeAndClosesAgain) {
    Animator* a = MakeDoor();
    Frames(2);
    EXPECT_EQ(a->GetCurrentStateName(), "Close");
    EXPECT_NEAR(LeafAngle(), 0, 1e-3);

    // Opening looks at "Open" and closing at "Close", so a caller sets both. With "Close" left
    // true the door would start to shut again once it had opened.
    a->SetBool("Open", true);
    a->SetBool("Close", false);
    // 16 of the 32 frames are half a second: progress 0.5 and 45 of 90 degrees.
    Frames(16);
    EXPECT_TRUE(a->IsInTransition());
    EXPECT_EQ(a->GetNextStateName(), "Open");
    EXPECT_NEAR(a->transitionProgress(), 0.5f, 1e-4);
    EXPECT_NEAR(LeafAngle(), 45, 0.5);
    // Frame 31 is still inside the transition; the next one completes it, which pins its length to
    // exactly 32 frames.
    Frames(15);
    EXPECT_TRUE(a->IsInTransition());
    Frames(1);  // 32 frames: one second
    EXPECT_FALSE(a->IsInTransition());
    EXPECT_EQ(a->GetCurrentStateName(), "Open");
    EXPECT_LT(Quaternion::Angle(leaf->transform().localRotation(), Quaternion::Euler(0, 90, 0)), 0.05f);

    a->SetBool("Open", false);
    a->SetBool("Close", true);
    Frames(32);
    EXPECT_EQ(a->GetCurrentStateName(), "Close");
    EXPECT_FALSE(a->IsInTransition());
    EXPECT_NEAR(LeafAngle(), 0, 0.05);
}

// A state can do the moving itself: its tracks run from `from` to `to` over its duration.
TEST_F(AnimatorTest, StateTracksRunOverTheStateDuration) {
    AnimatorController c = DoorController();
    // The open state now turns the leaf from 0 to 90 degrees and slides it from x = 0 to 1, both
    // over 2 s.
    c.states[1].duration = 2;
    c.states[1].tracks[0].from = {0, 0, 0};
    AnimTrack slide;
    slide.target = "Leaf";
    slide.property = "localPosition";
    slide.from = {0, 0, 0};
    slide.to = {1, 0, 0};
    c.states[1].tracks.push_back(slide);
    // An instant transition puts the animator in "Open" in the first frame, so the state's own
    // clock covers every frame counted below. After 32 frames that is 1 s of 2, which gives time
    // 0.5, 45 degrees and x = 0.5.
    c.transitions[0].duration = 0;
    Animator* a = MakeDoor(c);
    a->SetBool("Open", true);
    Frames(32);
    EXPECT_EQ(a->GetCurrentStateName(), "Open");
    EXPECT_NEAR(a->GetCurrentStateNormalizedTime(), 0.5f, 1e-4);
    EXPECT_NEAR(LeafAngle(), 45, 0.5);
    EXPECT_NEAR(leaf->transform().localPosition().x, 0.5f, 1e-4);
    // 96 frames in total are 3 s, and 3 / 2 gives the normalized time of 1.5.
    Frames(64);
    EXPECT_NEAR(a->GetCurrentStateNormalizedTime(), 1.5f, 1e-4);  // counts on; the pose holds
    EXPECT_NEAR(LeafAngle(), 90, 0.05);
    EXPECT_NEAR(leaf->transform().localPosition().x, 1.0f, 1e-5);
}

// Closing while the doors are still opening waits for the opening to end, then closes from there.
TEST_F(AnimatorTest, ATransitionIsNotInterrupted) {
    Animator* a = MakeDoor();
    a->SetBool("Open", true);
    Frames(8);
    // The request to close arrives a quarter of a second into the opening. It stays set as a bool,
    // so it is still there to be acted on when the opening ends.
    a->SetBool("Open", false);
    a->SetBool("Close", true);
    // 8 + 23 = 31 frames, one short of the full opening. Frame 32 lands in "Open" and only frame
    // 33 begins the way back.
    Frames(23);
    EXPECT_EQ(a->GetNextStateName(), "Open");
    Frames(1);
    EXPECT_EQ(a->GetCurrentStateName(), "Open");
    Frames(1);
    EXPECT_EQ(a->GetNextStateName(), "Close");
    Frames(32);
    EXPECT_EQ(a->GetCurrentStateName(), "Close");
    EXPECT_NEAR(LeafAngle(), 0, 0.05);
}

TEST_F(AnimatorTest, UnknownParametersAreIgnoredWithOneWarning) {
    Animator* a = MakeDoor();
    // The capture starts after the door is made, so it counts only what the calls below log.
    LogCapture log;
    a->SetBool("Opne", true);
    a->SetBool("Opne", true);
    a->SetTrigger("Opne");
    EXPECT_FALSE(a->GetBool("Opne"));
    EXPECT_FALSE(a->HasParameter("Opne"));
    // Three calls with the same unknown name give one warning between them, whether they set a
    // bool or a trigger.
    EXPECT_EQ(log.CountContaining(LogLevel::Warning, "'Opne'"), 1);
    Frames(40);
    EXPECT_EQ(a->GetCurrentStateName(), "Close");
    // The known ones need no declaration: the conditions name them.
    EXPECT_TRUE(a->HasParameter("Open"));
    EXPECT_TRUE(a->HasParameter("Close"));
    // Counting by "Animator" covers the other messages too: reading or asking for an unknown name
    // adds no warning of its own.
    EXPECT_EQ(log.CountContaining(LogLevel::Warning, "Animator"), 1);
}

// The full-screen fade: a float "alpha" that the interface binds, driven by "Out".
TEST_F(AnimatorTest, FadeDrivesABoundFloat) {
    AnimatorController c;
    c.name = "Fade";
    AnimTrack alpha;
    alpha.property = "float";
    alpha.name = "alpha";
    c.states = {AnimState{"Clear", 0, false, 1, {alpha}}, AnimState{"Out", 1, false, 1, {alpha}}};
    // A float track keeps its value in the x component. "Clear" holds 0, while "Out" runs from 0
    // to 1 over its duration of 1 s.
    c.states[1].tracks[0].to = {1, 0, 0};
    // One bool drives both directions. Fading out starts at once and takes the state's second,
    // while coming back is a 0.5 s blend that begins when "Out" is false.
    c.transitions = {When("Clear", "Out", "Out", 0), When("Out", "Clear", "Out", 0.5f, "ifNot")};
    Animator* a = world.CreateObject("Fade")->AddComponent<Animator>();
    a->SetController(c);
    std::vector<float> seen;
    a->BindFloat("alpha", [&](float v) { seen.push_back(v); });
    Frames(1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 0.0f);
    a->SetBool("Out", true);
    Frames(16);
    EXPECT_NEAR(seen.back(), 0.5f, 1e-4);
    Frames(16);
    EXPECT_NEAR(a->GetAnimatedFloat("alpha"), 1.0f, 1e-5);
    // The bound callback saw a value that never stepped back during the fade out. This has to be
    // checked before the way back adds falling values to the list.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    a->SetBool("Out", false);
    // 8 frames are 0.25 s, half of the blend back.
    Frames(8);
    EXPECT_NEAR(a->GetAnimatedFloat("alpha"), 0.5f, 1e-4);  // blending back from 1 to 0 over 0.5 s
    Frames(8);
    EXPECT_NEAR(a->GetAnimatedFloat("alpha"), 0.0f, 1e-5);
    // The second argument is what an unknown float name returns.
    EXPECT_EQ(a->GetAnimatedFloat("none", -1), -1);
}

TEST_F(AnimatorTest, GameTimeStopsItUnlessUnscaled) {
    Animator* a = MakeDoor();
    // With a time scale of 0 the frames still run, but game time stands still and the leaf does
    // not move.
    world.time().timeScale = 0;
    a->SetBool("Open", true);
    Frames(40);
    EXPECT_NEAR(LeafAngle(), 0, 1e-3);
    // "Open" is still set from before, so switching to unscaled time is enough: 40 frames cover
    // the 32 that the opening needs.
    a->unscaledTime = true;
    Frames(40);
    EXPECT_EQ(a->GetCurrentStateName(), "Open");
}

// One row of the condition table. The setter is a plain function pointer, so its lambda cannot
// capture anything and has to use the fixed parameter name "p".
struct ParamCase {
    const char* what;
    const char* type;
    const char* mode;
    float threshold;
    void (*set)(Animator&);
    bool fires;
};

TEST_F(AnimatorTest, ConditionsOnEachParameterType) {
    // The comparisons are strict: 0.5 is not greater than a threshold of 0.5. A declared bool that
    // nobody sets reads as false, so "ifNot" fires on it.
    const ParamCase cases[] = {
        {"bool true", "bool", "if", 0, [](Animator& a) { a.SetBool("p", true); }, true},
        {"bool false", "bool", "if", 0, [](Animator& a) { a.SetBool("p", false); }, false},
        {"bool not set", "bool", "ifNot", 0, [](Animator&) {}, true},
        {"float above", "float", "greater", 0.5f, [](Animator& a) { a.SetFloat("p", 0.6f); }, true},
        {"float at threshold", "float", "greater", 0.5f, [](Animator& a) { a.SetFloat("p", 0.5f); }, false},
        {"float below", "float", "less", 0.5f, [](Animator& a) { a.SetFloat("p", 0.4f); }, true},
        {"int equals", "int", "equals", 3, [](Animator& a) { a.SetInteger("p", 3); }, true},
        {"int differs", "int", "notEqual", 3, [](Animator& a) { a.SetInteger("p", 3); }, false},
        {"trigger", "trigger", "if", 0, [](Animator& a) { a.SetTrigger("p"); }, true},
        {"trigger reset", "trigger", "if", 0,
         [](Animator& a) {
             a.SetTrigger("p");
             a.ResetTrigger("p");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnimatorController ctl = DoorController();
        ctl.parameters = {AnimParameter{"p", c.type, 0}};
        // Replacing the whole list leaves no way back to "Close", and a duration of 0 lets one
        // frame decide whether the condition fired.
        ctl.transitions = {When("Close", "Open", "p", 0, c.mode)};
        ctl.transitions[0].conditions[0].threshold = c.threshold;
        // Doors from earlier rows remain in the world, so each check goes through the pointer
        // returned here.
        Animator* a = MakeDoor(ctl);
        c.set(*a);
        Frames(1);
        EXPECT_EQ(a->GetCurrentStateName(), c.fires ? "Open" : "Close");
    }
}

TEST_F(AnimatorTest, ATriggerIsUsedUpByItsTransition) {
    AnimatorController ctl = DoorController();
    ctl.parameters = {AnimParameter{"Toggle", "trigger", 0}};
    // Both directions wait for the same trigger and take no time, so a trigger that stayed set
    // would send the door straight back.
    ctl.transitions = {When("Close", "Open", "Toggle", 0), When("Open", "Close", "Toggle", 0)};
    Animator* a = MakeDoor(ctl);
    a->SetTrigger("Toggle");
    Frames(3);
    EXPECT_EQ(a->GetCurrentStateName(), "Open");  // once, not back and forth
    // GetBool reads triggers as well, and false shows that the transition consumed it.
    EXPECT_FALSE(a->GetBool("Toggle"));
}

// A transition without conditions leaves its state at the state's end.
TEST_F(AnimatorTest, ExitTime) {
    AnimatorController ctl = DoorController();
    // Half a second is 16 frames. After exactly 16 the animator is still in "Close", and it has
    // moved on by frame 18, so the check leaves a frame of slack at the boundary.
    ctl.states[0].duration = 0.5f;
    AnimTransition t;
    t.from = "Close";
    t.to = "Open";
    t.duration = 0;
    ctl.transitions = {t};
    Animator* a = MakeDoor(ctl);
    Frames(16);
    EXPECT_EQ(a->GetCurrentStateName(), "Close");
    Frames(2);
    EXPECT_EQ(a->GetCurrentStateName(), "Open");
}

TEST_F(AnimatorTest, LoopingStateStartsOver) {
    AnimatorController ctl;
    ctl.states = {AnimState{"Walk", 1, true, 1, {Rotation("", {0, 0, 0}, {0, 0, 40})}}};
    Animator* a = world.CreateObject("Walker")->AddComponent<Animator>();
    a->SetController(ctl);
    // The normalized time keeps counting whole rounds, while the pose uses only the fraction: 2.5
    // gives 0.5, and half of 40 degrees is 20.
    Frames(80);  // 2.5 s
    EXPECT_NEAR(a->GetCurrentStateNormalizedTime(), 2.5f, 1e-4);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), a->transform().localRotation()), 20, 0.1);
}

TEST_F(AnimatorTest, DisablingResetsUnlessTheStateIsKept) {
    Animator* a = MakeDoor();
    a->SetBool("Open", true);
    Frames(40);
    // Disabling resets both the state and the parameters at once, without a frame in between.
    // Without the parameter reset the door would swing open again after it is enabled.
    door->SetActive(false);
    EXPECT_EQ(a->GetCurrentStateName(), "Close");
    EXPECT_FALSE(a->GetBool("Open"));
    door->SetActive(true);
    Frames(1);
    EXPECT_NEAR(LeafAngle(), 0, 1e-3);  // the default state's pose again

    // The second half switches the component instead of its object, and with this flag the state
    // and the parameter both survive.
    a->keepStateOnDisable = true;
    a->SetBool("Open", true);
    Frames(40);
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ(a->GetCurrentStateName(), "Open");
    EXPECT_TRUE(a->GetBool("Open"));
}

// Once a state holds its end pose it stops writing, so other code may move the same object.
TEST_F(AnimatorTest, AHeldPoseIsNotRewrittenEveryFrame) {
    Animator* a = MakeDoor();
    // These frames let the animator write its closed pose first; a move made before that could be
    // overwritten.
    Frames(2);
    leaf->transform().SetLocalPosition({0, 3, 0});
    leaf->transform().SetLocalEulerAngles({0, 10, 0});
    Frames(5);
    EXPECT_NEAR(LeafAngle(), 10, 0.01);
    // A new transition takes control again and still ends at the state's 90 degrees, although the
    // leaf was left at 10.
    a->SetBool("Open", true);
    Frames(32);
    EXPECT_NEAR(LeafAngle(), 90, 0.05);
}

TEST_F(AnimatorTest, BadControllerDataIsWarnedAndSkipped) {
    AnimatorController ctl = DoorController();
    // Five faults go into one otherwise working controller: a missing default state, an unknown
    // property, a missing target, a missing destination and an unknown condition mode. Each
    // carries a distinct word, so its warning can be counted separately.
    ctl.defaultState = "Ajar";
    ctl.states[1].tracks.push_back(AnimTrack{"Leaf", "colour", "", {}, {}, "linear"});
    ctl.states[1].tracks.push_back(Rotation("NoSuchChild", {0, 0, 0}, {0, 45, 0}));
    ctl.transitions.push_back(When("Close", "Nowhere", "Open", 0));
    ctl.transitions.push_back(When("Close", "Open", "Open", 0, "sometimes"));
    // The capture opens before MakeDoor because setting the controller may already log. Exactly
    // one warning per fault after 40 frames also shows that none is repeated each frame.
    LogCapture log;
    Animator* a = MakeDoor(ctl);
    a->SetBool("Open", true);
    Frames(40);
    EXPECT_EQ(a->GetCurrentStateName(), "Open");  // the good parts work
    EXPECT_NEAR(LeafAngle(), 90, 0.05);
    EXPECT_EQ(log.CountContaining(LogLevel::Warning, "'Ajar'"), 1);
    EXPECT_EQ(log.CountContaining(LogLevel::Warning, "'colour'"), 1);
    EXPECT_EQ(log.CountContaining(LogLevel::Warning, "'NoSuchChild'"), 1);
    EXPECT_EQ(log.CountContaining(LogLevel::Warning, "'Nowhere'"), 1);
    EXPECT_EQ(log.CountContaining(LogLevel::Warning, "'sometimes'"), 1);
}

TEST_F(AnimatorTest, EmptyControllerDoesNothing) {
    Animator* a = world.CreateObject("x")->AddComponent<Animator>();
    Frames(3);
    EXPECT_EQ(a->GetCurrentStateName(), "");
    EXPECT_FALSE(a->IsInTransition());
    // No controller was set, so the call has no state to find; the test only asks that it returns.
    a->Play("Anything");
}

TEST_F(AnimatorTest, PlayJumpsToAState) {
    Animator* a = MakeDoor();
    // Play skips the transition and applies the pose at once: no frame runs before the checks.
    a->Play("Open");
    EXPECT_EQ(a->GetCurrentStateName(), "Open");
    EXPECT_NEAR(LeafAngle(), 90, 0.05);
}

// A target destroyed under a running animator is skipped, not dereferenced.
TEST_F(AnimatorTest, DestroyedTargetIsSkipped) {
    Animator* a = MakeDoor();
    a->SetBool("Open", true);
    Frames(4);
    // The leaf goes a few frames into the opening, while its tracks are in use. The fixture's leaf
    // pointer is stale from here on, so the test checks only the state, which still runs through
    // to "Open".
    world.Destroy(leaf);
    Frames(40);
    EXPECT_EQ(a->GetCurrentStateName(), "Open");
}
