// The frame loop: the order of one frame, physics steps per frame, game time and the time scale.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "core_test_util.h"
#include "engine/core/time.h"

using namespace eng;
using coretest::Probe;
using coretest::Trace;
using coretest::WorldTest;

namespace {

using FrameLoop = WorldTest;

// A subsystem that writes its hooks into a trace.
class TraceSubsystem : public Subsystem {
public:
    explicit TraceSubsystem(World&) {}
    // Null until the test sets it, and the hooks write through it unchecked, so it must be
    // assigned before the first frame runs.
    Trace* trace = nullptr;
    void BeginFrame() override { trace->push_back("subsystem:BeginFrame"); }
    void PhysicsStep(float /*dt*/) override { trace->push_back("subsystem:PhysicsStep"); }
    void Render() override { trace->push_back("subsystem:Render"); }
};

// Records each callback, what input it sees, and runs one task per kind of wait.
class Recorder : public Component {
public:
    explicit Recorder(Trace* t) : trace(t) {}
    Trace* trace;
    // A Ref reads as none once its object is deleted. That lets Update ask for the destruction in
    // the first frame only, and lets EachEnd report whether the object is already gone.
    Ref<SceneObject> victim;
    void Add(const std::string& s) { trace->push_back(s); }
    // Only the key's down edge counts, not the held key. A callback's entry gets "+C" just in the
    // frame that delivers the press, so the second frame's entries come out bare although no
    // release was queued.
    std::string Keys() const { return Input::GetKeyDown(Key::C) ? "+C" : ""; }
    void Start() override { Add("Start" + Keys()); }
    void FixedUpdate() override { Add("FixedUpdate" + Keys()); }
    void Update() override {
        Add("Update" + Keys());
        if (victim) world().Destroy(victim.get());
    }
    void LateUpdate() override { Add("LateUpdate"); }

    // The three tasks loop for ever and wait before they write, so starting one leaves no entry,
    // and each resumption leaves exactly one. The trace therefore shows both where in the frame a
    // wait ends and how often.
    Task EachStep() {
        for (;;) {
            co_await NextPhysicsStep{};
            Add("task:NextPhysicsStep");
        }
    }
    Task EachFrame() {
        for (;;) {
            co_await NextFrame{};
            Add("task:NextFrame");
        }
    }
    Task EachEnd() {
        for (;;) {
            co_await EndOfFrame{};
            Add(std::string("task:EndOfFrame") + (victim ? " victim alive" : " victim gone"));
        }
    }
};

// Has no update callbacks, so its entries in the trace mark nothing but the point at which
// destruction happens.
class Victim : public Component {
public:
    explicit Victim(Trace* t) : trace(t) {}
    Trace* trace;
    void OnDisable() override { trace->push_back("victim:OnDisable"); }
    void OnDestroy() override { trace->push_back("victim:OnDestroy"); }
};

}  // namespace

