// Resumable tasks: when they run, what they wait for, who owns them and how they end.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core_test_util.h"

using namespace eng;
using coretest::Trace;
using coretest::WorldTest;

namespace {

using Tasks = WorldTest;

// A component that hosts the tasks of the tests and writes what they do into a trace.
class Host : public Component {
public:
    explicit Host(Trace* t) : trace(t) {}
    Trace* trace;
    // Until waits for this to become true and While waits for as long as it is false, so one
    // change ends both.
    bool flag = false;
    // Switched off by tests that want only the tasks' own lines in the trace.
    bool traceUpdates = true;
    // Set by the test from what StartTask returns, so it is still empty while the task runs its
    // first part.
    TaskHandle self;
    void Add(const std::string& s) { trace->push_back(s); }
    void Update() override {
        if (traceUpdates) Add("Update");
    }
    void LateUpdate() override {
        if (traceUpdates) Add("LateUpdate");
    }

    // With no wait inside, the co_return is what makes this function a coroutine.
    Task NoWaits() {
        Add("all at once");
        co_return;
    }
    Task TwoSteps() {
        Add("step 1");
        co_await NextFrame{};
        Add("step 2");
    }
    // Writes the number of the frame that resumed it, which shows how long the wait lasted.
    Task Seconds(float s) {
        co_await WaitSeconds{s};
        Add("after " + std::to_string(world().time().frameCount));
    }
    Task Until() {
        co_await WaitUntil{[this] { return flag; }};
        Add("until");
    }
    Task While() {
        co_await WaitWhile{[this] { return !flag; }};
        Add("while");
    }
    Task End() {
        co_await EndOfFrame{};
        Add("end");
    }
    Task Steps(int n) {
        for (int i = 0; i < n; ++i) {
            co_await NextPhysicsStep{};
            Add("step");
        }
    }
    Task Child(int frames) {
        Add("child begins");
        for (int i = 0; i < frames; ++i) co_await NextFrame{};
        Add("child ends");
    }
    // Awaiting a Task runs the child at once up to its first wait. The parent continues in the
    // same frame the child ends in, without losing a frame between them.
    Task Parent() {
        Add("parent begins");
        co_await Child(2);
        Add("parent resumes");
        co_await Child(0);  // no wait inside: runs straight through
        Add("parent ends");
    }
    // It waits before throwing, so the exception appears when a frame resumes the task and not
    // inside StartTask.
    Task ThrowingChild() {
        co_await NextFrame{};
        throw std::runtime_error("child failed");
    }
    // The child's exception comes out of the co_await here and ends this task too.
    Task ParentOfThrower() {
        co_await ThrowingChild();
        Add("never");
    }
    // The name is taken by value so that it is copied into the task's own frame. A reference would
    // dangle after the first wait, as callers pass temporaries.
    Task Forever(std::string name) {
        for (;;) {
            co_await NextFrame{};
            Add(name);
        }
    }
    Task StopsItself() {
        Add("a");
        co_await NextFrame{};
        Add("b");
        // Stopping a task from its own body cannot cut it off mid-run; it takes effect at the next
        // co_await.
        StopTask(self);
        Add("c");  // runs on to the next wait
        co_await NextFrame{};
        Add("never");
    }
    // A condition reading shared state, as a wait for a scene load reads the load's operation: the
    // task's local holds it, the conditions point at it.
    Task UntilShared(std::shared_ptr<bool> ready) {
        // The parameter and this local each keep a reference in the task's frame, so the raw
        // pointers given to the two conditions stay valid for as long as the task waits.
        std::shared_ptr<bool> mine = ready;
        co_await WaitUntil{[flag = mine.get()] { return *flag; }};
        Add("shared");
        // The flag is still true when this wait begins, so it has to drop back to false before the
        // task can finish.
        co_await WaitWhile{[flag = ready.get()] { return *flag; }};
        Add("shared again");
    }
    Task StartsAnother() {
        co_await NextFrame{};
        // The new task runs its first part inside this call, so "step 1" is traced before
        // "started".
        StartTask(TwoSteps());
        Add("started");
    }
};

// The world owns the component; the pointer is good until its object is destroyed or the world
// ends.
Host* MakeHost(World& w, Trace* t, const char* name = "Host") {
    return w.CreateObject(name)->AddComponent<Host>(t);
}

}  // namespace

TEST_F(Tasks, RunSynchronouslyToTheFirstWait) {
    Host* h = MakeHost(world, &trace);
    TaskHandle done = h->StartTask(h->NoWaits());
    EXPECT_EQ(trace, (Trace{"all at once"}));
    // The task finished inside StartTask, so the handle that comes back is already spent.
    EXPECT_FALSE(done.running());
    TaskHandle two = h->StartTask(h->TwoSteps());
    EXPECT_EQ(trace, (Trace{"all at once", "step 1"}));
    EXPECT_TRUE(two.running());
    EXPECT_EQ(world.runningTaskCount(), 1u);
    world.Frame(0.02f);
    // A task waiting for the next frame resumes between Update and LateUpdate.
    EXPECT_EQ(trace, (Trace{"all at once", "step 1", "Update", "step 2", "LateUpdate"}));
    EXPECT_FALSE(two);
    EXPECT_EQ(world.runningTaskCount(), 0u);
}

TEST_F(Tasks, WaitSecondsCountsGameTime) {
    Host* h = MakeHost(world, &trace);
    h->traceUpdates = false;
    // The longer wait is started first, so the trace below shows that tasks resume when they are
    // due, whatever order they were started in.
    h->StartTask(h->Seconds(0.25f));
    h->StartTask(h->Seconds(0.0f));
    for (int i = 0; i < 5; ++i) world.Frame(0.1f);
    // 0 s: the next frame. 0.25 s at 0.1 s a frame: the third frame (0.3 s).
    EXPECT_EQ(Only(trace, "after"), (Trace{"after 1", "after 3"}));
}

TEST_F(Tasks, WaitUntilAndWaitWhileAreTestedOncePerFrameFromTheNext) {
    Host* h = MakeHost(world, &trace);
    h->traceUpdates = false;
    h->flag = true;  // already true: still waits for the next frame
    h->StartTask(h->Until());
    h->StartTask(h->While());
    EXPECT_TRUE(Only(trace, "until").empty());
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"until", "while"}));

    trace.clear();
    h->flag = false;
    h->StartTask(h->Until());
    h->StartTask(h->While());
    // Two frames with the flag down must resume neither task.
    world.Frame(0.02f);
    world.Frame(0.02f);
    EXPECT_TRUE(trace.empty());
    h->flag = true;
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"until", "while"}));
}

TEST_F(Tasks, EndOfFrameResumesInTheSameFrameAfterEverythingElse) {
    Host* h = MakeHost(world, &trace);
    // A frame run beforehand gets the host's own Start out of the way, and clearing the trace
    // leaves just the frame under test.
    world.Frame(0.02f);
    trace.clear();
    class Starter : public Component {
    public:
        Host* h = nullptr;
        // The task begins in the middle of a frame's Update and still gets its end in that same
        // frame, after LateUpdate.
        void Update() override { h->StartTask(h->End()); }
    };
    world.CreateObject("S")->AddComponent<Starter>()->h = h;
    world.Frame(0.02f);  // the starter has its Start now and its first Update
    EXPECT_EQ(trace, (Trace{"Update", "LateUpdate", "end"}));
}

TEST_F(Tasks, NextPhysicsStepFollowsTheSteps) {
    Host* h = MakeHost(world, &trace);
    h->traceUpdates = false;
    // More steps are asked for than the frames can give, so the task is still waiting when time is
    // paused.
    h->StartTask(h->Steps(10));
    world.Frame(0.06f);  // three steps
    EXPECT_EQ(trace.size(), 3u);
    // With no game time passing there are no physics steps, and a rendered frame alone must not
    // resume the task.
    world.time().timeScale = 0;
    world.Frame(0.06f);  // none while paused
    EXPECT_EQ(trace.size(), 3u);
}

TEST_F(Tasks, NestedTaskResumesItsParentWhenItEnds) {
    Host* h = MakeHost(world, &trace);
    h->traceUpdates = false;
    // Both opening lines are traced before StartTask returns, since the child starts within the
    // parent's first run.
    h->StartTask(h->Parent());
    EXPECT_EQ(trace, (Trace{"parent begins", "child begins"}));
    world.Frame(0.02f);
    EXPECT_EQ(trace.size(), 2u);
    // In this one frame the child ends, the parent resumes, runs the second child without waiting
    // and ends as well.
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"parent begins", "child begins", "child ends", "parent resumes", "child begins",
                            "child ends", "parent ends"}));
    EXPECT_EQ(world.runningTaskCount(), 0u);
}