TEST_F(FrameLoop, OneFrameRunsInTheDocumentedOrder) {
    // Asking for the subsystem creates it, so this has to come before the first frame for
    // BeginFrame to be in the trace.
    world.GetSubsystem<TraceSubsystem>().trace = &trace;
    SceneObject* o = world.CreateObject("O");
    Recorder* r = o->AddComponent<Recorder>(&trace);
    SceneObject* v = world.CreateObject("Victim");
    v->AddComponent<Victim>(&trace);
    r->victim = v;
    // Tasks begun between frames: their waits count the coming frame as the next one.
    r->StartTask(r->EachStep());
    r->StartTask(r->EachFrame());
    r->StartTask(r->EachEnd());
    world.AddEndOfUpdateHook([&] { trace.push_back("hook"); });
    // Queued before the frame and turned into an edge by the frame's input phase, which is why
    // even Start, the first callback to run, already sees it.
    world.input().QueueKey(Key::C, true);

    world.Frame(0.04f);  // two physics steps
    EXPECT_EQ(trace, (Trace{
                         "subsystem:BeginFrame",   // 1. input edges, subsystems' frame start
                         "Start+C",                // 2. starts (input of this frame already there)
                         "FixedUpdate+C",          // 3. physics steps: fixed updates,
                         "subsystem:PhysicsStep",  //    simulation,
                         "task:NextPhysicsStep",   //    tasks waiting for the step
                         "FixedUpdate+C",          //    the same key edge in every step of the frame
                         "subsystem:PhysicsStep", "task:NextPhysicsStep",
                         "Update+C",          // 4. updates
                         "task:NextFrame",    // 5. frame tasks
                         "LateUpdate",        // 6. late updates
                         "hook",              // 7. end-of-update hooks
                         "victim:OnDisable",  // 8. destruction
                         "victim:OnDestroy",
                         "subsystem:Render",             // 9. rendering
                         "task:EndOfFrame victim gone",  // 10. end of frame, after destruction
                     }));
    trace.clear();
    // One step's worth of time. What happens once is missing from this trace: Start, the key edge
    // and the victim's destruction. The hook runs again because it stays registered.
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"subsystem:BeginFrame", "FixedUpdate", "subsystem:PhysicsStep",
                            "task:NextPhysicsStep", "Update", "task:NextFrame", "LateUpdate", "hook",
                            "subsystem:Render", "task:EndOfFrame victim gone"}));
}

TEST_F(FrameLoop, FrameCountCountsTheFrameBeingRun) {
    EXPECT_EQ(world.time().frameCount, 0);
    // Starts at a value no frame can have, so an Update that did not run is told apart from one
    // that saw frame 0.
    long long seen = -1;
    class Counter : public Component {
    public:
        explicit Counter(long long* s) : seen(s) {}
        long long* seen;
        void Update() override { *seen = Time::frameCount(); }
    };
    world.CreateObject("O")->AddComponent<Counter>(&seen);
    world.Frame(0.02f);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(world.time().frameCount, 1);
}

// One row of the step table: run `frames` frames of `dt` real seconds at `timeScale`, then expect
// `steps` physics steps and `gameTime` seconds. The text in `what` also becomes the test's name,
// so it must stay unique after its punctuation is replaced.
struct StepCase {
    const char* what;
    float dt;
    float timeScale;
    int frames;
    long long steps;
    double gameTime;
};

class FixedSteps : public WorldTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FixedSteps, PerFrame) {
    const StepCase& c = GetParam();
    world.time().timeScale = c.timeScale;
    int fixed = 0;
    class Count : public Component {
    public:
        explicit Count(int* n_) : n(n_) {}
        int* n;
        void FixedUpdate() override { ++*n; }
    };
    world.CreateObject("O")->AddComponent<Count>(&fixed);
    for (int i = 0; i < c.frames; ++i) world.Frame(c.dt);
    EXPECT_EQ(world.time().physicsStepCount, c.steps);
    // The component's own count must match the world's: one FixedUpdate per step, including the
    // steps of the very first frame, since Start comes before them.
    EXPECT_EQ(fixed, c.steps);
    // Frame times are floats such as 0.02f, which is not exactly 0.02, so the sums get a
    // tolerance. The step counts above get none: round-off must not lose or add a step.
    EXPECT_NEAR(world.time().frameTime, c.gameTime, 1e-5);
    // Physics time advances in whole steps and can lag behind frame time. In the hitch row 16
    // steps give 0.32 s while the frame clock shows 0.333 s.
    EXPECT_NEAR(world.time().fixedTime, static_cast<double>(c.steps) * 0.02, 1e-5);
    EXPECT_EQ(world.time().frameCount, c.frames);
}