TEST_F(Tasks, AnExceptionEndsItsTaskOnlyAndIsLogged) {
    Host* h = MakeHost(world, &trace, "Thrower");
    h->traceUpdates = false;
    TaskHandle bad = h->StartTask(h->ParentOfThrower());
    // Started after the failing task, so its line in each of the two frames shows that the
    // exception did not stop the remaining tasks from being resumed.
    h->StartTask(h->Forever("other"));
    world.Frame(0.02f);
    world.Frame(0.02f);
    EXPECT_FALSE(bad.running());
    EXPECT_EQ(trace, (Trace{"other", "other"}));
    // The exception passed through child and parent but is logged once, under the component that
    // hosts them.
    ASSERT_EQ(CountLogs(LogLevel::Exception), 1);
    EXPECT_NE(records.back().message.find("Host on 'Thrower' (task): child failed"), std::string::npos)
        << records.back().message;

    // A throwing condition ends its task with one record, not one per frame.
    records.clear();
    // The lambda captures nothing and takes the host as a parameter. Its closure is a temporary
    // that dies with this statement, while parameters are copied into the task's frame, so a
    // capture would dangle at the first resume.
    h->StartTask([](Host* host) -> Task {
        co_await WaitUntil{[]() -> bool { throw std::runtime_error("bad condition"); }};
        host->Add("never");
    }(h));
    for (int i = 0; i < 3; ++i) world.Frame(0.02f);
    EXPECT_EQ(CountLogs(LogLevel::Exception), 1);
    EXPECT_TRUE(Only(trace, "never").empty());
}

TEST_F(Tasks, StopByHandle) {
    Host* h = MakeHost(world, &trace);
    h->traceUpdates = false;
    TaskHandle a = h->StartTask(h->Forever("a"));
    h->StartTask(h->Forever("b"));
    world.Frame(0.02f);
    h->StopTask(a);
    EXPECT_FALSE(a.running());
    world.Frame(0.02f);
    // The first frame gives "a" and "b", the second just "b", since stopping one task leaves the
    // component's others running.
    EXPECT_EQ(trace, (Trace{"a", "b", "b"}));
    // Stopping what has ended, or nothing, is harmless.
    h->StopTask(a);
    h->StopTask(TaskHandle{});
    h->StopAllTasks();
    world.Frame(0.02f);
    EXPECT_EQ(trace.size(), 3u);
}

TEST_F(Tasks, TasksEndWithTheirObjectButNotWithADisabledComponent) {
    Host* h = MakeHost(world, &trace);
    h->traceUpdates = false;
    h->StartTask(h->Forever("x"));
    h->SetEnabled(false);  // a disabled component keeps its tasks
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"x"}));
    h->SetEnabled(true);
    // Unlike disabling the component, deactivating its object ends the task for good.
    h->gameObject().SetActive(false);  // deactivation ends them
    h->gameObject().SetActive(true);   // and they do not come back
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"x"}));

    // Deactivating a parent ends the tasks below it too.
    SceneObject* parent = world.CreateObject("Parent");
    Host* kid = world.CreateObject("Kid", &parent->transform())->AddComponent<Host>(&trace);
    kid->traceUpdates = false;
    kid->StartTask(kid->Forever("kid"));
    // The kid's own active setting is untouched; it becomes inactive through its parent, and that
    // is enough to end its task.
    parent->SetActive(false);
    world.Frame(0.02f);
    EXPECT_TRUE(Only(trace, "kid").empty());

    // Destruction ends them.
    Host* doomed = MakeHost(world, &trace, "Doomed");
    doomed->traceUpdates = false;
    doomed->StartTask(doomed->Forever("doomed"));
    // Destroy takes effect at the end of a frame, so the task gets one more resume before it ends.
    world.Destroy(&doomed->gameObject());
    world.Frame(0.02f);  // still resumed in the frame of the Destroy call
    world.Frame(0.02f);
    EXPECT_EQ(Only(trace, "doomed"), (Trace{"doomed"}));
    // Covers the three hosts together: none of the tasks ended above is still counted.
    EXPECT_EQ(world.runningTaskCount(), 0u);
}

TEST_F(Tasks, ATaskMayStopItself) {
    Host* h = MakeHost(world, &trace);
    h->traceUpdates = false;
    // The first part, which adds "a", runs before this assignment. The task reads self only after
    // its first wait, when it has been set.
    h->self = h->StartTask(h->StopsItself());
    world.Frame(0.02f);
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"a", "b", "c"}));
    EXPECT_FALSE(h->self.running());
}

TEST_F(Tasks, ATaskStartedOnAnotherComponentBelongsToIt) {
    Host* owner = MakeHost(world, &trace, "Owner");
    Host* starter = MakeHost(world, &trace, "Starter");
    owner->traceUpdates = false;
    starter->traceUpdates = false;
    owner->StartTask(owner->Forever("owned"));  // started by the test on the owner's behalf
    class Remote : public Component {
    public:
        Host* target = nullptr;
        // The task is started on the target, so the target decides how long it lives, not the
        // component whose code makes the call.
        void Start() override { target->StartTask(target->Forever("remote")); }
    };
    starter->gameObject().AddComponent<Remote>()->target = owner;
    world.Frame(0.02f);
    starter->gameObject().SetActive(false);  // the starter going does not end the task
    world.Frame(0.02f);
    EXPECT_EQ(Only(trace, "remote"), (Trace{"remote"}));  // began in Start, first resumed next frame
    owner->gameObject().SetActive(false);
    world.Frame(0.02f);
    EXPECT_EQ(Only(trace, "remote").size(), 1u);
    // The task started directly on the owner resumed in both frames before the owner was
    // deactivated, one more than the remote one, which began during the first of them.
    EXPECT_EQ(Only(trace, "owned").size(), 2u);
}

TEST_F(Tasks, TasksMayStartTasks) {
    Host* h = MakeHost(world, &trace);
    h->traceUpdates = false;
    h->StartTask(h->StartsAnother());
    // The task started during this frame waits for the next one; it must not be resumed again in
    // the frame that started it.
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"step 1", "started"}));
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"step 1", "started", "step 2"}));
}

TEST_F(Tasks, NotStartedOnAnInactiveObject) {
    Host* h = MakeHost(world, &trace);
    h->gameObject().SetActive(false);
    // Calling TwoSteps only creates the task; its body begins when StartTask or a co_await runs
    // it. That is how a refused start can leave the trace empty.
    TaskHandle t = h->StartTask(h->TwoSteps());
    EXPECT_FALSE(t.running());
    EXPECT_TRUE(trace.empty());  // not even its first part
    EXPECT_EQ(CountLogs(LogLevel::Error), 1);
}

TEST_F(Tasks, InvokeCallsOnceAfterTheDelayOnGameTime) {
    Host* h = MakeHost(world, &trace);
    h->traceUpdates = false;
    int calls = 0;
    h->Invoke([&] { ++calls; }, 0.3f);
    // 0.2 s of game time has passed after these frames, short of the 0.3 s delay. The ten paused
    // frames add nothing, and the one after them brings the call.
    for (int i = 0; i < 2; ++i) world.Frame(0.1f);
    EXPECT_EQ(calls, 0);
    world.time().timeScale = 0;
    for (int i = 0; i < 10; ++i) world.Frame(0.1f);
    EXPECT_EQ(calls, 0);  // stands still while paused
    world.time().timeScale = 1;
    world.Frame(0.1f);
    EXPECT_EQ(calls, 1);
    for (int i = 0; i < 5; ++i) world.Frame(0.1f);
    EXPECT_EQ(calls, 1);
    // Cancelled by handle.
    TaskHandle cancel = h->Invoke([&] { ++calls; }, 0.1f);
    h->StopTask(cancel);
    // A frame longer than the 0.1 s delay, so the call would have happened had it not been
    // cancelled.
    world.Frame(0.2f);
    EXPECT_EQ(calls, 1);
}

TEST_F(Tasks, InvokeRepeatingKeepsItsScheduleAndSurvivesAThrow) {
    Host* h = MakeHost(world, &trace, "Fps");
    h->traceUpdates = false;
    std::vector<double> times;
    TaskHandle t = h->InvokeRepeating(
        [&] {
            times.push_back(world.time().time);
            // The throw comes on the second call, so the third and fourth show that the repetition
            // goes on after it.
            if (times.size() == 2) throw std::runtime_error("label gone");
        },
        0.33f, 0.33f);
    // Frames of 0.1 s: due at 0.33, 0.66, 0.99, 1.32 -> frames ending 0.4, 0.7, 1.0, 1.4.
    for (int i = 0; i < 14; ++i) world.Frame(0.1f);
    ASSERT_EQ(times.size(), 4u);
    // Game time is a sum of rounded frame times, so it is compared with a small tolerance.
    EXPECT_NEAR(times[0], 0.4, 1e-5);
    EXPECT_NEAR(times[1], 0.7, 1e-5);
    EXPECT_NEAR(times[2], 1.0, 1e-5);
    EXPECT_NEAR(times[3], 1.4, 1e-5);
    EXPECT_EQ(CountLogs(LogLevel::Exception), 1);
    EXPECT_NE(records.back().message.find("delayed call"), std::string::npos);
    EXPECT_TRUE(t.running());
    // Deactivation ends a repeating call just as it ends any other task of the component.
    h->gameObject().SetActive(false);
    EXPECT_FALSE(t.running());
}