// Steps are the scaled time divided by the 0.02 s step, with the remainder carried between frames.
// Half the step: 10 x 0.01 = 0.1 s, so 5 steps, one every second frame. Hitch: 0.333 / 0.02 =
// 16.67, so 16 steps run and the rest waits.
INSTANTIATE_TEST_SUITE_P(Table, FixedSteps,
                         ::testing::Values(StepCase{"exactly the step", 0.02f, 1, 10, 10, 0.2},
                                           StepCase{"half the step", 0.01f, 1, 10, 5, 0.1},
                                           StepCase{"two and a half steps", 0.05f, 1, 4, 10, 0.2},
                                           StepCase{"sixty per second", 1.0f / 60, 1, 60, 50, 1.0},
                                           StepCase{"double speed", 0.02f, 2, 10, 20, 0.4},
                                           StepCase{"half speed", 0.02f, 0.5f, 10, 5, 0.1},
                                           StepCase{"paused", 0.02f, 0, 10, 0, 0.0},
                                           // A long frame counts as at most a third of a second of game time.
                                           StepCase{"hitch", 1.0f, 1, 1, 16, 1.0 / 3}),
                         [](const ::testing::TestParamInfo<StepCase>& i) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "half the step" becomes "half_the_step".
                             std::string n = i.param.what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(FrameLoop, TimeValuesInsideAndOutsideTheStep) {
    // Each field starts at a value the test does not expect, so a callback that was skipped fails
    // the checks instead of passing by default.
    struct Seen {
        float fixedDt = -1, updateDt = -1;
        bool inStep = false, inStepDuringUpdate = true;
        double stepTime = -1;
    } seen;
    class Look : public Component {
    public:
        explicit Look(Seen* s_) : s(s_) {}
        Seen* s;
        void FixedUpdate() override {
            // The same call answers differently by caller: the fixed step length inside
            // FixedUpdate, the frame's own time inside Update. The 0.03 s frame holds one 0.02 s
            // step and leaves 0.01 s over.
            s->fixedDt = Time::deltaTime();
            s->inStep = Time::inFixedTimeStep();
            s->stepTime = Time::timeAsDouble();
        }
        void Update() override {
            s->updateDt = Time::deltaTime();
            s->inStepDuringUpdate = Time::inFixedTimeStep();
        }
    };
    world.CreateObject("O")->AddComponent<Look>(&seen);
    world.Frame(0.03f);
    EXPECT_FLOAT_EQ(seen.fixedDt, 0.02f);
    EXPECT_TRUE(seen.inStep);
    EXPECT_FLOAT_EQ(seen.updateDt, 0.03f);
    EXPECT_FALSE(seen.inStepDuringUpdate);
    EXPECT_NEAR(seen.stepTime, 0.0, 1e-9);  // the step's own start time
    EXPECT_NEAR(Time::time(), 0.03f, 1e-6f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.03f);
}

TEST_F(FrameLoop, TimeScaleZeroFreezesGameTimeButNotFrames) {
    class Paused : public Component {
    public:
        int updates = 0, lates = 0, fixed = 0, frames = 0, untils = 0, seconds = 0;
        bool flag = false;
        void FixedUpdate() override { ++fixed; }
        void Update() override { ++updates; }
        void LateUpdate() override { ++lates; }
        Task Frames() {
            for (;;) {
                co_await NextFrame{};
                ++frames;
            }
        }
        Task Untils() {
            for (;;) {
                // The condition is tested once a frame, and a new wait holds until the next frame
                // even if the condition is already true. Without that, this loop would spin for
                // ever inside one frame once the flag is set.
                co_await WaitUntil{[this] { return flag; }};
                ++untils;
            }
        }
        Task Seconds() {
            co_await WaitSeconds{0.1f};
            ++seconds;
        }
    };
    Paused* p = world.CreateObject("O")->AddComponent<Paused>();
    p->StartTask(p->Frames());
    p->StartTask(p->Untils());
    p->StartTask(p->Seconds());
    world.Frame(0.02f);
    world.Frame(0.02f);  // 0.04 s of the 0.1 s wait gone
    ASSERT_EQ(p->fixed, 2);

    world.time().timeScale = 0;
    // Set after two frames, so the WaitUntil loop gets through in the 20 paused frames only, while
    // the NextFrame loop counts all 22.
    p->flag = true;
    for (int i = 0; i < 20; ++i) world.Frame(0.02f);
    EXPECT_EQ(p->fixed, 2);  // no physics steps
    EXPECT_EQ(p->updates, 22);
    EXPECT_EQ(p->lates, 22);
    EXPECT_EQ(p->frames, 22);
    EXPECT_EQ(p->untils, 20);
    EXPECT_EQ(p->seconds, 0);  // game-time waits stand still
    EXPECT_NEAR(world.time().frameTime, 0.04, 1e-6);
    EXPECT_EQ(world.time().deltaTime, 0.0f);
    EXPECT_FLOAT_EQ(world.time().unscaledDeltaTime, 0.02f);

    // The wait resumes with the 0.04 s it had before the pause. Two more frames make 0.08 s and
    // the third reaches 0.1 s; those three frames also bring the physics steps from 2 to 5.
    world.time().timeScale = 1;
    for (int i = 0; i < 2; ++i) world.Frame(0.02f);
    EXPECT_EQ(p->seconds, 0);  // 0.08 s
    world.Frame(0.02f);        // 0.1 s, give or take the round-off of float frame times
    EXPECT_EQ(p->seconds, 1);
    EXPECT_EQ(p->fixed, 5);
}

TEST_F(FrameLoop, RunForCountsGameTimeOrFramesWhenPaused) {
    // 1.0 / 0.02 = 50 frames. The division is not exact in floats, so a running sum compared too
    // strictly would give one frame more or less.
    world.RunFor(1.0f, 0.02f);
    EXPECT_EQ(world.time().frameCount, 50);
    // Game time stands still at scale zero, so the length is counted in frames of the given real
    // time instead: 1.0 / 0.1 = 10 more, 60 in all.
    world.time().timeScale = 0;
    world.RunFor(1.0f, 0.1f);
    EXPECT_EQ(world.time().frameCount, 60);
    world.time().timeScale = 1e-30f;  // moves, but too little to ever add up
    // Each frame adds about 1e-31 s, so a loop waiting for half a second of game time would not
    // end. The frame count bounds it: 0.5 / 0.1 = 5 more, 65 in all.
    world.RunFor(0.5f, 0.1f);
    EXPECT_EQ(world.time().frameCount, 65);
}

TEST_F(FrameLoop, AHugeTimeScaleDoesNotPileUpSteps) {
    // The limit of a third of a second seen in the hitch row applies before scaling. Applied to
    // the scaled time it would leave only 16 steps due here, not 100.
    world.time().timeScale = 100;
    world.Frame(0.02f);  // two seconds of game time: 100 steps due, at most 64 run
    EXPECT_EQ(world.time().physicsStepCount, 64);
    // The 36 steps that did not run are dropped, not carried over. If they stayed in the
    // accumulator, the next frame would run 37 steps instead of the one expected below.
    EXPECT_LT(world.time().accumulator, world.time().fixedDeltaTime);
    world.time().timeScale = 1;
    world.Frame(0.02f);
    EXPECT_EQ(world.time().physicsStepCount, 65);
}

TEST_F(FrameLoop, BadFrameTimesAndTimeScalesCountAsZero) {
    world.Frame(-1.0f);
    world.Frame(std::nanf(""));
    world.Frame(INFINITY);
    // A bad frame time still makes a frame; it only moves no time.
    EXPECT_EQ(world.time().frameCount, 3);
    EXPECT_EQ(world.time().frameTime, 0.0);
    EXPECT_EQ(world.time().physicsStepCount, 0);
    for (float bad : {std::nanf(""), INFINITY, -2.0f}) {
        // Written straight into the field, past the checks of Time::SetTimeScale, so it is the
        // frame itself that has to treat the value as zero.
        world.time().timeScale = bad;
        world.Frame(0.02f);
    }
    EXPECT_EQ(world.time().frameTime, 0.0);
    EXPECT_EQ(world.time().physicsStepCount, 0);
    // The setter stores zero in place of a bad value, so reading the scale back gives a usable
    // number.
    Time::SetTimeScale(std::nanf(""));
    EXPECT_EQ(Time::timeScale(), 0.0f);
    Time::SetTimeScale(-1);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    Time::SetTimeScale(1);
    // One normal frame gives exactly one step. A NaN or infinity that had slipped into the
    // accumulator or the clock would still spoil the count here.
    world.Frame(0.02f);
    EXPECT_EQ(world.time().physicsStepCount, 1);
}

TEST_F(FrameLoop, ThrowingHooksAndSubsystemsAreLoggedAndTheFrameGoesOn) {
    class Bad : public Subsystem {
    public:
        explicit Bad(World&) {}
        void PhysicsStep(float) override { throw std::runtime_error("solver blew up"); }
    };
    // Only the creation matters, so the returned reference is dropped.
    world.GetSubsystem<Bad>();
    world.AddEndOfUpdateHook([] { throw std::runtime_error("hook failed"); });
    int updates = 0;
    class U : public Component {
    public:
        explicit U(int* n_) : n(n_) {}
        int* n;
        void Update() override { ++*n; }
    };
    world.CreateObject("O")->AddComponent<U>(&updates);
    world.Frame(0.02f);
    world.Frame(0.02f);
    EXPECT_EQ(updates, 2);
    // Two throws a frame, one from the single physics step and one from the hook, over two frames.
    // The hook runs after Update, so it takes the second frame's update to show that its exception
    // did not end the loop.
    EXPECT_EQ(CountLogs(LogLevel::Exception), 4);
}

// Subsystems are found by their type, each world its own; while a world is torn down (the newest
// first) one already gone is not found by those that remain.
TEST(Subsystems, EachWorldFindsItsOwnAndNoneThatIsGone) {
    struct Late : Subsystem {
        explicit Late(World&) {}
    };
    struct Early : Subsystem {
        explicit Early(World& w) : world(w) {}
        // Runs while the world is being torn down and asks it for a subsystem made later, hence
        // already destroyed. The pointer is written unchecked, so each Early needs it set before
        // its world ends.
        ~Early() override { *lateSeenAtTeardown = world.FindSubsystem<Late>() != nullptr; }
        World& world;
        bool* lateSeenAtTeardown = nullptr;
    };
    // Declared outside the block because the destructors write to it, and true at first so that
    // only such a write can make the check pass.
    bool lateSeen = true;
    {
        World a;
        EXPECT_EQ(a.FindSubsystem<Early>(), nullptr);
        Early& early = a.GetSubsystem<Early>();
        early.lateSeenAtTeardown = &lateSeen;
        EXPECT_EQ(a.FindSubsystem<Early>(), &early);
        EXPECT_EQ(a.FindSubsystem<Late>(), nullptr) << "another type is not made by asking for one";
        Late& late = a.GetSubsystem<Late>();
        EXPECT_EQ(&a.GetSubsystem<Late>(), &late);
        World b;
        EXPECT_EQ(b.FindSubsystem<Early>(), nullptr) << "another world has its own";
        EXPECT_NE(&b.GetSubsystem<Early>(), &early);
        EXPECT_EQ(a.FindSubsystem<Early>(), &early);
        // World b ends before a, so its Early writes first, finding no Late because b never had
        // one. The value checked at the end is the one written by a's Early.
        b.GetSubsystem<Early>().lateSeenAtTeardown = &lateSeen;
    }
    EXPECT_FALSE(lateSeen);
}

TEST_F(FrameLoop, WorldsMayEndInAnyOrder) {
    // Made with new so that the older world can be deleted first, which block scope would not
    // allow. Deleting a world that is not the current one must leave the current one alone.
    auto* a = new World;
    auto* b = new World;
    EXPECT_EQ(&World::Current(), b);
    delete a;
    EXPECT_EQ(&World::Current(), b);
    delete b;
    EXPECT_EQ(&World::Current(), &world);  // the fixture's world again, not a dangling one
}

namespace {

// Holds the thread for at least `ms` milliseconds of the real clock.
void Spin(double ms) {
    // Reads the same clock the phases are timed with, and spins instead of sleeping, so the
    // measured time cannot come out below `ms`. With zero it returns at once.
    const auto until = FramePhases::Clock::now() + std::chrono::duration<double, std::milli>(ms);
    while (FramePhases::Clock::now() < until) {
    }
}

// Spends its time in the one phase it is told to: each phase of the frame loop then shows at least
// that time, whatever else the machine is doing.
class Slow : public Component {
public:
    FramePhases::Phase phase = FramePhases::Update;
    // Zero until the test sets it, so the first frame of each case is a fast one.
    double ms = 0;
    void FixedUpdate() override { At(FramePhases::FixedSteps); }
    void Update() override { At(FramePhases::Update); }
    void LateUpdate() override { At(FramePhases::LateUpdate); }
    void OnDestroy() override { At(FramePhases::EndOfFrame); }
    // Each callback and task passes the phase it expects to be timed in, and only the chosen one
    // spends time. Time booked under a different phase therefore shows up as a failed check.
    void At(FramePhases::Phase p) const {
        if (p == phase) Spin(ms);
    }
    Task AfterUpdates() {
        for (;;) {
            co_await NextFrame{};
            At(FramePhases::Tasks);
        }
    }
    Task AtTheEnd() {
        for (;;) {
            co_await EndOfFrame{};
            At(FramePhases::EndOfFrame);
        }
    }
};

class SlowSubsystem : public Subsystem {
public:
    explicit SlowSubsystem(World&) {}
    FramePhases::Phase phase = FramePhases::Input;
    double ms = 0;
    void BeginFrame() override {
        if (phase == FramePhases::Input) Spin(ms);
    }
    void PhysicsStep(float) override {
        if (phase == FramePhases::FixedSteps) Spin(ms);
    }
    void Render() override {
        if (phase == FramePhases::Render) Spin(ms);
    }
};

TEST_F(FrameLoop, EachPhaseIsTimedWhereItsWorkRuns) {
    constexpr double kMs = 8;
    struct Case {
        FramePhases::Phase phase;
        bool bySubsystem;
        bool byDestruction;
    };
    // A phase appears more than once where different work runs in it: components and subsystems in
    // the fixed steps, tasks and OnDestroy at the end of the frame.
    const Case cases[] = {
        {FramePhases::Input, true, false},      {FramePhases::FixedSteps, false, false},
        {FramePhases::FixedSteps, true, false}, {FramePhases::Update, false, false},
        {FramePhases::Tasks, false, false},     {FramePhases::LateUpdate, false, false},
        {FramePhases::Render, true, false},     {FramePhases::EndOfFrame, false, false},
        {FramePhases::EndOfFrame, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FramePhases::kNames[c.phase]) + (c.bySubsystem ? " (subsystem)" : "") +
                     (c.byDestruction ? " (destruction)" : ""));
        // A new world for each case, so that the frame count starts over and no earlier slow frame
        // is left in the averages.
        World w;
        SceneObject* o = w.CreateObject("Slow");
        Slow* s = o->AddComponent<Slow>();
        s->StartTask(s->AfterUpdates());
        s->StartTask(s->AtTheEnd());
        SlowSubsystem& sub = w.GetSubsystem<SlowSubsystem>();
        w.Frame(0.02f);  // starts
        EXPECT_EQ(w.phases().frames(), 1);
        if (c.bySubsystem) {
            sub.phase = c.phase;
            sub.ms = kMs;
        } else if (c.byDestruction) {
            s->phase = c.phase;
            s->ms = kMs;
            // Deferred, so OnDestroy runs inside the next frame. The object's end-of-frame task is
            // gone by then, which leaves OnDestroy alone to spend the time. Neither `o` nor `s`
            // may be used after that frame.
            w.Destroy(o);
        } else {
            s->phase = c.phase;
            s->ms = kMs;
        }
        w.Frame(0.02f);  // one fixed step
        const FramePhases& f = w.phases();
        // Only a lower bound: a busy machine can stretch a phase but not shorten it.
        EXPECT_GE(f.last(c.phase), kMs);
        EXPECT_GE(f.lastTotal(), kMs);
        // The average moves towards the slow frame by its weight.
        EXPECT_GT(f.average(c.phase), kMs / 30);
        EXPECT_LT(f.average(c.phase), f.last(c.phase));
    }
}

}  // namespace