TEST_F(Tasks, ManyTasksResumeInTheOrderTheyWereStarted) {
    Host* h = MakeHost(world, &trace);
    h->traceUpdates = false;
    for (int i = 0; i < 5; ++i) h->StartTask(h->Forever(std::to_string(i)));
    world.Frame(0.02f);
    EXPECT_EQ(trace, (Trace{"0", "1", "2", "3", "4"}));
}

namespace {

// A condition written inside a co_await may own nothing: the compiler destroys that expression's
// temporaries twice, so an owning lambda there would free what it owns twice. Named conditions are
// copied and may own anything.
auto owning = [p = std::make_shared<int>(0)] { return *p > 0; };
using Owning = decltype(owning);
using Pointing = decltype([p = static_cast<int*>(nullptr)] { return *p > 0; });
// A plain type here stands for a temporary, as a lambda written inside the co_await would be. This
// one holds a shared_ptr and must be refused at compile time.
static_assert(!std::is_constructible_v<WaitUntil, Owning>);
static_assert(!std::is_constructible_v<WaitWhile, Owning>);
// A std::function may own what it holds, so a temporary one is refused whatever is inside it.
static_assert(!std::is_constructible_v<WaitUntil, std::function<bool()>>);
// The reference stands for a named condition, which is accepted even though it owns something.
static_assert(std::is_constructible_v<WaitUntil, Owning&>);
static_assert(std::is_constructible_v<WaitUntil, const Owning&>);
// A lambda holding just a raw pointer has nothing to free, so destroying it twice changes nothing.
static_assert(std::is_constructible_v<WaitUntil, Pointing>);
static_assert(std::is_constructible_v<WaitWhile, Pointing>);
static_assert(!std::is_constructible_v<WaitUntil, int>);

// However a task waiting on a condition ends, everything its condition and its frame held is let go
// exactly once: the state is neither kept alive nor freed twice.
TEST_F(Tasks, AConditionsCapturesAreReleasedOnceHoweverItsTaskEnds) {
    enum class End { Holds, Stopped, Deactivated, Destroyed, SceneUnloaded, WorldGone };
    for (End end :
         {End::Holds, End::Stopped, End::Deactivated, End::Destroyed, End::SceneUnloaded, End::WorldGone}) {
        SCOPED_TRACE(static_cast<int>(end));
        auto ready = std::make_shared<bool>(false);
        std::weak_ptr<bool> watch = ready;
        // Declared outside the block because the host writes to it through a pointer and so must
        // not outlive it.
        Trace t;
        {
            World w;
            // The scene is begun before the host is created, so that unloading it takes the host
            // and its task along.
            const int scene = w.BeginScene();
            Host* h = MakeHost(w, &t);
            h->traceUpdates = false;
            TaskHandle task = h->StartTask(h->UntilShared(ready));
            // The state is still false, so after this frame the task has been through a test of
            // its condition and is still waiting.
            w.Frame(0.02f);
            EXPECT_GE(ready.use_count(), 3) << "the caller's, the frame's and the condition's";
            switch (end) {
                case End::Holds:
                    *ready = true;
                    // The first wait ends in this frame and the second begins; it needs the next
                    // frame, with the state false again, to end.
                    w.Frame(0.02f);
                    *ready = false;
                    w.Frame(0.02f);
                    EXPECT_EQ(t, (Trace{"shared", "shared again"}));
                    EXPECT_FALSE(task.running());
                    break;
                case End::Stopped:
                    h->StopTask(task);
                    break;
                case End::Deactivated:
                    h->gameObject().SetActive(false);
                    break;
                case End::Destroyed:
                    w.Destroy(&h->gameObject());
                    break;
                case End::SceneUnloaded:
                    w.UnloadScene(scene);
                    break;
                case End::WorldGone:
                    break;
            }
            // In the WorldGone case nothing ends the task before the world's own destructor at the
            // end of this block, so the references are still held here and are checked after it.
            if (end != End::WorldGone) {
                // Destruction may wait for the end of a frame, so frames are run before the count
                // is taken.
                w.Frame(0.02f);
                w.Frame(0.02f);
                EXPECT_EQ(ready.use_count(), 1) << "the ended task still holds the state";
            }
        }
        // Only the test's own reference is left. A higher count would mean the state was kept
        // alive, a lower one that a reference was released twice.
        EXPECT_EQ(ready.use_count(), 1);
        EXPECT_FALSE(watch.expired());
    }
}

}  // namespace
